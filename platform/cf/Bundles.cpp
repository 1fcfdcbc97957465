// Bundles of the system frameworks, and the type identifiers and accessors
// of URLs, UUIDs and errors.
//
// GNUstep has no bundles for the frameworks that platform/gnustep's
// registry stands in for ("com.apple.Carbon" and its kind). Each registry
// framework gets the identifier "com.apple." + its name and one bundle
// object for the life of the process, an instance of a class made here
// (HBFrameworkBundle); its symbols are the registry's (FindSymbol).
#include <map>
#include <mutex>
#include <string>

#include "framework/core/Immortal.h"
#include "platform/cf/Internal.h"
#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Strings.h"

using namespace platform::cf;
namespace objc = platform::objc;

namespace {

// ForIdentifier strips this prefix to get the framework's name and puts the whole identifier into
// the new bundle, so both directions depend on the same text.
constexpr std::string_view kIdentifierPrefix = "com.apple.";

// What is known about one bundle object. The two ids are plain pointers whose ownership was
// detached from a StrongId, so nothing releases them and they can be handed out without a retain.
struct FrameworkBundle {
    std::string framework;  // "Carbon.framework"
    id identifier;          // "com.apple.Carbon", kept
    id path;                // "/System/Library/Frameworks/Carbon.framework", kept
};

// Maps each bundle object to its facts. The Objective-C methods below receive nothing but self, so
// they go through Instance and Find to reach the data; the objects themselves hold no state.
class FrameworkBundles {
public:
    // The bundle of the registry framework with this identifier, or nil.
    id ForIdentifier(const std::string& identifier) {
        // A text shorter than the prefix compares as different, so it needs no length check of its
        // own.
        if (identifier.compare(0, kIdentifierPrefix.size(), kIdentifierPrefix) != 0) return nullptr;
        const std::string name = identifier.substr(kIdentifierPrefix.size());
        // "com.apple.Carbon" leaves "Carbon", which goes on to the registry.
        // "com.apple.Carbon.Sub" leaves "Carbon.Sub" and is refused because of the dot, as is the
        // bare prefix, which leaves nothing.
        if (name.empty() || name.find('.') != std::string::npos) return nullptr;
        if (!platform::gnustep::IsKnownFramework(name)) return nullptr;
        // Held over both the search and the creation, so two threads asking for the same
        // identifier get the same object. The mutex is not recursive: nothing called below may
        // come back to Find, which an init method added to the class could easily do.
        std::lock_guard lock(mutex_);
        // The map is ordered by object for the sake of Find, so a search by identifier has to walk
        // through it.
        for (const auto& [object, bundle] : bundles_) {
            if (objc::StringToUTF8(bundle.identifier) == identifier) return object;
        }
        // The reference from alloc is kept for good: callers get the object without owning it.
        id object = Send<id>(Alloc(BundleClass()), Sel<"init">());
        if (object == nullptr) return nullptr;
        // Detach gives up the StrongId's ownership; otherwise the strings would be released at the
        // end of this statement and leave dangling pointers in the map.
        FrameworkBundle bundle{name + ".framework", objc::MakeString(identifier).Detach(),
                               objc::MakeString("/System/Library/Frameworks/" + name + ".framework").Detach()};
        bundles_.emplace(object, std::move(bundle));
        return object;
    }

    // Returns null for an object that was not made here. RegistrySymbol uses this to tell registry
    // bundles from ordinary ones.
    const FrameworkBundle* Find(id object) {
        std::lock_guard lock(mutex_);
        auto it = bundles_.find(object);
        return it == bundles_.end() ? nullptr : &it->second;
    }

private:
    static id Identifier(id self, SEL) {
        const FrameworkBundle* bundle = Instance().Find(self);
        return bundle ? bundle->identifier : nullptr;
    }
    static id Path(id self, SEL) {
        const FrameworkBundle* bundle = Instance().Find(self);
        return bundle ? bundle->path : nullptr;
    }
    // Loading a registry framework loads its libraries: a symbol look-up
    // opens each of them.
    static signed char Load(id self, SEL) {
        const FrameworkBundle* bundle = Instance().Find(self);
        if (bundle == nullptr) return 0;
        // Called for its side effect: the result is dropped, and the answer is 1 whether or not
        // such a symbol exists.
        platform::gnustep::FindSymbol("hostbind_framework_load", bundle->framework);
        return 1;
    }
    // Asking whether the bundle is loaded loads it, so for a known bundle the answer is 1.
    static signed char Loaded(id self, SEL cmd) { return Load(self, cmd); }

    static Class BundleClass() {
        // A function-local static is initialised once even when several threads arrive together. A
        // class that already has this name is used as it is, and if registering gives null, the
        // name is looked up once more.
        static const Class cls = [] {
            if (Class existing = objc_getClass("HBFrameworkBundle")) return existing;
            objc::ClassBuilder builder(objc::CachedClass<"NSObject">(), "HBFrameworkBundle");
            builder.AddMethod<&Identifier>(Sel<"bundleIdentifier">());
            builder.AddMethod<&Path>(Sel<"bundlePath">());
            builder.AddMethod<&Load>(Sel<"load">());
            builder.AddMethod<&Loaded>(Sel<"isLoaded">());
            Class made = builder.Register();
            return made != nullptr ? made : objc_getClass("HBFrameworkBundle");
        }();
        return cls;
    }

public:
    static FrameworkBundles& Instance() {
        static framework::Immortal<FrameworkBundles> bundles;
        return bundles.Get();
    }

private:
    // Guards bundles_. The facts of a bundle do not change after they are inserted, so they can be
    // read through the pointer from Find without the lock.
    std::mutex mutex_;
    // Bundles are never removed, so pointers into the map stay valid.
    std::map<id, FrameworkBundle> bundles_;
};


// The common look-up for data and function symbols. Arguments of the wrong type give null before
// any message is sent.
void* RegistrySymbol(CFBundleRef bundle, CFStringRef name) {
    if (!IsKind(bundle, Kinds::Bundle) || !IsString(name)) return nullptr;
    return Guarded<void*>(nullptr, [&]() -> void* {
        const std::string symbol = objc::StringToUTF8(Obj(name));
        // A name with a zero byte inside would be cut short by look-ups that take C strings and
        // could match another symbol.
        if (symbol.empty() || symbol.find('\0') != std::string::npos) return nullptr;
        const FrameworkBundle* found = FrameworkBundles::Instance().Find(Obj(bundle));
        // Bundles from outside the registry are searched through their own loaded code.
        if (found == nullptr) return SymbolOfLoadedBundle(Obj(bundle), symbol);
        return platform::gnustep::FindSymbol(symbol, found->framework);
    });
}

}  // namespace

