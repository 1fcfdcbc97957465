/*
 * Carries notifications both ways between the platform's centre and C++: wrappers create, read and
 * post them, and an observer turns incoming ones into handler calls. Each observer owns an
 * instance of a class built at run time; the centre calls that instance, and DispatchNotification
 * finds the matching Target through OwnerTable and runs its handler. The instance must be in the
 * table before it is registered. Teardown goes the other way: unregister, leave the table, then
 * hand the instance to Retired, which delays its release. The class and the Retired queue are
 * shared by the whole process.
 */
#include "cocoa/system/Notifications.h"

#include <chrono>
#include <deque>
#include <exception>
#include <mutex>

#include "bridge/ClassLookup.h"
#include "bridge/DelegateClasses.h"
#include "bridge/LibraryExceptions.h"
#include "bridge/ObjectFactory.h"
#include "bridge/PlatformStrings.h"
#include "bridge/Members.h"
#include "corefoundation/FrameworkLoading.h"
#include "framework/core/HandlerSlot.h"
#include "framework/core/Immortal.h"
#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/gnustep/Startup.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::Sel;
using platform::objc::Send;
using platform::objc::StrongId;

// --- NSNotification ---

Ref<NSNotification> NSNotification::Create(const String& name, const Ref<NSObject>& object,
                                           const Ref<NSDictionary>& userInfo) {
    const StrongId text = MakePlatformString(name);
    const ::id info = Optional(userInfo);
    // Nil and a wrapper of nil both choose the message without userInfo.
    const ::id made = info == nullptr
                          ? Send<::id(::id, ::id)>(CachedClass<"NSNotification">(), Sel<"notificationWithName:object:">(),
                                                   text.Get(), Optional(object))
                          : Send<::id(::id, ::id, ::id)>(CachedClass<"NSNotification">(),
                                                         Sel<"notificationWithName:object:userInfo:">(), text.Get(),
                                                         Optional(object), info);
    return WrapRetained<NSNotification>(made);
}

String NSNotification::Name() const { return StringFromPlatform(Send<::id>(id(), Sel<"name">())); }

Ref<NSObject> NSNotification::AssociatedObject() const {
    return WrapRetained<NSObject>(Send<::id>(id(), Sel<"object">()));
}

Ref<NSDictionary> NSNotification::UserInfo() const {
    return WrapRetained<NSDictionary>(Send<::id>(id(), Sel<"userInfo">()));
}

NSNotification::operator Ref<framework::Dictionary>() const {
    auto dictionary = framework::New<framework::Dictionary>();
    dictionary->Value("Name", Name());
    dictionary->Value("AssociatedObject", AssociatedObject());
    // "UserInfo" is entered only when there is some, while the other two keys are entered in every
    // case. A notification without user info thus gives two entries, and readers should test for
    // the third.
    if (const Ref<NSDictionary> info = UserInfo(); !info.IsNil()) dictionary->Value("UserInfo", info->VariantValue());
    return dictionary;
}

framework::Variant NSNotification::VariantValue() {
    return framework::Variant(static_cast<Ref<framework::Dictionary>>(*this));
}

// --- NSNotificationCenter ---

Ref<NSNotificationCenter> NSNotificationCenter::DefaultCenter() {
    // The centre belongs to the platform, hence `false`. Should making the wrapper raise, the
    // static stays uninitialised and the next call tries again.
    static const framework::Immortal<Ref<NSNotificationCenter>> center(framework::New<NSNotificationCenter>(
        Send<::id>(CachedClass<"NSNotificationCenter">(), Sel<"defaultCenter">()), false));
    return center.Get();
}

void NSNotificationCenter::AddObserver() {}

void NSNotificationCenter::PostNotification(const Ref<NSNotification>& notification) {
    const ::id posted = Optional(notification);
    if (posted == nullptr) return;
    Send<void(::id)>(id(), Sel<"postNotification:">(), posted);
}

// The centre delivers before it returns, on the calling thread, so the observers' handlers run
// inside this call.
void NSNotificationCenter::PostNotification(const String& name, const Ref<NSObject>& object) {
    const StrongId text = MakePlatformString(name);
    Send<void(::id, ::id)>(id(), Sel<"postNotificationName:object:">(), text.Get(), Optional(object));
}

void NSNotificationCenter::PostNotification(const String& name, const Ref<NSObject>& object,
                                            const Ref<NSDictionary>& userInfo) {
    const StrongId text = MakePlatformString(name);
    Send<void(::id, ::id, ::id)>(id(), Sel<"postNotificationName:object:userInfo:">(), text.Get(), Optional(object),
                                 Optional(userInfo));
}

