// The AppKit completions that EnsureStarted runs, one function each (in their
// own files). To add one: write the function, declare it here and list it in
// Startup.cpp.
#pragma once

#include <cstddef>

#include "platform/gnustep/gui/ImageSupport.h"

namespace platform::gnustep::gui::completions {

// NSControl's allowsExpansionToolTips and its setter, kept per control until
// the control is deallocated.
void ExpansionToolTips();
// How many live controls have the flag set (for tests).
size_t ControlsWithExpansionToolTips();

// -[NSWindowController window] answers nil for a controller with neither a
// window nor a nib.
void WindowControllerWindow();
// Attributed-string documents dispatched by type, RTF mended, links as
// URLs (DocumentCompletions.cpp).
void AttributedStringDocuments();
// NSColor's under-page colour and catalogue colours' alpha; NSImage's
// accessibility description, alignment rectangle, template flag, flipped
// focus, hit test, type lists and icon-reference initialiser.
void ImageAndColorMembers();
// +[NSImage hostbindSystemImageNamed:]: the platform's named system images
// that GNUstep does not ship, from the icon theme or drawn, each made once
// (NamedImages.cpp).
void NamedSystemImages();
// NSColorSpace over ICC profiles (lcms2), sRGB, Adobe RGB (1998), gamma 2.2
// grey and the spaces of a model.
void ColorSpaceMembers();
// NSBitmapImageRep's colour space, retagging and conversion, the type lists,
// and the BMP, GIF and JPEG encoders.
void BitmapMembers();
// NSBitmapImageRep's colorizeByMappingGray:toColor:blackMapping:whiteMapping:
// (GNUstep's changes nothing).
void BitmapColorize();
// NSApplication's stored policy and help menu, dock tile, presentation and
// layout answers, service no-ops and abortModal; NSScreen's colour space and
// backing geometry; NSEvent's double-click interval; NSDockTile's release
// (ApplicationCompletions.cpp).
void ApplicationMembers();
// The screens' backing-aligned rectangle at GNUstep's scale 1: each edge on
// a whole pixel as the platform's alignment option bits say (views align
// the same way).
Rect BackingAlignedAtScaleOne(Rect rect, platform::objc::NSUInteger options);
// Marks the shared application as running its event loop, or no longer,
// as -[NSApplication run] does; answers the mark it had. A loop of the
// program's own over nextEventMatchingMask: needs it: GNUstep finds a new
// key and main window when the key window closes or goes off screen, and
// answers isRunning, only while the mark is set (without a window manager
// nothing else gives the focus back, and the application, deactivated,
// hides its menu bar).
bool SetApplicationRunning(id application, bool running);
// NSView's missing members (stored flags kept beside each view), dragged
// types that may be empty, page data whose page is the rectangle asked for
// (PDF) and that is EPS, and caching the display of a view in a window
// off screen (ViewCompletions.cpp).
void ViewMembers();
// NSTextList's markers and item numbers; NSParagraphStyle's equality
// counts its lists, blocks and writing direction.
void TextListsAndParagraphStyles();
// NSTextBlock's and NSTextTable's geometry and range look-ups.
void TextBlocks();
// The text view's writing direction and alignment, RTF replacement that
// keeps the text on unreadable data, balanced storage editing, storage
// attachment, layout without GNUstep's quadratic sanity checks, and a spell
// checker that contacts no spell server (TextObjectCompletions.cpp).
void TextObjectAndLayout();
// Turns GNUstep's layout sanity checks back on (for measuring only).
void SetLayoutSanityChecks(bool on);
// NSImage's initWithCGImage:size: and CGImageForProposedRect:context:hints:,
// NSImageRep's CGImageForProposedRect:context:hints:, NSBitmapImageRep's
// CGImage and initWithCGImage:, through the CoreGraphics stand-in found by
// name.
void CGImageMembers();
// NSMenu's and NSMenuItem's missing members (kept beside each object), and
// the menu delegate's messages that GNUstep does not send; the search
// field's menu template, whose button keeps its search action
// (MenuCompletions.cpp).
void MenuMembers();
// Ends the menu tracking under way on this thread (a menu the user holds
// open), choosing nothing: it ends once its loop takes the next event.
// False when no menu tracks.
bool EndMenuTracking();
// How many menu trackings (-[NSMenuView trackWithEvent:]) are under way on
// this thread.
int MenuTrackingDepth();
// A menu's tracking highlights the item under each press and release before
// it takes it, not only at its periodic events (MenuClicks.cpp).
void MenuClicksWherePressed();
// NSPasteboard's clearContents (after which its setters declare their
// type), its items (kept until its change count moves) and their index,
// objects written and read; NSPasteboardItem's content kept in order beside
// it (PasteboardCompletions.cpp).
void PasteboardMembers();
// NSBezierPath's geometry (bounds, containment, arcs, flattening) through
// the CoreGraphics stand-in, its edits and attributes guarded, its
// reversal (PathCompletions.cpp).
void PathMembers();
// The paths and pens of GNUstep's graphics states reach cairo as a
// CGContext's do (PathDrawing.cpp); installed with the back end's classes.
void GraphicsStatePaths();
// NSGraphicsContext over bitmaps and CoreGraphics ports that draws, the
// colour rendering intent, no Core Image context, nil for a nil window.
void GraphicsContextMembers();
// NSFont's metrics, glyphs and covered characters from FreeType, isVertical
// and verticalFont; the font manager's localized family name; font
// descriptors' numeric sizes and matching by mandatory keys.
void FontMembers();
// Fonts and glyphs whose matrix cairo cannot scale are neither made nor
// drawn, and the back end's cairo font faces are replaced when found in an
// error state, which cairo keeps for good (FontFaceGuard.cpp).
void FontFaceGuards();
// NSFont's process-wide table of fonts behind one lock: look-up and
// insertion, and a font's last release with its removal (FontCache.cpp).
void FontTableLocking();

// A mouse button's release that GNUstep's X back end queued before its
// press comes out after it (EventOrder.cpp).
void ButtonEventOrder();
// The X focus follows the key window (KeyWindowFocus.cpp).
void KeyWindowFocus();
// The back end's setup of another program's drag as it enters keeps the
// shared drag pasteboard and changes the dragging info in one step
// (ForeignDragSetup.cpp).
void ForeignDragSetup();

// NSWindow's style mask setter, window numbers, full screen and spaces
// through the window manager, worksWhenModal, isSheet, representedFilename,
// and the members kept beside each window (WindowCompletions.cpp). Runs
// after ApplicationMembers, whose screen backing members it shares.
void WindowMembers();
// A window manager's close request to a window without a close button
// (GNUstep only beeps): a view's full-screen window leaves full screen, the
// window of the modal session under way answers as its cancel button (or
// its only button, or else as the Escape key), any other stays; and the
// modal sessions' end on request (WindowCloseRequests.cpp).
void WindowCloseRequests();
// Hands the window the close request that a window manager sends, as the
// event GNUstep's back end makes of it. Main thread only.
void RequestWindowClose(id window);
// While on, every modal session (the one under way and each that begins)
// gets a close request for its window once, at its next pass (the caller
// wakes a session that waits for an event); a window that closed without
// ending its session stops it with the abort code. Off forgets which
// sessions were asked. Main thread only.
void SetModalSessionsEnding(bool ending);
bool ModalSessionsEnding();

// NSWindow's zoom: back to the frame from before, performZoom: for a window
// without the resize style (a beep) and the window number at a point
// (WindowZoomCompletions.cpp). Runs after WindowMembers, whose window
// numbers it reads.
void WindowZoomAndPoint();

// NSWorkspace's file operations, file types through GIO, the default
// application of a file, labels and desktop picture
// (WorkspaceCompletions.cpp).
void WorkspaceFiles();
// NSRunningApplication over the display's windows and /proc, and the
// workspace's lists of running applications
// (RunningApplicationCompletions.cpp).
void RunningApplicationMembers();
// NSWorkspace's launching and opening through desktop entries (GIO),
// revealing through the file manager's D-Bus interface and searching through
// its search provider (WorkspaceLaunching.cpp).
void WorkspaceLaunching();
// NSWorkspace's file-system information and unmounting through GIO
// (VolumeCompletions.cpp).
void WorkspaceVolumes();
// NSPrinter's names, look-ups and types from CUPS's destinations
// (PrinterCompletions.cpp).
void PrinterMembers();

}  // namespace platform::gnustep::gui::completions
