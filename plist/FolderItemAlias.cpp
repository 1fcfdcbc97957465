#include "plist/FolderItemAlias.h"

#include <cstring>
#include <string>
#include <string_view>

namespace plist::detail {

using framework::FolderItem;
using framework::MemoryBlock;
using framework::Ref;

namespace {
// Marker, then a 32-bit little-endian path length, then the path bytes.
constexpr std::string_view kMarker{"hbalias\x01", 8};
constexpr size_t kHeader = kMarker.size() + 4;
}  // namespace

Ref<MemoryBlock> AliasDataOf(const Ref<FolderItem>& item) {
    if (item.IsNil() || !item->Exists()) return nullptr;
    const std::string& path = item->Path();
    if (path.size() > UINT32_MAX) return nullptr;
    auto data = framework::New<MemoryBlock>(static_cast<int64_t>(kHeader + path.size()));
    uint8_t* bytes = data->Data();
    std::memcpy(bytes, kMarker.data(), kMarker.size());
    const auto n = static_cast<uint32_t>(path.size());
    for (int i = 0; i < 4; ++i) bytes[kMarker.size() + i] = static_cast<uint8_t>(n >> (8 * i));
    std::memcpy(bytes + kHeader, path.data(), path.size());
    return data;
}

Ref<FolderItem> FolderItemOfAliasData(const Ref<MemoryBlock>& data) {
    if (data.IsNil() || !data->HasSize() || data->Size() < static_cast<int64_t>(kHeader)) return nullptr;
    const uint8_t* bytes = data->Data();
    if (std::memcmp(bytes, kMarker.data(), kMarker.size()) != 0) return nullptr;
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(bytes[kMarker.size() + i]) << (8 * i);
    if (static_cast<uint64_t>(data->Size()) != kHeader + n || n == 0) return nullptr;
    const std::string path(reinterpret_cast<const char*>(bytes + kHeader), n);
    if (path.front() != '/' || path.find('\0') != std::string::npos) return nullptr;
    try {
        return framework::New<FolderItem>(path);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace plist::detail
