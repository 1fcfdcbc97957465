// The small language of the geometry harnesses (cg_geometry, appkit_paths):
// an input is read as a program, a byte choosing each call, its numbers
// drawn from a table of hostile values (far, huge, tiny, the edges of
// cairo's 24.8 fixed point), small co-ordinates, or the input's own doubles
// (NaN and infinities included).
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/cg/CoreGraphics.h"

namespace {

class GeometryProgram {
public:
    GeometryProgram(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Done() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

    // A number: from the table, a small co-ordinate, or eight raw bytes.
    double Value() {
        static const double kTable[] = {
            0, 1, -1, 0.5, 2, 10, 32, 64, 100, 3.141592653589793, 6.283185307179586, 1e-300, -1e-300, 1e-7,
            1e-160, 1e-170, 1e300, -1e300, 1.7e308, -1.7e308, DBL_MAX, DBL_MIN, 4.9e-324, DBL_EPSILON,
            8388607.9, 8388608, -8388608, 4194304, 2097152, 1e7, 1e9, 1e10, 1e12, 1e15, 1e17, 3.3e9,
            0.0005, 0.00056443065409353312, 120, 70000, 8e6, 1.0 / 256, 1.0 / 512, 12.95, 46.69, 1e-3};
        const uint8_t selector = Byte();
        if (selector < 128) return kTable[selector % std::size(kTable)];
        if (selector < 224) return static_cast<double>(Byte()) - 64;
        double raw = 0;
        uint8_t bytes[sizeof raw] = {};
        for (uint8_t& b : bytes) b = Byte();
        std::memcpy(&raw, bytes, sizeof raw);
        return raw;
    }
    CGPoint Point() { return {Value(), Value()}; }
    CGRect Rect() { return {{Value(), Value()}, {Value(), Value()}}; }
    CGAffineTransform Transform() { return {Value(), Value(), Value(), Value(), Value(), Value()}; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace
