// NSDictionary: a hash of its entries. GNUstep answers a dictionary's count,
// so every dictionary of one size collides. Its attributed strings keep
// their attribute dictionaries unique in a table keyed by that hash: a
// document whose runs differ in their link alone (thousands of links)
// compared each new run's attributes with every earlier one, quadratic in
// time (GNUstep alone: 5,000 links 1.2 s, 20,000 links 24 s, measured) and,
// through the autoreleased strings each URL comparison makes, in memory.
//
// The hash mixes the count with each key's hash and, for values that are
// strings, URLs or numbers, or of a class a library trusts with it
// (HashDictionaryValuesOf), the value's hash. Other values are left out:
// equal dictionaries must hash alike, and GNUstep does not promise for
// every class that equal objects hash alike (an object hashed by its
// address may still be equal to another). Strings and URLs hash their text
// (a URL its absolute string, which is also what its equality compares),
// numbers their value, and only a string equals a string, a URL a URL and
// a number a number. AppKit's library adds colours, fonts and paragraph
// styles: runs that differ in their colour alone were as quadratic as
// links (100,000 colours: minutes).
#include "platform/gnustep/DictionaryHash.h"

#include <objc/runtime.h>

#include <array>
#include <atomic>
#include <memory>

#include "platform/gnustep/Completions.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/objc/Runtime.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::completions {

namespace {

using objc::NSUInteger;
using objc::Sel;

// SplitMix64's finaliser: spreads a sum of entry hashes over all bits.
NSUInteger Mix(NSUInteger x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// The classes trusted beside strings, URLs and numbers, set at start-up.
std::array<std::atomic<Class>, 8> trustedClasses{};

bool HashesItsValue(id value) {
    static Class const string = objc_lookUpClass("NSString");
    static Class const url = objc_lookUpClass("NSURL");
    static Class const number = objc_lookUpClass("NSNumber");
    for (Class c = object_getClass(value); c != nullptr; c = class_getSuperclass(c)) {
        if (c == string || c == url || c == number) return true;
        for (const std::atomic<Class>& trusted : trustedClasses) {
            const Class cls = trusted.load(std::memory_order_acquire);
            if (cls == nullptr) break;
            if (c == cls) return true;
        }
    }
    return false;
}

// Runs inside GNUstep's own calls (its tables hash under their locks): plain
// messages, no C++ exception.
NSUInteger HashOfEntries(id self, SEL) {
    const NSUInteger count = Msg<NSUInteger>(self, Sel<"count">());
    if (count == 0) return 0;
    NSUInteger sum = 0;
    ForEachElement(self, [&](id key) {
        NSUInteger entry = key == nullptr ? 0 : Msg<NSUInteger>(key, Sel<"hash">());
        const id value = Msg<id, id>(self, Sel<"objectForKey:">(), key);
        if (value != nullptr && HashesItsValue(value)) entry = entry * 31 + Msg<NSUInteger>(value, Sel<"hash">());
        // A sum: equal dictionaries may enumerate in different orders.
        sum += Mix(entry);
    });
    return Mix(sum + count);
}

}  // namespace

void DictionaryHashes() {
    Class const base = objc::CachedClass<"NSDictionary">();
    if (base == nullptr || !FirstToComplete(base, "hostbindDictionaryHash")) return;
    // Every class below NSDictionary, whether it defines hash or inherits
    // it: equal dictionaries of two classes must hash alike, and GCC's
    // runtime keeps an inherited implementation in the dispatch table of a
    // subclass already messaged.
    int count = objc_getClassList(nullptr, 0);
    const auto classes = std::make_unique<Class[]>(static_cast<size_t>(count));
    count = objc_getClassList(classes.get(), count);
    for (int i = 0; i < count; ++i) {
        Class const cls = classes[static_cast<size_t>(i)];
        for (Class c = cls; c != nullptr; c = class_getSuperclass(c)) {
            if (c != base) continue;
            ReplaceUnguarded<&HashOfEntries>(cls, Sel<"hash">());
            break;
        }
    }
}

}  // namespace platform::gnustep::completions

namespace platform::gnustep {

void HashDictionaryValuesOf(Class cls) {
    if (cls == nullptr) return;
    for (std::atomic<Class>& slot : completions::trustedClasses) {
        Class expected = nullptr;
        if (slot.compare_exchange_strong(expected, cls, std::memory_order_acq_rel) || expected == cls) return;
    }
}

}  // namespace platform::gnustep
