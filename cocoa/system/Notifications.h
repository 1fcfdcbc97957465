// Notifications: the wrappers of notifications and notification centres,
// and NotificationObserver, through which platform notifications arrive as
// C++ calls.
#pragma once

#include <functional>
#include <memory>

#include "bridge/NSObject.h"
#include "cocoa/collections/Collections.h"
#include "framework/core/Dictionary.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "platform/objc/StrongId.h"

namespace Cocoa {

class NSNotification : public NSObject {
public:
    using NSObject::NSObject;

    // A notification with the name, the object's pointer (nil for Nil or a
    // wrapper of nil) and the user info when it wraps an object; Nil when
    // the platform makes none.
    static framework::Ref<NSNotification> Create(const framework::String& name, const framework::Ref<NSObject>& object,
                                                 const framework::Ref<NSDictionary>& userInfo);

    framework::String Name() const;
    // A plain NSObject wrapper of the posting object; Nil when there is none.
    framework::Ref<NSObject> AssociatedObject() const;
    // Nil when there is none.
    framework::Ref<NSDictionary> UserInfo() const;

    // A new Dictionary: "Name", "AssociatedObject" (also when Nil) and, when
    // there is user info, "UserInfo" (its VariantValue).
    explicit operator framework::Ref<framework::Dictionary>() const;
    // That Dictionary.
    framework::Variant VariantValue() override;
};

class NSNotificationCenter : public NSObject {
public:
    using NSObject::NSObject;

    // The one wrapper of the default centre, made at the first call.
    static framework::Ref<NSNotificationCenter> DefaultCenter();

    // Observers are registered through NotificationObserver: this does nothing.
    void AddObserver();
    // Nothing is sent for a Nil notification or one that wraps nil.
    void PostNotification(const framework::Ref<NSNotification>& notification);
    // Absent objects and user info (Nil or wrapping nil) are sent as nil.
    void PostNotification(const framework::String& name, const framework::Ref<NSObject>& object);
    void PostNotification(const framework::String& name, const framework::Ref<NSObject>& object,
                          const framework::Ref<NSDictionary>& userInfo);
    void RemoveObserver(const framework::Ref<NSObject>& observer);
    // An empty name is sent as the empty string, not as nil.
    void RemoveObserver(const framework::Ref<NSObject>& observer, const framework::String& name,
                        const framework::Ref<NSObject>& object);
};

// Receives the notifications of one centre through an instance of the
// run-time class "hostbindNotificationObserver", as calls of its handler.
// A handler's exception goes to the unhandled-exception path; the post goes
// on. The destructor unregisters first, so no notification reaches a
// destroyed observer: a delivery racing the destruction on another thread
// reaches the handler while it still lives, or nobody.
class NotificationObserver : public framework::Object {
public:
    using Handler = std::function<void(const framework::Ref<NSNotification>&)>;

    // An observer of the default centre.
    NotificationObserver();
    // An observer of `center` (nil: it registers nowhere).
    explicit NotificationObserver(::id center);
    // An observer of the default centre, registered for `name` and `object`.
    NotificationObserver(const framework::String& name, ::id object);
    ~NotificationObserver() override;

    // The HandleNotification event: called with every delivered notification.
    void SetHandleNotificationHandler(Handler handler);

    // Registers for the notifications named `name` (all when empty; the name
    // of an exported notification-name constant stands for its value) sent
    // by `object` (any when nil). Each call adds a registration. Without the
    // run-time class (the runtime refused it) this does nothing.
    void Register(const framework::String& name, ::id object);
    // Removes every registration at once.
    void Unregister();

    // The default centre, not retained.
    static ::id DefaultCenter();
    // The observer's platform instance (nil without the run-time class).
    ::id Observer() const noexcept { return observer_.Get(); }

    // What a delivery reaches: kept apart from the observer so that a
    // delivery can hold it while the observer goes.
    struct Target;

private:
    framework::Ref<Target> target_;
    platform::objc::StrongId observer_;
    platform::objc::StrongId center_;
};

}  // namespace Cocoa
