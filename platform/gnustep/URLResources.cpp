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

// The stand-in's reference types, named as its header names them: its
// functions are called through pointers of their very types (a call through
// another function type is undefined, and clang's -fsanitize=function stops
// it), without this headless layer including the stand-in.
struct __CFAllocator;
struct __CFArray;
struct __CFData;
struct __CFDictionary;
struct __CFError;
struct __CFString;
struct __CFURL;

namespace platform::gnustep::completions {

namespace {

using objc::Sel;
using objc::Send;
using NSUInteger = objc::NSUInteger;

// The CF function of that name with its C type (nullptr when the library is
// missing), found once.
template <class Signature, const char* Name>
Signature* CF() {
    static Signature* const function = FunctionIfExported<Signature>(Name, "CoreFoundation.framework");
    return function;
}

// CoreFoundation's C types (CoreFoundation.h): a CF reference is the NSURL,
// NSString, ... itself.
using Boolean = unsigned char;
using CFOptionFlags = unsigned long;
using CFAllocatorRef = const __CFAllocator*;
using CFArrayRef = const __CFArray*;
using CFDataRef = const __CFData*;
using CFDictionaryRef = const __CFDictionary*;
using CFErrorRef = __CFError*;
using CFStringRef = const __CFString*;
using CFURLRef = const __CFURL*;

template <class Ref>
Ref CFOf(id object) {
    return reinterpret_cast<Ref>(object);
}
id ObjectOf(const void* reference) { return static_cast<id>(const_cast<void*>(reference)); }

// An error slot of CF's type over one of Foundation's.
class ErrorSlot {
public:
    CFErrorRef* Get() { return &error_; }
    id Object() const { return ObjectOf(error_); }

private:
    CFErrorRef error_ = nullptr;
};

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
    auto* copy = CF<Boolean(CFURLRef, CFStringRef, void*, CFErrorRef*), kCFURLCopyResourcePropertyForKey>();
    id found = nullptr;  // what CF writes through its void*: a CFTypeRef
    ErrorSlot failure;
    const bool ok = copy != nullptr && copy(CFOf<CFURLRef>(self), CFOf<CFStringRef>(key), &found, failure.Get()) != 0;
    if (value != nullptr) {
        *value = AutoreleasedOrNil(found);
    } else if (found != nullptr) {
        Send<void>(found, Sel<"release">());
    }
    HandBack(failure.Object(), error);
    return ok ? YES : NO;
}

id ResourceValues(id self, SEL, id keys, id* error) {
    auto* copy = CF<CFDictionaryRef(CFURLRef, CFArrayRef, CFErrorRef*), kCFURLCopyResourcePropertiesForKeys>();
    ErrorSlot failure;
    const id values =
        copy != nullptr ? ObjectOf(copy(CFOf<CFURLRef>(self), CFOf<CFArrayRef>(keys), failure.Get())) : nullptr;
    HandBack(failure.Object(), error);
    return AutoreleasedOrNil(values);
}

BOOL SetResourceValue(id self, SEL, id value, id key, id* error) {
    auto* set = CF<Boolean(CFURLRef, CFStringRef, const void*, CFErrorRef*), kCFURLSetResourcePropertyForKey>();
    ErrorSlot failure;
    const bool ok =
        set != nullptr && set(CFOf<CFURLRef>(self), CFOf<CFStringRef>(key), value, failure.Get()) != 0;
    HandBack(failure.Object(), error);
    return ok ? YES : NO;
}

BOOL SetResourceValues(id self, SEL, id values, id* error) {
    auto* set = CF<Boolean(CFURLRef, CFDictionaryRef, CFErrorRef*), kCFURLSetResourcePropertiesForKeys>();
    ErrorSlot failure;
    const bool ok =
        set != nullptr && set(CFOf<CFURLRef>(self), CFOf<CFDictionaryRef>(values), failure.Get()) != 0;
    HandBack(failure.Object(), error);
    return ok ? YES : NO;
}

BOOL IsReachable(id self, SEL, id* error) {
    auto* reachable = CF<Boolean(CFURLRef, CFErrorRef*), kCFURLResourceIsReachable>();
    ErrorSlot failure;
    const bool ok = reachable != nullptr && reachable(CFOf<CFURLRef>(self), failure.Get()) != 0;
    HandBack(failure.Object(), error);
    return ok ? YES : NO;
}

id BookmarkData(id self, SEL, NSUInteger options, id keys, id relativeTo, id* error) {
    auto* create = CF<CFDataRef(CFAllocatorRef, CFURLRef, CFOptionFlags, CFArrayRef, CFURLRef, CFErrorRef*),
                      kCFURLCreateBookmarkData>();
    ErrorSlot failure;
    const id data = create != nullptr ? ObjectOf(create(nullptr, CFOf<CFURLRef>(self), options, CFOf<CFArrayRef>(keys),
                                                        CFOf<CFURLRef>(relativeTo), failure.Get()))
                                      : nullptr;
    HandBack(failure.Object(), error);
    return AutoreleasedOrNil(data);
}

// The resolved URL, owned; the stale flag written only when asked for.
id Resolve(id data, NSUInteger options, id relativeTo, BOOL* stale, id* error) {
    auto* resolve = CF<CFURLRef(CFAllocatorRef, CFDataRef, CFOptionFlags, CFURLRef, CFArrayRef, Boolean*, CFErrorRef*),
                       kCFURLCreateByResolvingBookmarkData>();
    ErrorSlot failure;
    Boolean isStale = 0;
    const id url = resolve != nullptr ? ObjectOf(resolve(nullptr, CFOf<CFDataRef>(data), options,
                                                         CFOf<CFURLRef>(relativeTo), nullptr, &isStale, failure.Get()))
                                      : nullptr;
    if (url != nullptr && stale != nullptr) *stale = isStale != 0 ? YES : NO;
    HandBack(failure.Object(), error);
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
    auto* create = CF<CFDataRef(CFAllocatorRef, CFURLRef, CFErrorRef*), kCFURLCreateBookmarkDataFromFile>();
    ErrorSlot failure;
    const id data = create != nullptr ? ObjectOf(create(nullptr, CFOf<CFURLRef>(url), failure.Get())) : nullptr;
    HandBack(failure.Object(), error);
    return AutoreleasedOrNil(data);
}

BOOL WriteBookmark(id, SEL, id data, id url, NSUInteger options, id* error) {
    auto* write = CF<Boolean(CFDataRef, CFURLRef, CFOptionFlags, CFErrorRef*), kCFURLWriteBookmarkDataToFile>();
    ErrorSlot failure;
    const bool ok =
        write != nullptr && write(CFOf<CFDataRef>(data), CFOf<CFURLRef>(url), options, failure.Get()) != 0;
    HandBack(failure.Object(), error);
    return ok ? YES : NO;
}

id ValuesFromBookmark(id, SEL, id keys, id data) {
    auto* values = CF<CFDictionaryRef(CFAllocatorRef, CFArrayRef, CFDataRef),
                      kCFURLCreateResourcePropertiesForKeysFromBookmarkData>();
    return AutoreleasedOrNil(values != nullptr ? ObjectOf(values(nullptr, CFOf<CFArrayRef>(keys), CFOf<CFDataRef>(data)))
                                               : nullptr);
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
