// CFURL and NSURL over one text: "BASE\nREFERENCE", or a reference alone
// (a line break is no URL character). Every URL made answers every question.
#include <cstring>
#include <string_view>

#include "FuzzTarget.h"
#include "platform/cf/CoreFoundation.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"

namespace {

// The caller owns the result. Bytes that are not valid UTF-8 give null, which fuzzed input often
// does, so callers test for it.
CFStringRef NewString(std::string_view text) {
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                   static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false);
}

// CFRelease must not be given null, and the copy functions below return null for a component the
// URL lacks, so their results can be passed straight in.
void Release(CFTypeRef ref) {
    if (ref != nullptr) CFRelease(ref);
}

// Borrows all three arguments. A null URL means the text was refused when it was parsed, which is
// a normal outcome here.
void Ask(CFURLRef url, CFStringRef empty, CFStringRef component) {
    if (url == nullptr) return;
    Release(CFURLCopyAbsoluteURL(url));
    // A Get function hands out no ownership, so this string is not released.
    HOSTBIND_FUZZ_CHECK(CFURLGetString(url) != nullptr);
    for (CFStringRef (*copy)(CFURLRef) : {&CFURLCopyScheme, &CFURLCopyHostName, &CFURLCopyUserName,
                                          &CFURLCopyPassword, &CFURLCopyNetLocation, &CFURLCopyResourceSpecifier}) {
        Release(copy(url));
    }
    // These three also take the characters whose percent escapes should stay. Null means no escape
    // is replaced, so null and a string take different paths.
    for (CFStringRef (*copy)(CFURLRef, CFStringRef) :
         {&CFURLCopyQueryString, &CFURLCopyFragment, &CFURLCopyParameterString}) {
        Release(copy(url, nullptr));
        Release(copy(url, empty));
    }
    CFURLGetPortNumber(url);
    CFURLCanBeDecomposed(url);
    // A path that does not fit makes the call return false; the result is not needed.
    UInt8 path[1024];
    CFURLGetFileSystemRepresentation(url, true, path, sizeof path);
    CFURLGetFileSystemRepresentation(url, false, path, sizeof path);
    Release(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
    Release(CFURLCreateCopyAppendingPathComponent(nullptr, url, component, true));
}

}  // namespace

HOSTBIND_FUZZ_TARGET(url) {
    platform::objc::AutoreleasePool pool;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Only the first line break splits: "a\nb\nc" gives base "a" and reference "b\nc".
    const size_t cut = text.find('\n');
    const CFStringRef reference = NewString(cut == std::string_view::npos ? text : text.substr(cut + 1));
    const CFStringRef baseText = cut == std::string_view::npos ? nullptr : NewString(text.substr(0, cut));
    // Only baseText can exist by now, so it alone needs releasing.
    if (reference == nullptr) {
        Release(baseText);
        return;
    }
    const CFStringRef empty = NewString("");
    const CFStringRef component = NewString("a b");
    const CFURLRef base = baseText == nullptr ? nullptr : CFURLCreateWithString(nullptr, baseText, nullptr);
    Ask(base, empty, component);
    const CFURLRef url = CFURLCreateWithString(nullptr, reference, base);
    Ask(url, empty, component);
    // NSURL's own initialiser, which the library completes.
    namespace objc = platform::objc;
    // The initialiser consumes what alloc returned and may give nil, so only its result is
    // released below.
    const id made = objc::Send<id(id, id)>(objc::Send<id>(objc::ClassNamed("NSURL"), objc::Sel<"alloc">()),
                                           objc::Sel<"initWithString:relativeToURL:">(),
                                           reinterpret_cast<id>(const_cast<__CFString*>(reference)),
                                           reinterpret_cast<id>(const_cast<__CFURL*>(base)));
    if (made != nullptr) {
        objc::Send<id>(made, objc::Sel<"absoluteString">());
        objc::Send<id>(made, objc::Sel<"path">());
        objc::Send<id>(made, objc::Sel<"host">());
        objc::Send<void>(made, objc::Sel<"release">());
    }
    // The same text is now read as a file path instead of a URL.
    for (const CFURLPathStyle style : {CFURLPathStyle{kCFURLPOSIXPathStyle}, CFURLPathStyle{kCFURLHFSPathStyle}}) {
        Release(CFURLCreateWithFileSystemPath(nullptr, reference, style, false));
    }
    Release(url);
    Release(base);
    Release(component);
    Release(empty);
    Release(baseText);
    Release(reference);
}
