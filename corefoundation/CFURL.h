// Platform URLs and UUIDs. So far URLs know file paths only, UUIDs their
// kind.
#pragma once

#include <cstdint>
#include <vector>

#include "corefoundation/CFType.h"
#include "framework/system/FolderItem.h"

namespace CoreFoundation {

class CFBoolean;
class CFData;
class CFDate;
class CFNumber;
class CFString;

class CFURL : public CFType {
public:
    CFURL(CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    CFURL() = default;
    static uint64_t ClassID();

    // The file URL of a POSIX path; never Nil (an empty wrapper when the
    // platform makes none).
    static framework::Ref<CFURL> CreateFromPOSIXPath(const framework::String& path, bool isDirectory);
    // A new URL with a path component appended (an empty wrapper for an
    // empty one).
    framework::Ref<CFURL> AppendComponent(const framework::String& name, bool isDirectory) const;
    // The POSIX path ("" for an empty wrapper).
    framework::String Path() const;
    // The file or folder the URL names; Nil for an empty wrapper.
    framework::Ref<framework::FolderItem> Item() const;

    // --- resource properties, bookmarks and aliases (CFURLResources.cpp).
    // Each getter reads one property of the item: Nil for an empty URL, a
    // missing item (error 260) or no value; another platform error raises
    // MacOSError. ---
    framework::Ref<CFDate> AttributeModificationDate() const;
    framework::Ref<CFDate> ContentAccessDate() const;
    framework::Ref<CFDate> ContentModificationDate() const;
    framework::Ref<CFDate> CreationDate() const;
    framework::Ref<CFNumber> FileSize() const;
    framework::Ref<CFNumber> HardLinkCount() const;
    framework::Ref<CFBoolean> HasHiddenExtension() const;
    framework::Ref<CFBoolean> IsAlias() const;
    framework::Ref<CFBoolean> IsDirectory() const;
    framework::Ref<CFBoolean> IsExecutable() const;
    framework::Ref<CFBoolean> IsHidden() const;
    framework::Ref<CFBoolean> IsMountTrigger() const;
    framework::Ref<CFBoolean> IsPackage() const;
    framework::Ref<CFBoolean> IsReadable() const;
    framework::Ref<CFBoolean> IsRegularFile() const;
    framework::Ref<CFBoolean> IsSymbolicLink() const;
    framework::Ref<CFBoolean> IsSystemImmutable() const;
    framework::Ref<CFBoolean> IsUserImmutable() const;
    framework::Ref<CFBoolean> IsVolume() const;
    framework::Ref<CFBoolean> IsWritable() const;
    framework::Ref<CFNumber> LabelNumber() const;
    framework::Ref<CFString> LocalizedLabel() const;
    framework::Ref<CFString> LocalizedName() const;
    framework::Ref<CFString> LocalizedTypeDescription() const;
    framework::Ref<CFString> Name() const;
    framework::Ref<CFURL> ParentDirectoryURL() const;
    framework::Ref<CFNumber> TotalFileAllocatedSize() const;
    framework::Ref<CFString> TypeIdentifier() const;
    framework::Ref<CFURL> VolumeURL() const;
    // True when the item's regular-file flag could be read (a file or a
    // folder); False for a missing item and an empty URL.
    bool Exists() const;
    // This URL when it names no alias file; else the target's URL (Nil when
    // the platform gives none). A missing item raises NilObjectException.
    virtual framework::Ref<CFURL> ResolveAlias(uint32_t options);
    // Nil for a Nil f. An empty key list passes no keys.
    static framework::Ref<CFData> CreateBookmarkData(const framework::Ref<framework::FolderItem>& f, uint32_t options,
                                                     const std::vector<framework::String>& resourceKeys,
                                                     const framework::Ref<framework::FolderItem>& relativeTo);
    static framework::Ref<CFData> CreateBookmarkDataFromFile(const framework::Ref<framework::FolderItem>& f);
    // A Nil bookmark raises NilObjectException; isStale is written only when
    // the platform is called.
    static framework::Ref<CFURL> CreateByResolvingBookmarkData(const framework::Ref<CFData>& bookmark, bool& isStale,
                                                               uint32_t options,
                                                               const std::vector<framework::String>& resourceKeys,
                                                               const framework::Ref<framework::FolderItem>& relativeTo);
    static framework::Ref<CFURL> CreateByResolvingBookmarkData(const framework::Ref<CFData>& bookmark,
                                                               uint32_t options,
                                                               const std::vector<framework::String>& resourceKeys,
                                                               const framework::Ref<framework::FolderItem>& relativeTo);

private:
    // The property's value, owned by the caller; nullptr as the getters' Nil.
    void* ResourcePropertyForKey(const framework::String& key) const;

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

class CFUUID : public CFType {
public:
    CFUUID(CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    static uint64_t ClassID();

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreFoundation
