// NSArray, NSDictionary and NSSet: descriptions and equality of collections
// that hold themselves, nest without end in sight, or share collections
// many times over. GNUstep recurses once a level in both, so an array that
// holds itself overflowed the stack in its description and in a
// comparison with another such array (and a caller's nest of 100,000
// arrays in its description); and it walks a shared collection again at
// every place it appears, so 30 levels of arrays that hold the next level
// twice took time and memory in 2^30. Nesting is bounded at kMostLevels
// levels: deeper than any property list (512) and any nest met in
// practice, and shallow enough for GNUstep's recursion on every thread's
// stack.
//
// Equality recurses through isEqualToArray:, isEqualToDictionary: and
// isEqualToSet: at every level (measured): a count of the levels in
// progress on the thread bounds it (past the bound two collections are
// unequal), and the pairs found equal during the outermost comparison are
// kept, so a shared pair is compared once. A description recurses inside
// one GNUstep function: the outermost description call walks the
// collection first and raises the platform's NSInvalidArgumentException
// for a collection that holds itself, nests past the bound, or whose
// shared collections would repeat more than kMostRepeated elements, before
// GNUstep starts.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <cstdlib>
#include <exception>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/gnustep/Completions.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/objc/Runtime.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::completions {

namespace {

using objc::AsId;
using objc::NSUInteger;
using objc::Sel;

constexpr int kMostLevels = 4096;
// About a second of GNUstep's description (1M elements a second measured).
constexpr uint64_t kMostRepeated = uint64_t{1} << 20;

// --- equality ---

thread_local int tEqualityLevels = 0;

struct PairHash {
    size_t operator()(const std::pair<id, id>& p) const noexcept {
        return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
    }
};
using Pairs = std::unordered_set<std::pair<id, id>, PairHash>;
// The pairs found equal in the outermost comparison in progress.
thread_local Pairs* tEqualPairs = nullptr;

template <int Tag>
BOOL BoundedEqual(IMP original, id self, SEL cmd, id other) {
    if (self == other) return YES;
    if (tEqualityLevels >= kMostLevels) return NO;
    Pairs outermost;
    struct Level {
        explicit Level(Pairs& pairs) : owner(tEqualPairs == nullptr) {
            if (owner) tEqualPairs = &pairs;
            ++tEqualityLevels;
        }
        ~Level() {
            --tEqualityLevels;
            if (owner) tEqualPairs = nullptr;
        }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
        bool owner;
    } level(outermost);
    if (tEqualPairs->count({self, other}) != 0) return YES;
    const BOOL equal = CallImp<BOOL, id>(original, self, cmd, other);
    if (equal != NO) {
        try {
            tEqualPairs->insert({self, other});
        } catch (const std::exception&) {
            // Without memory for it the pair is compared again if met again.
        }
    }
    return equal;
}

// --- descriptions ---

bool IsCollection(id object) {
    static const Class array = objc::CachedClass<"NSArray">();
    static const Class dictionary = objc::CachedClass<"NSDictionary">();
    static const Class set = objc::CachedClass<"NSSet">();
    for (Class c = object_getClass(object); c != nullptr; c = class_getSuperclass(c)) {
        if (c == array || c == dictionary || c == set) return true;
    }
    return false;
}

bool IsDictionary(id object) {
    static const Class dictionary = objc::CachedClass<"NSDictionary">();
    for (Class c = object_getClass(object); c != nullptr; c = class_getSuperclass(c)) {
        if (c == dictionary) return true;
    }
    return false;
}

// A collection's elements (a dictionary's keys and values): how many, and
// which are collections.
struct Elements {
    uint64_t count = 0;
    std::vector<id> collections;
};

Elements ElementsOf(id collection) {
    Elements found;
    const bool dictionary = IsDictionary(collection);
    const auto take = [&](id element) {
        ++found.count;
        if (element != nullptr && IsCollection(element)) found.collections.push_back(element);
    };
    ForEachElement(collection, [&](id element) {
        take(element);
        if (dictionary) take(Msg<id, id>(collection, Sel<"objectForKey:">(), element));
    });
    return found;
}

// Whether GNUstep can describe the collections under `root` (itself at
// level 1): they nest at most kMostLevels deep, none holds itself, and the
// shared ones repeat at most kMostRepeated elements in all. One walk
// without recursion; each collection's height and size with its shared
// ones repeated is kept, so a shared one is walked once.
bool Describable(id root) {
    struct Frame {
        id collection;
        Elements elements;
        size_t next = 0;
        int height = 1;
        uint64_t expanded = 0;  // elements, those of shared collections repeated
    };
    struct Done {
        int height;
        uint64_t expanded;
    };
    constexpr uint64_t kSaturated = UINT64_MAX / 2;
    std::unordered_map<id, Done> done;
    std::unordered_set<id> onPath{root};
    std::vector<Frame> path;
    uint64_t distinct = 0;  // elements of the distinct collections
    const auto enter = [&](id collection) {
        Elements elements = ElementsOf(collection);
        distinct += elements.count;
        const uint64_t count = elements.count;
        path.push_back({collection, std::move(elements), 0, 1, count});
    };
    enter(root);
    while (!path.empty()) {
        Frame& top = path.back();
        if (top.next < top.elements.collections.size()) {
            const id child = top.elements.collections[top.next++];
            if (onPath.count(child) != 0) return false;
            if (const auto known = done.find(child); known != done.end()) {
                if (static_cast<int>(path.size()) + known->second.height > kMostLevels) return false;
                top.height = std::max(top.height, known->second.height + 1);
                top.expanded = std::min(kSaturated, top.expanded + known->second.expanded);
                continue;
            }
            if (static_cast<int>(path.size()) >= kMostLevels) return false;
            onPath.insert(child);
            enter(child);
            continue;
        }
        const Frame finished = std::move(top);
        path.pop_back();
        onPath.erase(finished.collection);
        done.emplace(finished.collection, Done{finished.height, finished.expanded});
        if (!path.empty()) {
            Frame& parent = path.back();
            parent.height = std::max(parent.height, finished.height + 1);
            parent.expanded = std::min(kSaturated, parent.expanded + finished.expanded);
        }
        if (finished.collection == root) return finished.expanded - distinct <= kMostRepeated;
    }
    return true;
}

thread_local bool tDescribing = false;

// Every description method of the three classes; only the outermost call
// on the thread walks.
template <int Tag, class... A>
id BoundedDescription(IMP original, id self, SEL cmd, A... args) {
    if (tDescribing) return CallImp<id, A...>(original, self, cmd, args...);
    bool within = false;
    try {
        within = Describable(self);
    } catch (const std::exception&) {
        // No memory for the walk: no C++ exception may leave a method.
    }
    if (!within) {
        RaisePlatform("NSInvalidArgumentException",
                      "A collection that holds itself, nests more than 4096 levels deep, or repeats its shared "
                      "collections over more than 1048576 elements has no description");
    }
    struct Describing {
        Describing() { tDescribing = true; }
        ~Describing() { tDescribing = false; }
        Describing(const Describing&) = delete;
        Describing& operator=(const Describing&) = delete;
    } describing;
    return CallImp<id, A...>(original, self, cmd, args...);
}

}  // namespace

