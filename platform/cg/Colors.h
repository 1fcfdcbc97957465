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
    ColorSpaceState(CGColorSpaceModel m, std::string n) : model(m), name(std::move(n)) {}
    size_t Components() const noexcept;
    bool Equals(const State& other) const override;

    const CGColorSpaceModel model;
    const std::string name;
};

class ColorState : public State {
public:
    static constexpr Kind kKind = Kind::Color;
    ColorState(Held s, std::vector<double> v) : space(std::move(s)), values(std::move(v)) {}
    // The colour as device RGB with alpha.
    RGBA AsRGBA() const noexcept;
    bool Equals(const State& other) const override;

    const Held space;
    // The components, then alpha.
    const std::vector<double> values;
    // A pattern colour's pattern (none here yet).
    Held pattern;
};

// A new colour (owned) in the space from exactly its components and alpha;
// nullptr for a count that does not fit the space or a value that is NaN
// or infinite.
void* NewColor(const void* space, std::vector<double> values);

// A new device space of the model (owned).
void* DeviceSpace(CGColorSpaceModel model);

}  // namespace platform::cg
