// Wrappers of AppKit's window controllers and documents.
#pragma once

#include "cocoa/text/NSString.h"
#include "cocoa/windows/NSResponder.h"
#include "framework/core/Object.h"

namespace Cocoa {

class NSDocument : public NSObject {
public:
    using NSObject::NSObject;
};

class NSWindowController : public NSResponder {
public:
    NSWindowController(::id object, bool hasOwnership) : NSResponder(object, hasOwnership) {}
    // A new controller of the window (a wrapper of nil: none). A Nil window
    // raises NilObjectException before anything is made.
    explicit NSWindowController(const framework::Ref<NSWindow>& window);

    virtual void Close();
    // "showWindow:" with the controller itself as the sender.
    virtual void ShowWindow();
    // Write-only: the platform offers no reading of it here.
    virtual void SetDocumentEdited(bool edited);
    virtual void SynchronizeWindowTitleWithDocumentName();
    // The title the controller gives its window for a document of that
    // name, as a new string. Nil raises NilObjectException.
    virtual framework::Ref<NSString> WindowTitleForDocumentDisplayName(const framework::Ref<NSString>& displayName);

    // The getters answer a wrapper, of nil when there is none; the setters
    // take Nil as nil.
    framework::Ref<NSDocument> Document() const;
    void SetDocument(const framework::Ref<NSDocument>& document);
    bool IsWindowLoaded() const;
    bool ShouldCascadeWindows() const;
    void SetShouldCascadeWindows(bool cascade);
    bool ShouldCloseDocument() const;
    void SetShouldCloseDocument(bool close);
    framework::Ref<NSWindow> Window() const;
    void SetWindow(const framework::Ref<NSWindow>& window);
    // "" when the window has no autosave name.
    framework::Ref<NSString> WindowFrameAutosaveName() const;
    void SetWindowFrameAutosaveName(const framework::Ref<NSString>& name);
};

}  // namespace Cocoa
