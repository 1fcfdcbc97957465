/*
 * Hosts a native AppKit view inside a framework canvas and turns its action message into a virtual
 * call. An open builds the native object from a class name, connects it to a target of a run-time
 * class and enters the control in two maps, one keyed by the native object and one by the target.
 * An action travels from the target through its map to HandleAction; the close undoes the
 * connection under the pointers recorded at the open. The value, layout and geometry members are
 * sends to the current native pointer, which SetObjectValue can redirect.
 */
#include "cocoa/windows/NSControl.h"

#include <atomic>
#include <unordered_map>

#include "bridge/LibraryExceptions.h"
#include "bridge/Members.h"
#include "framework/core/Immortal.h"
#include "platform/objc/RuntimeClass.h"

namespace Cocoa {

using framework::Ref;
using platform::objc::NSInteger;
using platform::objc::StrongId;

namespace {

// The platform's width-sizable (2) and height-sizable (16) flags.
constexpr platform::objc::NSUInteger kSizableMask = 18;

// The pointer of a wrapper argument that the platform takes: Nil raises
// before anything is sent.
template <class W>
::id ArgumentPointer(const Ref<W>& wrapper) {
    if (wrapper.IsNil()) throw framework::NilObjectException("NSControl: an object argument is Nil");
    return wrapper->Operator_Convert();
}

}  // namespace

// The registries of open controls and the run-time target class.
struct ControlTargets {
    using Registry = std::unordered_map<::id, Ref<NSControl>>;

    // Native object -> its open control.
    static Registry& ControlMap() {
        static framework::Immortal<Registry> map;
        return map.Get();
    }
    // Target object -> the control whose Action it raises.
    static Registry& TargetMap() {
        static framework::Immortal<Registry> map;
        return map.Get();
    }

    // The class is made by the first call; a failure raises then, and every
    // later call answers nil without raising again.
    static Class TargetClass() {
        static std::atomic<bool> tried{false};
        static std::atomic<Class> made{nullptr};
        // The flag is set before the class is made. A throw from MakeTargetClass therefore leaves
        // it set and `made` null, and the next call skips the making.
        if (!tried.exchange(true)) made = MakeTargetClass("NSControlTarget", "NSObject");
        return made;
    }

    static Class MakeTargetClass(const std::string& className, const std::string& superclassName) {
        platform::objc::ClassBuilder builder(platform::objc::ClassNamed(superclassName), className);
        if (!builder.IsValid()) {
            throw hostbindException("Unable to create ObjC subclass " + className + " from " + superclassName);
        }
        Class cls = builder.Register();
        // Guarded: an exception from an Action handler goes to the
        // unhandled-exception path, never through the platform's dispatch.
        if (!platform::objc::AddMethod(cls, Sel<"action:">(), platform::objc::Implementation<&DispatchHandleAction>(),
                                       "v@:@")) {
            return nullptr;
        }
        return cls;
    }

