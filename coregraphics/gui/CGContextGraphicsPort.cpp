/*
 * Wraps the platform context behind a Graphics as a drawing context; the handle is passed as not
 * owned, so the port holds its own retain.
 */
#include "coregraphics/gui/CGContextGraphicsPort.h"

namespace CoreGraphics {

namespace {

CoreFoundation::CFTypeRef ContextOf(const framework::Ref<framework::Graphics>& graphics) {
    if (graphics.IsNil()) throw framework::NilObjectException("CGContextGraphicsPort: the Graphics is Nil");
    return CoreFoundation::CFTypeRef{graphics->Handle(framework::Graphics::kHandleCGContext)};
}

}  // namespace

CGContextGraphicsPort::CGContextGraphicsPort(const framework::Ref<framework::Graphics>& graphics)
    : CGContext(ContextOf(graphics), false, ClassID()) {
    (void)Port;
}

}  // namespace CoreGraphics
