// NSArray, NSDictionary and NSSet: descriptions and equality of collections
// that hold themselves, or nest without end in sight. GNUstep recurses once
// a level in both, so an array that holds itself overflowed the stack in
// its description and in a comparison with another such array (and a
// caller's nest of 100,000 arrays in its description). Both are bounded
// here at kMostLevels levels: deeper than any property list (512) and any
// nest met in practice, and shallow enough for GNUstep's recursion on
// every thread's stack.
//
// Equality recurses through isEqualToArray:, isEqualToDictionary: and
// isEqualToSet: at every level (measured), so a count of the levels in
// progress on the thread bounds it: past the bound two collections are
// unequal. A description recurses inside one GNUstep function: the
// outermost description call walks the collection first and raises the
// platform's NSInvalidArgumentException for a collection that holds itself
// or nests past the bound, before GNUstep starts.
#include <algorithm>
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

// --- equality ---

thread_local int tEqualityLevels = 0;

template <int Tag>
BOOL BoundedEqual(IMP original, id self, SEL cmd, id other) {
    if (self == other) return YES;
    if (tEqualityLevels >= kMostLevels) return NO;
    struct Level {
        Level() { ++tEqualityLevels; }
        ~Level() { --tEqualityLevels; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
    } level;
    return CallImp<BOOL, id>(original, self, cmd, other);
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

// The collections among a collection's elements (a dictionary's keys and
// values).
std::vector<id> CollectionsIn(id collection) {
    std::vector<id> found;
    const bool dictionary = IsDictionary(collection);
    ForEachElement(collection, [&](id element) {
        if (element != nullptr && IsCollection(element)) found.push_back(element);
        if (dictionary) {
            const id value = Msg<id, id>(collection, Sel<"objectForKey:">(), element);
            if (value != nullptr && IsCollection(value)) found.push_back(value);
        }
    });
    return found;
}

// Whether the collections under `root` (itself at level 1) nest at most
// kMostLevels deep and none holds itself: one walk without recursion,
// each collection's height kept, so shared ones are walked once.
bool NestsWithinBound(id root) {
    struct Frame {
        id collection;
        std::vector<id> children;
        size_t next = 0;
        int height = 1;
    };
    std::unordered_map<id, int> heights;
    std::unordered_set<id> onPath{root};
    std::vector<Frame> path;
    path.push_back({root, CollectionsIn(root)});
    while (!path.empty()) {
        Frame& top = path.back();
        if (top.next < top.children.size()) {
            const id child = top.children[top.next++];
            if (onPath.count(child) != 0) return false;
            if (const auto known = heights.find(child); known != heights.end()) {
                if (static_cast<int>(path.size()) + known->second > kMostLevels) return false;
                top.height = std::max(top.height, known->second + 1);
                continue;
            }
            if (static_cast<int>(path.size()) >= kMostLevels) return false;
            onPath.insert(child);
            path.push_back({child, CollectionsIn(child)});
            continue;
        }
        const Frame done = std::move(top);
        path.pop_back();
        onPath.erase(done.collection);
        heights.emplace(done.collection, done.height);
        if (!path.empty()) path.back().height = std::max(path.back().height, done.height + 1);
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
        within = NestsWithinBound(self);
    } catch (const std::exception&) {
        // No memory for the walk: no C++ exception may leave a method.
    }
    if (!within) {
        RaisePlatform("NSInvalidArgumentException",
                      "A collection that holds itself, or nests more than 4096 levels deep, has no description");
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
