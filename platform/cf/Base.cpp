// Types, ownership and equality of references, the data symbols and the
// library's start.
#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/core/Immortal.h"
#include "platform/cf/Internal.h"
#include "platform/cf/TypeRegistry.h"
#include "platform/gnustep/Completions.h"
#include "platform/objc/Strings.h"

using namespace platform::cf;
namespace objc = platform::objc;

// The data symbols, set by the load-time initialiser below.
extern "C" {
CFAllocatorRef kCFAllocatorDefault = nullptr;
CFAllocatorRef kCFAllocatorSystemDefault = nullptr;
CFAllocatorRef kCFAllocatorNull = nullptr;
CFBooleanRef kCFBooleanTrue = nullptr;
CFBooleanRef kCFBooleanFalse = nullptr;
CFNullRef kCFNull = nullptr;
CFNumberRef kCFNumberNaN = nullptr;
CFNumberRef kCFNumberNegativeInfinity = nullptr;
CFNumberRef kCFNumberPositiveInfinity = nullptr;
CFTimeInterval kCFAbsoluteTimeIntervalSince1970 = 978307200.0;
CFTimeInterval kCFAbsoluteTimeIntervalSince1904 = 3061152000.0;
CFStringRef kCFErrorDomainPOSIX = nullptr;
CFStringRef kCFErrorDomainOSStatus = nullptr;
CFStringRef kCFErrorDomainCocoa = nullptr;
CFStringRef kCFErrorLocalizedDescriptionKey = nullptr;
CFStringRef kCFErrorUnderlyingErrorKey = nullptr;
CFStringRef kCFRunLoopDefaultMode = nullptr;
CFStringRef kCFRunLoopCommonModes = nullptr;
CFStringRef kCFStreamPropertyAppendToFile = nullptr;
CFStringRef kCFStreamPropertyDataWritten = nullptr;
CFStringRef kCFStreamPropertyFileCurrentOffset = nullptr;
CFStringRef kCFStreamPropertySocketNativeHandle = nullptr;
CFStringRef kCFStreamPropertySocketRemoteHostName = nullptr;
CFStringRef kCFStreamPropertySocketRemotePortNumber = nullptr;
}

namespace platform::cf {

namespace {

struct KindEntry {
    std::string className;
    CFTypeID id;
    std::string description;
};

// Which classes stand for which kind. A class takes the kind of the nearest
// class of its chain that is listed here; mutable classes are subclasses of
// their kind's class, so they share its identifier. GNUstep's boolean class
// is a subclass of NSNumber and has its own entry.
class TypeTable {
public:
    TypeTable()
        : entries_{{"NSString", Kinds::String, "CFString"},
                   {"NSArray", Kinds::Array, "CFArray"},
                   {"NSDictionary", Kinds::Dictionary, "CFDictionary"},
                   {"NSBoolNumber", Kinds::Boolean, "CFBoolean"},
                   {"NSNumber", Kinds::Number, "CFNumber"},
                   {"NSNull", Kinds::Null, "CFNull"},
                   {"NSDate", Kinds::Date, "CFDate"},
                   {"NSData", Kinds::Data, "CFData"},
                   {"NSURL", Kinds::URL, "CFURL"},
                   {"NSUUID", Kinds::UUID, "CFUUID"},
                   {"NSError", Kinds::Error, "CFError"},
                   {"NSBundle", Kinds::Bundle, "CFBundle"},
                   {"HBFrameworkBundle", Kinds::Bundle, "CFBundle"},
                   {"NSAttributedString", Kinds::AttributedString, "CFAttributedString"},
                   {"NSLocale", Kinds::Locale, "CFLocale"},
                   {"HBCFAllocator", Kinds::Allocator, "CFAllocator"},
                   {"NSInputStream", Kinds::ReadStream, "CFReadStream"},
                   {"NSOutputStream", Kinds::WriteStream, "CFWriteStream"},
                   {"NSRunLoop", Kinds::RunLoop, "CFRunLoop"},
                   {"HBCFRunLoopSource", Kinds::RunLoopSource, "CFRunLoopSource"}} {}

