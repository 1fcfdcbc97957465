// The shared application object of AppKit.
//
// Results: the members marked "a wrapper of nil" answer a wrapper whose
// object is nil (equal to Nil, not Nil itself) when the platform answers nil;
// the others answer Nil then. Window, event, date and mode arguments of the
// modal and event members are required (NilObjectException before anything
// is sent); elsewhere Nil is sent as nil unless a member says otherwise.
//
// What Linux has no service for does nothing here: remote notifications,
// relaunch on login and state restoration send their messages, which
// GNUstep's completions accept and ignore.
#pragma once

#include <cstdint>

#include "cocoa/windows/NSResponder.h"
#include "cocoa/workspace/NSRunningApplication.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace CoreFoundation {
class CFArray;
}

namespace Cocoa {

class NSArray;
class NSDate;
class NSDictionary;
class NSDockTile;
class NSEvent;
class NSGraphicsContext;
class NSImage;
class NSMenu;
class NSString;

class NSApplication : public NSResponder {
public:
    // The platform's kinds of attention request, carried unchanged.
    enum class NSRequestUserAttentionType : int64_t { Critical = 0, Informational = 10 };
    // The platform's remote-notification kinds (a bit set), carried unchanged.
    enum class NSRemoteNotificationType : int64_t { None = 0, Badge = 1, Sound = 2, Alert = 4 };
    // The platform's layout directions, carried unchanged.
    enum class NSUserInterfaceLayoutDirection : int64_t { LeftToRight = 0, RightToLeft = 1 };
    using NSApplicationActivationPolicy = NSRunningApplication::NSApplicationActivationPolicy;

    using NSResponder::NSResponder;

    // The one wrapper of the shared application, made on the first call and
    // kept. When that first call fails its exception reaches the caller and
    // every later call answers Nil; a call that arrives on the same thread
    // while the first is still under way (a platform callback during the
    // platform's start) answers Nil too. Other threads wait for the first.
    static framework::Ref<NSApplication> App();

    // The platform's run-loop mode names; "" when not exported.
    static framework::String NSEventTrackingRunLoopMode();
    static framework::String NSModalPanelRunLoopMode();

    // --- activation ---
    virtual void Activate(bool ignoreOtherApps);
    virtual void Deactivate();
    virtual void Hide();
    virtual void HideOtherApplications();
    virtual void Unhide();
    virtual void UnhideAllApplications();
    virtual void UnhideWithoutActivation();
    virtual bool IsActive() const;
    virtual bool IsHidden() const;
    virtual bool IsRunning() const;
    // The platform's request number.
    virtual int64_t RequestUserAttention(NSRequestUserAttentionType kind);
    virtual void CancelUserAttentionRequest(int64_t request);
    // GNUstep's terminate: ends the process (exit status 0) unless the
    // delegate refuses; under the framework's running Application that exit
    // becomes the framework's quit.
    virtual void Terminate();
    virtual void ReplyToApplicationShouldTerminate(bool reply);
    NSApplicationActivationPolicy ActivationPolicy() const;
    void SetActivationPolicy(NSApplicationActivationPolicy policy);

    // --- modal sessions, sheets and the event loop ---
    // Runs the window modally until StopModal or AbortModal; the code.
    virtual int64_t RunModalForWindow(const framework::Ref<NSWindow>& window);
    virtual void StopModal();
    virtual void StopModal(int64_t code);
    // Ends the running modal session with the platform's abort code; without
    // one, PlatformException.
    virtual void AbortModal();
    // A wrapper of nil outside a modal session.
    virtual framework::Ref<NSWindow> ModalWindow() const;
    // GNUstep's sheets are blocking modal windows: BeginSheet returns only
    // once the sheet has ended (EndSheet from work run inside its loop), after
    // the delegate's did-end message.
    virtual void BeginSheet(const framework::Ref<NSWindow>& sheet, const framework::Ref<NSWindow>& window,
                            ::id modalDelegate, SEL didEndSelector, void* contextInfo);
    virtual void EndSheet(const framework::Ref<NSWindow>& sheet);
    virtual void EndSheet(const framework::Ref<NSWindow>& sheet, int64_t returnCode);
    // A wrapper of nil when no event matches before the date.
    virtual framework::Ref<NSEvent> NextEvent(int64_t mask, const framework::Ref<NSDate>& expiration,
                                              const framework::Ref<NSString>& mode, bool dequeue);
    virtual void PostEvent(const framework::Ref<NSEvent>& event, bool atStart);
    virtual void SendEvent(const framework::Ref<NSEvent>& event);
    virtual void DiscardEventsBeforeEvents(int64_t mask, const framework::Ref<NSEvent>& event);
    // A wrapper of nil while no event is handled.
    virtual framework::Ref<NSEvent> CurrentEvent() const;
    // Nil when there is none.
    virtual framework::Ref<NSGraphicsContext> Context() const;

