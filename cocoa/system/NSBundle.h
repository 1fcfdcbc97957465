// Wrapper of Foundation's bundles: a folder of known structure (an
// application, a framework, a plug-in) with its information, localizations,
// code and resources. Each location comes as a path, an NSURL and a
// FolderItem. platform/gnustep gives NSBundle the platform's Contents layout.
//
// The image, sound and context-help members reach AppKit's additions to
// NSBundle by name: without AppKit in the process they raise the platform's
// unrecognized-selector exception.
#pragma once

#include <vector>

#include "bridge/NSObject.h"
#include "corefoundation/CFError.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/system/FolderItem.h"

namespace Cocoa {

class NSAttributedString;
class NSDictionary;
class NSNumber;
class NSURL;

class NSBundle : public NSObject {
public:
    NSBundle(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // The bundle in the folder; a wrapper of nil when there is none. A Nil
    // FolderItem raises NilObjectException.
    explicit NSBundle(const framework::Ref<framework::FolderItem>& folder);
    // Before 10.6 a wrapper of nil, and nothing is sent.
    explicit NSBundle(const framework::Ref<NSURL>& url);
    explicit NSBundle(const framework::String& path);

    // --- Class-level (Nil when the platform answers nil) ---
    // Nil before 10.6. Not cached: a new wrapper at each call.
    static framework::Ref<NSBundle> MainBundle();
    static std::vector<framework::Ref<NSBundle>> AllBundles();
    static std::vector<framework::Ref<NSBundle>> AllFrameworks();
    // The bundle of the named class (nil is sent for an unknown class).
    static framework::Ref<NSBundle> LoadFromClass(const framework::String& className);
    // Nil for a Nil FolderItem, without an exception.
    static framework::Ref<NSBundle> LoadFromFile(const framework::Ref<framework::FolderItem>& folder);
    static framework::Ref<NSBundle> LoadFromIdentifier(const framework::String& identifier);
    static framework::Ref<NSBundle> LoadFromPath(const framework::String& path);
    static framework::Ref<NSBundle> LoadFromURL(const framework::Ref<NSURL>& url);
    // An empty array is sent as nil.
    static std::vector<framework::String> PreferredLocalizations(const std::vector<framework::String>& localizations);
    static std::vector<framework::String> PreferredLocalizations(const std::vector<framework::String>& localizations,
                                                                 const std::vector<framework::String>& preferences);
    // Resources of the bundle in a folder, without a bundle wrapper.
    // (The shared forms of PathForResource and PathsForResources: C++
    // cannot overload them with the instance forms of the same parameters.)
    static framework::String PathForResourceInBundle(const framework::String& name, const framework::String& type,
                                                     const framework::String& bundlePath);
    static std::vector<framework::String> PathsForResourcesInBundle(const framework::String& type,
                                                                    const framework::String& bundlePath);
    static framework::Ref<NSURL> URLForResource(const framework::String& name, const framework::String& extension,
                                                const framework::String& subdirectory,
                                                const framework::Ref<NSURL>& bundleURL);
    static std::vector<framework::Ref<NSURL>> URLsForResources(const framework::String& extension,
                                                               const framework::String& subdirectory,
                                                               const framework::Ref<NSURL>& bundleURL);

    // --- Identity and locations: path, URL (Nil for nil; the gated ones Nil
    // before 10.6), FolderItem (from the URL member) ---
    virtual framework::String BundleIdentifier();
    virtual framework::String BundlePath();
    virtual framework::Ref<NSURL> BundleURL();
    virtual framework::Ref<framework::FolderItem> BundleDirectory();
    virtual framework::String BuiltInPlugInsPath();
    virtual framework::Ref<NSURL> BuiltInPlugInsURL();
    virtual framework::Ref<framework::FolderItem> BuiltInPlugInsDirectory();
    virtual framework::String ExecutablePath();
    virtual framework::Ref<NSURL> ExecutableURL();
    virtual framework::Ref<framework::FolderItem> ExecutableFile();
    virtual framework::String PrivateFrameworksPath();
    virtual framework::Ref<NSURL> PrivateFrameworksURL();
    virtual framework::Ref<framework::FolderItem> PrivateFrameworksDirectory();
    virtual framework::String SharedFrameworksPath();
    virtual framework::Ref<NSURL> SharedFrameworksURL();
    virtual framework::Ref<framework::FolderItem> SharedFrameworksDirectory();
    virtual framework::String SharedSupportPath();
    virtual framework::Ref<NSURL> SharedSupportURL();
    virtual framework::Ref<framework::FolderItem> SharedSupportDirectory();
    virtual framework::String ResourcePath();
    virtual framework::Ref<NSURL> ResourceURL();
    virtual framework::Ref<framework::FolderItem> ResourcesDirectory();
    // One number per processor architecture of the executable.
    virtual std::vector<framework::Ref<NSNumber>> ExecutableArchitectures();

    // --- Information and localization ---
    virtual framework::Ref<NSDictionary> InfoDictionary();
    virtual framework::Ref<NSDictionary> LocalizedInfoDictionary();
    // The platform object as it comes: neither wrapped nor retained.
    virtual ::id ObjectForInfoDictionaryKey(const framework::String& key);
    virtual framework::String DevelopmentLocalization();
    virtual std::vector<framework::String> Localizations();
    virtual std::vector<framework::String> PreferredLocalizations();
    // An empty value or table is sent as nil.
    virtual framework::String LocalizedString(const framework::String& key, const framework::String& value,
                                              const framework::String& table);
    // AppKit's addition.
    virtual framework::Ref<NSAttributedString> ContextHelp(const framework::String& key);

    // --- Code ---
    virtual bool Load();
    virtual bool Unload();
    bool IsLoaded();
    // False when the code cannot be loaded: `error` then receives the
    // platform's error; on success it is left as it was.
    virtual bool LoadAndReturnError(framework::Ref<CoreFoundation::CFError>& error);
    // What loading would answer, without loading.
    virtual bool PreflightAndReturnError(framework::Ref<CoreFoundation::CFError>& error);
    // Class pointers as the platform gives them.
    virtual Class LoadClass(const framework::String& className);
    virtual Class PrincipalClass();
    // The platform's exported constant "NSLoadedClasses" ("" when absent).
    virtual framework::String NSLoadedClasses();

    // --- Resources (paths: the platform's string; URLs: Nil when missing;
    // FolderItems from the URL members; lists: empty when none) ---
    virtual framework::String PathForResource(const framework::String& name, const framework::String& type);
    virtual framework::String PathForResource(const framework::String& name, const framework::String& type,
                                              const framework::String& directory);
    virtual framework::String PathForResource(const framework::String& name, const framework::String& type,
                                              const framework::String& directory,
                                              const framework::String& localization);
    virtual framework::String PathForAuxiliaryExecutable(const framework::String& name);
    // AppKit's additions.
    virtual framework::String PathForImageResource(const framework::String& name);
    virtual framework::String PathForSoundResource(const framework::String& name);
    virtual std::vector<framework::String> PathsForResources(const framework::String& type,
                                                             const framework::String& directory);
    virtual std::vector<framework::String> PathsForResources(const framework::String& type,
                                                             const framework::String& directory,
                                                             const framework::String& localization);
    virtual framework::Ref<NSURL> URLForResource(const framework::String& name, const framework::String& extension);
    virtual framework::Ref<NSURL> URLForResource(const framework::String& name, const framework::String& extension,
                                                 const framework::String& subdirectory);
    virtual framework::Ref<NSURL> URLForAuxiliaryExecutable(const framework::String& name);
    // Reaches AppKit's pathForImageResource:.
    virtual framework::Ref<NSURL> URLForImageResource(const framework::String& name);
    virtual std::vector<framework::Ref<NSURL>> URLsForResources(const framework::String& extension,
                                                                const framework::String& subdirectory);
    virtual std::vector<framework::Ref<NSURL>> URLsForResources(const framework::String& extension,
                                                                const framework::String& subdirectory,
                                                                const framework::String& localization);
    virtual framework::Ref<framework::FolderItem> FileForResource(const framework::String& name,
                                                                  const framework::String& extension);
    virtual framework::Ref<framework::FolderItem> FileForResource(const framework::String& name,
                                                                  const framework::String& extension,
                                                                  const framework::String& subdirectory);
    virtual framework::Ref<framework::FolderItem> FileForAuxiliaryExecutable(const framework::String& name);
    virtual framework::Ref<framework::FolderItem> FileForImageResource(const framework::String& name);
    virtual std::vector<framework::Ref<framework::FolderItem>> FilesForResources(const framework::String& extension,
                                                                                 const framework::String& subdirectory);
    virtual std::vector<framework::Ref<framework::FolderItem>> FilesForResources(
        const framework::String& extension, const framework::String& subdirectory,
        const framework::String& localization);

private:
    static Class ClassRef();
    // The FolderItem of a URL wrapper (Nil for Nil or a wrapper of nil); a
    // URL text the framework cannot take raises its exception.
    static framework::Ref<framework::FolderItem> getDirectory(const framework::Ref<NSURL>& url);
    // The FolderItem of a platform URL; Nil when it cannot be made.
    static framework::Ref<framework::FolderItem> bundleDirectory(::id url);
    framework::Ref<framework::FolderItem> _BundleDirectory();
    framework::Ref<framework::FolderItem> _ResourcesDirectory();
    bool SendWithError(SEL selector, framework::Ref<CoreFoundation::CFError>& error);
};

}  // namespace Cocoa
