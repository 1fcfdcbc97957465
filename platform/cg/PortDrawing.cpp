// Drawing by another library (AppKit's graphics contexts over a port) on a
// context's surface: its cairo context, and the notice after drawing.
#include "platform/cg/Context.h"
#include "platform/cg/Port.h"

using namespace platform::cg;

extern "C" cairo_t* hostbind_cg_context_get_cairo(CGContextRef c) {
    ContextState* state = As<ContextState>(c);
    return state != nullptr && state->Heal() ? state->cr : nullptr;
}

extern "C" void hostbind_cg_context_drawn(CGContextRef c) {
    GuardedVoid([&] {
        if (ContextState* state = As<ContextState>(c)) {
            cairo_surface_flush(state->surface);
            state->Finish();
        }
    });
}
