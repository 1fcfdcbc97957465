// CFURL's resource properties, bookmarks and alias resolution: the platform
// functions are found by name in "Carbon.framework" at each call, the key
// constants in the Carbon bundle.
#include "corefoundation/CFBundle.h"
#include "corefoundation/CFDate.h"
#include "corefoundation/CFError.h"
#include "corefoundation/CFNumber.h"
#include "corefoundation/CFString.h"
#include "corefoundation/CFArray.h"
#include "corefoundation/CFURL.h"
#include "platform/cf/CoreFoundation.h"
#include "platform/gnustep/FrameworkRegistry.h"

namespace CoreFoundation {

using framework::New;
using framework::Ref;
using framework::String;

namespace {

// Signature comes from decltype of the platform's own declaration, so name and declaration must
// belong to the same function; the lookup by text cannot check that.
template <class Signature>
Signature* Carbon(const char* name) {
    return platform::gnustep::Function<Signature>(name, "Carbon.framework");
}

// An error in the slot wins: it is raised as its MacOSError.
void RaiseIfError(::CFErrorRef error) {
    // The raise also releases the error, so callers must not release it themselves. They must let
    // go of any other raw reference first, because control does not come back.
    if (error != nullptr) CFError::RaiseExceptionAndRelease(error);
}

// The URL of an item (its file URL, not resolved), nil for Nil.
Ref<CFURL> URLOf(const Ref<framework::FolderItem>& f) {
    // The directory flag matters to the platform, which ends a folder's URL with a slash. Nil
    // stays Nil here and becomes a null reference in RefOf, which is how an absent relativeTo
    // reaches the platform.
    if (f.IsNil()) return nullptr;
    return CFURL::CreateFromPOSIXPath(f->NativePath(), f->Directory());
}

::CFURLRef RefOf(const Ref<CFURL>& url) {
    // The pointer is lent, not retained: the wrapper must stay alive until the platform call has
    // returned.
    return url.IsNil() ? nullptr : static_cast<::CFURLRef>(url->Handle().p);
}

// The keys as a platform array, held for the call; none for an empty list.
struct Keys {
    // An empty list leaves the array Nil, so Get passes null instead of an array without elements.
    explicit Keys(const std::vector<String>& keys) : array(keys.empty() ? nullptr : New<CFArray>(keys)) {}
    ::CFArrayRef Get() const { return array.IsNil() ? nullptr : static_cast<::CFArrayRef>(array->Handle().p); }
    // Owns the array behind the pointer that Get lends, so a Keys object must outlive the call
    // that uses it.
    Ref<CFArray> array;
};

// Takes over the count of a Create or Copy result. Null becomes Nil, not an empty wrapper, and a
// reference of another kind than W raises TypeMismatchException.
template <class W>
Ref<W> AdoptedResource(const void* made) {
    if (made == nullptr) return nullptr;
    return New<W>(CFTypeRef{const_cast<void*>(made)}, true);
}

}  // namespace

// The key is the name of a constant, such as "kCFURLFileSizeKey", not the constant's text; the
// bundle supplies the string behind that name. The value comes back with one count, which the
// caller must adopt or release.
void* CFURL::ResourcePropertyForKey(const String& key) const {
    if (IsEmpty()) return nullptr;
    const auto bundle = ::Carbon::Bundle();
    if (bundle.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"bundle\" is Nil");
    const CFStringRef keyString = bundle->StringPointerRetained(key);
    auto* copy = Carbon<decltype(::CFURLCopyResourcePropertyForKey)>("CFURLCopyResourcePropertyForKey");
    ::CFTypeRef value = nullptr;
    ::CFErrorRef error = nullptr;
    // Success can still leave the value null, when the item lacks the property; the getters turn
    // that into Nil as well.
    if (copy(static_cast<::CFURLRef>(Handle().p), static_cast<::CFStringRef>(keyString.Get()), &value, &error) != 0) {
        return const_cast<void*>(value);
    }
    // A failure that reports no error counts as no value.
    if (error == nullptr) return nullptr;
    // The wrapper owns the error from here on, so it is released on both the Nil route and the
    // raising one.
    const CFError wrapped(CFTypeRef{error}, true);
    // A missing item has no properties; any other failure is raised.
    if (wrapped.Code() == 260) return nullptr;
    throw static_cast<MacOSError>(wrapped);
}

// FileSize, for example, becomes AdoptedResource<CFNumber> of
// ResourcePropertyForKey("kCFURLFileSizeKey"), and the value's count moves into the wrapper
// without another retain. Type must be the kind the platform stores under Symbol, or the wrapper's
// type check raises.
#define HOSTBIND_RESOURCE_PROPERTY(Type, Name, Symbol) \
    Ref<Type> CFURL::Name() const { return AdoptedResource<Type>(ResourcePropertyForKey(Symbol)); }
// Each line defines a member that CFURL.h must declare with the same type and name.
HOSTBIND_RESOURCE_PROPERTY(CFDate, AttributeModificationDate, "kCFURLAttributeModificationDateKey")
HOSTBIND_RESOURCE_PROPERTY(CFDate, ContentAccessDate, "kCFURLContentAccessDateKey")
HOSTBIND_RESOURCE_PROPERTY(CFDate, ContentModificationDate, "kCFURLContentModificationDateKey")
HOSTBIND_RESOURCE_PROPERTY(CFDate, CreationDate, "kCFURLCreationDateKey")
HOSTBIND_RESOURCE_PROPERTY(CFNumber, FileSize, "kCFURLFileSizeKey")
HOSTBIND_RESOURCE_PROPERTY(CFNumber, HardLinkCount, "kCFURLLinkCountKey")
HOSTBIND_RESOURCE_PROPERTY(CFBoolean, HasHiddenExtension, "kCFURLHasHiddenExtensionKey")
HOSTBIND_RESOURCE_PROPERTY(CFBoolean, IsAlias, "kCFURLIsAliasFileKey")
HOSTBIND_RESOURCE_PROPERTY(CFBoolean, IsDirectory, "kCFURLIsDirectoryKey")
HOSTBIND_RESOURCE_PROPERTY(CFBoolean, IsExecutable, "kCFURLIsExecutableKey")
HOSTBIND_RESOURCE_PROPERTY(CFBoolean, IsHidden, "kCFURLIsHiddenKey")
HOSTBIND_RESOURCE_PROPERTY(CFBoolean, IsMountTrigger, "kCFURLIsMountTriggerKey")
HOSTBIND_RESOURCE_PROPERTY(CFBoolean, IsPackage, "kCFURLIsPackageKey")
HOSTBIND_RESOURCE_PROPERTY(CFBoolean, IsReadable, "kCFURLIsReadableKey")
HOSTBIND_RESOURCE_PROPERTY(CFBoolean, IsRegularFile, "kCFURLIsRegularFileKey")
HOSTBIND_RESOURCE_PROPERTY(CFBoolean, IsSymbolicLink, "kCFURLIsSymbolicLinkKey")
HOSTBIND_RESOURCE_PROPERTY(CFBoolean, IsSystemImmutable, "kCFURLIsSystemImmutableKey")
HOSTBIND_RESOURCE_PROPERTY(CFBoolean, IsUserImmutable, "kCFURLIsUserImmutableKey")
HOSTBIND_RESOURCE_PROPERTY(CFBoolean, IsVolume, "kCFURLIsVolumeKey")
HOSTBIND_RESOURCE_PROPERTY(CFBoolean, IsWritable, "kCFURLIsWritableKey")
HOSTBIND_RESOURCE_PROPERTY(CFNumber, LabelNumber, "kCFURLLabelNumberKey")
HOSTBIND_RESOURCE_PROPERTY(CFString, LocalizedLabel, "kCFURLLocalizedLabelKey")
HOSTBIND_RESOURCE_PROPERTY(CFString, LocalizedName, "kCFURLLocalizedNameKey")
HOSTBIND_RESOURCE_PROPERTY(CFString, LocalizedTypeDescription, "kCFURLLocalizedTypeDescriptionKey")
HOSTBIND_RESOURCE_PROPERTY(CFString, Name, "kCFURLNameKey")
HOSTBIND_RESOURCE_PROPERTY(CFURL, ParentDirectoryURL, "kCFURLParentDirectoryURLKey")
HOSTBIND_RESOURCE_PROPERTY(CFNumber, TotalFileAllocatedSize, "kCFURLTotalFileAllocatedSizeKey")
HOSTBIND_RESOURCE_PROPERTY(CFString, TypeIdentifier, "kCFURLTypeIdentifierKey")
HOSTBIND_RESOURCE_PROPERTY(CFURL, VolumeURL, "kCFURLVolumeURLKey")
#undef HOSTBIND_RESOURCE_PROPERTY

bool CFURL::Exists() const { return !IsRegularFile().IsNil(); }

// Works in two steps: the alias file is turned into bookmark data, and that data is resolved to
// the target's URL. Both steps share one error slot.
Ref<CFURL> CFURL::ResolveAlias(uint32_t options) {
    const auto flag = IsAlias();
    // The flag is Nil for an empty URL too, so the code below has a reference to work on.
    if (flag.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"flag\" is Nil");
    if (!flag->BooleanValue()) return Ref<CFURL>(SelfAs<CFURL>());
    auto* fromFile = Carbon<decltype(::CFURLCreateBookmarkDataFromFile)>("CFURLCreateBookmarkDataFromFile");
    ::CFErrorRef error = nullptr;
    // The data is wrapped before the error is looked at, so it is released even when the next line
    // raises.
    const auto data = AdoptedResource<CFData>(fromFile(nullptr, static_cast<::CFURLRef>(Handle().p), &error));
    // Once this returns the slot is null, so the second call can use it without a reset.
    RaiseIfError(error);
    if (data.IsNil()) return nullptr;
    auto* resolve = Carbon<decltype(::CFURLCreateByResolvingBookmarkData)>("CFURLCreateByResolvingBookmarkData");
    ::Boolean stale = 0;
    // The stale flag is received but not passed on; a caller who needs it can use
    // CreateByResolvingBookmarkData.
    const ::CFURLRef url = resolve(nullptr, static_cast<::CFDataRef>(data->Handle().p), options, nullptr, nullptr,
                                   &stale, &error);
    // The raise below would skip the wrapper that adopts the URL, so its count is given back
    // first.
    if (error != nullptr && url != nullptr) CFRelease(url);
    RaiseIfError(error);
    return AdoptedResource<CFURL>(url);
}

Ref<CFData> CFURL::CreateBookmarkData(const Ref<framework::FolderItem>& f, uint32_t options,
                                      const std::vector<String>& resourceKeys,
                                      const Ref<framework::FolderItem>& relativeTo) {
    if (f.IsNil()) return nullptr;
    // The URLs and keys stay in named locals because the call below receives only bare pointers
    // into them.
    const auto url = URLOf(f);
    const Keys keys(resourceKeys);
    const auto base = URLOf(relativeTo);
    auto* create = Carbon<decltype(::CFURLCreateBookmarkData)>("CFURLCreateBookmarkData");
    ::CFErrorRef error = nullptr;
    // Here the keys come before the base; the resolving function takes the base first.
    const ::CFDataRef data = create(nullptr, RefOf(url), options, keys.Get(), RefOf(base), &error);
    // Data that arrives together with an error is dropped: the error wins, and nothing would own
    // the data after the raise.
    if (error != nullptr && data != nullptr) CFRelease(data);
    RaiseIfError(error);
    return AdoptedResource<CFData>(data);
}

Ref<CFData> CFURL::CreateBookmarkDataFromFile(const Ref<framework::FolderItem>& f) {
    if (f.IsNil()) return nullptr;
    const auto url = URLOf(f);
    auto* create = Carbon<decltype(::CFURLCreateBookmarkDataFromFile)>("CFURLCreateBookmarkDataFromFile");
    ::CFErrorRef error = nullptr;
    const ::CFDataRef data = create(nullptr, RefOf(url), &error);
    if (error != nullptr && data != nullptr) CFRelease(data);
    RaiseIfError(error);
    return AdoptedResource<CFData>(data);
}

Ref<CFURL> CFURL::CreateByResolvingBookmarkData(const Ref<CFData>& bookmark, bool& isStale, uint32_t options,
                                                const std::vector<String>& resourceKeys,
                                                const Ref<framework::FolderItem>& relativeTo) {
    const Keys keys(resourceKeys);
    const auto base = URLOf(relativeTo);
    auto* resolve = Carbon<decltype(::CFURLCreateByResolvingBookmarkData)>("CFURLCreateByResolvingBookmarkData");
    // Raised before isStale is written, so the caller's variable keeps its value.
    if (bookmark.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"bookmark\" is Nil");
    ::Boolean stale = isStale ? 1 : 0;
    ::CFErrorRef error = nullptr;
    const ::CFURLRef url = resolve(nullptr, static_cast<::CFDataRef>(bookmark->Handle().p), options, RefOf(base),
                                   keys.Get(), &stale, &error);
    // Written before a possible raise, so the caller has the flag even when the call fails. The
    // slot started with the caller's value, which therefore survives if the platform writes
    // nothing.
    isStale = stale != 0;
    if (error != nullptr && url != nullptr) CFRelease(url);
    RaiseIfError(error);
    return AdoptedResource<CFURL>(url);
}

Ref<CFURL> CFURL::CreateByResolvingBookmarkData(const Ref<CFData>& bookmark, uint32_t options,
                                                const std::vector<String>& resourceKeys,
                                                const Ref<framework::FolderItem>& relativeTo) {
    // The flag only fills the parameter of the full form; its result is discarded.
    bool stale = false;
    return CreateByResolvingBookmarkData(bookmark, stale, options, resourceKeys, relativeTo);
}

}  // namespace CoreFoundation
