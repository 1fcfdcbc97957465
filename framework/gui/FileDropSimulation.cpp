/*
 * Plays the source's part in an AppKit drag by sending a window's content view the messages a real
 * drag would send. A DragSession fills the file-wide gDragging record and makes a dragging info
 * object whose answers are read from that record or are constants, so the object holds no state of
 * its own. Files go onto the pasteboard first, then come Enter, Perform and Conclude; the
 * destructor resets the record.
 */
#include "framework/gui/FileDropSimulation.h"

#include <string_view>

#include "framework/gui/AppKitSupport.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

namespace framework::testing {

namespace {

using appkit::NSInteger;
using appkit::NSUInteger;
using appkit::Point;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;

// The dragging info answers from the one session under way.
struct Dragging {
    id pasteboard = nullptr;
    Point location;           // window base coordinates
    NSUInteger mask = 1 | 4;  // copy and generic, as a file manager offers
    id window = nullptr;
};
Dragging gDragging;

id Pasteboard(id, SEL) { return gDragging.pasteboard; }
Point Location(id, SEL) { return gDragging.location; }
NSUInteger Mask(id, SEL) { return gDragging.mask; }
// AppKit answers nil here when a drag comes from another application, as one from a file manager
// does.
id Source(id, SEL) { return nullptr; }
id Destination(id, SEL) { return gDragging.window; }
NSInteger Sequence(id, SEL) { return 1; }

Class DraggingInfoClass() {
    // Class names are unique in the Objective-C runtime, so the class is registered once and later
    // sessions reuse it.
    static const Class cls = [] {
        platform::objc::ClassBuilder builder(CachedClass<"NSObject">(), "HostbindTestDraggingInfo");
        builder.AddMethod<&Pasteboard>(Sel<"draggingPasteboard">());
        builder.AddMethod<&Location>(Sel<"draggingLocation">());
        builder.AddMethod<&Mask>(Sel<"draggingSourceOperationMask">());
        builder.AddMethod<&Source>(Sel<"draggingSource">());
        builder.AddMethod<&Destination>(Sel<"draggingDestinationWindow">());
        builder.AddMethod<&Sequence>(Sel<"draggingSequenceNumber">());
        return builder.Register();
    }();
    return cls;
}

}  // namespace

DragSession::DragSession(Window& window, int left, int top) : window_(window) {
    appkit::RequireMainThread("A simulated drag");
    pasteboard_ = Send<id>(CachedClass<"NSPasteboard">(), Sel<"pasteboardWithUniqueName">());
    info_ = platform::objc::StrongId::Adopt(Send<id>(Send<id>(DraggingInfoClass(), Sel<"alloc">()), Sel<"init">()));
    // Window base coordinates grow upwards, so top is taken from the window's height: top 40 in a
    // window 300 high gives y 260.
    gDragging = Dragging{pasteboard_, {static_cast<double>(left), static_cast<double>(window.Height() - top)}, 1 | 4,
                         window.Handle()};
}

DragSession::~DragSession() {
    // An exception leaving the destructor would end the program.
    try {
        Send<void>(pasteboard_, Sel<"releaseGlobally">());
    } catch (...) {
        // The pasteboard server may be gone already; nothing to give back then.
    }
    gDragging = Dragging{};
}

void DragSession::OfferFiles(const std::vector<std::string>& paths) {
    const platform::objc::AutoreleasePool pool;
    id names = Send<id>(CachedClass<"NSMutableArray">(), Sel<"array">());
    for (const std::string& path : paths) {
        const auto name = appkit::ToNSString(std::string_view(path));
        Send<void(id)>(names, Sel<"addObject:">(), name.Get());
    }
    id type = appkit::Constant("NSFilenamesPboardType");
    // Types are declared before data is set. Declaring also empties the pasteboard, so a second
    // call replaces the first list; no owner is needed because the data follows at once.
    Send<NSInteger(id, id)>(pasteboard_, Sel<"declareTypes:owner:">(), appkit::ArrayOf({type}), nullptr);
    Send<BOOL(id, id)>(pasteboard_, Sel<"setPropertyList:forType:">(), names, type);
}

void DragSession::SetSourceMask(unsigned long mask) { gDragging.mask = mask; }

unsigned long DragSession::Enter() {
    return Send<NSUInteger(id)>(window_.ContentView(), Sel<"draggingEntered:">(), info_.Get());
}

bool DragSession::Perform() {
    id view = window_.ContentView();
    // A view that refuses to prepare is not asked to perform.
    return Send<BOOL(id)>(view, Sel<"prepareForDragOperation:">(), info_.Get()) &&
           Send<BOOL(id)>(view, Sel<"performDragOperation:">(), info_.Get());
}

void DragSession::Conclude() { Send<void(id)>(window_.ContentView(), Sel<"concludeDragOperation:">(), info_.Get()); }

bool DropFiles(Window& window, const std::vector<std::string>& paths, int left, int top) {
    // Declared before the session, so that it drains after the session's destructor has sent its
    // last message to the autoreleased pasteboard.
    const platform::objc::AutoreleasePool pool;
    DragSession drag(window, left, top);
    drag.OfferFiles(paths);
    const bool accepted = drag.Enter() != 0 && drag.Perform();
    if (accepted) drag.Conclude();
    return accepted;
}

}  // namespace framework::testing
