/*
 * Keeps a process-wide registry of wrapper makers by platform class name and of value conversions
 * by kind, and uses it to cross the bridge in both directions. A platform object is wrapped by
 * walking its class chain from the run-time class upwards until a row or NSObject is met, and the
 * answer is remembered per class. A framework value is sorted into a kind and handed to that
 * kind's conversion. One shared mutex guards the tables, while makers and conversions run after it
 * is released. A separate per-thread stack of open collections detects cycles.
 */
#include "bridge/ObjectFactory.h"

#include <array>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "framework/core/Dictionary.h"
#include "framework/core/Immortal.h"
#include "framework/core/MemoryBlock.h"
#include "framework/core/String.h"
#include "framework/system/Thread.h"

namespace Cocoa {

namespace {

// What the walk answers for a class: a maker, the plain NSObject, or nothing.
struct Answer {
    // A null maker with plainObject false is the "no wrapper" answer, so a default Answer already
    // means unknown.
    WrapperMaker make = nullptr;
    bool plainObject = false;
};

// Lookups take the mutex shared and registrations take it exclusively. It is not recursive, so no
// method may call another locking method while it holds the lock.
class Registry {
public:
    // The function-local static is built on the first call, so registrations run by static
    // initializers in other source files work whatever order those files are initialized in.
    static Registry& Instance() {
        static framework::Immortal<Registry> registry;
        return registry.Get();
    }

    void Add(std::string_view className, WrapperMaker make) {
        const framework::String name{std::string(className)};
        if (className.empty() || make == nullptr) {
            throw framework::InvalidArgumentException("A wrapper registration needs a class name and a maker");
        }
        const std::unique_lock lock(mutex_);
        // NSObject is refused because Walk answers that name itself before it looks at the rows.
        // For a duplicate name try_emplace leaves the first maker in place and reports false, so a
        // refused registration changes nothing.
        if (name == framework::String("NSObject") || !rows_.try_emplace(name, make).second) {
            throw framework::InvalidArgumentException("The wrapper of the platform class " + std::string(className) +
                                                      " is registered twice");
        }
        // A class whose answer was kept may now have a nearer row.
        answers_.clear();
    }

    bool Has(std::string_view className) {
        const framework::String name{std::string(className)};
        const std::shared_lock lock(mutex_);
        return rows_.contains(name);
    }

    void Add(VariantKind kind, VariantConversion convert) {
        const std::unique_lock lock(mutex_);
        VariantConversion& slot = conversions_.at(static_cast<size_t>(kind));
        // A null conversion is refused as well, because null is what marks a slot as empty.
        if (slot != nullptr || convert == nullptr) {
            throw framework::InvalidArgumentException("A framework value kind is given two conversions");
        }
        slot = convert;
    }

    VariantConversion Conversion(VariantKind kind) {
        const std::shared_lock lock(mutex_);
        return conversions_.at(static_cast<size_t>(kind));
    }

    // The shared lock ends before Walk, which locks for itself, and a shared lock could not be
    // upgraded to the exclusive one needed to store the answer. Two threads may therefore walk the
    // same class at once; emplace keeps whichever answer arrives first.
    Answer AnswerFor(Class cls) {
        {
            const std::shared_lock lock(mutex_);
            if (const auto found = answers_.find(cls); found != answers_.end()) return found->second;
        }
        Answer answer = Walk(cls);
        const std::unique_lock lock(mutex_);
        answers_.emplace(cls, answer);
        return answer;
    }

private:
    // The first name of the chain (most derived first) that has a row.
    Answer Walk(Class first) {
        static const framework::Immortal<framework::String> kNSObjectHeld("NSObject");
        const framework::String& kNSObject = kNSObjectHeld.Get();
        // For a chain C, B, NSObject with a row only for B, C finds nothing, B's maker is returned
        // and NSObject is not reached. With no row at all the walk ends at NSObject with
        // plainObject set. A chain that runs out without that name gives the empty Answer.
        for (Class cls = first; cls != nullptr; cls = class_getSuperclass(cls)) {
            const char* raw = class_getName(cls);
            // No lock is held at this point, so other threads can use the registry while this one
            // gives way.
            framework::YieldToNextThread();
            if (raw == nullptr) continue;
            const framework::String name{std::string(raw)};
            if (name == kNSObject) return Answer{nullptr, true};
            // The lock covers a single lookup and is taken again for the next class. The maker is
            // copied out before it is released.
            const std::shared_lock lock(mutex_);
            if (const auto row = rows_.find(name); row != rows_.end()) return Answer{row->second, false};
        }
        return Answer{};
    }

