// The state of functions and shadings, for the units that draw them.
#pragma once

#include <vector>

#include "platform/cg/Internal.h"

namespace platform::cg {

class FunctionState : public State {
public:
    static constexpr Kind kKind = Kind::Function;
    FunctionState() = default;
    ~FunctionState() override;
    FunctionState(const FunctionState&) = delete;
    FunctionState& operator=(const FunctionState&) = delete;

    // The function at `input` (clamped to the first domain interval), its
    // outputs clamped to the range: at least `outputs` values.
    std::vector<double> Evaluate(double input, size_t outputs) const;

    void* info = nullptr;
    std::vector<double> domain;  // pairs
    std::vector<double> range;   // pairs
    CGFunctionCallbacks callbacks{};
};

class ShadingState : public State {
public:
    static constexpr Kind kKind = Kind::Shading;
    struct Geometry {
        bool radial;
        CGPoint start;
        double startRadius;
        CGPoint end;
        double endRadius;
    };
    ShadingState(Held s, Held f, Geometry g, bool es, bool ee)
        : space(std::move(s)), function(std::move(f)), geometry(g), extendStart(es), extendEnd(ee) {}

    const Held space;
    const Held function;
    const Geometry geometry;
    const bool extendStart;
    const bool extendEnd;
};

}  // namespace platform::cg
