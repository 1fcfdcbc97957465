// The delegate machinery shared by the wrappers whose platform objects report
// through a delegate (network services, their browser, speech): each owner
// class has one delegate class made at run time, once, whose methods are
// dispatchers of ours; every instance of it leads, through OwnerTable, back
// to the wrapper that installed it.
//
// Method types are derived from the dispatchers' C++ signatures, so an
// NSRange argument is "{_NSRange=QQ}" and an NSUInteger "Q": GNUstep aborts
// on a range tag it does not know, and "I" would describe a 64-bit index as
// 32 bits.
//
// Dispatchers run behind the callback guard: an exception they raise (a
// strict dispatcher's "Target object not found.") goes to the
// unhandled-exception handler, never through GNUstep.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bridge/DelegateClasses.h"
#include "bridge/LibraryExceptions.h"
#include "framework/core/Dictionary.h"
#include "framework/core/HandlerSlot.h"
#include "framework/core/Immortal.h"
#include "framework/core/Object.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/TypeEncoding.h"

namespace Cocoa::delegates {

// One delegate method: its selector, its native entry and its method types.
struct Method {
    const char* selector;
    IMP implementation;
    std::string types;
};

template <auto F>
Method Row(const char* selector) {
    return {selector, platform::objc::Implementation<F>(), platform::objc::MethodTypes<decltype(F)>()};
}

// Makes the class below "NSObject" through MakeDelegateClass.
Class MakeClass(const char* className, const std::vector<Method>& methods);

// A delegate message's error dictionary as a framework dictionary (empty
// for nil).
framework::Ref<framework::Dictionary> ErrorDictionary(::id dictionary);
// Raises `event`, when it is set, with the entries under the texts of
// "NSNetServicesErrorCode" and "NSNetServicesErrorDomain" (0 when absent).
void RaiseErrors(const framework::HandlerSlot<void(int64_t, int64_t)>& event,
                 const framework::Ref<framework::Dictionary>& errors);

// Schedules a service or browser in the main run loop's default mode;
// removes it from the current thread's run loop in the common modes.
void ScheduleInMainRunLoop(::id object);
void RemoveFromCurrentRunLoop(::id object);

// Whether a message for an instance without a live owner is an error.
enum class Kind { Strict, Quiet };

// `Owner` declares `static constexpr const char* kDelegateClassName` and
// `static std::vector<delegates::Method> DelegateMethods()`.
template <class Owner>
class Delegates {
public:
    // The run-time class, made on first use. A failed first attempt reaches
    // its caller; every later call answers nil and makes no second attempt.
    static Class ClassID() {
        static std::once_flag once;
        static Class cls = nullptr;
        std::exception_ptr failure;
        std::call_once(once, [&] {
            try {
                cls = MakeClass(Owner::kDelegateClassName, Owner::DelegateMethods());
            } catch (...) {
                failure = std::current_exception();
            }
        });
        if (failure) std::rethrow_exception(failure);
        return cls;
    }

    // Makes a delegate instance, gives it to the owner's platform object and
    // records it; answers it (nil when there is no class). The instance is
    // not released here: the platform may message it after its owner is
    // gone, unless the owner takes it back (Remove) and unhooks it.
    static ::id Install(Owner& owner) {
        const Class cls = ClassID();
        if (cls == nullptr) return nullptr;
        using platform::objc::Send;
        using platform::objc::Sel;
        const ::id instance = Send<::id>(Send<::id>(cls, Sel<"alloc">()), Sel<"init">());
        if (instance == nullptr) return nullptr;
        Send<void(::id)>(owner.id(), Sel<"setDelegate:">(), instance);
        const std::lock_guard lock(State().mutex);
        State().known.insert(instance);
        // A constructor installs its delegate before New has made the owner
        // shared: such an owner waits, by address, until its first message
        // (its destructor calls Forget).
        if (owner.weak_from_this().expired()) {
            State().pending.emplace(instance, &owner);
        } else {
            OwnerTable::Enter(instance, owner);
        }
        return instance;
    }

    // The owner is going: no message reaches it through a waiting entry.
    static void Forget(const Owner& owner) {
        const std::lock_guard lock(State().mutex);
        std::erase_if(State().pending, [&](const auto& entry) { return entry.second == &owner; });
    }

    // The owner takes its instance back (a toolbar releases its delegate):
    // no later message reaches the owner through it. The caller releases
    // the instance.
    static void Remove(const Owner& owner, const void* instance) {
        Forget(owner);
        OwnerTable::Leave(instance);
        const std::lock_guard lock(State().mutex);
        State().known.erase(instance);
    }

    // The live owner of `instance` (held for the call), or Nil. A strict
    // dispatcher raises for an instance it never made and for an owner that
    // is gone or wraps nil.
    static framework::Ref<Owner> Target(const void* instance, Kind kind) {
        framework::Ref<Owner> owner = OwnerTable::OwnerAs<Owner>(instance);
        if (owner.IsNil()) owner = Promoted(instance);
        if (!owner.IsNil() && owner->id() != nullptr) return owner;
        if (kind == Kind::Quiet) return framework::Ref<Owner>();
        bool known = false;
        {
            const std::lock_guard lock(State().mutex);
            known = State().known.count(instance) != 0;
        }
        throw hostbindException(known ? "Target object no longer exists." : "Target object not found.");
    }

private:
    // A waiting owner, now shared (its destructor not begun), enters the
    // table; Nil when there is none.
    static framework::Ref<Owner> Promoted(const void* instance) {
        const std::lock_guard lock(State().mutex);
        const auto found = State().pending.find(instance);
        if (found == State().pending.end()) return framework::Ref<Owner>();
        std::shared_ptr<framework::Object> shared = found->second->weak_from_this().lock();
        if (!shared) return framework::Ref<Owner>();
        OwnerTable::Enter(instance, *found->second);
        State().pending.erase(found);
        return framework::Ref<Owner>(std::static_pointer_cast<Owner>(std::move(shared)));
    }

    struct Instances {
        std::mutex mutex;
        std::unordered_set<const void*> known;
        std::unordered_map<const void*, Owner*> pending;
    };
    // Immortal: late messages may arrive while statics are destroyed.
    static Instances& State() {
        static framework::Immortal<Instances> instances;  // lives for the program
        return instances.Get();
    }
};

}  // namespace Cocoa::delegates
