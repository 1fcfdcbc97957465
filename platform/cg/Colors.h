// The state of colour spaces and colours, for the units that draw with them.
#pragma once

#include <string>
#include <vector>

#include "platform/cg/Internal.h"

namespace platform::cg {

struct RGBA {
    double r, g, b, a;
};

class ColorSpaceState : public State {
public:
    static constexpr Kind kKind = Kind::ColorSpace;
    ColorSpaceState(CGColorSpaceModel m, std::string n, Held b = Held())
        : model(m), name(std::move(n)), base(std::move(b)) {}
    // The components of a colour in the space, alpha left out (a pattern
    // space's are its base space's: none for coloured patterns).
    size_t Components() const noexcept;
    bool Equals(const State& other) const override;

    const CGColorSpaceModel model;
    const std::string name;
    // A pattern space's base space: the one its uncoloured cells are
    // painted in; none for coloured patterns.
    const Held base;
};

class ColorState : public State {
public:
    static constexpr Kind kKind = Kind::Color;
    ColorState(Held s, std::vector<double> v, Held p = Held())
        : space(std::move(s)), values(std::move(v)), pattern(std::move(p)) {}
    // The colour as device RGB with alpha (a pattern colour's: the colour
    // its uncoloured cells are painted in, black without a base space).
    RGBA AsRGBA() const noexcept;
    bool Equals(const State& other) const override;

    const Held space;
    // The components, then alpha.
    const std::vector<double> values;
    // A pattern colour's pattern (in a pattern space only).
    const Held pattern;
};

// A new colour (owned) in the space from exactly its components and alpha,
// painting `pattern` when given (the space is then a pattern space);
// nullptr for a count that does not fit the space or a value that is NaN
// or infinite.
void* NewColor(const void* space, std::vector<double> values, const void* pattern = nullptr);

// A new device space of the model (owned).
void* DeviceSpace(CGColorSpaceModel model);

}  // namespace platform::cg
