// NSURL's resource values, bookmarks and security scope. GNUstep lacks them
// (its getResourceValue:forKey:error: always answers NO, and its
// checkResourceIsReachableAndReturnError: gives "NSURLError" 0), while the
// CoreFoundation library computes them for CFURLs, which are these very
// NSURLs. The methods here are NSURL's face of that one engine: each calls
// its CF function, found by name in "CoreFoundation.framework" (this
// library links none of it), and hands back what it answers as Foundation
// does: out-values and errors autoreleased, NULL error and value pointers
// allowed.
#include <cstdint>

#include "platform/gnustep/Completions.h"
#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::completions {

namespace {

using objc::Sel;
using objc::Send;
using NSUInteger = objc::NSUInteger;

// The CF function of that name with its C type (nullptr when the library is
// missing), found once.
template <class Signature, const char* Name>
Signature* CF() {
    static Signature* const function =
        reinterpret_cast<Signature*>(FindSymbol(Name, "CoreFoundation.framework"));
    return function;
}

#define HB_CF_NAME(name) constexpr char k##name[] = #name;
HB_CF_NAME(CFURLCopyResourcePropertyForKey)
HB_CF_NAME(CFURLCopyResourcePropertiesForKeys)
HB_CF_NAME(CFURLSetResourcePropertyForKey)
HB_CF_NAME(CFURLSetResourcePropertiesForKeys)
HB_CF_NAME(CFURLResourceIsReachable)
HB_CF_NAME(CFURLCreateBookmarkData)
HB_CF_NAME(CFURLCreateByResolvingBookmarkData)
HB_CF_NAME(CFURLCreateResourcePropertiesForKeysFromBookmarkData)
HB_CF_NAME(CFURLCreateBookmarkDataFromFile)
HB_CF_NAME(CFURLWriteBookmarkDataToFile)
#undef HB_CF_NAME

id AutoreleasedOrNil(id object) { return object == nullptr ? nullptr : Send<id>(object, Sel<"autorelease">()); }

// Hands an owned error to the caller's slot, autoreleased, or lets it go.
void HandBack(id error, id* slot) {
    if (slot != nullptr) {
        *slot = AutoreleasedOrNil(error);
    } else if (error != nullptr) {
        Send<void>(error, Sel<"release">());
    }
}

BOOL GetResourceValue(id self, SEL, id* value, id key, id* error) {
    auto* copy = CF<unsigned char(id, id, id*, id*), kCFURLCopyResourcePropertyForKey>();
    id found = nullptr;
    id failure = nullptr;
    const bool ok = copy != nullptr && copy(self, key, &found, &failure) != 0;
    if (value != nullptr) {
        *value = AutoreleasedOrNil(found);
    } else if (found != nullptr) {
        Send<void>(found, Sel<"release">());
    }
    HandBack(failure, error);
    return ok ? YES : NO;
}

id ResourceValues(id self, SEL, id keys, id* error) {
    auto* copy = CF<id(id, id, id*), kCFURLCopyResourcePropertiesForKeys>();
    id failure = nullptr;
    const id values = copy != nullptr ? copy(self, keys, &failure) : nullptr;
    HandBack(failure, error);
    return AutoreleasedOrNil(values);
}

BOOL SetResourceValue(id self, SEL, id value, id key, id* error) {
    auto* set = CF<unsigned char(id, id, id, id*), kCFURLSetResourcePropertyForKey>();
    id failure = nullptr;
    const bool ok = set != nullptr && set(self, key, value, &failure) != 0;
    HandBack(failure, error);
    return ok ? YES : NO;
}

BOOL SetResourceValues(id self, SEL, id values, id* error) {
    auto* set = CF<unsigned char(id, id, id*), kCFURLSetResourcePropertiesForKeys>();
    id failure = nullptr;
    const bool ok = set != nullptr && set(self, values, &failure) != 0;
    HandBack(failure, error);
    return ok ? YES : NO;
}

BOOL IsReachable(id self, SEL, id* error) {
    auto* reachable = CF<unsigned char(id, id*), kCFURLResourceIsReachable>();
    id failure = nullptr;
    const bool ok = reachable != nullptr && reachable(self, &failure) != 0;
    HandBack(failure, error);
    return ok ? YES : NO;
}

id BookmarkData(id self, SEL, NSUInteger options, id keys, id relativeTo, id* error) {
    auto* create = CF<id(void*, id, unsigned long, id, id, id*), kCFURLCreateBookmarkData>();
    id failure = nullptr;
    const id data = create != nullptr ? create(nullptr, self, options, keys, relativeTo, &failure) : nullptr;
    HandBack(failure, error);
    return AutoreleasedOrNil(data);
}

// The resolved URL, owned; the stale flag written only when asked for.
id Resolve(id data, NSUInteger options, id relativeTo, BOOL* stale, id* error) {
    auto* resolve = CF<id(void*, id, unsigned long, id, id, unsigned char*, id*), kCFURLCreateByResolvingBookmarkData>();
    id failure = nullptr;
    unsigned char isStale = 0;
    const id url = resolve != nullptr ? resolve(nullptr, data, options, relativeTo, nullptr, &isStale, &failure) : nullptr;
    if (url != nullptr && stale != nullptr) *stale = isStale != 0 ? YES : NO;
    HandBack(failure, error);
    return url;
}

id InitByResolving(id self, SEL, id data, NSUInteger options, id relativeTo, BOOL* stale, id* error) {
    // The allocated receiver gives way to the resolved URL.
    Send<void>(self, Sel<"release">());
    return Resolve(data, options, relativeTo, stale, error);
}

id URLByResolving(id, SEL, id data, NSUInteger options, id relativeTo, BOOL* stale, id* error) {
    return AutoreleasedOrNil(Resolve(data, options, relativeTo, stale, error));
}

id BookmarkDataOfFile(id, SEL, id url, id* error) {
    auto* create = CF<id(void*, id, id*), kCFURLCreateBookmarkDataFromFile>();
    id failure = nullptr;
    const id data = create != nullptr ? create(nullptr, url, &failure) : nullptr;
    HandBack(failure, error);
    return AutoreleasedOrNil(data);
}

BOOL WriteBookmark(id, SEL, id data, id url, NSUInteger options, id* error) {
    auto* write = CF<unsigned char(id, id, unsigned long, id*), kCFURLWriteBookmarkDataToFile>();
    id failure = nullptr;
    const bool ok = write != nullptr && write(data, url, options, &failure) != 0;
    HandBack(failure, error);
    return ok ? YES : NO;
}

id ValuesFromBookmark(id, SEL, id keys, id data) {
    auto* values = CF<id(void*, id, id), kCFURLCreateResourcePropertiesForKeysFromBookmarkData>();
    return AutoreleasedOrNil(values != nullptr ? values(nullptr, keys, data) : nullptr);
}

// Linux has no sandbox scopes: access is always granted, and ending it
// changes nothing.
BOOL StartAccessing(id, SEL) { return YES; }
void StopAccessing(id, SEL) {}

template <auto F>
void Set(Class cls, SEL selector) {
    objc::ReplaceMethod(cls, selector, objc::Implementation<F>(), objc::MethodTypes<decltype(F)>());
}

}  // namespace