extern "C" {

// The type identifiers returned in this file are the same Kinds constants that IsKind checks
// against, so the two must not be numbered separately.
CFTypeID CFBundleGetTypeID(void) { return Kinds::Bundle; }

CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID) {
    if (!IsString(bundleID)) return nullptr;
    return Pooled<CFBundleRef>(nullptr, [&]() -> CFBundleRef {
        // The registry is asked first; an identifier that it does not know goes on to NSBundle.
        // Either way the caller does not own the result, as usual for a Get function.
        if (id registry = FrameworkBundles::Instance().ForIdentifier(objc::StringToUTF8(Obj(bundleID)))) {
            return reinterpret_cast<CFBundleRef>(registry);
        }
        // GNUstep keeps the bundles it finds for the life of the process.
        return reinterpret_cast<CFBundleRef>(
            Send<id(id)>(objc::CachedClass<"NSBundle">(), Sel<"bundleWithIdentifier:">(), Obj(bundleID)));
    });
}

// Works for both sorts of bundle, since the class made above answers bundleIdentifier too. The
// string is borrowed and must not be released by the caller.
CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) {
    if (!IsKind(bundle, Kinds::Bundle)) return nullptr;
    return Guarded<CFStringRef>(nullptr, [&] {
        return reinterpret_cast<CFStringRef>(Send<id>(Obj(bundle), Sel<"bundleIdentifier">()));
    });
}

// Data and functions are found by the same look-up, so this and the next function differ in name
// alone.
void* CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef symbolName) {
    return RegistrySymbol(bundle, symbolName);
}

void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName) {
    return RegistrySymbol(bundle, functionName);
}

CFTypeID CFURLGetTypeID(void) { return Kinds::URL; }
CFTypeID CFUUIDGetTypeID(void) { return Kinds::UUID; }
CFTypeID CFErrorGetTypeID(void) { return Kinds::Error; }

// The domain is required, while userInfo may be null but must otherwise be a dictionary. The
// object comes from alloc and init, so the caller owns it.
CFErrorRef CFErrorCreate(CFAllocatorRef, CFStringRef domain, CFIndex code, CFDictionaryRef userInfo) {
    if (!IsString(domain) || (userInfo != nullptr && !IsKind(userInfo, Kinds::Dictionary))) return nullptr;
    return Pooled<CFErrorRef>(nullptr, [&] {
        return reinterpret_cast<CFErrorRef>(Send<id(id, NSInteger, id)>(Alloc(objc::CachedClass<"NSError">()),
                                                                         Sel<"initWithDomain:code:userInfo:">(),
                                                                         Obj(domain), code, Obj(userInfo)));
    });
}

CFStringRef CFErrorGetDomain(CFErrorRef err) {
    if (!IsKind(err, Kinds::Error)) return nullptr;
    return Guarded<CFStringRef>(nullptr,
                                [&] { return reinterpret_cast<CFStringRef>(Send<id>(Obj(err), Sel<"domain">())); });
}

CFIndex CFErrorGetCode(CFErrorRef err) {
    // 0 also stands for an argument that is no error, so it cannot be told apart from an error
    // whose code is 0.
    if (!IsKind(err, Kinds::Error)) return 0;
    return Guarded<CFIndex>(0, [&] { return static_cast<CFIndex>(Send<NSInteger>(Obj(err), Sel<"code">())); });
}

CFDictionaryRef CFErrorCopyUserInfo(CFErrorRef err) {
    if (!IsKind(err, Kinds::Error)) return nullptr;
    return Pooled<CFDictionaryRef>(nullptr, [&] {
        id info = Send<id>(Obj(err), Sel<"userInfo">());
        // Both branches give an object that the caller owns, as the Copy in the name promises. An
        // error without userInfo yields an empty dictionary instead of null.
        id copy = info != nullptr ? Send<id>(info, Sel<"copy">())
                                  : Send<id>(Alloc(objc::CachedClass<"NSDictionary">()), Sel<"init">());
        return reinterpret_cast<CFDictionaryRef>(copy);
    });
}

CFStringRef CFErrorCopyDescription(CFErrorRef err) {
    if (!IsKind(err, Kinds::Error)) return nullptr;
    return Pooled<CFStringRef>(nullptr, [&] {
        id text = Send<id>(Obj(err), Sel<"localizedDescription">());
        // The copy gives the caller a reference of its own; the text from localizedDescription is
        // merely borrowed.
        return reinterpret_cast<CFStringRef>(Send<id>(text, Sel<"copy">()));
    });
}

}  // extern "C"