    // The receiver is the target object that Event_Open made, so it serves as the key back to the
    // C++ control; the selector and the sender are not used. A target that is no longer in the map
    // is ignored.
    static void DispatchHandleAction(::id target, SEL, ::id) {
        const auto found = TargetMap().find(target);
        if (found == TargetMap().end()) return;
        // Held here: the handler may close the control, which unregisters it.
        const Ref<NSControl> control = found->second;
        control->HandleAction();
    }
};

// The wrapper ends up with one reference of its own in both cases. Adopt takes over a reference
// without adding one, so when the caller keeps its own, the extra retain supplies the one that
// owned_ later gives back.
NSControl::NSControl(::id object, bool hasOwnership) : m_id(object) {
    owned_ = StrongId::Adopt(object);
    if (!hasOwnership && object != nullptr) Send<::id>(object, Sel<"retain">());
}

NSControl::~NSControl() {
    // A target made by an open that failed before registering the control.
    if (TargetID != nullptr) platform::objc::StrongId::Adopt(TargetID).Reset();
}

// The lookup uses the pointer the control had at its open. After SetObjectValue the control is
// still found under that first pointer, not under the new one.
Ref<NSControl> NSControl::FindByID(::id object) {
    const auto found = ControlTargets::ControlMap().find(object);
    return found == ControlTargets::ControlMap().end() ? Ref<NSControl>() : found->second;
}

// --- object operations ---

int64_t NSControl::Operator_Compare(const NSControl* rhs) const {
    if (rhs == nullptr) return 1;
    // Native pointers 0x1010 and 0x1000 give 16, and the reverse gives -16. Two controls without a
    // native object compare as 0, as do two wrappers of the same object.
    return reinterpret_cast<intptr_t>(m_id) - reinterpret_cast<intptr_t>(rhs->m_id);
}

// The extra reference is not recorded in owned_, so the wrapper's own release does not cover it:
// pair each Retain with one Release.
Ref<NSControl> NSControl::Retain() {
    if (m_id == nullptr) return nullptr;
    Send<::id>(m_id, Sel<"retain">());
    return Ref<NSControl>(SelfAs<NSControl>());
}

void NSControl::Release() { Send<void>(m_id, Sel<"release">()); }

::id NSControl::Cell() const { return m_id == nullptr ? nullptr : Send<::id>(m_id, Sel<"cell">()); }

::id NSControl::Initialize(::id object, const NSRect&) {
    if (object == nullptr) return nullptr;
    if (::id answer = Initialize(object)) return answer;
    return Send<::id>(object, Sel<"init">());
}

// --- life ---

framework::String NSControl::NativeClassName() {
    // Both this virtual call and the typeid below see the subclass only after its constructors
    // have run; Make therefore creates the object first and calls MakeNative afterwards.
    const framework::String named = NSClassName();
    if (!named.IsEmpty()) return named;
    const std::string qualified = framework::QualifiedTypeName(typeid(*this));
    const auto dot = qualified.rfind('.');
    return framework::String(dot == std::string::npos ? qualified : qualified.substr(dot + 1));
}

// The new object is made before the old one is let go. initWithFrame: answers a reference that the
// caller owns, so it is adopted without a retain. When the allocation answers nil, both owned_ and
// m_id end up nil, even if the constructor had supplied an object.
void NSControl::MakeNative(const NSRect& frame) {
    const ::id made = platform::objc::WithPoolIfNone([&]() -> ::id {
        const ::id object = NSObject::Allocate(NativeClassName());
        return object == nullptr ? nullptr : Send<::id(NSRect)>(object, Sel<"initWithFrame:">(), frame);
    });
    // Gives back the object held before (a constructor's).
    owned_ = StrongId::Adopt(made);
    m_id = made;
}

void NSControl::Event_Open() {
    const NSRect frame{{0, 0}, {double(Width()), double(Height())}};
    MakeNative(frame);
    // Without a native object nothing is connected or registered and Open is not raised.
    // registered_ stays false, so the close still raises Close but has nothing to disconnect.
    if (m_id == nullptr) return;
    ::id view = CreateSubview(frame);
    if (view == nullptr) view = m_id;
    Send<void(::id)>(Handle(), Sel<"addSubview:">(), view);
    Send<void(platform::objc::NSUInteger)>(view, Sel<"setAutoresizingMask:">(), kSizableMask);
    // With a surrounding view both objects need the mask: the view follows the canvas and the
    // control follows the view. Without one, this sets the same mask on the same object again.
    Send<void(platform::objc::NSUInteger)>(m_id, Sel<"setAutoresizingMask:">(), kSizableMask);
    const Class targetClass = ControlTargets::TargetClass();
    TargetID = NSObject::Initialize(NSObject::Allocate(targetClass));
    Send<void(SEL)>(m_id, Sel<"setAction:">(), Sel<"action:">());
    Send<void(::id)>(m_id, Sel<"setTarget:">(), TargetID);
    const Ref<NSControl> self(SelfAs<NSControl>());
    // A control without a target gets no action, so it needs no entry.
    if (TargetID != nullptr) ControlTargets::TargetMap()[TargetID] = self;
    ControlTargets::ControlMap()[m_id] = self;
    openedNative_ = m_id;
    // Set only after the map entries exist and their key is recorded, because disconnect relies on
    // both.
    registered_ = true;
    InvalidateFont();
    Open();
}

void NSControl::Event_Close() {
    // Unregistering may drop the last reference but this one.
    const Ref<NSControl> self(SelfAs<NSControl>());
    // Shared by the normal and the throwing path below. registered_ is cleared first, so a second
    // run does nothing and the target is released once.
    const auto disconnect = [this] {
        if (!registered_) return;
        registered_ = false;
        const ::id target = std::exchange(TargetID, nullptr);
        // The native control does not retain its target: an action queued
        // before the close must not reach the target released below.
        Send<void(::id)>(openedNative_, Sel<"setTarget:">(), nullptr);
        Send<void(SEL)>(openedNative_, Sel<"setAction:">(), nullptr);
        // The keys of the open, whatever the native pointer is now.
        auto& controls = ControlTargets::ControlMap();
        // Erases the entry only if it still names this control; an entry made since by another
        // control on the same native pointer stays.
        if (const auto found = controls.find(openedNative_); found != controls.end() && found->second.Get() == this) {
            controls.erase(found);
        }
        if (target != nullptr) {
            // The entry goes before the release, so the map does not keep a key whose object may
            // already be freed.
            ControlTargets::TargetMap().erase(target);
            Send<void>(target, Sel<"release">());
        }
    };
    // Close runs while the control is still connected and registered, so the handler can still use
    // the native control. If it throws, the control is disconnected all the same and the exception
    // goes on to the caller.
    try {
        Close();
    } catch (...) {
        disconnect();
        throw;
    }
    disconnect();
}

void NSControl::Event_Paint(const Ref<framework::Graphics>& g) {
    // The canvas's state wins: a native control switched off directly is switched on again at the
    // next paint if the canvas is enabled. The setter is sent only when the two differ.
    const bool nativeEnabled = Send<BOOL>(Operator_Convert(), Sel<"isEnabled">()) != NO;
    if (Enabled() != nativeEnabled) Send<void(BOOL)>(Operator_Convert(), Sel<"setEnabled:">(), Enabled() ? YES : NO);
    Paint(g, {NSRect{{0, 0}, {double(Width()), double(Height())}}});
}

bool NSControl::Event_KeyDown(const framework::String&) { return false; }

void NSControl::Event_KeyUp(const framework::String&) {}

void NSControl::HandleAction() { Action(); }

void NSControl::InvalidateFont() {
    const auto manager = framework::New<NSFontManager>();
    const Ref<NSFont> font = manager->GetFont(TextFont(), TextSize(), Bold(), Italic());
    if (font && font->id() != nullptr) SendInPool<void(::id)>(Operator_Convert(), Sel<"setFont:">(), font->id());
}

// --- cell and layout ---

void NSControl::CalcSize() { Send<void>(Operator_Convert(), Sel<"calcSize">()); }

void NSControl::SizeToFit() { Send<void>(Operator_Convert(), Sel<"sizeToFit">()); }

void NSControl::DrawCell(const Ref<NSCell>& cell) {
    Send<void(::id)>(Operator_Convert(), Sel<"drawCell:">(), ArgumentPointer(cell));
}

void NSControl::DrawCellInside(const Ref<NSCell>& cell) {
    Send<void(::id)>(Operator_Convert(), Sel<"drawCellInside:">(), ArgumentPointer(cell));
}

void NSControl::SelectCell(const Ref<NSCell>& cell) {
    Send<void(::id)>(Operator_Convert(), Sel<"selectCell:">(), ArgumentPointer(cell));
}

void NSControl::UpdateCell(const Ref<NSCell>& cell) {
    Send<void(::id)>(Operator_Convert(), Sel<"updateCell:">(), ArgumentPointer(cell));
}

void NSControl::UpdateCellInside(const Ref<NSCell>& cell) {
    Send<void(::id)>(Operator_Convert(), Sel<"updateCellInside:">(), ArgumentPointer(cell));
}

void NSControl::NeedsDisplay() {
    if (m_id != nullptr) Send<void(BOOL)>(Operator_Convert(), Sel<"setNeedsDisplay:">(), YES);
}

// --- values ---

NSControl::NSTextAlignment NSControl::Alignment() const {
    if (m_id == nullptr) return NSTextAlignment{4};
    return NSTextAlignment{Send<NSInteger>(Operator_Convert(), Sel<"alignment">())};
}

void NSControl::SetAlignment(NSTextAlignment alignment) {
    if (m_id != nullptr)
        Send<void(NSInteger)>(Operator_Convert(), Sel<"setAlignment:">(), static_cast<NSInteger>(alignment));
}

bool NSControl::AllowsExpansionToolTips() const {
    return m_id != nullptr && Send<BOOL>(Operator_Convert(), Sel<"allowsExpansionToolTips">()) != NO;
}

void NSControl::SetAllowsExpansionToolTips(bool allows) {
    if (m_id != nullptr) Send<void(BOOL)>(Operator_Convert(), Sel<"setAllowsExpansionToolTips:">(), allows ? YES : NO);
}

double NSControl::DoubleValue() const {
    return m_id == nullptr ? 0 : Send<double>(Operator_Convert(), Sel<"doubleValue">());
}

void NSControl::SetDoubleValue(double value) {
    if (m_id != nullptr) SendInPool<void(double)>(Operator_Convert(), Sel<"setDoubleValue:">(), value);
}

double NSControl::FloatValue() const {
    return m_id == nullptr ? 0 : static_cast<double>(Send<float>(Operator_Convert(), Sel<"floatValue">()));
}

// 0.1 narrows to a float whose value as a double is about 0.1000000015, so a number read back
// through FloatValue need not equal the one set.
void NSControl::SetFloatValue(double value) {
    if (m_id != nullptr)
        SendInPool<void(float)>(Operator_Convert(), Sel<"setFloatValue:">(), static_cast<float>(value));
}

int64_t NSControl::IntegerValue() const {
    return m_id == nullptr ? -1 : Send<NSInteger>(Operator_Convert(), Sel<"integerValue">());
}

void NSControl::SetIntegerValue(int64_t value) {
    if (m_id != nullptr) SendInPool<void(NSInteger)>(Operator_Convert(), Sel<"setIntegerValue:">(), value);
}

framework::String NSControl::StringValue() const {
    return m_id == nullptr ? framework::String() : SendString<::id>(Operator_Convert(), Sel<"stringValue">());
}

void NSControl::SetStringValue(const framework::String& value) {
    if (m_id != nullptr) SendInPool<void(::id)>(Operator_Convert(), Sel<"setStringValue:">(), Text(value).Get());
}

Ref<NSAttributedString> NSControl::AttributedStringValue() const {
    if (m_id == nullptr) return framework::New<NSAttributedString>(framework::String());
    return SendWrapped<NSAttributedString, ::id>(Operator_Convert(), Sel<"attributedStringValue">());
}

void NSControl::SetAttributedStringValue(const Ref<NSAttributedString>& value) {
    // Checked before m_id, so a Nil argument raises even when there is no native object to send
    // to.
    const ::id text = ArgumentPointer(value);
    if (m_id != nullptr) SendInPool<void(::id)>(Operator_Convert(), Sel<"setAttributedStringValue:">(), text);
}

Ref<NSFont> NSControl::Font() const { return SendWrapped<NSFont, ::id>(Operator_Convert(), Sel<"font">()); }

void NSControl::SetFont(const Ref<NSFont>& font) {
    const ::id object = ArgumentPointer(font);
    if (m_id != nullptr) SendInPool<void(::id)>(Operator_Convert(), Sel<"setFont:">(), object);
}

Ref<NSFormatter> NSControl::Formatter() const {
    return SendWrapped<NSFormatter, ::id>(Operator_Convert(), Sel<"formatter">());
}

void NSControl::SetFormatter(const Ref<NSFormatter>& formatter) {
    const ::id object = ArgumentPointer(formatter);
    if (m_id != nullptr) SendInPool<void(::id)>(Operator_Convert(), Sel<"setFormatter:">(), object);
}

framework::String NSControl::Description() const {
    return m_id == nullptr ? framework::String() : SendString<::id>(Operator_Convert(), Sel<"description">());
}

Ref<NSObject> NSControl::ObjectValue() const {
    return m_id == nullptr ? Ref<NSObject>() : framework::New<NSObject>(m_id, false);
}

void NSControl::SetObjectValue(const Ref<NSObject>& value) {
    if (value.IsNil() || value->id() == nullptr) return;
    // Only this pointer moves. owned_ keeps the object it held and openedNative_ keeps the key of
    // the open, so the close still disconnects the object that was connected, while values,
    // geometry and the enabled state at paint now go to the new one.
    m_id = value->Operator_Convert();
}

// --- geometry ---

NSRect NSControl::Frame() const { return m_id == nullptr ? NSRect{} : Send<NSRect>(Operator_Convert(), Sel<"frame">()); }

void NSControl::SetFrame(const NSRect& frame) {
    if (m_id != nullptr) Send<void(NSRect)>(Operator_Convert(), Sel<"setFrame:">(), frame);
}

NSRect NSControl::Bounds() const {
    return m_id == nullptr ? NSRect{} : Send<NSRect>(Operator_Convert(), Sel<"bounds">());
}

void NSControl::SetBounds(const NSRect& bounds) {
    if (m_id != nullptr) Send<void(NSRect)>(Operator_Convert(), Sel<"setBounds:">(), bounds);
}

// Without a native object the send goes to nil and answers NO, hence false.
bool NSControl::IsFlipped() const { return Send<BOOL>(Operator_Convert(), Sel<"isFlipped">()) != NO; }

bool NSControl::autoresizesSubviews() const {
    return m_id != nullptr && Send<BOOL>(Operator_Convert(), Sel<"autoresizesSubviews">()) != NO;
}

Ref<NSView> NSControl::View() const { return m_id == nullptr ? Ref<NSView>() : framework::New<NSView>(m_id, false); }

}  // namespace Cocoa