    // --- windows ---
    // A wrapper of nil when none is key (main).
    virtual framework::Ref<NSWindow> KeyWindow() const;
    virtual framework::Ref<NSWindow> MainWindow() const;
    // Nil for a number that no window has.
    virtual framework::Ref<NSWindow> Window(int64_t windowNumber) const;
    // Wrappers of nil when the platform answers nil.
    virtual framework::Ref<CoreFoundation::CFArray> Windows() const;
    virtual framework::Ref<NSArray> OrderedWindows() const;
    virtual framework::Ref<NSArray> OrderedDocuments() const;
    virtual void MiniaturizeAll();
    virtual void ArrangeInFront();
    virtual void UpdateWindows();
    virtual void SetWindowsNeedUpdate(bool needUpdate);
    virtual void PreventWindowOrdering();

    // --- the windows menu ---
    virtual void AddWindowsItem(const framework::Ref<NSWindow>& window, const framework::String& title,
                                bool isFileName);
    virtual void AddWindowsItem(::id window, const framework::String& title, bool isFileName);
    virtual void ChangeWindowsItem(const framework::Ref<NSWindow>& window, const framework::String& title,
                                   bool isFileName);
    virtual void RemoveWindowsItem(const framework::Ref<NSWindow>& window);
    // A Nil window raises NilObjectException.
    virtual void UpdateWindowsItem(const framework::Ref<NSWindow>& window);

    // --- menus, tile and icon (getters: Nil for none) ---
    framework::Ref<NSMenu> MainMenu() const;
    void SetMainMenu(const framework::Ref<NSMenu>& menu);
    framework::Ref<NSMenu> HelpMenu() const;
    void SetHelpMenu(const framework::Ref<NSMenu>& menu);  // from 10.6
    framework::Ref<NSMenu> ServicesMenu() const;
    void SetServicesMenu(const framework::Ref<NSMenu>& menu);
    framework::Ref<NSMenu> WindowsMenu() const;
    void SetWindowsMenu(const framework::Ref<NSMenu>& menu);
    virtual framework::Ref<NSDockTile> DockTile() const;  // from 10.5
    framework::Ref<NSImage> IconImage() const;
    void SetIconImage(const framework::Ref<NSImage>& image);

    // --- presentation ---
    // The platform's 32-bit option set.
    uint32_t PresentationOptions() const;
    void SetPresentationOptions(uint32_t options);
    virtual uint32_t CurrentSystemPresentationOptions() const;                     // from 10.6
    virtual NSUserInterfaceLayoutDirection UserInterfaceLayoutDirection() const;  // from 10.6
    virtual bool IsFullKeyboardAccessEnabled() const;

    // --- services ---
    // Does nothing: the platform registers its services itself.
    virtual void RegisterServices();
    ::id ServicesProvider() const;
    void SetServicesProvider(::id provider);
    virtual ::id ValidRequestorForType(const framework::String& sendType, const framework::String& returnType);

    // --- remote notifications, relaunch, restoration (10.7 on; kinds 2 and
    // 3 of the notifications 10.8 on) ---
    virtual void RegisterForRemoteNotification(NSRemoteNotificationType types);
    virtual void UnregisterForRemoteNotifications();
    virtual void EnableRelaunchOnLogin();
    virtual void DisableRelaunchOnLogin();
    virtual void CompleteStateRestoration();
    virtual void ExtendStateRestoration();

    // --- help and standard panels ---
    virtual void ActivateContextHelpMode();
    virtual void ShowHelp();
    virtual void OrderFrontCharacterPalette();
    virtual void OrderFrontColorPanel();
    virtual void OrderFrontStandardAboutPanel();
    virtual void OrderFrontStandardAboutPanel(const framework::Ref<NSDictionary>& options);
    virtual void RunPageLayout();
};

}  // namespace Cocoa
