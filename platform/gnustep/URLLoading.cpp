// NSURL's resource data for http and https URLs. Every read of a URL's
// contents through Foundation reaches -[NSURL resourceDataUsingCache:]
// (NSData's and NSMutableData's readers, NSString's, the arrays' and
// dictionaries' through NSData, AppKit's image readers), where GNUstep's
// URL handles answered a cut answer as whole data (a length not met, a
// chunk not ended, a reset), had no time limit (a silent peer held the call
// until it closed; an endless stream of "100 Continue" never ended) and
// kept whatever the peer sent (1 GiB of header lines: 5.9 GB). Here the
// library's own client (HTTPFetch.h) fetches them with its limits
// (URLReadLimits), and anything but a whole answer of status 2xx is nil:
// the platform's answer for a URL that cannot be read. A redirect to http
// or https is followed. Other schemes (file) keep GNUstep's handles.
//
// -[NSData initWithContentsOfURL:] and +[NSMutableData dataWithContentsOfURL:]
// answered an empty data object, not nil, for a URL they could not read (a
// missing file too); they answer nil here, as +[NSData dataWithContentsOfURL:]
// does.
//
// Writing to an http or https URL (-setResourceData:, which NSData's and
// NSString's writeToURL:atomically: use for a URL that is not a file URL)
// sent the bytes to the host through the same handles, with the same wait
// for a silent peer; the platform writes file URLs only, so these writes
// answer NO and send nothing.
#include <algorithm>
#include <cctype>
#include <string>

#include "platform/gnustep/Completions.h"
#include "platform/gnustep/HTTPFetch.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Strings.h"

namespace platform::gnustep::completions {

namespace {

using objc::Sel;
using objc::NSUInteger;

IMP originalResourceData = nullptr;
IMP originalSetResourceData = nullptr;

// Whether the URL's scheme is http or https (in any letter case).
bool IsHTTP(id url) {
    std::string scheme = objc::StringToUTF8(Msg<id>(url, Sel<"scheme">()));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme == "http" || scheme == "https";
}

// The body of a whole answer of status 2xx, autoreleased; nil otherwise.
id FetchedData(id url) {
    const std::string address = objc::StringToUTF8(Msg<id>(url, Sel<"absoluteString">()));
    const http::Response response = http::Get(address, {}, http::URLReadLimits());
    if (response.failure != http::Failure::None || response.status < 200 || response.status > 299) return nullptr;
    return Msg<id, const void*, NSUInteger>(objc::AsId(objc::CachedClass<"NSData">()), Sel<"dataWithBytes:length:">(),
                                            response.body.data(), response.body.size());
}

id ResourceData(id self, SEL cmd, BOOL useCache) {
    if (!IsHTTP(self)) return CallImp<id, BOOL>(originalResourceData, self, cmd, useCache);
    try {
        return FetchedData(self);
    } catch (...) {
        // Out of memory, or no HTTP library: the URL cannot be read.
        return nullptr;
    }
}

// `self` (a fresh allocation of NSData, NSMutableData or a subclass)
// initialised with the URL's data, owned; nil, and self released, when the
// URL cannot be read.
id OwnedDataOfURL(id self, id url) {
    const objc::AutoreleasePool pool;
    const id data = url != nullptr ? Msg<id, BOOL>(url, Sel<"resourceDataUsingCache:">(), YES) : nullptr;
    if (data == nullptr) {
        Msg<void>(self, Sel<"release">());
        return nullptr;
    }
    return Msg<id, id>(self, Sel<"initWithData:">(), data);
}

id InitWithContentsOfURL(id self, SEL, id url) { return OwnedDataOfURL(self, url); }

id MutableDataOfURL(id cls, SEL, id url) {
    const id made = OwnedDataOfURL(Msg<id>(cls, Sel<"alloc">()), url);
    return made != nullptr ? Msg<id>(made, Sel<"autorelease">()) : nullptr;
}

BOOL SetResourceData(id self, SEL cmd, id data) {
    if (IsHTTP(self)) return NO;
    return CallImp<BOOL, id>(originalSetResourceData, self, cmd, data);
}

}  // namespace

void URLLoading() {
    const Class url = objc::CachedClass<"NSURL">();
    if (!FirstToComplete(url, "hostbindURLLoading")) return;
    originalResourceData = ReplaceGuarded<&ResourceData>(url, Sel<"resourceDataUsingCache:">());
    originalSetResourceData = ReplaceGuarded<&SetResourceData>(url, Sel<"setResourceData:">());
    ReplaceGuarded<&InitWithContentsOfURL>(objc::CachedClass<"NSData">(), Sel<"initWithContentsOfURL:">());
    ReplaceGuarded<&MutableDataOfURL>(object_getClass(objc::AsId(objc::CachedClass<"NSMutableData">())),
                                      Sel<"dataWithContentsOfURL:">());
}

}  // namespace platform::gnustep::completions
