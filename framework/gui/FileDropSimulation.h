// For tests and test tools: a drop of files on a window through AppKit's
// real drag destination (the window's content view), with a dragging info
// over a real pasteboard, as a file manager's drag would give it.
#pragma once

#include <string>
#include <vector>

#include "framework/gui/Window.h"
#include "platform/objc/StrongId.h"

namespace framework::testing {

// One drag over a window, its steps run one by one in AppKit's order. One
// session at a time; main thread only.
class DragSession {
public:
    // The drag points at (left, top) of the window's content (top-left origin).
    explicit DragSession(Window& window, int left = 30, int top = 40);
    ~DragSession();
    DragSession(const DragSession&) = delete;
    DragSession& operator=(const DragSession&) = delete;

    // The drag's own pasteboard.
    id Pasteboard() const noexcept { return pasteboard_; }
    // Offers the files (POSIX paths) as the drag's content.
    void OfferFiles(const std::vector<std::string>& paths);
    // The operations the source allows (copy and generic, as a file manager).
    void SetSourceMask(unsigned long mask);

    // draggingEntered: the operation the window would do (0: refused).
    unsigned long Enter();
    // prepareForDragOperation: and performDragOperation:.
    bool Perform();
    // concludeDragOperation:.
    void Conclude();

private:
    Window& window_;
    id pasteboard_ = nullptr;
    platform::objc::StrongId info_;
};

// A whole drop: offer, enter, perform and conclude. True when the window
// took it.
bool DropFiles(Window& window, const std::vector<std::string>& paths, int left = 30, int top = 40);

}  // namespace framework::testing
