/*
 * Turns text, paths, file items and file-system references into platform URLs held by CFURL
 * wrappers, and reads the parts and string forms back out. The makers take over the count of the
 * new reference, and a null result becomes an empty wrapper. The readers test IsEmpty before
 * handing the reference to a URL function. StringValue goes through AbsoluteURL and RelativeURL,
 * and Item builds on StringValue, so a URL on a base is resolved before it is looked up as a file.
 */
#include "corefoundation/CFURL.h"

#include <atomic>
#include <vector>

#include "corefoundation/CFString.h"
#include "corefoundation/Conversions.h"
#include "corefoundation/Functions.h"
#include "framework/core/Exceptions.h"
#include "framework/system/FunctionAvailability.h"
#include "platform/carbon/Carbon.h"
#include "platform/cf/CoreFoundation.h"

namespace CoreFoundation {

using framework::New;
using framework::Ref;
using framework::String;

namespace {

::CFURLRef Of(const CFType& url) { return static_cast<::CFURLRef>(url.Handle().p); }

using detail::Owned;

// The argument must come with a count of its own, from a Create or Copy function: the wrapper
// takes it over without retaining.
Ref<CFURL> Adopted(::CFURLRef made) {
    if (made == nullptr) return New<CFURL>();
    return New<CFURL>(Owned(made), true);
}

CFTypeRef NewWithString(const Ref<CFURL>& base, const String& relative) {
    const CFStringRef text(relative);
    if (!text) return {};
    // An empty base wrapper needs no test of its own, since Of answers null for it just as for
    // Nil.
    const ::CFURLRef baseURL = base.IsNil() ? nullptr : Of(*base);
    return Owned(::CFURLCreateWithString(nullptr, static_cast<::CFStringRef>(text.Get()), baseURL));
}

// The text of a component that the copier hands over ("" for none).
String Component(const CFURL& url, ::CFStringRef (*copier)(::CFURLRef)) {
    if (url.IsEmpty()) return "";
    // The copier must be a Copy function, because Adopt takes over the count it returns; a Get
    // function would lead to one release too many.
    return CFStringRef::Adopt(const_cast<__CFString*>(copier(Of(url)))).Value();
}

Ref<CFURL> FromFileSystemPath(const String& path, ::CFURLPathStyle style, bool isDirectory) {
    const CFStringRef text(path);
    if (!text) return New<CFURL>();
    return Adopted(::CFURLCreateWithFileSystemPath(nullptr, static_cast<::CFStringRef>(text.Get()), style,
                                                   isDirectory));
}

// Whether the platform makes bookmark data of files: asked once per process
// (again after a check that raised).
bool HasBookmarks() {
    static std::atomic<bool> needsCheck{true};
    static std::atomic<bool> available{false};
    // The answer is stored before the flag is cleared, so a thread that reads the flag as false
    // also sees the answer. Threads that arrive together at first may each ask and store.
    if (needsCheck.load(std::memory_order_acquire)) {
        available.store(framework::IsFunctionAvailable("CFURLCreateBookmarkDataFromFile", "Carbon.framework"),
                        std::memory_order_release);
        needsCheck.store(false, std::memory_order_release);
    }
    return available.load(std::memory_order_acquire);
}

// The alias file's target through bookmark data (an owned reference), or
// nothing; every failure of the route is dropped.
CFTypeRef ResolvedAlias(const Ref<framework::FolderItem>& f) {
    // A null result tells NewForItem to fall back on the lookup by name, so an exception must not
    // leave this function.
    try {
        if (!HasBookmarks()) return {};
        const CFURL file(Ref<CFURL>(), f->URLPath());
        if (file.IsEmpty()) return {};
        const auto create = detail::Carbon<"CFURLCreateBookmarkDataFromFile", decltype(::CFURLCreateBookmarkDataFromFile)>();
        ::CFErrorRef error = nullptr;
        const ::CFDataRef data = create(nullptr, Of(file), &error);
        if (error != nullptr) ::CFRelease(error);
        if (data == nullptr) return {};
        const auto resolve = detail::Carbon<"CFURLCreateByResolvingBookmarkData", decltype(::CFURLCreateByResolvingBookmarkData)>();
        // The slot may still point to the error released above; without the reset, a call that
        // writes nothing would have it released a second time.
        error = nullptr;
        const ::CFURLRef target = resolve(nullptr, data, 0, nullptr, nullptr, nullptr, &error);
        ::CFRelease(data);
        if (error != nullptr) ::CFRelease(error);
        // The target's count goes out with the reference and ends up in the CFURL constructor,
        // which adopts it.
        return Owned(target);
    } catch (...) {
        return {};
    }
}

CFTypeRef NewForItem(Ref<framework::FolderItem> f, bool resolveAlias) {
    if (f.IsNil()) return {};
    if (resolveAlias && f->Alias()) {
        if (const CFTypeRef target = ResolvedAlias(f); !target.IsNull()) return target;
        const Ref<framework::FolderItem> parent = f->Parent();
        if (parent.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"parent\" is Nil");
        // The lookup by name replaces f, so the last line builds the URL from the item found in
        // the folder, not from the one passed in.
        f = parent->Child(f->Name());
        if (f.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"f\" is Nil");
    }
    return NewWithString(Ref<CFURL>(), f->URLPath());
}

}  // namespace

// ClassID is passed as an argument because a virtual call during CFType's construction would reach
// CFType's own Event_ClassID, which answers 0.
CFURL::CFURL(const Ref<CFURL>& base, const String& relative)
    : CFType(NewWithString(base, relative), true, ClassID()) {}

CFURL::CFURL(const String& s) : CFURL(Ref<CFURL>(), s) {}

CFURL::CFURL(const Ref<framework::FolderItem>& f, bool resolveAlias)
    : CFType(NewForItem(f, resolveAlias), true, ClassID()) {}

uint64_t CFURL::ClassID() {
    static const uint64_t id = ::CFURLGetTypeID();
    return id;
}

Ref<CFURL> CFURL::CreateFromPOSIXPath(const String& path, bool isDirectory) {
    return FromFileSystemPath(path, kCFURLPOSIXPathStyle, isDirectory);
}

Ref<CFURL> CFURL::CreateFromHFSPath(const String& path, bool isDirectory) {
    return FromFileSystemPath(path, kCFURLHFSPathStyle, isDirectory);
}

Ref<CFURL> CFURL::CreateFromFSRef(const Ref<framework::MemoryBlock>& ref) {
    if (ref.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"ref\" is Nil");
    // The function reads 80 bytes: a shorter block names no reference.
    constexpr int64_t kFSRefSize = 80;
    // A block of 79 bytes gives an empty URL and one of 80 goes on. When HasSize is false the
    // length is not tested, so the caller must provide the 80 bytes.
    if (ref->HasSize() && ref->Size() < kFSRefSize) return New<CFURL>();
    const auto create = detail::Carbon<"CFURLCreateFromFSRef", decltype(::CFURLCreateFromFSRef)>();
    return Adopted(create(nullptr, reinterpret_cast<const ::FSRef*>(ref->Data())));
}

Ref<CFURL> CFURL::AbsoluteURL() const {
    if (IsEmpty()) return New<CFURL>();
    return Adopted(::CFURLCopyAbsoluteURL(Of(*this)));
}

Ref<CFURL> CFURL::AppendComponent(const String& component, bool isDirectory) const {
    if (IsEmpty()) return New<CFURL>();
    const CFStringRef text(component);
    if (!text) return New<CFURL>();
    return Adopted(::CFURLCreateCopyAppendingPathComponent(nullptr, Of(*this), static_cast<::CFStringRef>(text.Get()),
                                                           isDirectory));
}

String CFURL::HostName() const { return Component(*this, &::CFURLCopyHostName); }

String CFURL::NetLocation() const {
    // The function is looked up before Component runs, hence for an empty URL too.
    return Component(*this, detail::Carbon<"CFURLCopyNetLocation", decltype(::CFURLCopyNetLocation)>());
}

String CFURL::Password() const {
    return Component(*this, detail::Carbon<"CFURLCopyPassword", decltype(::CFURLCopyPassword)>());
}

String CFURL::Scheme() const { return Component(*this, &::CFURLCopyScheme); }

String CFURL::UserName() const { return Component(*this, &::CFURLCopyUserName); }

String CFURL::QueryString(const String& leaveEscaped) const {
    if (IsEmpty()) return "";
    const CFStringRef keep(leaveEscaped);
    return CFStringRef::Adopt(const_cast<__CFString*>(
                                  ::CFURLCopyQueryString(Of(*this), static_cast<::CFStringRef>(keep.Get()))))
        .Value();
}

// The platform also answers -1 for a URL that names no port, so the two cases look alike to the
// caller.
int64_t CFURL::Port() const { return IsEmpty() ? -1 : ::CFURLGetPortNumber(Of(*this)); }

bool CFURL::IsDecomposable() const { return !IsEmpty() && ::CFURLCanBeDecomposed(Of(*this)) != 0; }

String CFURL::Path(bool resolveAgainstBase) const {
    if (IsEmpty()) return "";
    // The platform says only that the buffer was too small (or that there
    // is no path): grow it up to 64 KiB, then give up with "".
    std::vector<uint8_t> buffer(1024);
    // The sizes tried are 1024, 2048 and so on to 65536, seven calls at most; the next doubling,
    // 131072, ends the loop. A URL without a path goes through all seven.
    while (buffer.size() <= 65536) {
        if (::CFURLGetFileSystemRepresentation(Of(*this), resolveAgainstBase, buffer.data(),
                                               static_cast<::CFIndex>(buffer.size()))) {
            // The platform ends the path with a zero byte, and the string stops there, leaving out
            // the rest of the buffer. That byte is why 65,535 is the longest path that fits.
            return String(std::string(reinterpret_cast<const char*>(buffer.data())));
        }
        buffer.resize(buffer.size() * 2);
    }
    return "";
}

Ref<CFURL> CFURL::BaseURL() const {
    if (IsEmpty()) return nullptr;
    const ::CFURLRef base = ::CFURLGetBaseURL(Of(*this));
    if (base == nullptr) return nullptr;
    // A Get function gives no count, so false makes the wrapper retain the base; adopting it would
    // release a count that belongs to this URL.
    return New<CFURL>(Owned(base), false);
}

String CFURL::RelativeURL() const {
    if (IsEmpty()) return "";
    return NotRetainedStringValue(const_cast<__CFString*>(::CFURLGetString(Of(*this))));
}

String CFURL::StringValue() const {
    if (IsEmpty()) return "";
    // AbsoluteURL is never Nil, so the chained call needs no test: if the platform makes no URL,
    // the empty wrapper answers "".
    return AbsoluteURL()->RelativeURL();
}

Ref<framework::FolderItem> CFURL::Item() const {
    if (IsEmpty()) return nullptr;
    return framework::GetFolderItem(StringValue(), framework::PathKind::URL);
}

}  // namespace CoreFoundation
