#include "cocoa/windows/WindowManager.h"

#include "platform/objc/Send.h"

namespace WindowManager {

void Alpha(const framework::Ref<framework::Window>& window, double value) {
    const ::id handle = window->Handle();
    if (handle == nullptr) return;
    // "Not a number" fails both comparisons, so it is ignored like any other
    // value outside the range instead of reaching the platform.
    if (!(value >= 0.0 && value <= 1.0)) return;
    platform::objc::Send<void(double)>(handle, "setAlphaValue:", value);
}

}  // namespace WindowManager
