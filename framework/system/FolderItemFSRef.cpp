// FolderItem's Carbon file-system references. The Carbon functions are found
// by name, so this library links no Carbon stand-in (which itself uses
// FolderItem).
#include <cstdint>
#include <string>

#include "framework/core/MemoryBlock.h"
#include "framework/system/CarbonFileCalls.h"
#include "framework/system/FolderItem.h"
#include "platform/gnustep/FrameworkRegistry.h"

namespace framework {

namespace {

constexpr int64_t kFSRefSize = 80;
constexpr int16_t kPathTooLong = -2110;

template <class Signature>
Signature* Carbon(const char* name) {
    return platform::gnustep::FunctionIfExported<Signature>(name, "Carbon.framework");
}

}  // namespace

Ref<MemoryBlock> FolderItem::MacFSRef() const {
    auto* make = Carbon<carbon::FSPathMakeRefFunction>("FSPathMakeRef");
    if (make == nullptr) return nullptr;
    auto block = New<MemoryBlock>(kFSRefSize);
    if (make(reinterpret_cast<const uint8_t*>(path_.c_str()), reinterpret_cast<FSRef*>(block->Data()), nullptr) != 0) return nullptr;
    return block;
}

Ref<FolderItem> FolderItem::CreateFromMacFSRef(const Ref<MemoryBlock>& ref) {
    if (ref.IsNil() || ref->Size() != kFSRefSize) return nullptr;
    auto* make = Carbon<carbon::FSRefMakePathFunction>("FSRefMakePath");
    if (make == nullptr) return nullptr;
    // A path longer than the first buffer gets one of the longest size a
    // path can have here.
    for (const uint32_t size : {4096u, 1u << 20}) {
        std::string path(size, '\0');
        const int32_t status = make(reinterpret_cast<const FSRef*>(ref->Data()), reinterpret_cast<uint8_t*>(path.data()), size);
        if (status == kPathTooLong) continue;
        if (status != 0) return nullptr;
        path.resize(path.find('\0'));
        return New<FolderItem>(std::move(path));
    }
    return nullptr;
}

}  // namespace framework
