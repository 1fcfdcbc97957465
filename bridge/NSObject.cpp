#include "bridge/NSObject.h"

#include "bridge/ClassLookup.h"
#include "bridge/PlatformStrings.h"
#include "platform/gnustep/Startup.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/CallbackGuard.h"
#include "platform/objc/Send.h"

namespace Cocoa {

using platform::objc::Sel;
using platform::objc::Send;

NSObject::NSObject(::id id, bool hasOwnership) : m_id(id) {
    platform::gnustep::EnsureStarted();
    if (!hasOwnership) Send<::id>(m_id, Sel<"retain">());
}

NSObject::~NSObject() {
    // The last release runs dealloc, which may autorelease: a wrapper that
    // goes outside any pool (held by a static until the program ends) gets
    // one; a dealloc that raises must not leave a destructor.
    platform::objc::GuardTeardown([&] { Send<void>(m_id, Sel<"release">()); });
}

framework::String NSObject::Description() const {
    if (m_id == nullptr) return framework::String();
    // A description is autoreleased: a program that asks outside any pool
    // (a plain main) gets one of its own for the call.
    return platform::objc::WithPoolIfNone([&] { return StringFromPlatform(Send<::id>(m_id, Sel<"description">())); });
}

void NSObject::Autorelease() { Send<::id>(Operator_Convert(), Sel<"autorelease">()); }

void NSObject::Release() { Send<void>(Operator_Convert(), Sel<"release">()); }

framework::Ref<NSObject> NSObject::Retain() {
    if (m_id == nullptr) return framework::Ref<NSObject>();
    framework::Ref<NSObject> self = Shared();
    Send<::id>(m_id, Sel<"retain">());
    return self;
}

framework::Ref<NSObject> NSObject::Shared() {
    auto self = std::static_pointer_cast<NSObject>(weak_from_this().lock());
    // Checked before anything is sent: a reference added for a wrapper that
    // cannot be handed out would never be given back.
    if (!self) throw framework::UnsupportedOperationException("This wrapper was not made with New");
    return framework::Ref<NSObject>(std::move(self));
}

Class NSObject::ClassObjectID() const { return Send<Class>(m_id, Sel<"class">()); }

Class NSObject::Superclass() const { return Send<Class>(m_id, Sel<"superclass">()); }

::id NSObject::Copy_() const { return Send<::id>(m_id, Sel<"copy">()); }

::id NSObject::MutableCopy() const { return Send<::id>(m_id, Sel<"mutableCopy">()); }

::id NSObject::Operator_Convert() const { return id(); }

int64_t NSObject::Operator_Compare(const NSObject* rhs) const {
    const auto self = reinterpret_cast<uintptr_t>(id());
    if (rhs != nullptr && rhs->Operator_Compare(nullptr) != 0) {
        // Unsigned difference: pointer values may differ by more than a signed
        // subtraction holds.
        return static_cast<int64_t>(self - reinterpret_cast<uintptr_t>(rhs->id()));
    }
    return static_cast<int64_t>(self);
}

bool NSObject::RespondsToSelector(::id selectorName) const {
    if (m_id == nullptr) return false;
    const SEL selector = platform::objc::SelectorFromString(selectorName);
    // GNUstep raises for a null selector when set up for macOS compatibility.
    if (selector == nullptr) return false;
    return Send<BOOL(SEL)>(m_id, Sel<"respondsToSelector:">(), selector) != NO;
}

bool NSObject::RespondsToSelector(const framework::String& selectorName) const {
    const platform::objc::StrongId name = MakePlatformString(selectorName);
    return RespondsToSelector(name.Get());
}

void NSObject::PerformSelectorOnMainThread(const framework::String& selectorName, const framework::Ref<NSObject>& arg,
                                           bool waitUntilDone) {
    if (arg.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"arg\" is Nil");
    SEL selector = nullptr;
    if (!selectorName.IsEmpty()) {
        const platform::objc::StrongId name = MakePlatformString(selectorName);
        selector = platform::objc::SelectorFromString(name.Get());
    }
    if (selector == nullptr) {
        throw framework::InvalidArgumentException("Not a selector name: \"" + selectorName.ToUTF8() + "\"");
    }
    Send<void(SEL, ::id, BOOL)>(Operator_Convert(), Sel<"performSelectorOnMainThread:withObject:waitUntilDone:">(),
                                selector, arg->Operator_Convert(), waitUntilDone ? YES : NO);
}

framework::Variant NSObject::VariantValue() { return framework::Variant(Shared()); }

::id NSObject::Allocate(Class cls) {
    platform::gnustep::EnsureStarted();
    return Send<::id>(cls, Sel<"alloc">());
}

::id NSObject::Allocate(const framework::String& className) { return Allocate(NSClassFromString(className)); }

::id NSObject::Initialize(::id object) { return Send<::id>(object, Sel<"init">()); }

Class NSObject::ClassRef() { return Cocoa::ClassRef<"NSObject">(); }

int64_t Compare(const framework::Ref<NSObject>& lhs, const framework::Ref<NSObject>& rhs) {
    if (!lhs.IsNil()) return lhs->Operator_Compare(rhs);
    if (rhs.IsNil()) return 0;
    return -rhs->Operator_Compare(nullptr);
}

}  // namespace Cocoa
