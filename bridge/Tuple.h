// An immutable ordered list of variants. A method of a class made at run
// time is described by a tuple of three: the selector name, the
// implementation (a Ptr: a guarded IMP from platform::objc::Implementation)
// and the type encoding, written as the pair chain
// selector : (implementation : encoding).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/Object.h"
#include "framework/core/Pair.h"
#include "framework/core/Variant.h"

class Tuple : public framework::Object {
public:
    // The elements, copied (objects they hold are shared, not cloned).
    explicit Tuple(std::vector<framework::Variant> elements = {});
    // From a chain of pairs: a : b : c gives (a, b, c); a pair on the left
    // stays one element; a Nil chain gives the empty tuple.
    explicit Tuple(const framework::Ref<framework::Pair>& chain);

    int64_t Count() const noexcept { return static_cast<int64_t>(elements_.size()); }
    // The element at `index` (from 0); OutOfBoundsException outside.
    const framework::Variant& operator[](int64_t index) const;
    // -1, 0 or 1: a longer tuple orders after a shorter one whatever the
    // elements; equal lengths compare element by element (the framework's
    // variant order); any tuple orders after Nil.
    int64_t Operator_Compare(const Tuple* other) const;

private:
    std::vector<framework::Variant> elements_;
};

inline framework::Ref<Tuple> MakeTuple(const framework::Ref<framework::Pair>& chain) {
    return framework::New<Tuple>(chain);
}
