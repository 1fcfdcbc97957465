#include "framework/gui/MouseCursor.h"

#include <unordered_map>
#include <vector>

#include "framework/core/Immortal.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/core/Exceptions.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

namespace framework {

namespace objc = platform::objc;

namespace {

// A view's cursor lives in AppKit's cursor rectangles, which the window
// rebuilds (discardCursorRects, then resetCursorRects of every view) whenever
// they were invalidated: after moves, size changes and key-window changes.
// So each view class that shows a framework cursor gets its resetCursorRects
// wrapped once: a view with a cursor in the table below adds one rectangle
// over its visible area; any other view runs the class's own method.
//
// All of this runs on the main thread, as AppKit's cursor handling does.
struct ViewEntry {
    objc::StrongId view;  // kept alive while it has a framework cursor
    Ref<MouseCursor> cursor;
};
std::unordered_map<id, ViewEntry>& ViewCursors() {
    static Immortal<std::unordered_map<id, ViewEntry>> table;
    return table.Get();
}
// The class's own resetCursorRects before it was wrapped.
std::unordered_map<Class, IMP>& Originals() {
    static Immortal<std::unordered_map<Class, IMP>> originals;
    return originals.Get();
}
// Nested runs of the wrapper for one view: an overriding subclass calling
// super reaches the wrapper again, which must then go on with the next
// wrapped class above the one it ran last.
struct Frame {
    id view;
    Class ranFrom;
};
thread_local std::vector<Frame> frames;

void WrappedResetCursorRects(id self, SEL cmd) {
    auto& table = ViewCursors();
    if (const auto entry = table.find(self); entry != table.end()) {
        const auto visible = objc::Send<appkit::Rect>(self, objc::Sel<"visibleRect">());
        objc::Send<void(appkit::Rect, id)>(self, objc::Sel<"addCursorRect:cursor:">(), visible,
                                          entry->second.cursor->Handle());
        return;
    }
    Class start = object_getClass(self);
    if (!frames.empty() && frames.back().view == self) start = class_getSuperclass(frames.back().ranFrom);
    auto& originals = Originals();
    for (Class cls = start; cls != nullptr; cls = class_getSuperclass(cls)) {
        const auto original = originals.find(cls);
        if (original == originals.end()) continue;
        frames.push_back(Frame{self, cls});
        struct Pop {
            ~Pop() { frames.pop_back(); }
        } pop;
        reinterpret_cast<void (*)(id, SEL)>(reinterpret_cast<void (*)()>(original->second))(self, cmd);
        return;
    }
}

void WrapClassOf(id view) {
    Class cls = object_getClass(view);
    SEL sel = objc::Sel<"resetCursorRects">();
    // Guarded: no exception may unwind into AppKit.
    const IMP wrapper = objc::Implementation<&WrappedResetCursorRects>();
    // A class that inherits the wrapper unchanged is served by it already.
    if (class_getMethodImplementation(cls, sel) == wrapper) return;
    if (Originals().contains(cls)) return;
    const IMP original = class_getMethodImplementation(cls, sel);
    Originals().emplace(cls, original);
    platform::objc::ReplaceMethod(cls, sel, wrapper, "v@:");
}

// GNUstep invalidates the cursor rectangles of a view only when it had
// some already; so the window rebuilds them all now.
void RebuildCursorRects(id view) {
    id window = objc::Send<id>(view, objc::Sel<"window">());
    if (window == nullptr) return;
    objc::Send<void(id)>(window, objc::Sel<"invalidateCursorRectsForView:">(), view);
    objc::Send<void>(window, objc::Sel<"resetCursorRects">());
}

bool MouseIsOver(id view) {
    id window = objc::Send<id>(view, objc::Sel<"window">());
    if (window == nullptr) return false;
    const auto inWindow = objc::Send<appkit::Point>(window, objc::Sel<"mouseLocationOutsideOfEventStream">());
    const auto point = objc::Send<appkit::Point(appkit::Point, id)>(view, objc::Sel<"convertPoint:fromView:">(),
                                                                    inWindow, nullptr);
    const auto visible = objc::Send<appkit::Rect>(view, objc::Sel<"visibleRect">());
    return point.x >= visible.origin.x && point.y >= visible.origin.y &&
           point.x < visible.origin.x + visible.size.width && point.y < visible.origin.y + visible.size.height;
}

Ref<MouseCursor> Standard(const char* selector) {
    appkit::RequireMainThread("MouseCursor");
    appkit::EnsureSharedApplication();
    objc::AutoreleasePool pool;
    return New<MouseCursor>(objc::StrongId::Retain(objc::Send<id>(objc::CachedClass<"NSCursor">(), selector)));
}

}  // namespace

MouseCursor::MouseCursor(objc::StrongId cursor) : cursor_(std::move(cursor)) {
    if (!cursor_) throw NilObjectException("A mouse cursor needs a platform cursor");
}

void MouseCursor::Show() const {
    appkit::RequireMainThread("MouseCursor");
    objc::Send<void>(cursor_.Get(), objc::Sel<"set">());
}

namespace Cursors {
// The platform's cursors are shared objects; one wrapper each for the run.
Ref<MouseCursor> StandardPointer() {
    static const Immortal<Ref<MouseCursor>> cursor(Standard("arrowCursor"));
    return cursor.Get();
}
Ref<MouseCursor> FingerPointer() {
    static const Immortal<Ref<MouseCursor>> cursor(Standard("pointingHandCursor"));
    return cursor.Get();
}
Ref<MouseCursor> IBeam() {
    static const Immortal<Ref<MouseCursor>> cursor(Standard("IBeamCursor"));
    return cursor.Get();
}
Ref<MouseCursor> Crosshair() {
    static const Immortal<Ref<MouseCursor>> cursor(Standard("crosshairCursor"));
    return cursor.Get();
}
Ref<MouseCursor> HandOpen() {
    static const Immortal<Ref<MouseCursor>> cursor(Standard("openHandCursor"));
    return cursor.Get();
}
Ref<MouseCursor> HandClosed() {
    static const Immortal<Ref<MouseCursor>> cursor(Standard("closedHandCursor"));
    return cursor.Get();
}
}  // namespace Cursors

Ref<MouseCursor> CurrentMouseCursor() {
    appkit::RequireMainThread("MouseCursor");
    objc::AutoreleasePool pool;
    id current = objc::Send<id>(objc::CachedClass<"NSCursor">(), objc::Sel<"currentCursor">());
    if (current == nullptr) return nullptr;
    return New<MouseCursor>(objc::StrongId::Retain(current));
}

void SetViewMouseCursor(id view, const Ref<MouseCursor>& cursor) {
    appkit::RequireMainThread("MouseCursor");
    if (view == nullptr) throw NilObjectException("SetViewMouseCursor needs a view");
    objc::AutoreleasePool pool;
    auto& table = ViewCursors();
    const auto old = table.find(view);
    const Ref<MouseCursor> previous = old == table.end() ? nullptr : old->second.cursor;
    // The entry holds the view's reference of ours: it is kept to the end,
    // as the view is used after the entry goes.
    ViewEntry removed;
    if (cursor) {
        WrapClassOf(view);
        table.insert_or_assign(view, ViewEntry{objc::StrongId::Retain(view), cursor});
        RebuildCursorRects(view);
    } else if (old != table.end()) {
        removed = std::move(old->second);
        table.erase(old);
        RebuildCursorRects(view);
    }
    if (MouseIsOver(view)) {
        if (cursor) cursor->Show();
        return;
    }
    // When the cursor changes while the mouse is outside the view (as a
    // link's exit event sets the arrow), the view's old cursor may still be
    // on screen: the window dropped the rectangle the mouse just left before
    // it took its cursor back.
    if (previous && objc::Send<id>(objc::CachedClass<"NSCursor">(), objc::Sel<"currentCursor">()) == previous->Handle()) {
        Cursors::StandardPointer()->Show();
    }
}

Ref<MouseCursor> ViewMouseCursor(id view) {
    const auto& table = ViewCursors();
    const auto entry = table.find(view);
    return entry == table.end() ? nullptr : entry->second.cursor;
}

}  // namespace framework
