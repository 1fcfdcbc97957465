/*
 * Forwards launching, opening, file, icon and volume requests to the platform's one shared
 * workspace, and turns workspace notifications into typed events. Members send to Shared(), not to
 * their own object, so a wrapper built by the default constructor can hold nil and serve as an
 * event source. Its constructor registers an observer, whose handler picks an event slot by the
 * notification's name. Arguments are converted to platform objects that live for one send, and
 * autoreleased answers are wrapped or copied before their pool ends. Missing files mostly answer
 * false or Nil, while missing lists mostly raise.
 */
#include "cocoa/workspace/NSWorkspace.h"

#include <array>
#include <mutex>
#include <string_view>

#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/collections/Values.h"
#include "cocoa/images/NSImage.h"
#include "cocoa/system/NSError.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/system/Notifications.h"
#include "cocoa/text/NSString.h"
#include "cocoa/windows/NSResponder.h"
#include "cocoa/windows/NSScreen.h"
#include "cocoa/workspace/NSRunningApplication.h"
#include "corefoundation/CFURL.h"
#include "corefoundation/FrameworkLoading.h"
#include "framework/core/Immortal.h"
#include "platform/gnustep/gui/RunningApplications.h"
#include "platform/gnustep/gui/Startup.h"
#include "platform/objc/Send.h"

