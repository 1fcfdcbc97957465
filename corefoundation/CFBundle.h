// Platform bundles: the system frameworks' bundles (found by identifier)
// and the constants they export.
#pragma once

#include <cstdint>

#include "corefoundation/CFArray.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFString.h"
#include "corefoundation/CFType.h"
#include "corefoundation/CFURL.h"
#include "framework/system/FolderItem.h"

namespace CoreFoundation {

class CFBundle : public CFType {
public:
    CFBundle(CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    // The application's main bundle, not owned.
    CFBundle();

    static uint64_t ClassID();
    // The main bundle's wrapper, made once (Nil for good should that fail).
    static framework::Ref<CFBundle> Application();
    // The bundle in the folder the URL names; Nil when there is none.
    static framework::Ref<CFBundle> NewCFBundleFromURL(const framework::Ref<CFURL>& url);
    // The bundles in the folder the URL names (an empty wrapper, not Nil,
    // for a Nil or empty URL).
    static framework::Ref<CFArray> NewCFBundlesFromFolder(const framework::Ref<CFURL>& url);

    // Loads the executable: false when the bundle is empty; a load that the
    // platform refuses with an error raises MacOSError (its code; its
    // domain and description joined with ": ").
    bool Load();
    // The bundle's locations; Nil when the platform gives none (and for an
    // empty wrapper).
    framework::Ref<CFURL> ExecutableFile() const;
    // The bundle's private Frameworks folder.
    framework::Ref<CFURL> FrameworksDirectory() const;
    framework::Ref<CFURL> ResourcesDirectory() const;
    // Contents/ in the platform's layout, else the bundle folder.
    framework::Ref<CFURL> SupportFilesDirectory() const;
    // The information dictionary, not owned (an empty wrapper when the
    // platform gives none); Nil for an empty wrapper.
    framework::Ref<CFDictionary> InfoDictionary() const;
    // The wrapper of the value's kind (immutable); Nil for a missing key.
    framework::Ref<CFType> InfoDictionaryValue(const framework::String& key) const;
    // Always raises RuntimeException (without a message).
    framework::Ref<CFURL> Resource(const framework::String& name, const framework::String& type,
                                   const framework::String& folder) const;
    framework::Ref<CFURL> URL() const;
    // The bundle's folder; NilObjectException without a URL.
    framework::Ref<framework::FolderItem> FolderItemValue() const;
    // The bundle with this identifier, retained by the wrapper; Nil when the
    // platform knows none. Nothing is cached.
    static framework::Ref<CFBundle> NewCFBundleFromID(const framework::String& bundleID);

    // The address of an exported data symbol (nil when absent); nothing is
    // read there.
    void* DataPointerNotRetained(const framework::String& symbolName) const;
    void* FunctionPointerForName(const framework::String& functionName) const;
    // The platform string an exported symbol holds, retained for the
    // caller; the empty string when the symbol is absent or holds no string
    // (a symbol of another kind is never read as one).
    CFStringRef StringPointerRetained(const framework::String& symbolName) const;
    framework::String Identifier() const;

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreFoundation

namespace Carbon {

// The bundle "com.apple.Carbon", made anew at every call; Nil when absent.
framework::Ref<CoreFoundation::CFBundle> Bundle();

}  // namespace Carbon