    CFTypeID Of(Class cls) {
        {
            std::shared_lock lock(mutex_);
            if (auto it = byClass_.find(cls); it != byClass_.end()) return it->second;
        }
        CFTypeID found = Kinds::Generic;
        {
            std::shared_lock lock(mutex_);
            for (Class c = cls; c != nullptr && found == Kinds::Generic; c = class_getSuperclass(c)) {
                const char* name = class_getName(c);
                for (const auto& e : entries_) {
                    if (e.className == name) {
                        found = e.id;
                        break;
                    }
                }
            }
        }
        std::unique_lock lock(mutex_);
        byClass_.emplace(cls, found);
        return found;
    }

    CFTypeID Register(const char* className, const char* description) {
        std::unique_lock lock(mutex_);
        for (const auto& e : entries_) {
            if (e.className == className) return e.id;
        }
        const CFTypeID id = next_++;
        entries_.push_back({className, id, description ? description : className});
        // Classes already seen may belong to the new kind now.
        byClass_.clear();
        return id;
    }

    std::string Description(CFTypeID id) {
        std::shared_lock lock(mutex_);
        if (id == Kinds::Generic) return "CFType";
        for (const auto& e : entries_) {
            if (e.id == id) return e.description;
        }
        return {};
    }

private:
    std::shared_mutex mutex_;
    std::vector<KindEntry> entries_;
    std::unordered_map<Class, CFTypeID> byClass_;
    CFTypeID next_ = Kinds::kFirstRegistered;
};

TypeTable& Types() {
    static framework::Immortal<TypeTable> table;
    return table.Get();
}

// The last class each thread asked about: most calls ask about one kind
// again and again (a loop over an array's strings).
struct LastType {
    Class cls = nullptr;
    CFTypeID id = 0;
    uint64_t generation = ~uint64_t{0};
};
thread_local LastType tLast;
std::atomic<uint64_t> gRegistrations{0};

id gTrue = nullptr;
id gFalse = nullptr;

Class AllocatorClass() {
    static const Class cls = [] {
        Class existing = objc_getClass("HBCFAllocator");
        if (existing != nullptr) return existing;
        Class made = objc_allocateClassPair(objc::CachedClass<"NSObject">(), "HBCFAllocator", 0);
        if (made == nullptr) return objc_getClass("HBCFAllocator");
        objc_registerClassPair(made);
        return made;
    }();
    return cls;
}

id NewNumber(double value) {
    return Send<id(double)>(Alloc(objc::CachedClass<"NSNumber">()), Sel<"initWithDouble:">(), value);
}

void SetDataSymbols() {
    objc::AutoreleasePool pool;
    gTrue = Send<id(unsigned char)>(objc::CachedClass<"NSNumber">(), objc::Selector("numberWithBool:"), 1);
    gFalse = Send<id(unsigned char)>(objc::CachedClass<"NSNumber">(), objc::Selector("numberWithBool:"), 0);
    // GNUstep's two boolean objects are singletons that live for the process.
    Send<id>(gTrue, objc::Selector("retain"));
    Send<id>(gFalse, objc::Selector("retain"));
    kCFBooleanTrue = reinterpret_cast<CFBooleanRef>(gTrue);
    kCFBooleanFalse = reinterpret_cast<CFBooleanRef>(gFalse);
    id null = Send<id>(objc::CachedClass<"NSNull">(), objc::Selector("null"));
    Send<id>(null, objc::Selector("retain"));
    kCFNull = reinterpret_cast<CFNullRef>(null);
    kCFNumberNaN = reinterpret_cast<CFNumberRef>(NewNumber(std::nan("")));
    kCFNumberNegativeInfinity = reinterpret_cast<CFNumberRef>(NewNumber(-HUGE_VAL));
    kCFNumberPositiveInfinity = reinterpret_cast<CFNumberRef>(NewNumber(HUGE_VAL));
    // The string constants: where GNUstep's Foundation exports the same
    // constant, its value (GNUstep's error keys differ from the platform's
    // texts, and its NSError reads its own), else the platform's text.
    const struct {
        CFStringRef* symbol;
        const char* foundationName;
        const char* text;
    } strings[] = {
        {&kCFErrorDomainPOSIX, "NSPOSIXErrorDomain", "NSPOSIXErrorDomain"},
        {&kCFErrorDomainOSStatus, "NSOSStatusErrorDomain", "NSOSStatusErrorDomain"},
        {&kCFErrorDomainCocoa, "NSCocoaErrorDomain", "NSCocoaErrorDomain"},
        {&kCFErrorLocalizedDescriptionKey, "NSLocalizedDescriptionKey", "NSLocalizedDescription"},
        {&kCFErrorUnderlyingErrorKey, "NSUnderlyingErrorKey", "NSUnderlyingError"},
        // The run loops are GNUstep's, so their modes are its names.
        {&kCFRunLoopDefaultMode, "NSDefaultRunLoopMode", "kCFRunLoopDefaultMode"},
        {&kCFRunLoopCommonModes, "NSRunLoopCommonModes", "kCFRunLoopCommonModes"},
        // GNUstep's streams answer these two keys themselves.
        {&kCFStreamPropertyDataWritten, "NSStreamDataWrittenToMemoryStreamKey", "kCFStreamPropertyDataWritten"},
        {&kCFStreamPropertyFileCurrentOffset, "NSStreamFileCurrentOffsetKey", "kCFStreamPropertyFileCurrentOffset"},
        {&kCFStreamPropertyAppendToFile, nullptr, "kCFStreamPropertyAppendToFile"},
        {&kCFStreamPropertySocketNativeHandle, nullptr, "kCFStreamPropertySocketNativeHandle"},
        {&kCFStreamPropertySocketRemoteHostName, nullptr, "kCFStreamPropertySocketRemoteHostName"},
        {&kCFStreamPropertySocketRemotePortNumber, nullptr, "kCFStreamPropertySocketRemotePortNumber"},
    };
    for (const auto& s : strings) {
        id value = nullptr;
        if (s.foundationName != nullptr) {
            if (auto* exported = static_cast<id*>(::dlsym(RTLD_DEFAULT, s.foundationName))) value = *exported;
        }
        *s.symbol = reinterpret_cast<CFStringRef>(value != nullptr ? Send<id>(value, objc::Selector("copy"))
                                                                   : objc::MakeString(s.text).Detach());
    }
    kCFAllocatorNull = reinterpret_cast<CFAllocatorRef>(
        Send<id>(Alloc(AllocatorClass()), objc::Selector("init")));
    SetResourceKeySymbols();
}

std::once_flag gLoaded;

}  // namespace

id Alloc(Class cls) { return Send<id>(cls, Sel<"alloc">()); }

void EnsureLoaded() {
    std::call_once(gLoaded, [] {
        try {
            SetDataSymbols();
        } catch (...) {
        }
        // A CFBundle is the NSBundle as platform/gnustep completes it; a
        // CFString the NSString (whose copies keep a leading U+FEFF); dates
        // are described and numbers compared as the CF functions need.
        for (void (*complete)() : {&platform::gnustep::completions::BundleLayout,
                                   &platform::gnustep::completions::StringCharacters,
                                   &platform::gnustep::completions::DateDescriptions,
                                   &platform::gnustep::completions::NumberEquality,
                                   &platform::gnustep::completions::CollectionNesting}) {
            try {
                complete();
            } catch (...) {
            }
        }
    });
}

id TrueObject() {
    EnsureLoaded();
    return gTrue;
}
id FalseObject() {
    EnsureLoaded();
    return gFalse;
}

CFTypeID TypeOf(id object) {
    if (object == nullptr) return 0;
    Class cls = object_getClass(object);
    const uint64_t generation = gRegistrations.load(std::memory_order_acquire);
    if (tLast.cls == cls && tLast.generation == generation) return tLast.id;
    const CFTypeID id = Types().Of(cls);
    tLast = {cls, id, generation};
    return id;
}

id NewStringFromUnits(const UniChar* units, size_t count) {
    return objc::NewStringOfUnits(objc::CachedClass<"NSString">(), reinterpret_cast<const char16_t*>(units), count);
}

std::u16string UnitsOf(id string) {
    const NSUInteger length = Send<NSUInteger>(string, Sel<"length">());
    std::u16string units(length, u'\0');
    if (length > 0) {
        Send<void(char16_t*, NSRange)>(string, Sel<"getCharacters:range:">(), units.data(), NSRange{0, length});
    }
    return units;
}

}  // namespace platform::cf

