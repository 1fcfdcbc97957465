// Window transparency: the opacity of a framework window's platform window.
#pragma once

#include "framework/core/Object.h"
#include "framework/gui/Window.h"

namespace WindowManager {

// Sets the opacity (0 to 1) of the window's platform window. A value
// outside 0 to 1, or one that is not a number, is ignored (not clamped); a
// window without a platform window is skipped. A Nil window raises
// NilObjectException.
void Alpha(const framework::Ref<framework::Window>& window, double value);

}  // namespace WindowManager