    std::shared_mutex mutex_;
    // Names compare as the framework's Strings do: without regard to case.
    std::unordered_map<framework::String, WrapperMaker> rows_;
    // Empty answers are kept too, so a class without a wrapper is not walked again until a
    // registration clears the table.
    std::unordered_map<Class, Answer> answers_;
    // Indexed by the enumerator's value, with ten slots for Array (0) to Color (9). The size
    // relies on Color being the last kind: one added after it would make at() throw.
    std::array<VariantConversion, static_cast<size_t>(VariantKind::Color) + 1> conversions_{};
};

// The collections being converted on this thread, innermost last.
thread_local std::vector<const void*> inConversion;

// The function pointer is fetched under the lock but called without it, so a conversion may come
// back into this factory, for instance for the elements of a collection.
framework::Ref<NSObject> Convert(VariantKind kind, const framework::Variant& value) {
    if (const VariantConversion convert = Registry::Instance().Conversion(kind)) return convert(value);
    throw framework::TypeMismatchException("Cannot convert the value to a platform object: no wrapper converts its kind");
}

}  // namespace

void RegisterWrapperClass(std::string_view className, WrapperMaker make) { Registry::Instance().Add(className, make); }

bool IsWrapperRegistered(std::string_view className) { return Registry::Instance().Has(className); }

void RegisterVariantConversion(VariantKind kind, VariantConversion convert) { Registry::Instance().Add(kind, convert); }

framework::Variant NSObjectFromNSPtr(::id object, bool hasOwnership, bool nilIfUnknown) {
    if (object == nullptr) return framework::Variant();
    const Answer answer = Registry::Instance().AnswerFor(object_getClass(object));
    // nilIfUnknown has no say here: a registered maker is used whatever its value, and only the
    // plain NSObject fallback depends on it.
    if (answer.make != nullptr) return framework::Variant(answer.make(object, hasOwnership));
    if (answer.plainObject && !nilIfUnknown) return framework::Variant(framework::New<NSObject>(object, hasOwnership));
    return framework::Variant();
}

framework::Variant NSObjectFromVariant(const framework::Variant& value) {
    if (value.IsArray()) return framework::Variant(Convert(VariantKind::Array, value));
    switch (value.Type()) {
        case framework::VariantTypes::Boolean: return framework::Variant(Convert(VariantKind::Boolean, value));
        case framework::VariantTypes::Integer:
        case framework::VariantTypes::Int64: return framework::Variant(Convert(VariantKind::Integer, value));
        case framework::VariantTypes::String: return framework::Variant(Convert(VariantKind::String, value));
        case framework::VariantTypes::Double: return framework::Variant(Convert(VariantKind::Double, value));
        case framework::VariantTypes::Object: {
            const framework::Ref<framework::Object> object = value.ObjectValue();
            VariantKind kind;
            // Tested before the other object types, so a value that is already a wrapper comes
            // back unchanged and is not wrapped again.
            if (object.IsA<NSObject>()) return value;
            if (object.IsA<framework::Dictionary>()) {
                kind = VariantKind::Dictionary;
            } else if (object.IsA<framework::MemoryBlock>()) {
                kind = VariantKind::MemoryBlock;
            } else {
                return framework::Variant();
            }
            // Asks the registry directly instead of through Convert, because a missing conversion
            // gives Nil for these two kinds where Convert would throw.
            const VariantConversion convert = Registry::Instance().Conversion(kind);
            return convert != nullptr ? framework::Variant(convert(value)) : framework::Variant();
        }
        case framework::VariantTypes::Date: return framework::Variant(Convert(VariantKind::Date, value));
        case framework::VariantTypes::Nil: return framework::Variant(Convert(VariantKind::Nil, value));
        case framework::VariantTypes::Color: return framework::Variant(Convert(VariantKind::Color, value));
        default: throw framework::TypeMismatchException("Cannot convert the value to a platform object: its type has no counterpart");
    }
}

// Collections are compared by address, not by content. If A holds B and B holds A, the stack is A,
// B when A comes up again, and that throws. The same collection met twice side by side is fine,
// since its first guard has already been popped. The throw comes before the push, and the
// destructor does not run for a guard whose constructor threw, so the stack stays balanced.
CollectionConversion::CollectionConversion(const void* collection) {
    for (const void* open : inConversion) {
        if (open == collection) {
            throw framework::InvalidArgumentException("A collection that contains itself cannot be converted.");
        }
    }
    inConversion.push_back(collection);
}

// Removes the last entry without checking which it is, so guards must end in reverse order of
// their creation and on the thread that made them, as scoped locals do.
CollectionConversion::~CollectionConversion() { inConversion.pop_back(); }

}  // namespace Cocoa

