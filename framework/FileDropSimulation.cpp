/*
 * Plays a drop of files onto a window's content view without a mouse. The paths go onto a uniquely
 * named pasteboard, and the view is then sent the drag destination messages one after another. The
 * dragging info it receives is an instance of an Objective-C class built at run time, whose
 * methods answer from the shared gDragging. That state must be filled before the first message and
 * stay in place until the last one returns.
 */
#include "framework/FileDropSimulation.h"

#include <string_view>

#include "framework/AppKitSupport.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/StrongId.h"

namespace framework::testing {

namespace {

using appkit::NSInteger;
using appkit::NSUInteger;
using appkit::Point;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;

// The dragging info answers from the one drop under way (main thread only).
struct Dragging {
    id pasteboard = nullptr;
    Point location;                 // window base coordinates
    NSUInteger mask = 1 | 4;        // copy and generic, as a file manager offers
    id window = nullptr;
};
Dragging gDragging;

id Pasteboard(id, SEL) { return gDragging.pasteboard; }
Point Location(id, SEL) { return gDragging.location; }
NSUInteger Mask(id, SEL) { return gDragging.mask; }
// AppKit reports a nil source for a drag that began in another application, so the drop looks like
// one from outside.
id Source(id, SEL) { return nullptr; }
id Destination(id, SEL) { return gDragging.window; }
NSInteger Sequence(id, SEL) { return 1; }

// The static builds and registers the class on the first call only, because the runtime accepts a
// class name once.
Class DraggingInfoClass() {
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

bool DropFiles(Window& window, const std::vector<std::string>& paths, int left, int top) {
    appkit::RequireMainThread("A simulated drop");
    const platform::objc::AutoreleasePool pool;
    id pasteboard = Send<id>(CachedClass<"NSPasteboard">(), Sel<"pasteboardWithUniqueName">());
    const auto info =
        platform::objc::StrongId::Adopt(Send<id>(Send<id>(DraggingInfoClass(), Sel<"alloc">()), Sel<"init">()));

    id names = Send<id>(CachedClass<"NSMutableArray">(), Sel<"array">());
    for (const std::string& path : paths) {
        const auto name = appkit::ToNSString(std::string_view(path));
        Send<void(id)>(names, Sel<"addObject:">(), name.Get());
    }
    id type = appkit::Constant("NSFilenamesPboardType");
    // A type has to be declared before its data is set; the pasteboard refuses data for an
    // undeclared type.
    Send<NSInteger(id, id)>(pasteboard, Sel<"declareTypes:owner:">(), appkit::ArrayOf({type}), nullptr);
    Send<BOOL(id, id)>(pasteboard, Sel<"setPropertyList:forType:">(), names, type);

    // AppKit measures y from the bottom of the window, so top is subtracted from the height: top
    // 40 in a height of 400 becomes y 360.
    gDragging = Dragging{pasteboard, {static_cast<double>(left), static_cast<double>(window.Height() - top)}, 1 | 4,
                         window.Handle()};
    id view = window.ContentView();
    // Each message goes out only if the one before was accepted: operation 0 from draggingEntered:
    // or NO from the next two ends the chain.
    bool accepted = Send<NSUInteger(id)>(view, Sel<"draggingEntered:">(), info.Get()) != 0 &&
                    Send<BOOL(id)>(view, Sel<"prepareForDragOperation:">(), info.Get()) &&
                    Send<BOOL(id)>(view, Sel<"performDragOperation:">(), info.Get());
    if (accepted) Send<void(id)>(view, Sel<"concludeDragOperation:">(), info.Get());
    // A uniquely named pasteboard outlives its local object until it is released globally, which
    // must wait until the view has finished reading.
    Send<void>(pasteboard, Sel<"releaseGlobally">());
    gDragging = Dragging{};
    return accepted;
}

}  // namespace framework::testing
