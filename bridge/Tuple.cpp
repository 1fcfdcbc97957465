/*
 * Holds an ordered list of variants in a flat vector. A pair chain is unrolled once, at
 * construction, so indexing and comparison need no knowledge of pairs.
 */
#include "bridge/Tuple.h"

#include <string>

#include "framework/core/Exceptions.h"

namespace {

// For a : (b : c) the loop adds a, steps to the right-hand pair, adds b, then finds that c is no
// pair and adds it as the last element. A pair in the last position is therefore always unrolled,
// never kept as one element.
std::vector<framework::Variant> Flatten(const framework::Ref<framework::Pair>& chain) {
    std::vector<framework::Variant> elements;
    const framework::Pair* pair = chain.Get();
    while (pair != nullptr) {
        elements.push_back(pair->Left());
        const framework::Ref<framework::Pair> next =
            pair->Right().StoredKind() == framework::Variant::Kind::Object
                ? pair->Right().ObjectValue().As<framework::Pair>()
                : framework::Ref<framework::Pair>();
        if (next.IsNil()) {
            elements.push_back(pair->Right());
            break;
        }
        // The chain's pairs stay alive: each is held by the one before it.
        pair = next.Get();
    }
    return elements;
}

}  // namespace

Tuple::Tuple(std::vector<framework::Variant> elements) : elements_(std::move(elements)) {}

Tuple::Tuple(const framework::Ref<framework::Pair>& chain) : Tuple(Flatten(chain)) {}

const framework::Variant& Tuple::operator[](int64_t index) const {
    if (index < 0 || index >= Count()) {
        throw framework::OutOfBoundsException("Index " + std::to_string(index) + " outside a tuple of " +
                                              std::to_string(Count()) + " elements");
    }
    return elements_[static_cast<size_t>(index)];
}

int64_t Tuple::Operator_Compare(const Tuple* other) const {
    if (other == nullptr) return 1;
    if (Count() != other->Count()) return Count() > other->Count() ? 1 : -1;
    for (size_t i = 0; i < elements_.size(); ++i) {
        // The first difference decides: (1, 5) against (1, 7) gives -1.
        if (const int c = elements_[i].Compare(other->elements_[i]); c != 0) return c > 0 ? 1 : -1;
    }
    return 0;
}
