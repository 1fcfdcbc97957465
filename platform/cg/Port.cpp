/*
 * Wraps another library's cairo image surface in a new context and ties that library's callbacks
 * to it.
 */
#include "platform/cg/Port.h"

#include "platform/cg/Context.h"

using namespace platform::cg;

extern "C" CGContextRef hostbind_cg_context_create_for_surface(cairo_surface_t* surface, void (*changed)(void*),
                                                               void (*release)(void*), void* info) {
    if (surface == nullptr || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
        return nullptr;
    }
    return Guarded<CGContextRef>(nullptr, [&]() -> CGContextRef {
        auto state = std::make_unique<ContextState>(surface, cairo_image_surface_get_height(surface));
        if (!state->Usable()) return nullptr;
        CGContextRef made = NewContext(std::move(state));
        // Set last: if an earlier step fails, the state goes without ever holding the callbacks,
        // so `release` is not called and `info` stays the caller's to free.
        if (made != nullptr) As<ContextState>(made)->port = {changed, release, info};
        return made;
    });
}
