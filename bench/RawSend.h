// The peer of the wrappers in the GUI benchmarks: a raw GNUstep send, the
// runtime's look-up, then the call with the exact type (structures through
// the same look-up, as the typed send makes them).
#pragma once

#include "platform/objc/Send.h"

namespace benchsupport {

template <class R, class... A>
R Raw(id receiver, SEL selector, A... args) {
    using Function = R (*)(id, SEL, A...);
    const IMP imp = objc_msg_lookup(receiver, selector);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(imp))(receiver, selector, args...);
}

}  // namespace benchsupport
