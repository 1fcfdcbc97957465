/*
 * Turns C++ calls on a window controller into Objective-C messages to the platform object that
 * id() returns. The class holds no fields of its own, so a getter asks the platform again on each
 * call. Booleans are converted to and from BOOL at this edge, while windows, documents and the
 * autosave name cross as Ref wrappers. The constructor refuses a Nil window, whereas the setters
 * for the window, document and autosave name pass Nil on as nil.
 */
#include "cocoa/windows/NSWindowController.h"

#include "bridge/Members.h"

namespace Cocoa {

using framework::Ref;

// The window's pointer is taken first, so that a Nil window allocates
// nothing.
NSWindowController::NSWindowController(const Ref<NSWindow>& window)
    : NSWindowController(
          [](::id pointer) {
              // Required(window) is the lambda's argument and so is evaluated before this body
              // runs; moving it inside would lose that order. The true below hands ownership of
              // the new object to the wrapper.
              return NewObject<::id(::id)>(CachedClass<"NSWindowController">(), Sel<"initWithWindow:">(), pointer);
          }(Required(window)),
          true) {}

void NSWindowController::Close() { SendInPool<void>(id(), Sel<"close">()); }

void NSWindowController::ShowWindow() { SendInPool<void(::id)>(id(), Sel<"showWindow:">(), id()); }

void NSWindowController::SetDocumentEdited(bool edited) {
    SendInPool<void(BOOL)>(id(), Sel<"setDocumentEdited:">(), edited ? YES : NO);
}

void NSWindowController::SynchronizeWindowTitleWithDocumentName() {
    SendInPool<void>(id(), Sel<"synchronizeWindowTitleWithDocumentName">());
}

Ref<NSString> NSWindowController::WindowTitleForDocumentDisplayName(const Ref<NSString>& displayName) {
    if (displayName.IsNil()) throw framework::NilObjectException("WindowTitleForDocumentDisplayName: the display name is Nil");
    // The name is copied out only after the Nil check, since the arrow would otherwise go through
    // a Nil reference.
    const framework::String name = displayName->StringValue();
    const framework::String title =
        SendString<::id(::id)>(id(), Sel<"windowTitleForDocumentDisplayName:">(), Text(name).Get());
    return framework::New<NSString>(title);
}

Ref<NSDocument> NSWindowController::Document() const {
    return SendWrapped<NSDocument, ::id>(id(), Sel<"document">());
}

void NSWindowController::SetDocument(const Ref<NSDocument>& document) {
    SendInPool<void(::id)>(id(), Sel<"setDocument:">(), Optional(document));
}

// Comparing with NO accepts any non-zero BOOL as true, which a comparison with YES would not.
bool NSWindowController::IsWindowLoaded() const { return Send<BOOL>(id(), Sel<"isWindowLoaded">()) != NO; }

bool NSWindowController::ShouldCascadeWindows() const {
    return Send<BOOL>(id(), Sel<"shouldCascadeWindows">()) != NO;
}

void NSWindowController::SetShouldCascadeWindows(bool cascade) {
    Send<void(BOOL)>(id(), Sel<"setShouldCascadeWindows:">(), cascade ? YES : NO);
}

bool NSWindowController::ShouldCloseDocument() const {
    return Send<BOOL>(id(), Sel<"shouldCloseDocument">()) != NO;
}

void NSWindowController::SetShouldCloseDocument(bool close) {
    Send<void(BOOL)>(id(), Sel<"setShouldCloseDocument:">(), close ? YES : NO);
}

Ref<NSWindow> NSWindowController::Window() const { return SendWrapped<NSWindow, ::id>(id(), Sel<"window">()); }

void NSWindowController::SetWindow(const Ref<NSWindow>& window) {
    SendInPool<void(::id)>(id(), Sel<"setWindow:">(), Optional(window));
}

Ref<NSString> NSWindowController::WindowFrameAutosaveName() const {
    return SendWrapped<NSString, ::id>(id(), Sel<"windowFrameAutosaveName">());
}

void NSWindowController::SetWindowFrameAutosaveName(const Ref<NSString>& name) {
    SendInPool<void(::id)>(id(), Sel<"setWindowFrameAutosaveName:">(), Optional(name));
}

}  // namespace Cocoa
