// Implemented by every wrapper of a platform object: the wrapped object's
// natural value as a framework Variant. Conversions of platform collections
// to framework values ask each element's wrapper for it.
#pragma once

#include "framework/core/Variant.h"

namespace Cocoa {

class objHasVariantValue {
public:
    virtual ~objHasVariantValue() = default;
    virtual framework::Variant VariantValue() = 0;
};

}  // namespace Cocoa
