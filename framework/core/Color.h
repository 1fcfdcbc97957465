// The framework's colour: one 32-bit value holding an alpha byte and the red,
// green and blue bytes (bits 24-31 alpha, 16-23 red, 8-15 green, 0-7 blue).
// The alpha byte counts transparency: 0 is opaque, 255 fully transparent, so
// that a plain RGB value such as &h00FF0000 is an opaque red.
#pragma once

#include <algorithm>
#include <cstdint>

namespace framework {

class Color {
public:
    // Opaque black.
    constexpr Color() noexcept = default;
    // A colour from its 32-bit value.
    constexpr explicit Color(uint32_t value) noexcept : value_(value) {}
    constexpr Color(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 0) noexcept
        : value_(uint32_t{alpha} << 24 | uint32_t{red} << 16 | uint32_t{green} << 8 | blue) {}

    constexpr uint32_t Value() const noexcept { return value_; }
    constexpr uint8_t Red() const noexcept { return static_cast<uint8_t>(value_ >> 16); }
    constexpr uint8_t Green() const noexcept { return static_cast<uint8_t>(value_ >> 8); }
    constexpr uint8_t Blue() const noexcept { return static_cast<uint8_t>(value_); }
    // Transparency byte: 0 opaque, 255 fully transparent.
    constexpr uint8_t Alpha() const noexcept { return static_cast<uint8_t>(value_ >> 24); }

    friend constexpr bool operator==(Color a, Color b) noexcept = default;

private:
    uint32_t value_ = 0;
};

// A colour from red, green, blue and alpha (transparency) bytes. Components
// outside 0-255 are clamped to that range rather than masked, so that a value
// computed slightly out of range (255.0000001 x 255, or -0.2) cannot spill
// into the neighbouring component.
constexpr Color RGB(int64_t red, int64_t green, int64_t blue, int64_t alpha = 0) noexcept {
    auto byte = [](int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); };
    return Color(byte(red), byte(green), byte(blue), byte(alpha));
}

}  // namespace framework
