/*
 * Turns calls on the one application object into Objective-C messages to GNUstep and wraps what
 * comes back. App makes that object once, after the platform's start, and keeps its wrapper;
 * instance members that talk to the platform send to id(). Wrapper arguments are unwrapped first:
 * Required throws on Nil, while Optional turns it into nil. Two helpers wrap object results:
 * SendWrapped gives a wrapper of nil when the platform answers nil, SendRetained gives Nil. Some
 * members ask a version gate first and return without sending when it is closed.
 */
#include "cocoa/windows/NSApplication.h"

#include <atomic>
#include <mutex>

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "bridge/VersionGates.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/fonts/NSGraphicsContext.h"
#include "cocoa/images/NSImage.h"
#include "cocoa/menus/NSMenu.h"
#include "cocoa/system/NSDate.h"
#include "cocoa/text/NSString.h"
#include "cocoa/windows/NSDockTile.h"
#include "cocoa/windows/NSEvent.h"
#include "corefoundation/CFArray.h"
#include "corefoundation/FrameworkLoading.h"
#include "framework/core/Immortal.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/Application.h"
#include "platform/gnustep/gui/DisplayLoss.h"
#include "platform/gnustep/gui/Startup.h"

namespace Cocoa {

using framework::Ref;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;

Ref<NSApplication> NSApplication::App() {
    // The attempt is marked before it is made: when it fails, its exception
    // reaches the first caller and every later call answers Nil. The lock is
    // recursive because GNUstep may call back into code that asks for the
    // application while "sharedApplication" is still making it: that call
    // finds the mark and answers Nil instead of waiting on itself.
    // Once settled, the answer never changes: later calls read it without
    // the lock.
    static std::recursive_mutex mutex;
    // Set on both the success and the failure path. Its release store pairs with the acquire load
    // below, so a thread that reads true also sees the finished write to the shared wrapper and
    // may copy it without the mutex.
    static std::atomic<bool> settled = false;
    // Touched only under the mutex, so it need not be atomic. Attempted but not yet settled is the
    // state that a nested call finds while the first one is still at work.
    static bool attempted = false;
    static framework::Immortal<Ref<NSApplication>> sharedHeld;
    Ref<NSApplication>& shared = sharedHeld.Get();
    if (settled.load(std::memory_order_acquire)) return shared;
    const std::lock_guard lock(mutex);
    if (!attempted) {
        attempted = true;
        try {
            // Comes first, so that a failed start leaves the wrapper Nil and no application is
            // asked for.
            platform::gnustep::gui::EnsureStarted();
            // A display or back end that cannot be reached raises the
            // framework's exception that names it.
            const ::id app = platform::objc::WithPoolIfNone([] { return framework::appkit::MakeSharedApplication(); });
            // The false says that no ownership is handed over: the shared application belongs to
            // the platform.
            shared = framework::New<NSApplication>(app, false);
            platform::gnustep::gui::EndProcessWhenDisplayIsLost();
        } catch (...) {
            // Makes the failure final. If the first call throws, the second takes the short path
            // above and returns Nil without another attempt.
            settled.store(true, std::memory_order_release);
            throw;
        }
        // Must stay after the assignment to the wrapper; set any earlier, it would let other
        // threads read the wrapper while it is being written.
        settled.store(true, std::memory_order_release);
    }
    // Reached by the call that made the wrapper, by threads that waited for the lock and so get
    // the finished wrapper, and by a nested call on the first thread, which gets Nil.
    return shared;
}

framework::String NSApplication::NSEventTrackingRunLoopMode() {
    // The constant is looked up by name at run time, so a platform that does not export it gives
    // an empty string instead of a link error.
    return StringConstant(framework::String("NSEventTrackingRunLoopMode"));
}

framework::String NSApplication::NSModalPanelRunLoopMode() {
    return StringConstant(framework::String("NSModalPanelRunLoopMode"));
}

// --- activation ---

void NSApplication::Activate(bool ignoreOtherApps) {
    SendInPool<void(BOOL)>(id(), Sel<"activateIgnoringOtherApps:">(), ignoreOtherApps ? YES : NO);
}

void NSApplication::Deactivate() { SendInPool<void>(id(), Sel<"deactivate">()); }

// Action messages take a sender, and the application passes itself. The other action messages
// here, from hideOtherApplications: to runPageLayout:, do the same.
void NSApplication::Hide() { SendInPool<void(::id)>(id(), Sel<"hide:">(), id()); }

void NSApplication::HideOtherApplications() { SendInPool<void(::id)>(id(), Sel<"hideOtherApplications:">(), id()); }

void NSApplication::Unhide() { SendInPool<void(::id)>(id(), Sel<"unhide:">(), id()); }

void NSApplication::UnhideAllApplications() {
    SendInPool<void(::id)>(id(), Sel<"unhideAllApplications:">(), id());
}

void NSApplication::UnhideWithoutActivation() { SendInPool<void>(id(), Sel<"unhideWithoutActivation">()); }

// BOOL is an integer type, so comparing with NO counts every non-zero answer as true, not just
// YES.
bool NSApplication::IsActive() const { return Send<BOOL>(id(), Sel<"isActive">()) != NO; }

bool NSApplication::IsHidden() const { return Send<BOOL>(id(), Sel<"isHidden">()) != NO; }

bool NSApplication::IsRunning() const { return Send<BOOL>(id(), Sel<"isRunning">()) != NO; }

int64_t NSApplication::RequestUserAttention(NSRequestUserAttentionType kind) {
    // The kind travels as its number, so Informational arrives as 10. The result is what
    // CancelUserAttentionRequest takes to withdraw the request.
    return Send<NSInteger(NSUInteger)>(id(), Sel<"requestUserAttention:">(), static_cast<NSUInteger>(kind));
}

void NSApplication::CancelUserAttentionRequest(int64_t request) {
    SendInPool<void(NSInteger)>(id(), Sel<"cancelUserAttentionRequest:">(), request);
}

void NSApplication::Terminate() { SendInPool<void(::id)>(id(), Sel<"terminate:">(), id()); }

// The late answer of a delegate that postponed its decision when asked about termination: true
// lets the quit go on, false calls it off.
void NSApplication::ReplyToApplicationShouldTerminate(bool reply) {
    SendInPool<void(BOOL)>(id(), Sel<"replyToApplicationShouldTerminate:">(), reply ? YES : NO);
}

NSApplication::NSApplicationActivationPolicy NSApplication::ActivationPolicy() const {
    // Braces convert the number without checking it against the named policies, so an unknown
    // value is carried through as it is.
    return NSApplicationActivationPolicy{Send<NSInteger>(id(), Sel<"activationPolicy">())};
}

void NSApplication::SetActivationPolicy(NSApplicationActivationPolicy policy) {
    SendInPool<void(NSInteger)>(id(), Sel<"setActivationPolicy:">(), static_cast<NSInteger>(policy));
}

// --- modal sessions, sheets and the event loop ---

int64_t NSApplication::RunModalForWindow(const Ref<NSWindow>& window) {
    // C++ leaves the order in which call arguments are evaluated open. Reading id() into a local
    // first fixes it: the application, then the check that may throw. The later members with such
    // a local follow the same pattern.
    const ::id self = id();
    return Send<NSInteger(::id)>(self, Sel<"runModalForWindow:">(), Required(window));
}

void NSApplication::StopModal() { SendInPool<void>(id(), Sel<"stopModal">()); }

// The code becomes the result of the RunModalForWindow call that this ends: StopModal(7) makes
// that call return 7.
void NSApplication::StopModal(int64_t code) {
    SendInPool<void(NSInteger)>(id(), Sel<"stopModalWithCode:">(), code);
}

void NSApplication::AbortModal() { SendInPool<void>(id(), Sel<"abortModal">()); }

Ref<NSWindow> NSApplication::ModalWindow() const { return SendWrapped<NSWindow, ::id>(id(), Sel<"modalWindow">()); }

void NSApplication::BeginSheet(const Ref<NSWindow>& sheet, const Ref<NSWindow>& window, ::id modalDelegate,
                               SEL didEndSelector, void* contextInfo) {
    // Both windows are checked before the send, so a Nil never leaves a sheet half begun. The
    // delegate, selector and context pointer go through unchecked. As the call returns only after
    // the did-end message, the context may point to a local of the caller.
    const ::id self = id();
    const ::id sheetId = Required(sheet);
    const ::id windowId = Required(window);
    SendInPool<void(::id, ::id, ::id, SEL, void*)>(
        self, Sel<"beginSheet:modalForWindow:modalDelegate:didEndSelector:contextInfo:">(), sheetId, windowId,
        modalDelegate, didEndSelector, contextInfo);
}

void NSApplication::EndSheet(const Ref<NSWindow>& sheet) {
    const ::id self = id();
    SendInPool<void(::id)>(self, Sel<"endSheet:">(), Required(sheet));
}

void NSApplication::EndSheet(const Ref<NSWindow>& sheet, int64_t returnCode) {
    const ::id self = id();
    SendInPool<void(::id, NSInteger)>(self, Sel<"endSheet:returnCode:">(), Required(sheet), returnCode);
}

Ref<NSEvent> NSApplication::NextEvent(int64_t mask, const Ref<NSDate>& expiration, const Ref<NSString>& mode,
                                      bool dequeue) {
    const ::id self = id();
    const ::id date = Required(expiration);
    // The mode is dereferenced on the next line, so its check is written out here instead of going
    // through Required.
    if (mode.IsNil()) throw framework::NilObjectException("NextEvent: the run-loop mode is Nil");
    // The mode is sent as a string made from the wrapper's text. A named local keeps that string
    // alive for the whole send, which may wait until the expiration date.
    const auto modeName = Text(mode->StringValue());
    // The cast keeps the bits of the mask: -1 becomes a value with all 64 bits set, which matches
    // events of every type.
    return SendWrapped<NSEvent, ::id(NSUInteger, ::id, ::id, BOOL)>(
        self, Sel<"nextEventMatchingMask:untilDate:inMode:dequeue:">(), static_cast<NSUInteger>(mask), date,
        modeName.Get(), dequeue ? YES : NO);
}

// With atStart true the event goes ahead of those already queued, otherwise behind them.
void NSApplication::PostEvent(const Ref<NSEvent>& event, bool atStart) {
    const ::id self = id();
    SendInPool<void(::id, BOOL)>(self, Sel<"postEvent:atStart:">(), Required(event), atStart ? YES : NO);
}

void NSApplication::SendEvent(const Ref<NSEvent>& event) {
    const ::id self = id();
    SendInPool<void(::id)>(self, Sel<"sendEvent:">(), Required(event));
}

// Removes queued events that match the mask and came before the given one; the mask is converted
// bit for bit, as in NextEvent.
void NSApplication::DiscardEventsBeforeEvents(int64_t mask, const Ref<NSEvent>& event) {
    const ::id self = id();
    SendInPool<void(NSUInteger, ::id)>(self, Sel<"discardEventsMatchingMask:beforeEvent:">(),
                                       static_cast<NSUInteger>(mask), Required(event));
}

Ref<NSEvent> NSApplication::CurrentEvent() const { return SendWrapped<NSEvent, ::id>(id(), Sel<"currentEvent">()); }

Ref<NSGraphicsContext> NSApplication::Context() const {
    return SendRetained<NSGraphicsContext, ::id>(id(), Sel<"context">());
}

// --- windows ---

Ref<NSWindow> NSApplication::KeyWindow() const { return SendWrapped<NSWindow, ::id>(id(), Sel<"keyWindow">()); }

Ref<NSWindow> NSApplication::MainWindow() const { return SendWrapped<NSWindow, ::id>(id(), Sel<"mainWindow">()); }

Ref<NSWindow> NSApplication::Window(int64_t windowNumber) const {
    return SendRetained<NSWindow, ::id(NSInteger)>(id(), Sel<"windowWithWindowNumber:">(), windowNumber);
}

Ref<CoreFoundation::CFArray> NSApplication::Windows() const {
    // The wrapper is built inside the pool's scope, because an autoreleased array could be gone
    // once the pool is drained. The array is passed as a Core Foundation reference, with false for
    // no ownership handed over.
    return platform::objc::WithPoolIfNone([&] {
        const ::id windows = Send<::id>(id(), Sel<"windows">());
        return framework::New<CoreFoundation::CFArray>(CoreFoundation::CFTypeRef{windows}, false);
    });
}

Ref<NSArray> NSApplication::OrderedWindows() const {
    return SendWrapped<NSArray, ::id>(id(), Sel<"orderedWindows">());
}

Ref<NSArray> NSApplication::OrderedDocuments() const {
    return SendWrapped<NSArray, ::id>(id(), Sel<"orderedDocuments">());
}

void NSApplication::MiniaturizeAll() { SendInPool<void(::id)>(id(), Sel<"miniaturizeAll:">(), id()); }

void NSApplication::ArrangeInFront() { SendInPool<void(::id)>(id(), Sel<"arrangeInFront:">(), id()); }

void NSApplication::UpdateWindows() { SendInPool<void>(id(), Sel<"updateWindows">()); }

void NSApplication::SetWindowsNeedUpdate(bool needUpdate) {
    SendInPool<void(BOOL)>(id(), Sel<"setWindowsNeedUpdate:">(), needUpdate ? YES : NO);
}

void NSApplication::PreventWindowOrdering() { SendInPool<void>(id(), Sel<"preventWindowOrdering">()); }

// --- the windows menu ---

void NSApplication::AddWindowsItem(const Ref<NSWindow>& window, const framework::String& title, bool isFileName) {
    // Optional yields a raw object, which selects the overload below. That call is virtual, so a
    // subclass that overrides the raw overload also sees the calls made with a wrapper.
    AddWindowsItem(Optional(window), title, isFileName);
}

void NSApplication::AddWindowsItem(::id window, const framework::String& title, bool isFileName) {
    const ::id self = id();
    // The temporary that holds the title lives until the end of the full expression, so the string
    // outlasts the send. Splitting off the Get() call would leave a dangling pointer.
    SendInPool<void(::id, ::id, BOOL)>(self, Sel<"addWindowsItem:title:filename:">(), window, Text(title).Get(),
                                       isFileName ? YES : NO);
}

void NSApplication::ChangeWindowsItem(const Ref<NSWindow>& window, const framework::String& title,
                                      bool isFileName) {
    const ::id self = id();
    SendInPool<void(::id, ::id, BOOL)>(self, Sel<"changeWindowsItem:title:filename:">(), Optional(window),
                                       Text(title).Get(), isFileName ? YES : NO);
}

void NSApplication::RemoveWindowsItem(const Ref<NSWindow>& window) {
    SendInPool<void(::id)>(id(), Sel<"removeWindowsItem:">(), Optional(window));
}

void NSApplication::UpdateWindowsItem(const Ref<NSWindow>& window) {
    // The one member of this group that uses Required; adding, changing and removing pass a Nil
    // window on as nil.
    const ::id self = id();
    SendInPool<void(::id)>(self, Sel<"updateWindowsItem:">(), Required(window));
}

// --- menus, tile and icon ---

Ref<NSMenu> NSApplication::MainMenu() const { return SendRetained<NSMenu, ::id>(id(), Sel<"mainMenu">()); }

void NSApplication::SetMainMenu(const Ref<NSMenu>& menu) {
    SendInPool<void(::id)>(id(), Sel<"setMainMenu:">(), Optional(menu));
}

Ref<NSMenu> NSApplication::HelpMenu() const { return SendRetained<NSMenu, ::id>(id(), Sel<"helpMenu">()); }

void NSApplication::SetHelpMenu(const Ref<NSMenu>& menu) {
    // Below 10.6 the menu is dropped without a sign to the caller. The getter has no such gate and
    // sends its message on any version.
    if (!Carbon::IsSnowLeopard()) return;
    SendInPool<void(::id)>(id(), Sel<"setHelpMenu:">(), Optional(menu));
}

Ref<NSMenu> NSApplication::ServicesMenu() const { return SendRetained<NSMenu, ::id>(id(), Sel<"servicesMenu">()); }

void NSApplication::SetServicesMenu(const Ref<NSMenu>& menu) {
    SendInPool<void(::id)>(id(), Sel<"setServicesMenu:">(), Optional(menu));
}

Ref<NSMenu> NSApplication::WindowsMenu() const { return SendRetained<NSMenu, ::id>(id(), Sel<"windowsMenu">()); }

void NSApplication::SetWindowsMenu(const Ref<NSMenu>& menu) {
    SendInPool<void(::id)>(id(), Sel<"setWindowsMenu:">(), Optional(menu));
}

Ref<NSDockTile> NSApplication::DockTile() const {
    // A closed gate looks the same to the caller as a platform that answers nil: both give Nil.
    if (!Carbon::IsLeopard()) return nullptr;
    return SendRetained<NSDockTile, ::id>(id(), Sel<"dockTile">());
}

Ref<NSImage> NSApplication::IconImage() const {
    return SendRetained<NSImage, ::id>(id(), Sel<"applicationIconImage">());
}

void NSApplication::SetIconImage(const Ref<NSImage>& image) {
    SendInPool<void(::id)>(id(), Sel<"setApplicationIconImage:">(), Optional(image));
}

// --- presentation ---
// GNUstep's option set is a 4-byte enumeration: the setter gets it
// zero-extended in a 64-bit register, and the getter's register holds
// nothing meaningful above its low 32 bits.

uint32_t NSApplication::PresentationOptions() const {
    // Low32 drops the meaningless upper half: a register holding 0xFFFFFFFF00000002 yields 2.
    return Low32(Send<NSUInteger>(id(), Sel<"presentationOptions">()));
}

void NSApplication::SetPresentationOptions(uint32_t options) {
    // The source is unsigned, so widening fills the upper half with zeros: 0x80000000 stays
    // 0x0000000080000000 and is not sign-extended.
    SendInPool<void(NSUInteger)>(id(), Sel<"setPresentationOptions:">(), NSUInteger{options});
}

uint32_t NSApplication::CurrentSystemPresentationOptions() const {
    // Zero is the empty option set, so older systems report that no option is in force.
    if (!Carbon::IsSnowLeopard()) return 0;
    return Low32(Send<NSUInteger>(id(), Sel<"currentSystemPresentationOptions">()));
}

NSApplication::NSUserInterfaceLayoutDirection NSApplication::UserInterfaceLayoutDirection() const {
    // Zero is LeftToRight, the answer for systems before the gate.
    if (!Carbon::IsSnowLeopard()) return NSUserInterfaceLayoutDirection{0};
    return NSUserInterfaceLayoutDirection{Send<NSInteger>(id(), Sel<"userInterfaceLayoutDirection">())};
}

bool NSApplication::IsFullKeyboardAccessEnabled() const {
    return Send<BOOL>(id(), Sel<"isFullKeyboardAccessEnabled">()) != NO;
}

// --- services ---

void NSApplication::RegisterServices() {}

::id NSApplication::ServicesProvider() const { return Send<::id>(id(), Sel<"servicesProvider">()); }

// Takes a raw object, not a wrapper, so there is no Nil check and nil goes through as it is.
void NSApplication::SetServicesProvider(::id provider) {
    SendInPool<void(::id)>(id(), Sel<"setServicesProvider:">(), provider);
}

::id NSApplication::ValidRequestorForType(const framework::String& sendType, const framework::String& returnType) {
    const ::id self = id();
    // Both strings are temporaries that last until the message has returned. The answer is a raw
    // object that is not retained here, so a caller that wants to keep it must retain it.
    return platform::objc::WithPoolIfNone([&] {
        return Send<::id(::id, ::id)>(self, Sel<"validRequestorForSendType:returnType:">(), Text(sendType).Get(),
                                      Text(returnType).Get());
    });
}

// --- remote notifications, relaunch, restoration ---

void NSApplication::RegisterForRemoteNotification(NSRemoteNotificationType types) {
    if (!Carbon::IsLion()) return;
    const auto value = static_cast<NSUInteger>(types);
    // Compares the whole value, not single bits: 2 (Sound) and 3 (Badge with Sound) need 10.8,
    // while 1 (Badge) and 4 (Alert) are sent from 10.7 on.
    if ((value == 2 || value == 3) && !Carbon::IsMountainLion()) return;
    SendInPool<void(NSUInteger)>(id(), Sel<"registerForRemoteNotificationTypes:">(), value);
}

void NSApplication::UnregisterForRemoteNotifications() {
    // A closed gate makes this a silent no-op, as in the four relaunch and restoration members
    // below; none of them reports whether a message was sent.
    if (!Carbon::IsLion()) return;
    SendInPool<void>(id(), Sel<"unregisterForRemoteNotifications">());
}

void NSApplication::EnableRelaunchOnLogin() {
    if (!Carbon::IsLion()) return;
    SendInPool<void>(id(), Sel<"enableRelaunchOnLogin">());
}

void NSApplication::DisableRelaunchOnLogin() {
    if (!Carbon::IsLion()) return;
    SendInPool<void>(id(), Sel<"disableRelaunchOnLogin">());
}

void NSApplication::CompleteStateRestoration() {
    if (!Carbon::IsLion()) return;
    SendInPool<void>(id(), Sel<"completeStateRestoration">());
}

void NSApplication::ExtendStateRestoration() {
    if (!Carbon::IsLion()) return;
    SendInPool<void>(id(), Sel<"extendStateRestoration">());
}

// --- help and standard panels ---

void NSApplication::ActivateContextHelpMode() {
    SendInPool<void(::id)>(id(), Sel<"activateContextHelpMode:">(), id());
}

void NSApplication::ShowHelp() { SendInPool<void(::id)>(id(), Sel<"showHelp:">(), id()); }

void NSApplication::OrderFrontCharacterPalette() {
    SendInPool<void(::id)>(id(), Sel<"orderFrontCharacterPalette:">(), id());
}

void NSApplication::OrderFrontColorPanel() { SendInPool<void(::id)>(id(), Sel<"orderFrontColorPanel:">(), id()); }

void NSApplication::OrderFrontStandardAboutPanel() {
    SendInPool<void(::id)>(id(), Sel<"orderFrontStandardAboutPanel:">(), id());
}

// Sends a different message from the overload without arguments: the dictionary takes the place of
// the sender, and Nil goes as nil.
void NSApplication::OrderFrontStandardAboutPanel(const Ref<NSDictionary>& options) {
    SendInPool<void(::id)>(id(), Sel<"orderFrontStandardAboutPanelWithOptions:">(), Optional(options));
}

void NSApplication::RunPageLayout() { SendInPool<void(::id)>(id(), Sel<"runPageLayout:">(), id()); }

namespace {
// Exists for the side effect of its initialiser, which registers the wrapper type under its
// Objective-C class name during static initialisation. The value itself is not read here, but
// removing the constant would remove the registration.
const bool kNSApplicationRegistered = RegisterWrapper<NSApplication>("NSApplication");
}  // namespace

}  // namespace Cocoa
