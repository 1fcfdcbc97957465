// Mouse cursors: the platform's standard shapes, and the cursor that a view
// (a control's handle) shows while the mouse is over it.
#pragma once

#include "framework/core/Object.h"
#include "platform/objc/StrongId.h"

namespace framework {

class MouseCursor : public Object {
public:
    // Wraps an NSCursor (Nil raises NilObjectException).
    explicit MouseCursor(platform::objc::StrongId cursor);

    // The NSCursor.
    id Handle() const noexcept { return cursor_.Get(); }
    // Shows the cursor now; the next cursor area the mouse enters replaces it.
    void Show() const;

    friend bool operator==(const MouseCursor& a, const MouseCursor& b) noexcept {
        return a.cursor_.Get() == b.cursor_.Get();
    }

private:
    platform::objc::StrongId cursor_;
};

// The platform's cursors. Main thread only (ThreadAccessingUIException).
namespace Cursors {
// The standard arrow.
Ref<MouseCursor> StandardPointer();
// The pointing hand of links.
Ref<MouseCursor> FingerPointer();
// The text cursor.
Ref<MouseCursor> IBeam();
Ref<MouseCursor> Crosshair();
Ref<MouseCursor> HandOpen();
Ref<MouseCursor> HandClosed();
}  // namespace Cursors

// The cursor on screen now (Nil when the platform shows none of its own).
Ref<MouseCursor> CurrentMouseCursor();

// Sets the cursor shown while the mouse is over the view (an NSView);
// Nil gives the view back its own cursor. It takes effect at once when the
// mouse is over the view, and stays when the view moves or changes size.
// Main thread only.
void SetViewMouseCursor(id view, const Ref<MouseCursor>& cursor);
// The cursor set for the view, Nil when none.
Ref<MouseCursor> ViewMouseCursor(id view);

}  // namespace framework