namespace Cocoa {

using framework::FolderItem;
using framework::New;
using framework::Ref;
using framework::String;

namespace {

const bool kNSWorkspaceRegistered = RegisterWrapper<NSWorkspace>("NSWorkspace");

using NSInteger = platform::objc::NSInteger;
using NSUInteger = platform::objc::NSUInteger;

// A platform array of platform strings, alive for one send.
platform::objc::StrongId WorkspaceNameArray(const std::vector<String>& names) {
    // "alloc" and "init" return a reference that the caller owns. StrongId adopts it on the next
    // line, so the array is released when the holder goes, also if a later step throws.
    const ::id array = Send<::id>(NSObject::Allocate(CachedClass<"NSMutableArray">()), Sel<"init">());
    platform::objc::StrongId held = platform::objc::StrongId::Adopt(array);
    for (const String& name : names) {
        // The holder keeps the string alive for the send; the array retains what it is given, so
        // the string may be released at the end of each turn.
        const platform::objc::StrongId text = Text(name);
        SendInPool<void(::id)>(array, Sel<"addObject:">(), text.Get());
    }
    return held;
}

// A platform array of the wrappers' objects; a Nil element raises.
platform::objc::StrongId WorkspaceURLArray(const std::vector<Ref<NSURL>>& urls) {
    const ::id array = Send<::id>(NSObject::Allocate(CachedClass<"NSMutableArray">()), Sel<"init">());
    // Adopted before the loop, because Present may raise on a Nil element halfway through and the
    // array must still be released.
    platform::objc::StrongId held = platform::objc::StrongId::Adopt(array);
    for (const Ref<NSURL>& url : urls) SendInPool<void(::id)>(array, Sel<"addObject:">(), Present(url));
    return held;
}

// Sends a message whose last parameter is an error pointer, appended here after the caller's
// arguments. The error is wrapped inside the pool, while it is alive. The answer is returned as it
// comes: a caller that gets an object must open its own pool around this call and wrap the object
// there, since a pool opened here ends on return.
template <class R, class... A>
R WorkspaceSendWithError(Ref<NSError>& error, ::id receiver, SEL selector, A... args) {
    return platform::objc::WithPoolIfNone([&]() -> R {
        ::id failure = nullptr;
        const R answer = Send<R(A..., ::id*)>(receiver, selector, args..., &failure);
        // Only a reported error replaces the caller's value. On success the variable keeps what it
        // held, so an old error stays there unless the caller clears it; the return value tells
        // success from failure.
        if (failure != nullptr) error = New<NSError>(failure, false);
        return answer;
    });
}

Ref<FolderItem> WorkspaceFileOf(const String& path) {
    // A nil path from the platform has become "" by now, so "not found" ends as Nil and no file is
    // made from an empty path.
    if (path.IsEmpty()) return nullptr;
    return framework::GetFolderItem(path, framework::PathKind::Absolute);
}

}  // namespace

// --- the shared wrapper, the centre and the events ---

Ref<NSWorkspace> NSWorkspace::SharedWorkspace() {
    // The initialiser runs once, on the first call, and C++ makes other threads wait for it. The
    // outcome is kept whatever it is: if the platform gives no workspace the first time, later
    // calls also return Nil.
    static const framework::Immortal<Ref<NSWorkspace>> shared([]() -> Ref<NSWorkspace> {
        platform::gnustep::gui::EnsureStarted();
        return SendRetained<NSWorkspace, ::id()>(CachedClass<"NSWorkspace">(), Sel<"sharedWorkspace">());
    }());
    return shared.Get();
}

::id NSWorkspace::Shared() { return Present(SharedWorkspace(), "The shared workspace is missing."); }

// The object stays nil on purpose of the design: this wrapper exists for its events, and the
// requests in this file go to Shared(). Building one raises if the shared workspace is missing,
// because registration asks for it.
NSWorkspace::NSWorkspace() : NSObject(nullptr, false) {
    (void)kNSWorkspaceRegistered;
    RegisterNotifications(0);
}

// Defined here, where the observer's type is complete, and not left to be generated in each
// including file.
NSWorkspace::~NSWorkspace() = default;

Ref<NSNotificationCenter> NSWorkspace::NotificationCenter() {
    return SendRetained<NSNotificationCenter, ::id()>(Shared(), Sel<"notificationCenter">());
}

// Builds the observer that feeds this object's events. Mode 0 routes notifications to the typed
// events through HandleNotification, and mode 1 sends them unsorted to the global event. Another
// mode registers an observer without a handler. A later call puts a new observer in observer_ in
// place of the previous one.
void NSWorkspace::RegisterNotifications(int mode) {
    const ::id center = Send<::id>(Shared(), Sel<"notificationCenter">());
    // Without a notification centre there is nothing to observe; the object is still usable, but
    // no event will reach it from here.
    if (center == nullptr) return;
    platform::gnustep::gui::apps::StartWorkspaceEvents();
    observer_ = New<NotificationObserver>(center);
    // An event's handler may drop the last reference to this source: it
    // stays alive until the event returns.
    if (mode == 0) {
        // The handler captures a plain this. Capturing a shared reference would form a cycle,
        // since this object holds the observer and the observer holds the handler. The weak
        // reference is locked when a notification arrives, as no shared owner exists yet while the
        // constructor runs.
        observer_->SetHandleNotificationHandler([this](const Note& note) {
            const auto keep = weak_from_this().lock();
            HandleNotification(note);
        });
    } else if (mode == 1) {
        observer_->SetHandleNotificationHandler([this](const Note& note) {
            const auto keep = weak_from_this().lock();
            HandleGlobalNotification(note);
        });
    }
    // Registered last, so the handler is already in place when the first notification can arrive.
    observer_->Register("", nullptr);
}

void NSWorkspace::HandleGlobalNotification(const Note& notification) {
    // The slot is tested first, so a notification without a handler attached is passed over.
    if (events.globalNSWorkspaceNotification) events.globalNSWorkspaceNotification(notification);
}

namespace {

// The user info's value for a key; nil when the notification has no user
// info or the key is absent.
::id WorkspaceInfoValue(::id info, const char* key) {
    if (info == nullptr) return nullptr;
    const platform::objc::StrongId text = Text(String(key));
    return Send<::id(::id)>(info, Sel<"objectForKey:">(), text.Get());
}

// A missing user info or key gives nil, which reads as "", so handlers get an empty name and not
// an error.
String WorkspaceInfoText(::id info, const char* key) { return StringResult(WorkspaceInfoValue(info, key)); }

}  // namespace

// Finds the event for a notification by comparing its name with three tables and two special
// names, then calls the slot with the arguments of that kind. The first match ends the search,
// whether or not a handler is attached; names found nowhere go to the catch-all event at the end.
void NSWorkspace::HandleNotification(const Note& notification) {
    if (notification.IsNil()) throw framework::NilObjectException("The notification is missing.");
    // Covers the look-ups and the handler's run, so objects autoreleased on the way are freed when
    // this method returns.
    platform::objc::AutoreleasePool pool;
    const String name = notification->Name();
    // Held until the method returns, because info below is a plain pointer into this wrapper.
    const Ref<NSDictionary> userInfo = notification->UserInfo();
    const ::id info = userInfo.IsNil() ? nullptr : userInfo->id();
    // An absent key gives a wrapper that holds nil, not a Nil reference. Handlers can use the
    // argument as a reference but should check the object inside it.
    auto app = [&] { return New<NSRunningApplication>(WorkspaceInfoValue(info, "NSWorkspaceApplicationKey"), false); };
    auto url = [&](const char* key) { return New<NSURL>(WorkspaceInfoValue(info, key), false); };
    using AppEvent = framework::HandlerSlot<void(const Note&, const App&)> Events::*;
    using PlainEvent = framework::HandlerSlot<void(const Note&)> Events::*;
    using VolumeEvent = framework::HandlerSlot<void(const Note&, const URL&, const String&)> Events::*;
    // Each table pairs a name with a pointer to the member slot of Events, so the slot is looked
    // up in this object's events at the time of the call. A new event of the same shape needs one
    // more row and a matching array size.
    static constexpr std::array<std::pair<std::string_view, AppEvent>, 7> kAppEvents = {{
        {"NSWorkspaceWillLaunchApplicationNotification", &Events::NSWorkspaceWillLaunchApplicationNotification},
        {"NSWorkspaceDidLaunchApplicationNotification", &Events::NSWorkspaceDidLaunchApplicationNotification},
        {"NSWorkspaceDidTerminateApplicationNotification", &Events::NSWorkspaceDidTerminateApplicationNotification},
        {"NSWorkspaceDidHideApplicationNotification", &Events::NSWorkspaceDidHideApplicationNotification},
        {"NSWorkspaceDidUnhideApplicationNotification", &Events::NSWorkspaceDidUnhideApplicationNotification},
        {"NSWorkspaceDidActivateApplicationNotification", &Events::NSWorkspaceDidActivateApplicationNotification},
        {"NSWorkspaceDidDeactivateApplicationNotification", &Events::NSWorkspaceDidDeactivateApplicationNotification},
    }};
    static constexpr std::array<std::pair<std::string_view, VolumeEvent>, 3> kVolumeEvents = {{
        {"NSWorkspaceDidMountNotification", &Events::NSWorkspaceDidMountNotification},
        {"NSWorkspaceWillUnmountNotification", &Events::NSWorkspaceWillUnmountNotification},
        {"NSWorkspaceDidUnmountNotification", &Events::NSWorkspaceDidUnmountNotification},
    }};
    static constexpr std::array<std::pair<std::string_view, PlainEvent>, 10> kPlainEvents = {{
        {"NSWorkspaceSessionDidBecomeActiveNotification", &Events::NSWorkspaceSessionDidBecomeActiveNotification},
        {"NSWorkspaceSessionDidResignActiveNotification", &Events::NSWorkspaceSessionDidResignActiveNotification},
        {"NSWorkspaceDidChangeFileLabelsNotification", &Events::NSWorkspaceDidChangeFileLabelsNotification},
        {"NSWorkspaceActiveSpaceDidChangeNotification", &Events::NSWorkspaceActiveSpaceDidChangeNotification},
        {"NSWorkspaceDidWakeNotification", &Events::NSWorkspaceDidWakeNotification},
        {"NSWorkspaceWillPowerOffNotification", &Events::NSWorkspaceWillPowerOffNotification},
        {"NSWorkspaceWillSleepNotification", &Events::NSWorkspaceWillSleepNotification},
        {"NSWorkspaceScreensDidSleepNotification", &Events::NSWorkspaceScreensDidSleepNotification},
        {"NSWorkspaceScreensDidWakeNotification", &Events::NSWorkspaceScreensDidWakeNotification},
        {"NSWorkspaceOtherNotification", nullptr},
    }};
    // Converted once to UTF-8, so the comparisons below are exact and byte by byte against the
    // string literals.
    const std::string text = name.ToUTF8();
    for (const auto& [known, event] : kAppEvents) {
        if (text != known) continue;
        const App application = app();
        // Returning even when the slot is empty keeps known names out of the catch-all. For
        // example, "NSWorkspaceDidHideApplicationNotification" without a handler ends here and
        // does not reach NSWorkspaceOtherNotification.
        if (events.*event) (events.*event)(notification, application);
        return;
    }
    for (const auto& [known, event] : kVolumeEvents) {
        if (text != known) continue;
        const String volumeName = WorkspaceInfoText(info, "NSWorkspaceVolumeLocalizedNameKey");
        const URL volume = url("NSWorkspaceVolumeURLKey");
        if (events.*event) (events.*event)(notification, volume, volumeName);
        return;
    }
    // Handled apart from the volume table because it carries two volumes, before and after the
    // renaming.
    if (text == "NSWorkspaceDidRenameVolumeNotification") {
        const String volumeName = WorkspaceInfoText(info, "NSWorkspaceVolumeLocalizedNameKey");
        const URL volume = url("NSWorkspaceVolumeURLKey");
        const String oldName = WorkspaceInfoText(info, "NSWorkspaceVolumeOldLocalizedNameKey");
        const URL oldVolume = url("NSWorkspaceVolumeOldURLKey");
        if (events.NSWorkspaceDidRenameVolumeNotification) {
            // The old URL and name come first, then the new ones; within each pair the URL
            // precedes the name, as in the other volume events.
            events.NSWorkspaceDidRenameVolumeNotification(notification, oldVolume, oldName, volume, volumeName);
        }
        return;
    }
    if (text == "NSWorkspaceDidPerformFileOperationNotification") {
        const Ref<NSNumber> number = New<NSNumber>(WorkspaceInfoValue(info, "NSOperationNumber"), false);
        if (events.NSWorkspaceDidPerformFileOperationNotification) {
            // A notification without an operation number is reported as operation 0. The object is
            // checked before its value is read.
            const int64_t operation = number->id() == nullptr ? 0 : int64_t{number->Int32Value()};
            events.NSWorkspaceDidPerformFileOperationNotification(notification, operation);
        }
        return;
    }
    for (const auto& [known, event] : kPlainEvents) {
        // The last row has a null member pointer, which must not be applied to events. Skipping it
        // lets a notification of that name run on to the catch-all below.
        if (text != known || event == nullptr) continue;
        if (events.*event) (events.*event)(notification);
        return;
    }
    if (events.NSWorkspaceOtherNotification) events.NSWorkspaceOtherNotification(notification);
}

Ref<NSString> NSWorkspace::NSStringConstant(const String& name) { return NSString::CreateWithString(name); }

// Defines a member that returns its own name as an NSString. The name is written once and turned
// into text by the macro, so the member and its string cannot drift apart.
#define HB_WORKSPACE_NAMED(Name) \
    Ref<NSString> NSWorkspace::Name() { return NSStringConstant(#Name); }
HB_WORKSPACE_NAMED(NSWorkspaceApplicationKey)
HB_WORKSPACE_NAMED(NSWorkspaceVolumeLocalizedNameKey)
HB_WORKSPACE_NAMED(NSWorkspaceVolumeOldLocalizedNameKey)
HB_WORKSPACE_NAMED(NSWorkspaceVolumeOldURLKey)
HB_WORKSPACE_NAMED(NSWorkspaceVolumeURLKey)
HB_WORKSPACE_NAMED(NSWorkspaceCompressOperation)
HB_WORKSPACE_NAMED(NSWorkspaceCopyOperation)
HB_WORKSPACE_NAMED(NSWorkspaceDecryptOperation)
HB_WORKSPACE_NAMED(NSWorkspaceDestroyOperation)
HB_WORKSPACE_NAMED(NSWorkspaceDuplicateOperation)
HB_WORKSPACE_NAMED(NSWorkspaceEncryptOperation)
HB_WORKSPACE_NAMED(NSWorkspaceLinkOperation)
HB_WORKSPACE_NAMED(NSWorkspaceMoveOperation)
HB_WORKSPACE_NAMED(NSWorkspaceRecycleOperation)
HB_WORKSPACE_NAMED(NSWorkspaceLaunchConfigurationAppleEvent)
HB_WORKSPACE_NAMED(NSWorkspaceLaunchConfigurationArchitecture)
HB_WORKSPACE_NAMED(NSWorkspaceLaunchConfigurationArguments)
HB_WORKSPACE_NAMED(NSWorkspaceLaunchConfigurationEnvironment)
HB_WORKSPACE_NAMED(NSWorkspaceDesktopImageAllowClippingKey)
HB_WORKSPACE_NAMED(NSWorkspaceDesktopImageFillColorKey)
HB_WORKSPACE_NAMED(NSWorkspaceDesktopImageScalingKey)
#undef HB_WORKSPACE_NAMED

String NSWorkspace::NSWorkspaceDecompressOperation() {
    // Takes the same path as the members above but hands the text back as a String and not as an
    // NSString.
    return NSStringConstant("NSWorkspaceDecompressOperation")->StringValue();
}

// Unlike the macro above, this one asks StringConstant for the value and returns it as a String,
// the way the operation names of the file operations are obtained.
#define HB_WORKSPACE_EXPORTED(Name) \
    String NSWorkspace::Name() { return StringConstant(#Name); }
HB_WORKSPACE_EXPORTED(NSApplicationFileType)
HB_WORKSPACE_EXPORTED(NSDirectoryFileType)
HB_WORKSPACE_EXPORTED(NSFilesystemFileType)
HB_WORKSPACE_EXPORTED(NSPlainFileType)
HB_WORKSPACE_EXPORTED(NSShellCommandFileType)
#undef HB_WORKSPACE_EXPORTED

// --- launching and opening ---

Ref<NSRunningApplication> NSWorkspace::LaunchApplication(const URL& url, uint32_t options,
                                                         const Ref<NSDictionary>& configuration, Ref<NSError>& error) {
    const ::id self = Shared();
    // This outer pool is needed because the helper returns a plain object. With a pool of the
    // helper's own, an autoreleased application could be gone before WrapRetained takes it.
    return platform::objc::WithPoolIfNone([&] {
        // Nil URLs and configurations are sent as nil and do not raise; the platform decides what
        // to make of them.
        const ::id app = WorkspaceSendWithError<::id, ::id, NSUInteger, ::id>(
            error, self, Sel<"launchApplicationAtURL:options:configuration:error:">(), Optional(url),
            NSUInteger{options}, Optional(configuration));
        return WrapRetained<NSRunningApplication>(app);
    });
}

bool NSWorkspace::LaunchApplication(const String& appName) {
    return Send<BOOL(::id)>(Shared(), Sel<"launchApplication:">(), Text(appName).Get()) != NO;
}

bool NSWorkspace::LaunchApplication(const String& appName, bool showIcon, bool autolaunch) {
    return Send<BOOL(::id, BOOL, BOOL)>(Shared(), Sel<"launchApplication:showIcon:autolaunch:">(),
                                        Text(appName).Get(), BOOL{showIcon}, BOOL{autolaunch}) != NO;
}

bool NSWorkspace::OpenFile(const Ref<FolderItem>& file) {
    // A Nil file answers false before the shared workspace is asked for, so this case does not
    // raise even if the workspace is missing. The other members that take a file follow the same
    // order.
    if (file.IsNil()) return false;
    return Send<BOOL(::id)>(Shared(), Sel<"openFile:">(), PathOf(file).Get()) != NO;
}

bool NSWorkspace::OpenFile(const Ref<FolderItem>& file, const Ref<NSImage>& image, const NSPoint& point,
                           const Ref<NSView>& view) {
    if (file.IsNil()) return false;
    return Send<BOOL(::id, ::id, NSPoint, ::id)>(Shared(), Sel<"openFile:fromImage:at:inView:">(), PathOf(file).Get(),
                                                 Optional(image), point, Optional(view)) != NO;
}

bool NSWorkspace::OpenFile(const Ref<FolderItem>& file, const String& appName) {
    if (file.IsNil()) return false;
    return Send<BOOL(::id, ::id)>(Shared(), Sel<"openFile:withApplication:">(), PathOf(file).Get(),
                                  Text(appName).Get()) != NO;
}

bool NSWorkspace::OpenFile(const Ref<FolderItem>& file, const String& appName, bool deactivate) {
    if (file.IsNil()) return false;
    // An empty name is sent as nil, which leaves the choice of application to the platform. The
    // overload without deactivate passes the text on as it is, empty or not.
    const platform::objc::StrongId app = appName.IsEmpty() ? platform::objc::StrongId() : Text(appName);
    return Send<BOOL(::id, ::id, BOOL)>(Shared(), Sel<"openFile:withApplication:andDeactivate:">(),
                                        PathOf(file).Get(), app.Get(), BOOL{deactivate}) != NO;
}

bool NSWorkspace::OpenURL(const URL& url) { return Send<BOOL(::id)>(Shared(), Sel<"openURL:">(), Optional(url)) != NO; }

// --- finding applications ---

Ref<FolderItem> NSWorkspace::ApplicationFile(const String& appName) {
    // The path comes back as a String and WorkspaceFileOf turns it into a file, so an unknown
    // application gives Nil.
    return WorkspaceFileOf(SendString<::id(::id)>(Shared(), Sel<"fullPathForApplication:">(), Text(appName).Get()));
}

Ref<FolderItem> NSWorkspace::BundleFile(const String& bundleIdentifier) {
    return WorkspaceFileOf(SendString<::id(::id)>(Shared(), Sel<"absolutePathForAppBundleWithIdentifier:">(),
                                                  Text(bundleIdentifier).Get()));
}

// Sends the same message as URLForApplicationWithBundleIdentifier, and the two differ only for a
// nil answer: this one returns Nil, the other a wrapper that holds nil. A caller moving from one
// to the other must change its test.
NSWorkspace::URL NSWorkspace::ApplicationURL(const String& bundleIdentifier) {
    return SendRetained<NSURL, ::id(::id)>(Shared(), Sel<"URLForApplicationWithBundleIdentifier:">(),
                                           Text(bundleIdentifier).Get());
}

NSWorkspace::URL NSWorkspace::URLForApplicationWithBundleIdentifier(const String& bundleIdentifier) {
    return SendWrapped<NSURL, ::id(::id)>(Shared(), Sel<"URLForApplicationWithBundleIdentifier:">(),
                                          Text(bundleIdentifier).Get());
}

NSWorkspace::URL NSWorkspace::ApplicationURLForFileURL(const URL& url) {
    return SendRetained<NSURL, ::id(::id)>(Shared(), Sel<"URLForApplicationToOpenURL:">(), Optional(url));
}

Ref<CoreFoundation::CFURL> NSWorkspace::URLForAppToOpenURL(const Ref<CoreFoundation::CFURL>& url) {
    const Ref<NSWorkspace> shared = SharedWorkspace();
    // A missing workspace answers Nil here and does not raise as Shared() would. It is checked
    // before the argument, so a Nil URL raises only when there is a workspace to ask.
    if (shared.IsNil() || shared->id() == nullptr) return nullptr;
    if (url.IsNil()) throw framework::NilObjectException("The URL is missing.");
    return platform::objc::WithPoolIfNone([&]() -> Ref<CoreFoundation::CFURL> {
        // CFURL and NSURL are toll-free bridged, so the Core Foundation reference can be sent as
        // an object and the answer wrapped as a CFURL without converting either.
        const ::id answer = Send<::id(::id)>(shared->id(), Sel<"URLForApplicationToOpenURL:">(),
                                             static_cast<::id>(url->Reference()));
        if (answer == nullptr) return nullptr;
        return New<CoreFoundation::CFURL>(CoreFoundation::CFTypeRef{answer}, false);
    });
}

NSWorkspace::App NSWorkspace::FrontmostApplication() {
    return SendRetained<NSRunningApplication, ::id()>(Shared(), Sel<"frontmostApplication">());
}

std::vector<NSWorkspace::App> NSWorkspace::RunningApplications() {
    const ::id self = Shared();
    // The list and its elements may be autoreleased, so the wrappers are made inside the pool and
    // only the finished vector leaves it.
    return platform::objc::WithPoolIfNone([&] {
        std::vector<App> apps;
        const ::id list = Send<::id>(self, Sel<"runningApplications">());
        // A nil list gives an empty vector.
        if (list == nullptr) return apps;
        const auto count = Send<NSUInteger>(list, Sel<"count">());
        for (NSUInteger i = 0; i < count; ++i) {
            const ::id element = Send<::id(NSUInteger)>(list, Sel<"objectAtIndex:">(), i);
            if (element != nullptr) apps.push_back(New<NSRunningApplication>(element, false));
        }
        return apps;
    });
}

void NSWorkspace::HideOtherApplications() { SendInPool<void()>(Shared(), Sel<"hideOtherApplications">()); }

// --- file operations ---

bool NSWorkspace::PerformOperation(const Ref<FolderItem>& source, const Ref<FolderItem>& destination,
                                   const Names& files, ::id operation) {
    // Common end of the copy, move, destroy and trash requests. It answers false for a Nil source
    // or a missing workspace without raising, and drops the platform's tag; a caller who needs the
    // tag uses PerformFileOperation.
    if (source.IsNil()) return false;
    const Ref<NSWorkspace> shared = SharedWorkspace();
    if (shared.IsNil() || shared->id() == nullptr) return false;
    const platform::objc::StrongId target = destination.IsNil() ? platform::objc::StrongId() : PathOf(destination);
    // An absent list is sent as an empty array. The callers for which an absent list is not
    // acceptable refuse it before they get here.
    const platform::objc::StrongId names = WorkspaceNameArray(files ? *files : std::vector<String>{});
    NSInteger tag = 0;
    return Send<BOOL(::id, ::id, ::id, ::id, NSInteger*)>(
               shared->id(), Sel<"performFileOperation:source:destination:files:tag:">(), operation,
               PathOf(source).Get(), target.Get(), names.Get(), &tag) != NO;
}

namespace {

// The platform string of an exported operation constant, read once.
template <size_t N>
::id WorkspaceOperationName(const char* constant) {
    // The static belongs to one instantiation, so N must differ for each constant. If two names
    // shared a number, the second would get the string stored for the first. The numbers 0 to 3
    // are taken by the four operations below.
    static const framework::Immortal<platform::objc::StrongId> name(Text(StringConstant(constant)));
    return name->Get();
}

}  // namespace

bool NSWorkspace::PerformCopy(const Ref<FolderItem>& source, const Ref<FolderItem>& destination, const Names& files) {
    // The destination is required here, while the list of files may be absent and then travels as
    // an empty array.
    if (source.IsNil() || destination.IsNil()) return false;
    return PerformOperation(source, destination, files, WorkspaceOperationName<0>("NSWorkspaceCopyOperation"));
}

bool NSWorkspace::PerformMove(const Ref<FolderItem>& source, const Ref<FolderItem>& destination, const Names& files) {
    if (source.IsNil() || !files) return false;
    return PerformOperation(source, destination, files, WorkspaceOperationName<1>("NSWorkspaceMoveOperation"));
}

bool NSWorkspace::PerformDestroy(const Ref<FolderItem>& folder, const Names& files) {
    // An absent list is refused, so destroying needs an explicit list from the caller; a present
    // but empty one still goes through. No destination applies, hence the nullptr below.
    if (folder.IsNil() || !files) return false;
    return PerformOperation(folder, nullptr, files, WorkspaceOperationName<2>("NSWorkspaceDestroyOperation"));
}

bool NSWorkspace::PerformMoveToTrash(const Ref<FolderItem>& folder, const Names& files) {
    // An absent list is accepted here, unlike in PerformDestroy, and is sent as an empty array.
    if (folder.IsNil()) return false;
    return PerformOperation(folder, nullptr, files, WorkspaceOperationName<3>("NSWorkspaceRecycleOperation"));
}

bool NSWorkspace::PerformFileOperation(const String& operation, const Ref<FolderItem>& source,
                                       const Ref<FolderItem>& destination, const Names& files, int64_t& tag) {
    if (source.IsNil()) return false;
    // Checked after the source, so a Nil source answers false even when the list is absent too.
    if (!files) throw framework::NilObjectException("The list of files is missing.");
    const ::id self = Shared();
    // An empty list is sent as nil here, and a Nil destination as "". PerformOperation does the
    // opposite, with an empty array and a nil destination, so the two are not interchangeable.
    const platform::objc::StrongId names = files->empty() ? platform::objc::StrongId() : WorkspaceNameArray(*files);
    const platform::objc::StrongId target = destination.IsNil() ? Text(String("")) : PathOf(destination);
    // The platform writes an NSInteger, so a local of that type stands between it and the caller's
    // int64_t. It starts with the caller's value: a tag of 7 comes back as 7 if the platform
    // writes nothing.
    NSInteger written = tag;
    const bool done = Send<BOOL(::id, ::id, ::id, ::id, NSInteger*)>(
                          self, Sel<"performFileOperation:source:destination:files:tag:">(), Text(operation).Get(),
                          PathOf(source).Get(), target.Get(), names.Get(), &written) != NO;
    tag = written;
    return done;
}

void NSWorkspace::DuplicateURLs(const URLs& urls) {
    // An absent list is a caller's error and raises; an empty one is no work and returns before a
    // message is sent.
    if (!urls) throw framework::NilObjectException("The list of URLs is missing.");
    if (urls->empty()) return;
    const platform::objc::StrongId list = WorkspaceURLArray(*urls);
    // No completion handler is passed, so the caller learns neither when the work ends nor whether
    // it succeeded.
    SendInPool<void(::id, ::id)>(Shared(), Sel<"duplicateURLs:completionHandler:">(), list.Get(), nullptr);
}

void NSWorkspace::RecycleURLs(const URLs& urls) {
    if (!urls) throw framework::NilObjectException("The list of URLs is missing.");
    if (urls->empty()) return;
    // A Nil element raises while the array is being built, before the request is sent, so no part
    // of the list is recycled in that case.
    const platform::objc::StrongId list = WorkspaceURLArray(*urls);
    SendInPool<void(::id, ::id)>(Shared(), Sel<"recycleURLs:completionHandler:">(), list.Get(), nullptr);
}

// --- revealing, selecting, searching ---

namespace {

// Sending a selector that the object does not implement would raise, so both reveal methods ask
// first and give up quietly when the answer is no.
bool WorkspaceCanReveal(::id workspace) {
    return Send<BOOL(SEL)>(workspace, Sel<"respondsToSelector:">(), Sel<"activateFileViewerSelectingURLs:">()) != NO;
}

}  // namespace

bool NSWorkspace::RevealFiles(const std::optional<std::vector<Ref<FolderItem>>>& files) {
    if (!files) throw framework::NilObjectException("The list of files is missing.");
    if (files->empty()) return false;
    const ::id self = Shared();
    if (!WorkspaceCanReveal(self)) return false;
    std::vector<URL> urls;
    for (const Ref<FolderItem>& file : *files) {
        // Nil files are passed over, so a list of three files with one Nil sends two URLs.
        // RevealFileURLs differs: there a Nil element raises.
        if (file.IsNil()) continue;
        const platform::objc::StrongId path = PathOf(file);
        URL url = SendRetained<NSURL, ::id(::id)>(CachedClass<"NSURL">(), Sel<"fileURLWithPath:">(), path.Get());
        if (!url.IsNil()) urls.push_back(url);
    }
    const platform::objc::StrongId list = WorkspaceURLArray(urls);
    SendInPool<void(::id)>(self, Sel<"activateFileViewerSelectingURLs:">(), list.Get());
    // True means that the request was sent, not that the files were shown; the platform method
    // returns nothing to judge by.
    return true;
}

void NSWorkspace::RevealFileURLs(const URLs& urls) {
    if (!urls) throw framework::NilObjectException("The list of URLs is missing.");
    if (urls->empty()) return;
    const ::id self = Shared();
    // The method returns nothing, so a workspace that cannot reveal files looks the same to the
    // caller as one that did.
    if (!WorkspaceCanReveal(self)) return;
    const platform::objc::StrongId list = WorkspaceURLArray(*urls);
    SendInPool<void(::id)>(self, Sel<"activateFileViewerSelectingURLs:">(), list.Get());
}

bool NSWorkspace::SelectFile(const Ref<FolderItem>& file) {
    if (file.IsNil()) return false;
    return Send<BOOL(::id, ::id)>(Shared(), Sel<"selectFile:inFileViewerRootedAtPath:">(), PathOf(file).Get(),
                                  Text(String("")).Get()) != NO;
}

bool NSWorkspace::ShowSearchResults(const String& query) {
    return Send<BOOL(::id)>(Shared(), Sel<"showSearchResultsForQueryString:">(), Text(query).Get()) != NO;
}

// --- file information and types ---

bool NSWorkspace::FileInfo(const Ref<FolderItem>& file, String& appName, String& type) {
    if (file.IsNil()) return false;
    const ::id self = Shared();
    // The platform hands back strings through pointers without passing ownership, so both are
    // copied while the pool is still open.
    return platform::objc::WithPoolIfNone([&] {
        ::id app = nullptr;
        ::id kind = nullptr;
        const bool answer = Send<BOOL(::id, ::id*, ::id*)>(self, Sel<"getInfoForFile:application:type:">(),
                                                           PathOf(file).Get(), &app, &kind) != NO;
        // Both outputs are overwritten even when the answer is false; a string the platform left
        // unset becomes "". Only a Nil file leaves them untouched.
        appName = StringResult(app);
        type = StringResult(kind);
        return answer;
    });
}

bool NSWorkspace::FileSystemInfo(const Ref<FolderItem>& file, bool& removable, bool& writable, bool& unmountable,
                                 String& description, String& type) {
    if (file.IsNil()) return false;
    const ::id self = Shared();
    return platform::objc::WithPoolIfNone([&] {
        // The flags go in with the caller's values, converted to BOOL because the platform writes
        // through BOOL pointers. A flag it does not write comes back unchanged: writable passed as
        // true stays true.
        BOOL isRemovable = removable ? YES : NO;
        BOOL isWritable = writable ? YES : NO;
        BOOL isUnmountable = unmountable ? YES : NO;
        ::id text = nullptr;
        ::id kind = nullptr;
        const bool answer =
            Send<BOOL(::id, BOOL*, BOOL*, BOOL*, ::id*, ::id*)>(
                self, Sel<"getFileSystemInfoForPath:isRemovable:isWritable:isUnmountable:description:type:">(),
                PathOf(file).Get(), &isRemovable, &isWritable, &isUnmountable, &text, &kind) != NO;
        removable = isRemovable != NO;
        writable = isWritable != NO;
        unmountable = isUnmountable != NO;
        // The two strings start as nil and not from the caller's values, so unlike the flags they
        // become "" when the platform sets nothing.
        description = StringResult(text);
        type = StringResult(kind);
        return answer;
    });
}

bool NSWorkspace::IsFilePackage(const Ref<FolderItem>& file) {
    if (file.IsNil()) return false;
    return Send<BOOL(::id)>(Shared(), Sel<"isFilePackageAtPath:">(), PathOf(file).Get()) != NO;
}

bool NSWorkspace::IsValidExtension(const String& extension, const String& type) {
    return Send<BOOL(::id, ::id)>(Shared(), Sel<"filenameExtension:isValidForType:">(), Text(extension).Get(),
                                  Text(type).Get()) != NO;
}

String NSWorkspace::UTIOfFile(const Ref<FolderItem>& file, Ref<NSError>& error) {
    // Returns without touching error, so an empty result alone does not show that an error was
    // reported.
    if (file.IsNil()) return "";
    const ::id self = Shared();
    // Keeps the type string alive until StringResult has copied it, since the helper returns it as
    // a plain object.
    return platform::objc::WithPoolIfNone([&] {
        return StringResult(
            WorkspaceSendWithError<::id, ::id>(error, self, Sel<"typeOfFile:error:">(), PathOf(file).Get()));
    });
}

bool NSWorkspace::UTIConformsTo(const String& type, const String& conformsTo) {
    // Two empty types answer false without asking the platform; with only one of them empty the
    // question is still sent.
    if (type.IsEmpty() && conformsTo.IsEmpty()) return false;
    return Send<BOOL(::id, ::id)>(Shared(), Sel<"type:conformsToType:">(), Text(type).Get(), Text(conformsTo).Get()) !=
           NO;
}

String NSWorkspace::UTILocalizedDescription(const String& type) {
    return SendString<::id(::id)>(Shared(), Sel<"localizedDescriptionForType:">(), Text(type).Get());
}

String NSWorkspace::UTIPreferredFilenameExtension(const String& type) {
    return SendString<::id(::id)>(Shared(), Sel<"preferredFilenameExtensionForType:">(), Text(type).Get());
}

// --- icons ---

Ref<NSImage> NSWorkspace::IconForFile(const Ref<FolderItem>& file) {
    // Gives a wrapper that holds nil, the same shape as a nil answer from the platform, so callers
    // need one test for both cases.
    if (file.IsNil()) return New<NSImage>(nullptr, false);
    return SendWrapped<NSImage, ::id(::id)>(Shared(), Sel<"iconForFile:">(), PathOf(file).Get());
}

bool NSWorkspace::IconForFile(const Ref<FolderItem>& file, const Ref<NSImage>& image, int64_t options) {
    // This overload sets the file's icon. The test refuses a Nil image as well as a wrapper that
    // holds nil, which also makes the use of image->id() below valid.
    if (file.IsNil() || Optional(image) == nullptr) return false;
    return Send<BOOL(::id, ::id, NSUInteger)>(Shared(), Sel<"setIcon:forFile:options:">(), image->id(),
                                              PathOf(file).Get(), static_cast<NSUInteger>(options)) != NO;
}

Ref<NSImage> NSWorkspace::IconForFiles(const std::optional<std::vector<Ref<FolderItem>>>& files) {
    if (!files) throw framework::NilObjectException("The list of files is missing.");
    if (files->empty()) return nullptr;
    std::vector<String> paths;
    for (const Ref<FolderItem>& file : *files) {
        // One Nil file makes the whole call raise before anything is sent, unlike in RevealFiles,
        // where it is skipped.
        if (file.IsNil()) throw framework::NilObjectException("A file of the list is missing.");
        // The path is read back as a String because WorkspaceNameArray builds its array from
        // Strings.
        paths.push_back(StringResult(PathOf(file).Get()));
    }
    const platform::objc::StrongId list = WorkspaceNameArray(paths);
    return SendRetained<NSImage, ::id(::id)>(Shared(), Sel<"iconForFiles:">(), list.Get());
}

Ref<NSImage> NSWorkspace::FileTypeIcon(const String& type) {
    return SendRetained<NSImage, ::id(::id)>(Shared(), Sel<"iconForFileType:">(), Text(type).Get());
}

// --- volumes, desktop pictures, labels ---

bool NSWorkspace::UnmountAndEjectDevice(const Ref<FolderItem>& file) {
    if (file.IsNil()) return false;
    return Send<BOOL(::id)>(Shared(), Sel<"unmountAndEjectDeviceAtPath:">(), PathOf(file).Get()) != NO;
}

bool NSWorkspace::UnmountAndEjectDevice(const URL& url, Ref<NSError>& error) {
    // No outer pool is needed here: the answer is a BOOL, not an object, and the helper wraps the
    // error before its own pool ends.
    return WorkspaceSendWithError<BOOL, ::id>(error, Shared(), Sel<"unmountAndEjectDeviceAtURL:error:">(),
                                              Optional(url)) != NO;
}

NSWorkspace::URL NSWorkspace::DesktopImageURL(const Ref<NSScreen>& screen) {
    // A Nil screen is sent as nil, and a screen without a picture URL gives Nil.
    return SendRetained<NSURL, ::id(::id)>(Shared(), Sel<"desktopImageURLForScreen:">(), Optional(screen));
}

bool NSWorkspace::SetDesktopImageURL(const Ref<NSScreen>& screen, const Ref<NSDictionary>& options,
                                     Ref<NSError>& error, const URL& url) {
    // The arguments follow the selector: URL, screen, options. This method takes the URL last, so
    // the order must not be copied from its parameter list.
    return WorkspaceSendWithError<BOOL, ::id, ::id, ::id>(error, Shared(),
                                                          Sel<"setDesktopImageURL:forScreen:options:error:">(),
                                                          Optional(url), Optional(screen), Optional(options)) != NO;
}

Ref<NSArray> NSWorkspace::FinderLabels() {
    // The result is a wrapper even when the platform answers nil, as in FinderLabelColors, so
    // callers check the object inside before using the array.
    return SendWrapped<NSArray, ::id()>(Shared(), Sel<"fileLabels">());
}

Ref<NSArray> NSWorkspace::FinderLabelColors() {
    return SendWrapped<NSArray, ::id()>(Shared(), Sel<"fileLabelColors">());
}

}  // namespace Cocoa
