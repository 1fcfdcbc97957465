/*
 * Finds bundles by URL, folder or identifier, or takes the main one, and reads their locations,
 * info dictionary and symbols. Ownership follows the platform's naming rule: results of Create and
 * Copy functions are adopted with true, and results of Get functions are wrapped with false
 * because the platform keeps them. Members that query the bundle test for an empty wrapper first,
 * so that no null bundle reaches the platform.
 */
#include "corefoundation/CFBundle.h"

#include <mutex>

#include "bridge/LibraryExceptions.h"
#include "corefoundation/Functions.h"
#include "corefoundation/Once.h"
#include "framework/core/Immortal.h"
#include "platform/cf/CoreFoundation.h"
#include "platform/gnustep/SymbolStrings.h"

namespace CoreFoundation {

using framework::New;
using framework::Ref;
using framework::String;

namespace {
::CFBundleRef AsBundle(void* p) { return static_cast<::CFBundleRef>(p); }
::CFStringRef BundleText(void* p) { return static_cast<::CFStringRef>(p); }
}  // namespace

uint64_t CFBundle::ClassID() {
    static const uint64_t id = ::CFBundleGetTypeID();
    return id;
}

// The main bundle comes from a Get function, so the wrapper takes no ownership of it.
CFBundle::CFBundle() : CFType(CFTypeRef{::CFBundleGetMainBundle()}, false, ClassID()) {}

Ref<CFBundle> CFBundle::Application() {
    static std::once_flag once;
    static framework::Immortal<Ref<CFBundle>> app;
    // The main bundle stays the same for the whole run, so callers can share one wrapper.
    return detail::ComputeOnce(once, app.Get(), [] { return New<CFBundle>(); });
}

Ref<CFBundle> CFBundle::NewCFBundleFromURL(const Ref<CFURL>& url) {
    if (url.IsNil() || url->IsEmpty()) return nullptr;
    auto create = detail::Core<"CFBundleCreate", decltype(::CFBundleCreate)>();
    ::CFBundleRef bundle = create(nullptr, static_cast<::CFURLRef>(url->Handle().p));
    if (bundle == nullptr) return nullptr;
    return New<CFBundle>(CFTypeRef{bundle}, true);
}

Ref<CFArray> CFBundle::NewCFBundlesFromFolder(const Ref<CFURL>& url) {
    // No folder gives an empty array rather than Nil, as does a failed search below, so callers
    // can loop over the result without a test.
    if (url.IsNil() || url->IsEmpty()) return New<CFArray>();
    // The null passed as the last argument sets no filter on the bundle type.
    auto create = detail::Core<"CFBundleCreateBundlesFromDirectory", decltype(::CFBundleCreateBundlesFromDirectory)>();
    ::CFArrayRef bundles = create(nullptr, static_cast<::CFURLRef>(url->Handle().p), nullptr);
    if (bundles == nullptr) return New<CFArray>();
    return New<CFArray>(CFTypeRef{const_cast<__CFArray*>(bundles)}, true);
}

bool CFBundle::Load() {
    if (IsEmpty()) return false;
    ::CFErrorRef error = nullptr;
    const bool ok = ::CFBundleLoadExecutableAndReturnError(AsBundle(Handle().p), &error) != 0;
    // The error decides, not the result: a set error throws, while a plain false without one is
    // returned to the caller.
    if (error != nullptr) {
        const Ref<CFType> owner = CFType::NewObject(CFTypeRef{error}, true, 0);  // releases the error
        // The domain is borrowed from the error, so owner must still be alive here. The
        // description on the next line comes from a Copy function and is adopted instead.
        const String domain = PlatformStringText(const_cast<__CFString*>(::CFErrorGetDomain(error))).Trim();
        const String description = CFStringRef::Adopt(const_cast<__CFString*>(::CFErrorCopyDescription(error))).Value().Trim();
        // The message joins the two texts, as in "NSPOSIXErrorDomain: No such file". Both are
        // framework Strings by now, so owner can release the error as the exception leaves.
        throw MacOSError(::CFErrorGetCode(error), (domain + ": " + description).ToUTF8());
    }
    return ok;
}

namespace {
// Takes over the reference it is given, so only results of Copy or Create functions may be passed.
// A borrowed URL would be released once too often.
Ref<CFURL> AdoptedURL(::CFURLRef made) {
    if (made == nullptr) return nullptr;
    auto url = New<CFURL>(CFTypeRef{const_cast<__CFURL*>(made)}, true);
    return url;
}
}  // namespace

Ref<CFURL> CFBundle::ExecutableFile() const {
    if (IsEmpty()) return nullptr;
    return AdoptedURL(::CFBundleCopyExecutableURL(AsBundle(Handle().p)));
}

Ref<CFURL> CFBundle::ResourcesDirectory() const {
    if (IsEmpty()) return nullptr;
    return AdoptedURL(::CFBundleCopyResourcesDirectoryURL(AsBundle(Handle().p)));
}

Ref<CFURL> CFBundle::SupportFilesDirectory() const {
    if (IsEmpty()) return nullptr;
    return AdoptedURL(::CFBundleCopySupportFilesDirectoryURL(AsBundle(Handle().p)));
}

Ref<CFDictionary> CFBundle::InfoDictionary() const {
    if (IsEmpty()) return nullptr;
    ::CFDictionaryRef info = ::CFBundleGetInfoDictionary(AsBundle(Handle().p));
    // A bundle without the dictionary gives an empty one; Nil is kept for an empty wrapper.
    if (info == nullptr) return New<CFDictionary>();
    return New<CFDictionary>(CFTypeRef{const_cast<__CFDictionary*>(info)}, false);
}

Ref<CFType> CFBundle::InfoDictionaryValue(const String& key) const {
    if (IsEmpty()) return nullptr;
    // Keeps the platform string alive while the call uses its bare pointer.
    const CFStringRef name(key);
    ::CFTypeRef value = ::CFBundleGetValueForInfoDictionaryKey(AsBundle(Handle().p), BundleText(name.Get()));
    if (value == nullptr) return nullptr;
    // The value belongs to the bundle's dictionary, hence false.
    return CFType::NewObject(CFTypeRef{const_cast<void*>(value)}, false, 0);
}

Ref<CFURL> CFBundle::Resource(const String&, const String&, const String&) const {
    throw framework::RuntimeException("CFBundle.Resource: resources are not looked up through this member");
}

Ref<CFURL> CFBundle::FrameworksDirectory() const {
    if (IsEmpty()) return nullptr;
    return AdoptedURL(::CFBundleCopyPrivateFrameworksURL(AsBundle(Handle().p)));
}

Ref<CFURL> CFBundle::URL() const {
    if (IsEmpty()) return nullptr;
    return AdoptedURL(::CFBundleCopyBundleURL(AsBundle(Handle().p)));
}

Ref<framework::FolderItem> CFBundle::FolderItemValue() const {
    const Ref<CFURL> url = URL();
    // URL gives Nil both for an empty wrapper and for a failed query, so both end in this
    // exception.
    if (url.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"url\" is Nil");
    return url->Item();
}

Ref<CFBundle> CFBundle::NewCFBundleFromID(const String& bundleID) {
    const CFStringRef identifier(bundleID);
    // A String without a platform counterpart cannot be looked up and counts as not found.
    if (identifier.Get() == nullptr) return nullptr;
    ::CFBundleRef bundle = ::CFBundleGetBundleWithIdentifier(BundleText(identifier.Get()));
    // The platform looks among the bundles the process already knows, so one that is installed but
    // was never loaded can come back as Nil.
    if (bundle == nullptr) return nullptr;
    return New<CFBundle>(CFTypeRef{bundle}, false);
}

void* CFBundle::DataPointerNotRetained(const String& symbolName) const {
    if (IsEmpty()) return nullptr;
    const CFStringRef name(symbolName);
    // The result is the address of the variable, not its content: for a structure that is the
    // structure itself, for a string constant it is the place where the string's pointer is
    // stored.
    return ::CFBundleGetDataPointerForName(AsBundle(Handle().p), BundleText(name.Get()));
}

void* CFBundle::FunctionPointerForName(const String& functionName) const {
    if (IsEmpty()) return nullptr;
    const CFStringRef name(functionName);
    return ::CFBundleGetFunctionPointerForName(AsBundle(Handle().p), BundleText(name.Get()));
}

CFStringRef CFBundle::StringPointerRetained(const String& symbolName) const {
    if (id string = platform::gnustep::StringHeldBySymbol(DataPointerNotRetained(symbolName), symbolName.ToUTF8())) {
        // The string belongs to the library that defines the symbol, so the result takes a
        // reference of its own.
        return CFStringRef::Retain(string);
    }
    return CFStringRef(String(""));
}

String CFBundle::Identifier() const {
    if (IsEmpty()) return "";
    return PlatformStringText(const_cast<__CFString*>(::CFBundleGetIdentifier(AsBundle(Handle().p))));
}

}  // namespace CoreFoundation

namespace Carbon {

// Looked up afresh at each call, and Nil while the process does not have Carbon, so callers must
// test the result.
framework::Ref<CoreFoundation::CFBundle> Bundle() { return CoreFoundation::CFBundle::NewCFBundleFromID("com.apple.Carbon"); }

}  // namespace Carbon
