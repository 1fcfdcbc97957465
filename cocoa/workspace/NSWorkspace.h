// Wrapper of AppKit's shared workspace: its notifications as events (a new
// NSWorkspace is an event source wrapping nothing), and shared members that
// launch and open, operate on files and read what the platform knows of
// files, types, icons, volumes and the desktop picture.
//
// Array parameters that the platform distinguishes as absent take an
// optional: std::nullopt stands for Nil, an empty vector for an empty list.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/HandlerSlot.h"
#include "framework/core/String.h"
#include "framework/system/FolderItem.h"

namespace CoreFoundation {
class CFURL;
}

namespace Cocoa {

class NSArray;
class NSDictionary;
class NSError;
class NSImage;
class NSNotification;
class NSNotificationCenter;
class NSRunningApplication;
class NSScreen;
class NSString;
class NSURL;
class NSView;
class NotificationObserver;

class NSWorkspace : public NSObject {
public:
    NSWorkspace(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // An event source: wraps nothing (compares equal to Nil) and raises the
    // events below for every notification of the workspace's centre.
    NSWorkspace();
    ~NSWorkspace() override;

    using Note = framework::Ref<NSNotification>;
    using App = framework::Ref<NSRunningApplication>;
    using URL = framework::Ref<NSURL>;
    // The events; the notification comes first. A notification without user
    // info reads as one with every key absent: a wrapper of nil, "" or 0.
    struct Events {
        framework::HandlerSlot<void(const Note&)> globalNSWorkspaceNotification,
            NSWorkspaceActiveSpaceDidChangeNotification, NSWorkspaceDidChangeFileLabelsNotification,
            NSWorkspaceDidWakeNotification, NSWorkspaceOtherNotification, NSWorkspaceScreensDidSleepNotification,
            NSWorkspaceScreensDidWakeNotification, NSWorkspaceSessionDidBecomeActiveNotification,
            NSWorkspaceSessionDidResignActiveNotification, NSWorkspaceWillPowerOffNotification,
            NSWorkspaceWillSleepNotification;
        framework::HandlerSlot<void(const Note&, const App&)> NSWorkspaceDidActivateApplicationNotification,
            NSWorkspaceDidDeactivateApplicationNotification, NSWorkspaceDidHideApplicationNotification,
            NSWorkspaceDidLaunchApplicationNotification, NSWorkspaceDidTerminateApplicationNotification,
            NSWorkspaceDidUnhideApplicationNotification, NSWorkspaceWillLaunchApplicationNotification;
        framework::HandlerSlot<void(const Note&, const URL& volume, const framework::String& name)>
            NSWorkspaceDidMountNotification, NSWorkspaceDidUnmountNotification, NSWorkspaceWillUnmountNotification;
        framework::HandlerSlot<void(const Note&, const URL& oldVolume, const framework::String& oldName,
                                    const URL& volume, const framework::String& name)>
            NSWorkspaceDidRenameVolumeNotification;
        framework::HandlerSlot<void(const Note&, int64_t operation)> NSWorkspaceDidPerformFileOperationNotification;
    };
    Events events;

    // The workspace's notification centre; Nil when the platform has none.
    static framework::Ref<NSNotificationCenter> NotificationCenter();
    // User-info keys: platform strings whose text is the constant's name.
    static framework::Ref<NSString> NSWorkspaceApplicationKey();
    static framework::Ref<NSString> NSWorkspaceVolumeLocalizedNameKey();
    static framework::Ref<NSString> NSWorkspaceVolumeOldLocalizedNameKey();
    static framework::Ref<NSString> NSWorkspaceVolumeOldURLKey();
    static framework::Ref<NSString> NSWorkspaceVolumeURLKey();

    // --- launching and opening ---
    static framework::Ref<NSRunningApplication> LaunchApplication(const URL& url, uint32_t options,
                                                                  const framework::Ref<NSDictionary>& configuration,
                                                                  framework::Ref<NSError>& error);
    static bool LaunchApplication(const framework::String& appName);
    static bool LaunchApplication(const framework::String& appName, bool showIcon, bool autolaunch);
    static bool OpenFile(const framework::Ref<framework::FolderItem>& file);
    static bool OpenFile(const framework::Ref<framework::FolderItem>& file, const framework::Ref<NSImage>& image,
                         const NSPoint& point, const framework::Ref<NSView>& view);
    static bool OpenFile(const framework::Ref<framework::FolderItem>& file, const framework::String& appName);
    static bool OpenFile(const framework::Ref<framework::FolderItem>& file, const framework::String& appName,
                         bool deactivate);
    static bool OpenURL(const URL& url);

    // --- finding applications ---
    static framework::Ref<framework::FolderItem> ApplicationFile(const framework::String& appName);
    static framework::Ref<framework::FolderItem> BundleFile(const framework::String& bundleIdentifier);
    static URL ApplicationURL(const framework::String& bundleIdentifier);
    // Never Nil: a wrapper of nil when there is none.
    static URL URLForApplicationWithBundleIdentifier(const framework::String& bundleIdentifier);
    static URL ApplicationURLForFileURL(const URL& url);
    static framework::Ref<CoreFoundation::CFURL> URLForAppToOpenURL(const framework::Ref<CoreFoundation::CFURL>& url);
    static App FrontmostApplication();
    static std::vector<App> RunningApplications();
    static void HideOtherApplications();

    // --- file operations ---
    using Names = std::optional<std::vector<framework::String>>;
    static bool PerformCopy(const framework::Ref<framework::FolderItem>& source,
                            const framework::Ref<framework::FolderItem>& destination, const Names& files);
    static bool PerformMove(const framework::Ref<framework::FolderItem>& source,
                            const framework::Ref<framework::FolderItem>& destination, const Names& files);
    static bool PerformDestroy(const framework::Ref<framework::FolderItem>& folder, const Names& files);
    static bool PerformMoveToTrash(const framework::Ref<framework::FolderItem>& folder, const Names& files);
    // `operation`: an operation's value or its constant's name. A Nil files
    // array raises NilObjectException.
    static bool PerformFileOperation(const framework::String& operation,
                                     const framework::Ref<framework::FolderItem>& source,
                                     const framework::Ref<framework::FolderItem>& destination, const Names& files,
                                     int64_t& tag);
    using URLs = std::optional<std::vector<URL>>;
    static void DuplicateURLs(const URLs& urls);
    static void RecycleURLs(const URLs& urls);

    // --- revealing, selecting, searching ---
    static bool RevealFiles(const std::optional<std::vector<framework::Ref<framework::FolderItem>>>& files);
    static void RevealFileURLs(const URLs& urls);
    static bool SelectFile(const framework::Ref<framework::FolderItem>& file);
    static bool ShowSearchResults(const framework::String& query);

    // --- constants: platform strings whose text is their own name ---
    static framework::Ref<NSString> NSWorkspaceCompressOperation();
    static framework::Ref<NSString> NSWorkspaceCopyOperation();
    static framework::Ref<NSString> NSWorkspaceDecryptOperation();
    static framework::Ref<NSString> NSWorkspaceDestroyOperation();
    static framework::Ref<NSString> NSWorkspaceDuplicateOperation();
    static framework::Ref<NSString> NSWorkspaceEncryptOperation();
    static framework::Ref<NSString> NSWorkspaceLinkOperation();
    static framework::Ref<NSString> NSWorkspaceMoveOperation();
    static framework::Ref<NSString> NSWorkspaceRecycleOperation();
    static framework::Ref<NSString> NSWorkspaceLaunchConfigurationAppleEvent();
    static framework::Ref<NSString> NSWorkspaceLaunchConfigurationArchitecture();
    static framework::Ref<NSString> NSWorkspaceLaunchConfigurationArguments();
    static framework::Ref<NSString> NSWorkspaceLaunchConfigurationEnvironment();
    static framework::String NSWorkspaceDecompressOperation();

    // --- file information and types ---
    static bool FileInfo(const framework::Ref<framework::FolderItem>& file, framework::String& appName,
                         framework::String& type);
    static bool FileSystemInfo(const framework::Ref<framework::FolderItem>& file, bool& removable, bool& writable,
                               bool& unmountable, framework::String& description, framework::String& type);
    static bool IsFilePackage(const framework::Ref<framework::FolderItem>& file);
    static bool IsValidExtension(const framework::String& extension, const framework::String& type);
    static framework::String UTIOfFile(const framework::Ref<framework::FolderItem>& file, framework::Ref<NSError>& error);
    static bool UTIConformsTo(const framework::String& type, const framework::String& conformsTo);
    static framework::String UTILocalizedDescription(const framework::String& type);
    static framework::String UTIPreferredFilenameExtension(const framework::String& type);

    // --- icons ---
    // Never Nil: a wrapper of nil for a Nil file.
    static framework::Ref<NSImage> IconForFile(const framework::Ref<framework::FolderItem>& file);
    static bool IconForFile(const framework::Ref<framework::FolderItem>& file, const framework::Ref<NSImage>& image,
                            int64_t options);
    static framework::Ref<NSImage> IconForFiles(
        const std::optional<std::vector<framework::Ref<framework::FolderItem>>>& files);
    static framework::Ref<NSImage> FileTypeIcon(const framework::String& type);

    // --- volumes, desktop pictures, labels ---
    static bool UnmountAndEjectDevice(const framework::Ref<framework::FolderItem>& file);
    static bool UnmountAndEjectDevice(const URL& url, framework::Ref<NSError>& error);
    static URL DesktopImageURL(const framework::Ref<NSScreen>& screen);
    // The URL is sent first, though it comes last here.
    static bool SetDesktopImageURL(const framework::Ref<NSScreen>& screen,
                                   const framework::Ref<NSDictionary>& options, framework::Ref<NSError>& error,
                                   const URL& url);
    // Never Nil.
    static framework::Ref<NSArray> FinderLabels();
    static framework::Ref<NSArray> FinderLabelColors();

    // File types: the platform's exported constants ("" when none).
    static framework::String NSApplicationFileType();
    static framework::String NSDirectoryFileType();
    static framework::String NSFilesystemFileType();
    static framework::String NSPlainFileType();
    static framework::String NSShellCommandFileType();
    // Desktop-picture keys: platform strings whose text is their own name.
    static framework::Ref<NSString> NSWorkspaceDesktopImageAllowClippingKey();
    static framework::Ref<NSString> NSWorkspaceDesktopImageFillColorKey();
    static framework::Ref<NSString> NSWorkspaceDesktopImageScalingKey();

private:
    static framework::Ref<NSWorkspace> SharedWorkspace();
    static ::id Shared();
    static framework::Ref<NSString> NSStringConstant(const framework::String& name);
    static bool PerformOperation(const framework::Ref<framework::FolderItem>& source,
                                 const framework::Ref<framework::FolderItem>& destination, const Names& files,
                                 ::id operation);
    void RegisterNotifications(int mode);
    void HandleNotification(const Note& notification);
    void HandleGlobalNotification(const Note& notification);

    framework::Ref<NotificationObserver> observer_;
};

}  // namespace Cocoa
