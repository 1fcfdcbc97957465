// Reading and writing typed values at unaligned byte addresses in either byte
// order. Shared by the memory blocks and by code that walks raw buffers.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace framework {

inline constexpr bool kMachineIsLittleEndian = std::endian::native == std::endian::little;

namespace byteorder {

template <size_t N>
struct UnsignedOfSize;
template <>
struct UnsignedOfSize<1> { using type = uint8_t; };
template <>
struct UnsignedOfSize<2> { using type = uint16_t; };
template <>
struct UnsignedOfSize<4> { using type = uint32_t; };
template <>
struct UnsignedOfSize<8> { using type = uint64_t; };

constexpr uint8_t Swap(uint8_t v) noexcept { return v; }
constexpr uint16_t Swap(uint16_t v) noexcept { return __builtin_bswap16(v); }
constexpr uint32_t Swap(uint32_t v) noexcept { return __builtin_bswap32(v); }
constexpr uint64_t Swap(uint64_t v) noexcept { return __builtin_bswap64(v); }

// The value of type T stored at p in the given byte order; p needs no alignment.
template <class T>
    requires std::is_trivially_copyable_v<T>
inline T Load(const void* p, bool littleEndian) noexcept {
    using U = typename UnsignedOfSize<sizeof(T)>::type;
    U u;
    std::memcpy(&u, p, sizeof u);
    if (littleEndian != kMachineIsLittleEndian) u = Swap(u);
    return std::bit_cast<T>(u);
}

template <class T>
    requires std::is_trivially_copyable_v<T>
inline void Store(void* p, T value, bool littleEndian) noexcept {
    using U = typename UnsignedOfSize<sizeof(T)>::type;
    U u = std::bit_cast<U>(value);
    if (littleEndian != kMachineIsLittleEndian) u = Swap(u);
    std::memcpy(p, &u, sizeof u);
}

inline uint32_t LoadBig32(const void* p) noexcept { return Load<uint32_t>(p, false); }
inline void StoreBig32(void* p, uint32_t v) noexcept { Store<uint32_t>(p, v, false); }

}  // namespace byteorder
}  // namespace framework
