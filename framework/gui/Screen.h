// The screens of the display: their count, and the frame and available area
// (without the menu bar and panels the platform reserves) of each, in
// top-left coordinates: x grows to the right and y downwards from the top-left
// corner of screen 0, the first screen of the platform's list.
#pragma once

#include <cstdint>

#include "framework/core/Object.h"
#include "platform/objc/StrongId.h"

namespace framework {

class Screen : public Object {
public:
    // The number of screens; 0 without a display. Main thread only (as every
    // member here: ThreadAccessingUIException elsewhere).
    static int64_t Count();
    // The screen at the index (0 for the first); an index outside 0 to
    // Count() - 1 raises OutOfBoundsException.
    static Ref<Screen> At(int64_t index);

    explicit Screen(platform::objc::StrongId screen, int64_t index);

    int64_t Index() const noexcept { return index_; }
    // The whole screen.
    int64_t Left() const;
    int64_t Top() const;
    int64_t Width() const;
    int64_t Height() const;
    // The part that windows may use.
    int64_t AvailableLeft() const;
    int64_t AvailableTop() const;
    int64_t AvailableWidth() const;
    int64_t AvailableHeight() const;
    // Bits per pixel.
    int64_t Depth() const;
    // The NSScreen.
    id Handle() const noexcept { return screen_.Get(); }

private:
    struct Area {
        int64_t left, top, width, height;
    };
    Area Frame(bool available) const;

    platform::objc::StrongId screen_;
    int64_t index_;
};

// The number of screens (Screen::Count()).
inline int64_t ScreenCount() { return Screen::Count(); }

}  // namespace framework
