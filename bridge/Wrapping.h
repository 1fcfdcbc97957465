// A platform answer wrapped (Nil for nil), the rule under the members'
// result helpers (bridge/Members.h).
#pragma once

#include "bridge/NSObject.h"
#include "bridge/WrapperBlocks.h"
#include "framework/core/Object.h"

namespace Cocoa {

// A new wrapper that retains `object`; Nil for nil.
template <class W>
framework::Ref<W> WrapRetained(::id object) {
    return object == nullptr ? framework::Ref<W>() : NewWrapper<W>(object, false);
}

}  // namespace Cocoa
