/*
 * Builds URLs, takes them apart and derives new ones from them. Most component getters first look
 * for a split that the platform layer keeps for the URL and send a message only when there is
 * none, so both routes must give the same answers. Constructors adopt an owned object and can end
 * up wrapping nil, while the Create functions return Nil instead. Members that derive a URL return
 * a new wrapper and leave this one as it is. Errors from the reachability check are stored in
 * mLastError.
 */
#include "cocoa/system/NSURL.h"

#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/text/NSString.h"
#include "framework/core/Exceptions.h"
#include "framework/system/Thread.h"
#include "platform/gnustep/URLCompletion.h"

namespace Cocoa {

using framework::New;
using framework::Ref;
using framework::String;

namespace {

Class URLClass() { return CachedClass<"NSURL">(); }

using platform::gnustep::URLComponent;

// A component as the URL's own member answers it: read from the split the
// URL keeps since it was made (no send, no platform string on the way), or
// sent for a URL that keeps none.
String KeptOrSent(::id url, URLComponent which, SEL selector, bool absolute = true) {
    // The flag chooses between the URL resolved against its base and its own relative text. With a
    // base path of "/a/" and the text "b", Path asks for the resolved form, "/a/b", and
    // RelativePath for "b". The flag has to suit the selector, which carries the same choice on
    // the other route.
    if (const auto* split = platform::gnustep::KeptSplitOf(url, absolute)) {
        auto text = split->Component(which);
        // An absent component becomes a default String, so the caller gets no separate sign that
        // it was missing.
        return text ? String(std::move(*text)) : String();
    }
    return SendString<::id>(url, selector);
}

::id URLWithString(const String& url) {
    // The class method returns an object the caller doesn't own. It is retained here because the
    // constructors pass the result on with true, which gives up one reference.
    return SendRetainedObject<::id(::id)>(URLClass(), Sel<"URLWithString:">(), Text(url).Get());
}

::id URLOfItem(const Ref<framework::FolderItem>& file) {
    // Raised before anything is sent, so no wrapper comes into being for a Nil file.
    // CreateWithFile answers the same input with Nil.
    if (file.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"file\" is Nil");
    return URLWithString(file->URLPath());
}

}  // namespace

// Text that the platform can't parse leaves a wrapper of nil, so test id() afterwards;
// CreateWithString returns Nil for the same text.
NSURL::NSURL(const String& url) : NSObject(URLWithString(url), true) {}

NSURL::NSURL(const Ref<framework::FolderItem>& file) : NSObject(URLOfItem(file), true) {}

NSURL::NSURL(const String& url, const Ref<NSURL>& relativeTo)
    : NSObject(NewObject<::id(::id, ::id)>(URLClass(), Sel<"initWithString:relativeToURL:">(), Text(url).Get(),
                                           Optional(relativeTo)),
               true) {}

NSURL::NSURL(const String& scheme, const String& host, const String& path)
    : NSObject(NewObject<::id(::id, ::id, ::id)>(URLClass(), Sel<"initWithScheme:host:path:">(), Text(scheme).Get(),
                                                 Text(host).Get(), Text(path).Get()),
               true) {}

Ref<NSURL> NSURL::Create(const String& url, const Ref<NSURL>& relativeTo) {
    return SendRetained<NSURL, ::id(::id, ::id)>(URLClass(), Sel<"URLWithString:relativeToURL:">(), Text(url).Get(),
                                                 Optional(relativeTo));
}

Ref<NSURL> NSURL::CreateWithString(const String& url) {
    return SendRetained<NSURL, ::id(::id)>(URLClass(), Sel<"URLWithString:">(), Text(url).Get());
}

Ref<NSURL> NSURL::CreateWithFile(const Ref<framework::FolderItem>& file) {
    if (file.IsNil()) return nullptr;
    // Starts from the item's path, not its URL text as the constructor does. Telling the platform
    // whether it is a directory settles the trailing slash, which matters later: resolving "x"
    // against "/a/b/" gives "/a/b/x", but against "/a/b" gives "/a/x".
    return SendRetained<NSURL, ::id(::id, signed char)>(URLClass(), Sel<"fileURLWithPath:isDirectory:">(),
                                                        PathOf(file).Get(), file->Directory() ? 1 : 0);
}

Ref<NSURL> NSURL::CreateFromPasteboard(const Ref<NSObject>& pasteboard) {
    return SendRetained<NSURL, ::id(::id)>(URLClass(), Sel<"URLFromPasteboard:">(), Required(pasteboard));
}

void NSURL::WriteToPasteboard(const Ref<NSObject>& pasteboard) {
    Send<void(::id)>(id(), Sel<"writeToPasteboard:">(), Optional(pasteboard));
}

String NSURL::StringValue() { return absoluteString(); }

framework::Variant NSURL::VariantValue() { return framework::Variant(absoluteString()); }

Ref<framework::FolderItem> NSURL::Item() {
    // A wrapper of nil has no text to build an item from, so it gives Nil. Otherwise PathKind::URL
    // makes the item read the text as a URL and not as a plain path.
    if (id() == nullptr) return nullptr;
    return New<framework::FolderItem>(absoluteString(), framework::PathKind::URL);
}

bool NSURL::IsEqual(void* other) {
    // The pointer is sent as it stands, so it must be a platform object such as another wrapper's
    // id(), not the address of a wrapper.
    return Send<signed char(::id)>(id(), Sel<"isEqual:">(), static_cast<::id>(other)) != 0;
}

String NSURL::absoluteString() {
    // The split's full text stands in for the absoluteString message; StringValue, VariantValue
    // and Item all come through here.
    if (const auto* split = platform::gnustep::KeptSplitOf(id(), true)) return String(split->Text());
    return SendString<::id>(id(), Sel<"absoluteString">());
}
String NSURL::ResourceSpecifier() {
    return KeptOrSent(id(), URLComponent::ResourceSpecifier, Sel<"resourceSpecifier">(), false);
}
String NSURL::Fragment() { return KeptOrSent(id(), URLComponent::Fragment, Sel<"fragment">()); }
String NSURL::Host() { return KeptOrSent(id(), URLComponent::Host, Sel<"host">()); }
// Sent every time, as are PathExtension and RelativeString: these don't consult the kept split.
String NSURL::LastPathComponent() { return SendString<::id>(id(), Sel<"lastPathComponent">()); }
String NSURL::ParameterString() { return KeptOrSent(id(), URLComponent::Parameters, Sel<"parameterString">()); }
String NSURL::Password() { return KeptOrSent(id(), URLComponent::Password, Sel<"password">()); }
String NSURL::Path() { return KeptOrSent(id(), URLComponent::Path, Sel<"path">()); }
String NSURL::PathExtension() { return SendString<::id>(id(), Sel<"pathExtension">()); }
String NSURL::Query() { return KeptOrSent(id(), URLComponent::Query, Sel<"query">()); }
// Reads the same component as Path, but from the unresolved form, hence the false.
String NSURL::RelativePath() { return KeptOrSent(id(), URLComponent::Path, Sel<"relativePath">(), false); }
String NSURL::RelativeString() { return SendString<::id>(id(), Sel<"relativeString">()); }
String NSURL::Scheme() { return KeptOrSent(id(), URLComponent::Scheme, Sel<"scheme">()); }
String NSURL::User() { return KeptOrSent(id(), URLComponent::User, Sel<"user">()); }

int64_t NSURL::Port() {
    if (const auto* split = platform::gnustep::KeptSplitOf(id(), true)) {
        const auto digits = split->Component(URLComponent::Port);
        // std::stoll throws on empty text, so a port with no digits is caught first and gives 0,
        // like an absent one. "8080" gives 8080.
        return digits && !digits->empty() ? std::stoll(*digits) : 0;
    }
    // The port arrives as a number object, which is read while the pool is in place. Without a
    // port the inner answer is nil, and a message to nil yields 0, in line with the route above.
    return platform::objc::WithPoolIfNone([&] {
        return static_cast<int64_t>(
            Send<platform::objc::NSInteger>(Send<::id>(id(), Sel<"port">()), Sel<"integerValue">()));
    });
}

// Differs from PathExtension only in the case of its first letter and in its result, a platform
// string object.
Ref<NSString> NSURL::pathExtension() { return New<NSString>(PathExtension()); }

std::vector<String> NSURL::PathComponents() {
    // Declared outside the lambda so that the strings outlive the pool, which covers the array and
    // its elements only while they are copied.
    std::vector<String> result;
    platform::objc::WithPoolIfNone([&] {
        const ::id components = Send<::id>(id(), Sel<"pathComponents">());
        // A nil array counts as 0, so a URL without components gives an empty vector.
        const auto count = Send<platform::objc::NSUInteger>(components, Sel<"count">());
        result.reserve(count);
        for (platform::objc::NSUInteger i = 0; i < count; ++i) {
            result.push_back(StringResult(Send<::id(platform::objc::NSUInteger)>(components, Sel<"objectAtIndex:">(), i)));
            // Lets other framework threads run between elements, so their code may execute before
            // this call returns.
            framework::YieldToNextThread();
        }
        // The value is ignored; it only gives the lambda a result to return.
        return 0;
    });
    return result;
}

Ref<NSURL> NSURL::AppendComponent(const String& component) {
    return SendRetained<NSURL, ::id(::id)>(id(), Sel<"URLByAppendingPathComponent:">(), Text(component).Get());
}

Ref<NSURL> NSURL::AppendComponent(const String& component, bool isDirectory) {
    // The flag decides the trailing slash: adding "docs" to "/a" gives "/a/docs/" when true and
    // "/a/docs" when false.
    return SendRetained<NSURL, ::id(::id, signed char)>(id(), Sel<"URLByAppendingPathComponent:isDirectory:">(),
                                                        Text(component).Get(), isDirectory ? 1 : 0);
}

Ref<NSURL> NSURL::AppendExtension(const String& extension) {
    return SendRetained<NSURL, ::id(::id)>(id(), Sel<"URLByAppendingPathExtension:">(), Text(extension).Get());
}

Ref<NSURL> NSURL::BaseURL() { return SendRetained<NSURL, ::id>(id(), Sel<"baseURL">()); }
Ref<NSURL> NSURL::DeleteExtension() { return SendRetained<NSURL, ::id>(id(), Sel<"URLByDeletingPathExtension">()); }
Ref<NSURL> NSURL::DeleteLastComponent() {
    return SendRetained<NSURL, ::id>(id(), Sel<"URLByDeletingLastPathComponent">());
}
Ref<NSURL> NSURL::absoluteURL() { return SendRetained<NSURL, ::id>(id(), Sel<"absoluteURL">()); }
Ref<NSURL> NSURL::FilePathURL() { return SendRetained<NSURL, ::id>(id(), Sel<"filePathURL">()); }
Ref<NSURL> NSURL::FileReferenceURL() { return SendRetained<NSURL, ::id>(id(), Sel<"fileReferenceURL">()); }
Ref<NSURL> NSURL::ResolveSymlinks() { return SendRetained<NSURL, ::id>(id(), Sel<"URLByResolvingSymlinksInPath">()); }
Ref<NSURL> NSURL::StandardizedPathURL() { return SendRetained<NSURL, ::id>(id(), Sel<"URLByStandardizingPath">()); }
// Works on the text alone, so "/a/./b/../c" becomes "/a/c" without a look at the disk;
// ResolveSymlinks has to consult the file system.
Ref<NSURL> NSURL::StandardizedURL() { return SendRetained<NSURL, ::id>(id(), Sel<"standardizedURL">()); }

bool NSURL::IsFile() { return Send<signed char>(id(), Sel<"isFileURL">()) != 0; }
bool NSURL::IsFileReference() { return Send<signed char>(id(), Sel<"isFileReferenceURL">()) != 0; }

bool NSURL::IsReachable() {
    return platform::objc::WithPoolIfNone([&] {
        ::id error = nullptr;
        const bool reachable =
            Send<signed char(::id*)>(id(), Sel<"checkResourceIsReachableAndReturnError:">(), &error) != 0;
        // Recorded inside the lambda because the error object is a temporary that may not outlast
        // the pool.
        RecordError(error);
        return reachable;
    });
}

void NSURL::RecordError(::id error) {
    // Success leaves the previous error in place, so mLastError may stem from an earlier call; go
    // by the returned bool first.
    if (error == nullptr) return;
    // The false marks the error as borrowed: the platform still owns the reference it gave out.
    mLastError = New<CoreFoundation::CFError>(CoreFoundation::CFTypeRef{error}, false);
}

namespace {

// Registers the wrapper type for the platform's class name before main code asks for it.
const bool kNSURLRegistered = RegisterWrapper<NSURL>("NSURL");

}  // namespace

}  // namespace Cocoa
