// The framework's object model: reference-counted objects reached through
// `Ref<T>`, which raises NilObjectException when a member is used through Nil,
// and `WeakRef`, which does not keep its object alive.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "framework/core/Exceptions.h"

namespace framework {

// Base of every framework object. Objects are made with `New<T>(...)` and
// shared by reference counting; `Self()` gives a counted reference from inside.
class Object : public std::enable_shared_from_this<Object> {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    // The qualified class name, as type introspection gives it.
    std::string ClassName() const { return QualifiedTypeName(typeid(*this)); }

protected:
    template <class T = Object>
    std::shared_ptr<T> SelfAs() {
        return std::static_pointer_cast<T>(shared_from_this());
    }
};

template <class T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    explicit Ref(std::shared_ptr<T> p) noexcept : p_(std::move(p)) {}

    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) noexcept : p_(other.Shared()) {}

    // Member access through Nil is the framework's nil-object failure.
    T* operator->() const {
        if (!p_) ThrowNilObjectUse(typeid(T));
        return p_.get();
    }
    T& operator*() const {
        if (!p_) ThrowNilObjectUse(typeid(T));
        return *p_;
    }

    bool IsNil() const noexcept { return !p_; }
    explicit operator bool() const noexcept { return static_cast<bool>(p_); }
    T* Get() const noexcept { return p_.get(); }
    const std::shared_ptr<T>& Shared() const noexcept { return p_; }
    long UseCount() const noexcept { return p_.use_count(); }

    // Checked downcast: Nil stays Nil, an object of another class raises
    // IllegalCastException.
    template <class U>
    Ref<U> Cast() const {
        if (!p_) return Ref<U>();
        auto q = std::dynamic_pointer_cast<U>(p_);
        if (!q) ThrowIllegalCast(typeid(*p_), typeid(U));
        return Ref<U>(std::move(q));
    }
    // The object as U, or Nil when it is not one.
    template <class U>
    Ref<U> As() const noexcept {
        return Ref<U>(std::dynamic_pointer_cast<U>(p_));
    }
    template <class U>
    bool IsA() const noexcept {
        return dynamic_cast<const U*>(p_.get()) != nullptr;
    }

    friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return !a.p_; }
    template <class U>
    friend bool operator==(const Ref& a, const Ref<U>& b) noexcept {
        // Same owner, whatever the static types: one object seen through two bases.
        return !a.p_.owner_before(b.Shared()) && !b.Shared().owner_before(a.p_);
    }

private:
    std::shared_ptr<T> p_;
};

template <class T, class... Args>
Ref<T> New(Args&&... args) {
    return Ref<T>(std::make_shared<T>(std::forward<Args>(args)...));
}

// A reference that does not keep its object alive; `Value()` is Nil once the
// object is gone.
template <class T = Object>
class WeakRef {
public:
    WeakRef() noexcept = default;
    template <class U>
        requires std::is_convertible_v<U*, T*>
    WeakRef(const Ref<U>& r) noexcept : p_(std::shared_ptr<T>(r.Shared())) {}

    Ref<T> Value() const noexcept { return Ref<T>(p_.lock()); }
    bool IsAlive() const noexcept { return !p_.expired(); }

private:
    std::weak_ptr<T> p_;
};

}  // namespace framework
