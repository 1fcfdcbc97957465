// File URLs, and bundles' locations and loading. A CFBundle is the NSBundle
// itself, which platform/gnustep completes (the platform's Contents layout;
// loading with dlopen and the platform's Cocoa errors 3584, 3585, 3587).

#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "platform/cf/Internal.h"
#include "platform/gnustep/BundleLayout.h"
#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/objc/Strings.h"

using namespace platform::cf;
namespace objc = platform::objc;

namespace {

bool IsBundle(const void* ref) { return IsKind(ref, Kinds::Bundle); }

std::string PathOf(id url) { return objc::StringToUTF8(Send<id>(url, Sel<"path">())); }

bool IsFolder(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Bundles are folders: a URL of another scheme ("http://host/usr/lib")
// names none, though it has a path.
bool IsFileURL(const void* url) { return IsURL(url) && Send<signed char>(Obj(url), Sel<"isFileURL">()) != 0; }

// A URL that a completed NSBundle answers (autoreleased), owned by the caller.
CFURLRef CopiedURL(const void* bundle, SEL selector) {
    if (!objc::Responds(Obj(bundle), selector)) return nullptr;  // a registry framework
    id url = Send<id>(Obj(bundle), selector);
    // The getter's URL belongs to the pool of the calling Pooled body. The retain happens before
    // that pool drains, so the caller receives a live reference that it must release.
    return url == nullptr ? nullptr : reinterpret_cast<CFURLRef>(Send<id>(url, Sel<"retain">()));
}

}  // namespace

namespace platform::cf {

id NewFileURL(id path, bool isDirectory) {
    // The reference from alloc passes through the initialiser to the caller, so nothing is
    // autoreleased here and the URL outlives a surrounding pool.
    return Send<id(id, signed char)>(Alloc(objc::CachedClass<"NSURL">()), Sel<"initFileURLWithPath:isDirectory:">(),
                                     path, isDirectory ? 1 : 0);
}

id NewFileURL(const std::string& path, bool isDirectory) {
    const objc::StrongId text = objc::MakeString(path);
    return text ? NewFileURL(text.Get(), isDirectory) : nullptr;
}

objc::StrongId FoundationKey(const char* name, const char* fallback) {
    // dlsym answers the address of the exported variable, not the object in it, hence the one
    // dereference. Looking it up at run time avoids a link dependency on the symbol. The retain
    // balances the release that StrongId does when it goes.
    if (auto* exported = static_cast<id*>(::dlsym(RTLD_DEFAULT, name))) return objc::StrongId::Retain(*exported);
    return objc::MakeString(fallback);
}

void* SymbolOfLoadedBundle(id bundle, const std::string& name) {
    // The full qualification matters: inside platform::cf the bare name would find this function
    // itself and recurse.
    return platform::gnustep::SymbolOfLoadedBundle(bundle, name);
}

}  // namespace platform::cf

extern "C" {

CFBundleRef CFBundleGetMainBundle(void) {
    // The caller gets a borrowed reference, as with other Get functions, and must not release it;
    // NSBundle keeps the main bundle.
    return Pooled<CFBundleRef>(nullptr, [] {
        return reinterpret_cast<CFBundleRef>(Send<id>(objc::CachedClass<"NSBundle">(), Sel<"mainBundle">()));
    });
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
    // Also turns away null, since IsKind answers false for it.
    if (!IsFileURL(bundleURL)) return nullptr;
    return Pooled<CFBundleRef>(nullptr, [&]() -> CFBundleRef {
        const std::string path = PathOf(Obj(bundleURL));
        // Checked before alloc, so a path where nothing exists never reaches NSBundle.
        if (path.empty() || !IsFolder(path)) return nullptr;
        // The initialiser needs the string object; the UTF-8 copy above served only the check.
        id text = Send<id>(Obj(bundleURL), Sel<"path">());
        return reinterpret_cast<CFBundleRef>(
            Send<id(id)>(Alloc(objc::CachedClass<"NSBundle">()), Sel<"initWithPath:">(), text));
    });
}

// The locations are NSBundle's, which platform/gnustep completes with the
// platform's layout.
CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
    if (!IsBundle(bundle)) return nullptr;
    return Pooled<CFURLRef>(nullptr, [&]() -> CFURLRef {
        const std::string path = objc::StringToUTF8(Send<id>(Obj(bundle), Sel<"bundlePath">()));
        // NewFileURL returns an owned object, so unlike CopiedURL this needs no retain to survive
        // the pool.
        return path.empty() ? nullptr : reinterpret_cast<CFURLRef>(NewFileURL(path, true));
    });
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle) {
    if (!IsBundle(bundle)) return nullptr;
    return Pooled<CFURLRef>(nullptr, [&] { return CopiedURL(bundle, Sel<"executableURL">()); });
}

CFURLRef CFBundleCopyPrivateFrameworksURL(CFBundleRef bundle) {
    if (!IsBundle(bundle)) return nullptr;
    return Pooled<CFURLRef>(nullptr, [&] { return CopiedURL(bundle, Sel<"privateFrameworksURL">()); });
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
    if (!IsBundle(bundle)) return nullptr;
    return Pooled<CFURLRef>(nullptr, [&] { return CopiedURL(bundle, Sel<"resourceURL">()); });
}

// Contents/ itself in the platform's layout (not SharedSupport); GNUstep has
// no member for it.
CFURLRef CFBundleCopySupportFilesDirectoryURL(CFBundleRef bundle) {
    if (!IsBundle(bundle)) return nullptr;
    return Pooled<CFURLRef>(nullptr, [&]() -> CFURLRef {
        // A registry framework does not respond to executablePath, and this is used as the test
        // for one here and in the loading functions below. Such a bundle gets null before the
        // layout code sees it.
        if (!objc::Responds(Obj(bundle), Sel<"executablePath">())) return nullptr;
        const std::string path = platform::gnustep::BundleSupportFilesPath(Obj(bundle));
        return path.empty() ? nullptr : reinterpret_cast<CFURLRef>(NewFileURL(path, true));
    });
}

CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle) {
    if (!IsBundle(bundle)) return nullptr;
    // Guarded rather than Pooled, because the result is handed out without a retain: a pool here
    // could release an autoreleased object before the caller sees it.
    return Guarded<CFDictionaryRef>(nullptr, [&]() -> CFDictionaryRef {
        if (!objc::Responds(Obj(bundle), Sel<"infoDictionary">())) return nullptr;
        // The bundle keeps its dictionary.
        return reinterpret_cast<CFDictionaryRef>(Send<id>(Obj(bundle), Sel<"infoDictionary">()));
    });
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key) {
    if (!IsBundle(bundle) || !IsKind(key, Kinds::String)) return nullptr;
    // Without a pool for the same reason as in CFBundleGetInfoDictionary: the value is borrowed,
    // and the caller must not release it.
    return Guarded<CFTypeRef>(nullptr, [&]() -> CFTypeRef {
        if (!objc::Responds(Obj(bundle), Sel<"objectForInfoDictionaryKey:">())) return nullptr;
        return Send<id(id)>(Obj(bundle), Sel<"objectForInfoDictionaryKey:">(), Obj(key));
    });
}

