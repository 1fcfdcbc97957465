// Files as the platform names them: POSIX paths, file-system references
// (FSRef, 80 bytes), file specifications (FSSpec, 70 bytes) and alias
// records, carried to and from the framework's FolderItem. The Carbon
// functions come from libhostbind_platform_carbon (FSMakeFSSpec is found by
// name in "Carbon.framework" at each call).
#pragma once

#include <cstdint>

#include "framework/core/MemoryBlock.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/system/FolderItem.h"

struct __CFString;

namespace FileManager {

#pragma pack(push, 1)
struct Str63 {
    uint8_t length = 0;
    char chars[63] = {};
};
struct FSSpec {
    int16_t vRefNum = 0;
    int32_t parID = 0;
    Str63 name;
};
struct HFSUniStr255 {
    uint16_t length = 0;
    uint16_t unicode[255] = {};
};
// Filled by the platform; never read here.
struct FSAliasInfo {
    uint8_t bytes[41] = {};
};
#pragma pack(pop)
static_assert(sizeof(Str63) == 64 && sizeof(FSSpec) == 70 && sizeof(HFSUniStr255) == 512 &&
              sizeof(FSAliasInfo) == 41);

class FSRef : public framework::Object {
public:
    // 80 zero bytes (valid: IsValid does not look at the bytes).
    FSRef();
    // The block itself, not a copy; Nil accepted.
    explicit FSRef(const framework::Ref<framework::MemoryBlock>& data);
    virtual framework::Ref<framework::FolderItem> FolderItem();
    virtual bool IsValid();
    // The block itself, for the platform to read or fill.
    virtual framework::Ref<framework::MemoryBlock> Operator_Convert();

private:
    framework::Ref<framework::MemoryBlock> mData;
};

class FSAliasRecord : public framework::Object {
public:
    // An absolute alias (relativeTo Nil) or one relative to relativeTo;
    // empty for a Nil or missing target or when the platform makes none.
    // NilObjectException when the framework gives no FSRef for an existing
    // target or for a given relativeTo.
    FSAliasRecord(const framework::Ref<framework::FolderItem>& target,
                  const framework::Ref<framework::FolderItem>& relativeTo);
    ~FSAliasRecord() override;
    FSAliasRecord(const FSAliasRecord&) = delete;
    FSAliasRecord& operator=(const FSAliasRecord&) = delete;

    bool IsNil() const noexcept { return zAliasRecordHandle == nullptr; }
    // Nil when empty; else GetFolderItemFromAliasData of the record's bytes.
    virtual framework::Ref<framework::FolderItem> FolderItem(const framework::Ref<framework::FolderItem>& relativeTo,
                                                             int64_t mountFlags);
    // A new copy of the record's bytes; Nil when empty.
    virtual framework::Ref<framework::MemoryBlock> MemoryBlock();
    virtual framework::Ref<framework::MemoryBlock> Operator_Convert();
    // The record's size; 0 when empty.
    virtual int64_t Size();

private:
    void* zAliasRecordHandle = nullptr;
};

// The item's native (POSIX) path; a Nil item raises NilObjectException.
framework::String POSIXPath(const framework::Ref<framework::FolderItem>& f);
// The item at a native path, as the framework's GetFolderItem gives it.
framework::Ref<framework::FolderItem> GetFolderItemFromPOSIXPath(const framework::String& path);
// The FSRef of the item (of the framework's empty-path item for Nil; the
// shared all-zero reference when that is Nil too).
framework::Ref<FSRef> GetFSRefFromFolderItem(framework::Ref<framework::FolderItem> f);
// NilObjectException for a Nil reference.
framework::Ref<framework::FolderItem> GetFolderItemFromFSRef(const framework::Ref<FSRef>& ref);
// Nil when the FSSpec names nothing that can be reached.
framework::Ref<framework::FolderItem> GetFolderItemFromFSSpec(const FSSpec& spec);
// The resolved item, else the item at the recorded path, else Nil (Nil
// data, data of another kind, a view without a size); never raises.
framework::Ref<framework::FolderItem> GetFolderItemFromAliasData(const framework::Ref<framework::MemoryBlock>& aliasData,
                                                                 const framework::Ref<framework::FolderItem>& relativeTo,
                                                                 int64_t mountFlags);
// The platform's status; pathString (the recorded path) is then the
// caller's to release. Nil data raises NilObjectException.
int64_t FSCopyAliasInfo(const framework::Ref<framework::MemoryBlock>& aliasData, HFSUniStr255& targetName,
                        HFSUniStr255& volumeName, const __CFString*& pathString, int64_t& whichInfo,
                        FSAliasInfo& info);

}  // namespace FileManager
