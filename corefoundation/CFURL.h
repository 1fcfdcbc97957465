// Platform URLs: made from URL strings (alone or on a base), file items,
// POSIX and HFS paths and file-system references; their components, string
// forms, file-system path and file item.
#pragma once

#include <cstdint>
#include <vector>

#include "corefoundation/CFType.h"
#include "corefoundation/CFUUID.h"
#include "framework/core/MemoryBlock.h"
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
    // The relative string on the base (Nil or empty: none). A string the
    // platform refuses (RFC 3986: a blank, a bad escape, a port above
    // 65535) gives an empty URL.
    CFURL(const framework::Ref<CFURL>& base, const framework::String& relative);
    explicit CFURL(const framework::String& s);
    // The item's file URL (Nil: an empty URL). With resolveAlias, an alias
    // file's target through bookmark data when the platform has it, else
    // the item looked up again by name in its folder.
    CFURL(const framework::Ref<framework::FolderItem>& f, bool resolveAlias);
    static uint64_t ClassID();

    // Never Nil: an empty wrapper when the platform makes no URL.
    static framework::Ref<CFURL> CreateFromPOSIXPath(const framework::String& path, bool isDirectory);
    // "Volume:folder:file": the volume is a mounted volume of that name, any
    // other name the root volume.
    static framework::Ref<CFURL> CreateFromHFSPath(const framework::String& path, bool isDirectory);
    // The URL of an 80-byte file-system reference ("Carbon.framework"'s
    // CFURLCreateFromFSRef); a Nil block raises NilObjectException, a
    // block shorter than 80 bytes gives an empty URL.
    static framework::Ref<CFURL> CreateFromFSRef(const framework::Ref<framework::MemoryBlock>& ref);

    // New URLs; empty for an empty URL.
    framework::Ref<CFURL> AbsoluteURL() const;
    framework::Ref<CFURL> AppendComponent(const framework::String& component, bool isDirectory) const;

    // Components of the URL resolved against its base; "" when absent and
    // for an empty URL (Port -1, IsDecomposable False).
    framework::String HostName() const;
    framework::String NetLocation() const;
    framework::String Password() const;
    framework::String Scheme() const;
    framework::String UserName() const;
    // The query with the escapes of other characters than those of
    // `leaveEscaped` decoded.
    framework::String QueryString(const framework::String& leaveEscaped) const;
    int64_t Port() const;
    bool IsDecomposable() const;
    // The decoded file-system path as UTF-8 ("" for an empty URL, a URL of
    // another scheme, or a path longer than 65,535 bytes).
    framework::String Path(bool resolveAgainstBase = true) const;

    // Nil for an empty URL and for a URL without a base.
    framework::Ref<CFURL> BaseURL() const;
    // The URL's own string, without its base ("" for an empty URL).
    framework::String RelativeURL() const;
    // The complete string, resolved against the base ("" for an empty URL).
    framework::String StringValue() const;
    // GetFolderItem(StringValue, URL kind); Nil for an empty URL.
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
    framework::Variant Event_VariantValue() override { return framework::Variant(StringValue()); }
};

}  // namespace CoreFoundation