void NSNotificationCenter::RemoveObserver(const Ref<NSObject>& observer) {
    Send<void(::id)>(id(), Sel<"removeObserver:">(), Optional(observer));
}

void NSNotificationCenter::RemoveObserver(const Ref<NSObject>& observer, const String& name,
                                          const Ref<NSObject>& object) {
    const StrongId text = MakePlatformString(name);
    Send<void(::id, ::id, ::id)>(id(), Sel<"removeObserver:name:object:">(), Optional(observer), text.Get(),
                                 Optional(object));
}

// --- NotificationObserver ---

struct NotificationObserver::Target : framework::Object {
    // Lives in an object apart from the observer, so a dispatch that holds a reference can finish
    // even if the observer is destroyed meanwhile.
    framework::HandlerSlot<void(const Ref<NSNotification>&)> handler;
};

namespace {

constexpr const char* kClassName = "hostbindNotificationObserver";

// The body of the run-time class's method. `self` is the platform instance, not a C++ object, so
// the way back to the handler leads through OwnerTable; the Ref keeps the Target alive for the
// whole call.
void DispatchNotification(::id self, SEL, ::id notification) {
    const Ref<NotificationObserver::Target> target = OwnerTable::OwnerAs<NotificationObserver::Target>(self);
    if (target.IsNil()) return;  // the observer is gone
    // The handler may replace itself: the call runs the one in place now.
    const framework::HandlerSlot<void(const Ref<NSNotification>&)> handler = target->handler;
    if (handler) handler(framework::New<NSNotification>(notification, false));
}

Class MakeClass(const char* name, const char* superName) {
    // The runtime's own declarations give the functions' types.
    using Allocate = decltype(::objc_allocateClassPair);
    using RegisterPair = decltype(::objc_registerClassPair);
    using AddMethod = decltype(::class_addMethod);
    auto* allocate = platform::gnustep::Function<Allocate>("objc_allocateClassPair", "Cocoa.framework");
    const Class superclass = NSClassFromString(String(superName));
    // Without a super class the runtime would make a root class.
    const Class cls = superclass == nullptr ? nullptr : allocate(superclass, name, 0);
    // The runtime also answers nil when a class of this name already exists, so a missing super
    // class and a taken name raise the same exception.
    if (cls == nullptr) {
        throw hostbindException(std::string("Unable to create ObjC subclass ") + name + " from " + superName);
    }
    platform::gnustep::Function<RegisterPair>("objc_registerClassPair", "Cocoa.framework")(cls);
    auto* addMethod = platform::gnustep::Function<AddMethod>("class_addMethod", "Cocoa.framework");
    // Must stay identical to the selector Register gives the centre, or the centre would send a
    // message the class does not implement.
    const StrongId selectorName = MakePlatformString("hostbindDispatchNotification:");
    const SEL selector = platform::objc::SelectorFromString(selectorName.Get());
    // "v@:@" describes DispatchNotification to the runtime: no result, then self, the selector and
    // one object. It has to change together with that signature. The nil answered on failure makes
    // observers without an instance, which register nothing.
    if (!addMethod(cls, selector, platform::objc::Implementation<&DispatchNotification>(), "v@:@")) return nullptr;
    return cls;
}

// Made once per run; a failed attempt (its exception reaches the first
// caller) leaves nil for the rest of the run.
Class ObserverClass() {
    static std::once_flag once;
    static Class cls = nullptr;
    std::exception_ptr failure;
    std::call_once(once, [&] {
        try {
            // The exception is caught inside the callable because call_once leaves the flag open
            // when one escapes, and the next caller would then try again. `failure` is local, so
            // only the thread that ran the attempt rethrows it.
            cls = MakeClass(kClassName, "NSObject");
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
    return cls;
}

// GNUstep's centre calls an observer outside its lock: a post on another
// thread may have picked this instance just before it was unregistered.
// Instances are therefore released only a while after their observer went,
// by which time such a call has long been made (and found no owner).
class Retired {
public:
    // Never destroyed: observers that static storage holds, or that go
    // after the exit handlers ran, still hand their instances over.
    static Retired& Instance() {
        static framework::Immortal<Retired> retired;
        return retired.Get();
    }
    static void Add(StrongId instance) { Instance().Push(std::move(instance)); }

private:
    using Clock = std::chrono::steady_clock;
    // An instance is released once it has waited longer than this, and then only when a later Push
    // looks at the queue.
    static constexpr std::chrono::seconds kGrace{1};

    void Push(StrongId instance) {
        std::deque<StrongId> released;
        {
            const std::lock_guard lock(mutex_);
            // Read under the lock, so the times in the queue never decrease from front to back.
            const Clock::time_point now = Clock::now();
            // With the oldest entry in front, the loop can stop at the first one that is too
            // young. With entries from 0.0 s and 0.5 s, a push at 1.2 s releases the first (1.2 s
            // old) and keeps the second (0.7 s old).
            while (!waiting_.empty() && now - waiting_.front().since > kGrace) {
                released.push_back(std::move(waiting_.front().instance));
                waiting_.pop_front();
            }
            // No timer empties the queue, so the latest instances stay until another observer is
            // retired.
            waiting_.push_back({std::move(instance), now});
        }
        // `released` goes here, outside the lock.
    }

    struct Entry {
        StrongId instance;
        Clock::time_point since;
    };
    std::mutex mutex_;
    std::deque<Entry> waiting_;
};

StrongId NewObserverInstance() {
    const Class cls = ObserverClass();
    if (cls == nullptr) return StrongId();
    // init answers an owned reference, so it is adopted; retaining it as well would leak the
    // instance.
    return StrongId::Adopt(Send<::id>(Send<::id>(cls, Sel<"alloc">()), Sel<"init">()));
}

}  // namespace

NotificationObserver::NotificationObserver()
    : NotificationObserver([] {
          // Has to come before the class lookup and the message, hence the lambda: it runs before
          // the delegated constructor starts.
          platform::gnustep::EnsureStarted();
          return Send<::id>(CachedClass<"NSNotificationCenter">(), Sel<"defaultCenter">());
      }()) {}

// Touching Retired first makes sure the queue exists before an observer does, so a destructor
// never has to build it. A nil centre or a failed instance is accepted and leaves an observer that
// registers nothing.
NotificationObserver::NotificationObserver(::id center)
    : target_((Retired::Instance(), framework::New<Target>())),
      observer_(NewObserverInstance()),
      center_(StrongId::Retain(center)) {
    // Entered before Register can run, so that even the first notification finds its Target.
    if (observer_) OwnerTable::Enter(observer_.Get(), *target_);
}

// Once the delegated constructor has finished, the object counts as constructed: if Register
// raises, the destructor still runs and cleans up.
NotificationObserver::NotificationObserver(const String& name, ::id object) : NotificationObserver() {
    Register(name, object);
}

NotificationObserver::~NotificationObserver() {
    try {
        Unregister();
    } catch (...) {
        // An exception leaving a destructor would end the process, so it is handed on here and the
        // rest of the teardown still takes place.
        platform::objc::HandUnhandledException(std::current_exception());
    }
    center_.Reset();
    if (observer_) {
        // From here on a call already under way in the centre finds no owner and returns. The
        // instance itself must outlast such a call, so it goes to Retired instead of being
        // released.
        OwnerTable::Leave(observer_.Get());
        Retired::Add(std::move(observer_));
    }
}

// The handler sits in the shared Target, so a new one serves the next notification without
// registering again.
void NotificationObserver::SetHandleNotificationHandler(Handler handler) { target_->handler.Set(std::move(handler)); }

void NotificationObserver::Register(const String& name, ::id object) {
    if (!observer_ || !center_) return;
    // The name may be the symbol name of a notification-name constant.
    const String constant = name.IsEmpty() ? String() : StringConstant(name);
    // A known symbol name is replaced by the constant's text; for other names the lookup comes
    // back empty and the name is used as given.
    const String& registered = constant.IsEmpty() ? name : constant;
    // An empty name becomes nil, which the centre takes as a match for every name.
    const StrongId text = registered.IsEmpty() ? StrongId() : MakePlatformString(registered);
    // Registrations add up: registering twice for the same name and object runs the handler twice
    // per post. The centre does not keep the observer alive, which is why the destructor
    // unregisters.
    Send<void(::id, SEL, ::id, ::id)>(center_.Get(), Sel<"addObserver:selector:name:object:">(), observer_.Get(),
                                      Sel<"hostbindDispatchNotification:">(), text.Get(), object);
}

void NotificationObserver::Unregister() {
    if (!observer_ || !center_) return;
    // One message removes all of this instance's registrations from the centre, whatever their
    // names and objects.
    Send<void(::id)>(center_.Get(), Sel<"removeObserver:">(), observer_.Get());
}

::id NotificationObserver::DefaultCenter() {
    return Send<::id>(CachedClass<"NSNotificationCenter">(), Sel<"defaultCenter">());
}

namespace {
const bool kNotificationsRegistered = RegisterWrapper<NSNotification>("NSNotification") &&
                         RegisterWrapper<NSNotificationCenter>("NSNotificationCenter");
}  // namespace

}  // namespace Cocoa
