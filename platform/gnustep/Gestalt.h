// A stand-in for Carbon's Gestalt query: the system-version selectors answer
// the emulated macOS version.
#pragma once

#include <cstdint>

namespace platform::gnustep {

using OSType = uint32_t;
using OSErr = int16_t;

inline constexpr OSErr kNoErr = 0;
inline constexpr OSErr kGestaltUndefSelectorErr = -5551;

// 'sys1' as 0x73797331.
constexpr OSType FourCharCode(const char (&code)[5]) {
    return (static_cast<OSType>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<OSType>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<OSType>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<OSType>(static_cast<unsigned char>(code[3]));
}

// 'sys1', 'sys2' and 'sys3' give the major, minor and patch parts. Any other
// selector answers kGestaltUndefSelectorErr and leaves `response` unchanged.
OSErr Gestalt(OSType selector, int32_t& response);

}  // namespace platform::gnustep
