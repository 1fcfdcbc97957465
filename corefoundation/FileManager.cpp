/*
 * Converts between FolderItem and the Carbon ways of naming a file: FSRef, FSSpec and alias
 * records. FSRef is the common middle form: items become 80-byte blocks that Carbon reads, and
 * blocks that Carbon fills become items again. Alias data travels as a MemoryBlock and is copied
 * into a temporary Carbon handle for each call that needs one. FSAliasRecord owns a handle for its
 * whole life and passes its bytes to GetFolderItemFromAliasData to be resolved.
 */
#include "corefoundation/FileManager.h"

#include <cstring>

#include "corefoundation/CFString.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Immortal.h"
#include "framework/system/Thread.h"
#include "platform/carbon/Carbon.h"
#include "platform/gnustep/FrameworkRegistry.h"

namespace FileManager {

using framework::FolderItem;
using framework::MemoryBlock;
using framework::New;
using framework::Ref;
using framework::String;

namespace {

constexpr int64_t kFSRefSize = 80;

// Borrows the block's bytes as an FSRef, so the block must outlive the pointer. A Nil block, or
// one shorter than 80 bytes, gives nullptr, which keeps Carbon from reading past its end.
const ::FSRef* AsRef(const Ref<MemoryBlock>& block) {
    return block.IsNil() || block->Size() < kFSRefSize ? nullptr : reinterpret_cast<const ::FSRef*>(block->Data());
}

// The alias bytes in a new handle (the platform's functions take one);
// nullptr when there is no memory for it.
::Handle HandleOf(const Ref<MemoryBlock>& data) {
    ::Handle handle = ::NewHandle(static_cast<::Size>(data->Size()));
    if (handle == nullptr) return nullptr;
    // A Handle points to the pointer to the data, so the bytes go to *handle.
    if (data->Size() > 0) std::memcpy(*handle, data->Data(), static_cast<size_t>(data->Size()));
    return handle;
}

// Disposes of the handle on every way out of the scope, early returns included. A guard must not
// be copied, since both copies would dispose of the same handle.
struct HandleGuard {
    ::Handle handle;
    ~HandleGuard() {
        if (handle != nullptr) ::DisposeHandle(handle);
    }
};

}  // namespace

// --- FSRef ---

FSRef::FSRef() : mData(New<MemoryBlock>(kFSRefSize)) {}
FSRef::FSRef(const Ref<MemoryBlock>& data) : mData(data) {}
// Wraps this object in a Ref, because the module function that does the conversion takes one.
Ref<FolderItem> FSRef::FolderItem() { return GetFolderItemFromFSRef(Ref<FSRef>(SelfAs<FSRef>())); }
bool FSRef::IsValid() { return !mData.IsNil(); }
Ref<MemoryBlock> FSRef::Operator_Convert() { return mData; }

// --- FSAliasRecord ---

FSAliasRecord::FSAliasRecord(const Ref<framework::FolderItem>& target, const Ref<framework::FolderItem>& relativeTo) {
    // Returning here leaves zAliasRecordHandle at its initial nullptr, which is what IsNil reports
    // as an empty record.
    if (target.IsNil() || !target->Exists()) return;
    const auto targetRef = GetFSRefFromFolderItem(target);
    // Held in a local so that the block stays alive while FSNewAlias reads it through the borrowed
    // pointer from AsRef.
    const Ref<framework::MemoryBlock> targetBytes = targetRef->Operator_Convert();
    if (targetBytes.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"targetBytes\" is Nil");
    Ref<framework::MemoryBlock> baseBytes;
    if (!relativeTo.IsNil()) {
        baseBytes = GetFSRefFromFolderItem(relativeTo)->Operator_Convert();
        if (baseBytes.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"baseBytes\" is Nil");
    }
    ::AliasHandle handle = nullptr;
    // A Nil baseBytes becomes a null base, which asks for an absolute alias. On failure the handle
    // is reset, so the record is empty whatever the call stored.
    if (::FSNewAlias(AsRef(baseBytes), AsRef(targetBytes), &handle) != noErr) handle = nullptr;
    zAliasRecordHandle = handle;
}

FSAliasRecord::~FSAliasRecord() {
    if (zAliasRecordHandle != nullptr) ::DisposeHandle(static_cast<::Handle>(zAliasRecordHandle));
    zAliasRecordHandle = nullptr;
}

Ref<framework::FolderItem> FSAliasRecord::FolderItem(const Ref<framework::FolderItem>& relativeTo, int64_t mountFlags) {
    if (IsNil()) return nullptr;
    // Resolves a copy of the record's bytes, so the handle owned here is neither passed on nor
    // changed by the resolving.
    return GetFolderItemFromAliasData(MemoryBlock(), relativeTo, mountFlags);
}

Ref<framework::MemoryBlock> FSAliasRecord::MemoryBlock() {
    if (IsNil()) return nullptr;
    const auto handle = static_cast<::Handle>(zAliasRecordHandle);
    ::HLockHi(handle);
    // The size is read once and used for both the new block and the copy, so the two agree. The
    // lock keeps the data in place while memcpy reads it through *handle.
    const int64_t size = Size();
    auto copy = New<framework::MemoryBlock>(size);
    if (size > 0) std::memcpy(copy->Data(), *handle, static_cast<size_t>(size));
    ::HUnlock(handle);
    return copy;
}

Ref<framework::MemoryBlock> FSAliasRecord::Operator_Convert() { return MemoryBlock(); }

int64_t FSAliasRecord::Size() {
    return IsNil() ? 0 : static_cast<int64_t>(::GetAliasSize(static_cast<::AliasHandle>(zAliasRecordHandle)));
}

// --- module functions ---

String POSIXPath(const Ref<FolderItem>& f) {
    if (f.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"f\" is Nil");
    return f->NativePath();
}

Ref<FolderItem> GetFolderItemFromPOSIXPath(const String& path) {
    return framework::GetFolderItem(path, framework::PathKind::Native);
}

Ref<FSRef> GetFSRefFromFolderItem(Ref<FolderItem> f) {
    // Made once, kept for the process; a failure leaves it Nil for good.
    static const framework::Immortal<Ref<FSRef>> nullFSRef([] {
        // An exception leaving the initializer would reach the caller and make the next call try
        // again; catching it makes the first outcome final.
        try {
            return New<FSRef>();
        } catch (...) {
            return Ref<FSRef>();
        }
    }());
    // The parameter is passed by value, so replacing it here does not touch the caller's
    // reference.
    if (f.IsNil()) f = framework::GetFolderItem("", framework::PathKind::Absolute);
    if (f.IsNil()) return nullFSRef.Get();
    return New<FSRef>(f->MacFSRef());
}

Ref<FolderItem> GetFolderItemFromFSRef(const Ref<FSRef>& ref) {
    if (ref.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"ref\" is Nil");
    return FolderItem::CreateFromMacFSRef(ref->Operator_Convert());
}

// Climbs from the item to its volume by recursion, then descends by name as the calls return. For
// an item whose folder has ID 500 directly under the root, ID 2, the first step finds the folder's
// own spec with parent 2, the next finds the root's with parent 1, and the volume loop ends the
// climb. A Nil at one level makes the whole result Nil.
Ref<FolderItem> GetFolderItemFromFSSpec(const FSSpec& spec) {
    if (spec.parID == 1) {
        // A parent ID of 1 stands for a volume itself.
        for (int64_t i = 0; i <= FolderItem::VolumeCount() - 1; ++i) {
            const auto volume = FolderItem::Volume(i);
            if (!volume.IsNil() && volume->MacVRefNum() == static_cast<int>(spec.vRefNum)) return FolderItem::Volume(i);
            framework::YieldToNextThread();
        }
        return nullptr;
    }
    auto* make = platform::gnustep::Function<decltype(::FSMakeFSSpec)>("FSMakeFSSpec", "Carbon.framework");
    const unsigned char emptyName[1] = {0};
    ::FSSpec parentSpec{};
    // With an empty name, the call describes the directory parID itself, so parentSpec holds that
    // directory's name and its own parent's ID.
    if (make(spec.vRefNum, spec.parID, emptyName, &parentSpec) != noErr) return nullptr;
    FSSpec parentOfItem;
    parentOfItem.vRefNum = parentSpec.vRefNum;
    parentOfItem.parID = parentSpec.parID;
    // The platform name is a Pascal string: its first byte is the length and the characters
    // follow. "Docs" is stored as 4, then D, o, c, s.
    parentOfItem.name.length = parentSpec.name[0];
    std::memcpy(parentOfItem.name.chars, parentSpec.name + 1, sizeof parentOfItem.name.chars);
    const auto parent = GetFolderItemFromFSSpec(parentOfItem);
    if (parent.IsNil()) return nullptr;
    // File names are UTF-8 bytes here, the system's own encoding.
    const String name(std::string(spec.name.chars, std::min<size_t>(spec.name.length, sizeof spec.name.chars)),
                      framework::Encodings::UTF8);
    // The name was cut to at most 63 bytes above, because its length byte can say up to 255 while
    // the array holds 63.
    return parent->TrueChild(name);
}

Ref<FolderItem> GetFolderItemFromAliasData(const Ref<MemoryBlock>& aliasData, const Ref<FolderItem>& relativeTo,
                                           int64_t mountFlags) {
    if (aliasData.IsNil() || !aliasData->HasSize()) return nullptr;
    const HandleGuard handle{HandleOf(aliasData)};
    if (handle.handle == nullptr) return nullptr;
    // The base block is kept in a local while its bytes are in use; without a relativeTo it stays
    // Nil and AsRef passes a null base.
    const Ref<MemoryBlock> base = relativeTo.IsNil() ? nullptr : relativeTo->MacFSRef();
    auto resolved = New<MemoryBlock>(kFSRefSize);
    ::Boolean changed = 0;
    const ::OSErr status =
        ::FSResolveAliasWithMountFlags(AsRef(base), reinterpret_cast<::AliasHandle>(handle.handle),
                                       reinterpret_cast<::FSRef*>(resolved->Data()), &changed,
                                       static_cast<unsigned long>(mountFlags));
    if (status == noErr) return FolderItem::CreateFromMacFSRef(resolved);
    // Not found: the item at the recorded path, if the record holds one.
    HFSUniStr255 targetName, volumeName;
    const __CFString* path = nullptr;
    int64_t which = 0;
    FSAliasInfo info;
    // An error and a missing path both end the search. A path delivered along with an error is
    // still owned here, so it is released before returning.
    if (FSCopyAliasInfo(aliasData, targetName, volumeName, path, which, info) != 0 || path == nullptr) {
        if (path != nullptr) ::CFRelease(path);
        return nullptr;
    }
    // Adopt takes over the reference to the path, so this route needs no CFRelease.
    const String text = CoreFoundation::CFStringRef::Adopt(const_cast<__CFString*>(path)).Value();
    return text.IsEmpty() ? nullptr : GetFolderItemFromPOSIXPath(text);
}

int64_t FSCopyAliasInfo(const Ref<MemoryBlock>& aliasData, HFSUniStr255& targetName, HFSUniStr255& volumeName,
                        const __CFString*& pathString, int64_t& whichInfo, FSAliasInfo& info) {
    if (aliasData.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"aliasData\" is Nil");
    // A block without a known size cannot be copied into a handle, so it is answered with a
    // status; only Nil data raises.
    if (!aliasData->HasSize()) return paramErr;
    const HandleGuard handle{HandleOf(aliasData)};
    if (handle.handle == nullptr) return memFullErr;
    // The caller's structures are filled in place through casts, so their sizes must equal the
    // platform's; a mismatch stops the build.
    static_assert(sizeof(HFSUniStr255) == sizeof(::HFSUniStr255) && sizeof(FSAliasInfo) == sizeof(::FSAliasInfo));
    ::FSAliasInfoBitmap bitmap = 0;
    ::CFStringRef path = nullptr;
    const ::OSStatus status = ::FSCopyAliasInfo(
        reinterpret_cast<::AliasHandle>(handle.handle), reinterpret_cast<::HFSUniStr255*>(&targetName),
        reinterpret_cast<::HFSUniStr255*>(&volumeName), &path, &bitmap, reinterpret_cast<::FSAliasInfo*>(&info));
    // Both outputs are set on failure too, so a caller must look at the status and at the path
    // separately.
    pathString = path;
    whichInfo = bitmap;
    return status;
}

}  // namespace FileManager