// Sets the data symbols when the library is loaded. The sends use selectors
// registered at the call: selectors compiled into the library are not ready
// while load-time initialisers run.
__attribute__((constructor)) static void LoadCoreFoundation() { EnsureLoaded(); }

extern "C" {

CFTypeID hostbind_cf_register_type(const char* className, const char* description) {
    if (className == nullptr || *className == '\0') return 0;
    return Guarded<CFTypeID>(0, [&] {
        const CFTypeID id = Types().Register(className, description);
        gRegistrations.fetch_add(1, std::memory_order_release);
        return id;
    });
}

CFTypeID CFGetTypeID(CFTypeRef cf) {
    return Guarded<CFTypeID>(0, [&] { return TypeOf(Obj(cf)); });
}

CFStringRef CFCopyTypeIDDescription(CFTypeID typeID) {
    return Guarded<CFStringRef>(nullptr, [&]() -> CFStringRef {
        const std::string text = Types().Description(typeID);
        if (text.empty()) return nullptr;
        return reinterpret_cast<CFStringRef>(objc::MakeString(text).Detach());
    });
}

CFTypeRef CFRetain(CFTypeRef cf) {
    if (cf == nullptr) return nullptr;
    return Guarded<CFTypeRef>(nullptr, [&] {
        Send<id>(Obj(cf), Sel<"retain">());
        return cf;
    });
}

void CFRelease(CFTypeRef cf) {
    if (cf == nullptr) return;
    GuardedVoid([&] { Send<void>(Obj(cf), Sel<"release">()); });
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
    if (cf == nullptr) return 0;
    return Guarded<CFIndex>(0, [&] { return static_cast<CFIndex>(Send<NSUInteger>(Obj(cf), Sel<"retainCount">())); });
}

Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2) {
    if (cf1 == cf2) return cf1 != nullptr;
    if (cf1 == nullptr || cf2 == nullptr) return false;
    const auto equal = [&]() -> Boolean {
        // GNUstep makes YES, 1 and 1.0 equal; a boolean equals only a
        // boolean (the two are singletons, so identity decides).
        if (IsKind(cf1, Kinds::Boolean) || IsKind(cf2, Kinds::Boolean)) return false;
        return Send<BOOL(id)>(Obj(cf1), Sel<"isEqual:">(), Obj(cf2)) != NO;
    };
    // GNUstep's comparison of dictionaries autoreleases an enumerator (and
    // of collections, whatever their elements' comparisons do): a pool.
    const auto isCollection = [](CFTypeRef cf) { return IsKind(cf, Kinds::Array) || IsKind(cf, Kinds::Dictionary); };
    if (isCollection(cf1) || isCollection(cf2)) return Pooled<Boolean>(false, equal);
    return Guarded<Boolean>(false, equal);
}

CFHashCode CFHash(CFTypeRef cf) {
    if (cf == nullptr) return 0;
    return Guarded<CFHashCode>(0, [&] { return static_cast<CFHashCode>(Send<NSUInteger>(Obj(cf), Sel<"hash">())); });
}

CFStringRef CFCopyDescription(CFTypeRef cf) {
    if (cf == nullptr) return nullptr;
    return Pooled<CFStringRef>(nullptr, [&] {
        id text = Send<id>(Obj(cf), Sel<"description">());
        return reinterpret_cast<CFStringRef>(Send<id>(text, Sel<"copy">()));
    });
}

void CFShow(CFTypeRef obj) {
    PooledVoid([&] {
        const std::string text =
            obj == nullptr ? std::string("(null)") : objc::StringToUTF8(Send<id>(Obj(obj), Sel<"description">()));
        std::fprintf(stderr, "%s\n", text.c_str());
    });
}

}  // extern "C"
