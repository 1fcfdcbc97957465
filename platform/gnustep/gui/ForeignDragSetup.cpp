// The dragging info that a drag of another X11 program sets up as it enters.
//
// Mended: for each XdndEnter of another program's drag, gnustep-back 0.29
// sets its dragging info up (-[XGDragView setupDragInfoFromXEvent:]): no
// source, an external destination, every operation, and the shared drag
// pasteboard assigned over the pasteboard it held. It reads the old
// pasteboard, asks for the shared one and releases the old one after the
// answer. That answer comes from the pasteboard server, at every call, and
// while it waits for it the run loop handles the X events queued behind
// (the back end's watcher is triggered for events that Xlib holds
// already): a second XdndEnter among them runs the same setup inside the
// first one and releases the same old pasteboard, which the first one
// then releases again; an XdndLeave among them releases it as well. With
// two drags that a busy program (a conversion on the main thread) could
// not answer, the program died of SIGSEGV once they were handled, in every
// run: the pasteboard released twice was the one of the drop before it.
// So the shared drag pasteboard is asked for once, for the process's first
// such drag, and kept: no X event is handled inside a setup after that one.
// The first one may still be entered again from inside, and every setup
// changes the dragging info in one step once the answer is there, so a
// setup that runs inside another leaves nothing released twice.
#include <dlfcn.h>

#include <cstddef>

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

extern "C" id GSCurrentServer(void);

namespace platform::gnustep::gui::completions {

namespace {

using objc::NSUInteger;
using objc::Sel;

constexpr NSUInteger kDragOperationAll = 15;  // NSDragOperationAll

IMP dragSetCurrentServer = nullptr;

// The dragging info's fields (GNUstepGUI/GSDragView.h).
struct DragInfoFields {
    ptrdiff_t pasteboard = -1;
    ptrdiff_t source = -1;
    ptrdiff_t operationMask = -1;
    ptrdiff_t external = -1;
};
DragInfoFields dragInfoFields;

// GNUstep's shared drag pasteboard, retained for the rest of the process
// once the server answered: later setups need no answer.
id keptDragPasteboard = nullptr;

id SharedDragPasteboard() {
    if (keptDragPasteboard != nullptr) return keptDragPasteboard;
    auto* const name = static_cast<id*>(::dlsym(RTLD_DEFAULT, "NSDragPboard"));
    if (name == nullptr || *name == nullptr) return nullptr;
    // The server's answer: X events are handled meanwhile, a setup among
    // them, which may have kept a pasteboard first.
    const id answer = Msg<id, id>(objc::AsId(objc::CachedClass<"NSPasteboard">()), Sel<"pasteboardWithName:">(), *name);
    if (keptDragPasteboard == nullptr && answer != nullptr) keptDragPasteboard = Msg<id>(answer, Sel<"retain">());
    return keptDragPasteboard;
}

template <class T>
T& DragInfoField(id object, ptrdiff_t offset) {
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + offset);
}

// -[XGDragView setupDragInfoFromXEvent:], as the back end's, with the
// pasteboard asked for before any field changes.
void SetupDragInfo(id self, SEL, void*) {
    const id pasteboard = SharedDragPasteboard();
    // Nothing from here on runs the loop.
    DragInfoField<id>(self, dragInfoFields.source) = nullptr;  // not retained, as the back end keeps it
    DragInfoField<BOOL>(self, dragInfoFields.external) = YES;
    DragInfoField<NSUInteger>(self, dragInfoFields.operationMask) = kDragOperationAll;
    id& held = DragInfoField<id>(self, dragInfoFields.pasteboard);
    const id old = held;
    held = pasteboard != nullptr ? Msg<id>(pasteboard, Sel<"retain">()) : nullptr;
    if (old != nullptr) Msg<void>(old, Sel<"release">());
}

void InstallOnDragView() {
    const Class view = objc::ClassNamed("XGDragView");
    if (view == nullptr) return;
    const SEL selector = Sel<"setupDragInfoFromXEvent:">();
    // Only the back end's own method, with every field it sets.
    if (class_getInstanceMethod(view, selector) == nullptr) return;
    DragInfoFields found;
    found.pasteboard = objc::InstanceVariableOffset(view, "dragPasteboard");
    found.source = objc::InstanceVariableOffset(view, "dragSource");
    found.operationMask = objc::InstanceVariableOffset(view, "operationMask");
    found.external = objc::InstanceVariableOffset(view, "destExternal");
    if (found.pasteboard < 0 || found.source < 0 || found.operationMask < 0 || found.external < 0) return;
    if (!FirstToComplete(view, "hostbindForeignDragSetup")) return;
    dragInfoFields = found;
    ReplaceUnguarded<&SetupDragInfo>(view, selector);
}

// +[GSDisplayServer setCurrentServer:]: the back end's classes are loaded
// with its bundle, when the shared application makes its server.
void DragSetCurrentServer(id self, SEL cmd, id server) {
    CallImp<void, id>(dragSetCurrentServer, self, cmd, server);
    if (server != nullptr) InstallOnDragView();
}

}  // namespace

void ForeignDragSetup() {
    const Class display = objc::CachedClass<"GSDisplayServer">();
    if (display == nullptr || !FirstToComplete(display, "hostbindForeignDragSetupOnServer")) return;
    if (GSCurrentServer() != nullptr) InstallOnDragView();
    dragSetCurrentServer =
        ReplaceUnguarded<&DragSetCurrentServer>(object_getClass(objc::AsId(display)), Sel<"setCurrentServer:">());
}

}  // namespace platform::gnustep::gui::completions