void URLResources() {
    using namespace platform::objc;
    Class url = CachedClass<"NSURL">();
    Class meta = reinterpret_cast<Class>(object_getClass(AsId(url)));
    // Replaced, not added: GNUstep's stubs answer NO.
    Set<&GetResourceValue>(url, Sel<"getResourceValue:forKey:error:">());
    Set<&ResourceValues>(url, Sel<"resourceValuesForKeys:error:">());
    Set<&SetResourceValue>(url, Sel<"setResourceValue:forKey:error:">());
    Set<&SetResourceValues>(url, Sel<"setResourceValues:error:">());
    Set<&IsReachable>(url, Sel<"checkResourceIsReachableAndReturnError:">());
    Set<&BookmarkData>(url, Sel<"bookmarkDataWithOptions:includingResourceValuesForKeys:relativeToURL:error:">());
    Set<&InitByResolving>(url, Sel<"initByResolvingBookmarkData:options:relativeToURL:bookmarkDataIsStale:error:">());
    Set<&StartAccessing>(url, Sel<"startAccessingSecurityScopedResource">());
    Set<&StopAccessing>(url, Sel<"stopAccessingSecurityScopedResource">());
    Set<&URLByResolving>(meta, Sel<"URLByResolvingBookmarkData:options:relativeToURL:bookmarkDataIsStale:error:">());
    Set<&BookmarkDataOfFile>(meta, Sel<"bookmarkDataWithContentsOfURL:error:">());
    Set<&WriteBookmark>(meta, Sel<"writeBookmarkData:toURL:options:error:">());
    Set<&ValuesFromBookmark>(meta, Sel<"resourceValuesForKeys:fromBookmarkData:">());
}

}  // namespace platform::gnustep::completions