CFArrayRef CFBundleCreateBundlesFromDirectory(CFAllocatorRef, CFURLRef directoryURL, CFStringRef bundleType) {
    // A null type is allowed and means no filtering; any other object that is not a string fails
    // the call.
    if (!IsFileURL(directoryURL) || (bundleType != nullptr && !IsKind(bundleType, Kinds::String))) return nullptr;
    return Pooled<CFArrayRef>(nullptr, [&]() -> CFArrayRef {
        // "new" gives an owned array that the pool does not touch, and the caller releases it.
        // When no folder qualifies the result is an empty array, not null.
        id found = Send<id>(objc::AsId(objc::CachedClass<"NSMutableArray">()), Sel<"new">());
        const std::string extension = bundleType != nullptr ? objc::StringToUTF8(Obj(bundleType)) : std::string();
        for (const std::string& folder : platform::gnustep::BundleFoldersIn(PathOf(Obj(directoryURL)))) {
            // The type is given without its dot. For "bundle" (6) and "/p/A.bundle" (11), 11 is
            // more than 7 and the comparison starts at 11 - 6 - 1 = 4, where ".bundle" matches;
            // "/p/Abundle" is skipped. The length test must come first: with a shorter path the
            // subtraction would wrap and compare would throw, which would lose the whole list.
            if (!extension.empty() && (folder.size() <= extension.size() + 1 ||
                                       folder.compare(folder.size() - extension.size() - 1, std::string::npos,
                                                      "." + extension) != 0)) {
                continue;
            }
            const objc::StrongId path = objc::MakeString(folder);
            // A folder whose name cannot be made into a string is passed over, and the rest are
            // still listed.
            if (!path) continue;
            // The bundle is autoreleased, and the array's retain keeps it past the pool. The nil
            // check is needed because addObject: raises on nil, which would end the whole call
            // with null.
            if (id bundle = Send<id(id)>(objc::CachedClass<"NSBundle">(), Sel<"bundleWithPath:">(), path.Get())) {
                Send<void(id)>(found, Sel<"addObject:">(), bundle);
            }
        }
        return reinterpret_cast<CFArrayRef>(found);
    });
}

Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle) {
    if (!IsBundle(bundle)) return false;
    return Guarded<Boolean>(false, [&]() -> Boolean {
        if (!objc::Responds(Obj(bundle), Sel<"executablePath">())) return true;  // a registry framework
        return Send<BOOL>(Obj(bundle), Sel<"isLoaded">()) != NO;
    });
}

