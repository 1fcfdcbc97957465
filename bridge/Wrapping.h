// Small rules that wrapper members share: a platform answer wrapped (Nil for
// nil), and the pointer of an optional wrapper argument.
#pragma once

#include "bridge/NSObject.h"
#include "framework/core/Object.h"

namespace Cocoa {

// A new wrapper that retains `object`; Nil for nil.
template <class W>
framework::Ref<W> WrapRetained(::id object) {
    return object == nullptr ? framework::Ref<W>() : framework::New<W>(object, false);
}

// The wrapped pointer; nil for Nil (and, naturally, for a wrapper of nil).
inline ::id PointerOf(const framework::Ref<NSObject>& wrapper) noexcept {
    return wrapper.IsNil() ? nullptr : wrapper->id();
}

}  // namespace Cocoa
