// A drawing context over a framework Graphics: the CoreGraphics context
// through which the Graphics draws on its picture (Graphics::Handle kind 5),
// retained for the life of the port.
#pragma once

#include "coregraphics/CGContext.h"
#include "framework/gui/Graphics.h"

namespace CoreGraphics {

class CGContextGraphicsPort : public CGContext {
public:
    // Nil raises NilObjectException. A Graphics without a context gives a
    // port holding nil.
    explicit CGContextGraphicsPort(const framework::Ref<framework::Graphics>& graphics);

private:
    // Never set: the drawing state lives in the platform context.
    void* Port = nullptr;
};

}  // namespace CoreGraphics
