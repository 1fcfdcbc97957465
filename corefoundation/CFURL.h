// Platform URLs and UUIDs. So far URLs know file paths only, UUIDs their
// kind.
#pragma once

#include <cstdint>

#include "corefoundation/CFType.h"
#include "framework/system/FolderItem.h"

namespace CoreFoundation {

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