Boolean CFBundleLoadExecutableAndReturnError(CFBundleRef bundle, CFErrorRef* error) {
    // Cleared before any check, so the caller never reads an unset pointer, even when the argument
    // is not a bundle. False with a null error is therefore a possible answer.
    if (error != nullptr) *error = nullptr;
    if (!IsBundle(bundle)) return false;
    return Pooled<Boolean>(false, [&]() -> Boolean {
        // The registry's frameworks load their libraries themselves.
        if (!objc::Responds(Obj(bundle), Sel<"executablePath">())) {
            // "load" reports no error object, so a failure here leaves *error null.
            return Send<signed char>(Obj(bundle), Sel<"load">()) != 0;
        }
        // Starts as nil because the method may leave it unwritten, and the test below relies on
        // that. Using a local also lets callers pass a null error.
        id failure = nullptr;
        const bool ok = Send<BOOL(id*)>(Obj(bundle), Sel<"loadAndReturnError:">(), &failure) != NO;
        // The error is the pool's: the caller owns what it is handed.
        if (failure != nullptr && error != nullptr) *error = reinterpret_cast<CFErrorRef>(Send<id>(failure, Sel<"retain">()));
        return ok;
    });
}

Boolean CFBundlePreflightExecutable(CFBundleRef bundle, CFErrorRef* error) {
    if (error != nullptr) *error = nullptr;
    if (!IsBundle(bundle)) return false;
    return Pooled<Boolean>(false, [&]() -> Boolean {
        // Here the probe is the very selector that is sent next. A bundle without it is reported
        // as loadable, and *error stays null.
        if (!objc::Responds(Obj(bundle), Sel<"preflightAndReturnError:">())) return true;  // a registry framework
        id failure = nullptr;
        const bool ok = Send<BOOL(id*)>(Obj(bundle), Sel<"preflightAndReturnError:">(), &failure) != NO;
        // Retained while the pool is still alive, as in CFBundleLoadExecutableAndReturnError; the
        // caller releases it.
        if (failure != nullptr && error != nullptr) *error = reinterpret_cast<CFErrorRef>(Send<id>(failure, Sel<"retain">()));
        return ok;
    });
}

}  // extern "C"

// The registry's testing hooks, one set for the process: every copy of the
// registry (this library's, the program's, other stand-ins') finds this
// function by name and uses the set it answers.
extern "C" __attribute__((visibility("default"))) void* hostbind_registry_testing_hooks(void) {
    // C linkage keeps the name unmangled and default visibility keeps it exported, and the lookup
    // by name depends on both. The signature is part of that contract: callers get an untyped
    // pointer and must agree on what it points to.
    return platform::gnustep::detail::OwnTestingHooks();
}