void CollectionNesting() {
    const Class array = objc::CachedClass<"NSArray">();
    const Class dictionary = objc::CachedClass<"NSDictionary">();
    const Class set = objc::CachedClass<"NSSet">();
    if (array == nullptr || dictionary == nullptr || set == nullptr ||
        !FirstToComplete(array, "hostbindCollectionNesting")) {
        return;
    }
    MethodHooks<&BoundedEqual<0>>::Install(array, Sel<"isEqualToArray:">(), false);
    MethodHooks<&BoundedEqual<1>>::Install(dictionary, Sel<"isEqualToDictionary:">(), false);
    MethodHooks<&BoundedEqual<2>>::Install(set, Sel<"isEqualToSet:">(), false);
    MethodHooks<&BoundedDescription<0>>::Install(array, Sel<"description">(), false);
    MethodHooks<&BoundedDescription<1, id>>::Install(array, Sel<"descriptionWithLocale:">(), false);
    MethodHooks<&BoundedDescription<2, id, NSUInteger>>::Install(array, Sel<"descriptionWithLocale:indent:">(), false);
    MethodHooks<&BoundedDescription<3>>::Install(dictionary, Sel<"description">(), false);
    MethodHooks<&BoundedDescription<4, id>>::Install(dictionary, Sel<"descriptionWithLocale:">(), false);
    MethodHooks<&BoundedDescription<5, id, NSUInteger>>::Install(dictionary, Sel<"descriptionWithLocale:indent:">(),
                                                                false);
    MethodHooks<&BoundedDescription<6>>::Install(set, Sel<"description">(), false);
    MethodHooks<&BoundedDescription<7, id>>::Install(set, Sel<"descriptionWithLocale:">(), false);
}

}  // namespace platform::gnustep::completions
