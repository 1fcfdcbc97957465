// The framework's Pair: two variants, Left and Right. A chain of pairs
// a : b : c is Pair(a, Pair(b, c)), which `PairChain(a, b, c)` builds.
#pragma once

#include <utility>

#include "framework/core/Object.h"
#include "framework/core/Variant.h"

namespace framework {

class Pair : public Object {
public:
    Pair(Variant left, Variant right) : left_(std::move(left)), right_(std::move(right)) {}

    const Variant& Left() const noexcept { return left_; }
    const Variant& Right() const noexcept { return right_; }

private:
    Variant left_;
    Variant right_;
};

inline Ref<Pair> MakePair(Variant left, Variant right) { return New<Pair>(std::move(left), std::move(right)); }

// a : b : c … — the chain nests to the right, as the framework's ":" does.
template <class... Rest>
Ref<Pair> PairChain(Variant first, Variant second, Rest&&... rest) {
    if constexpr (sizeof...(Rest) == 0)
        return MakePair(std::move(first), std::move(second));
    else
        return MakePair(std::move(first), PairChain(std::move(second), std::forward<Rest>(rest)...));
}

}  // namespace framework
