/*
 * Forwards the operations of AppKit's text object to C++ callers: editing actions, RTF and
 * plain-text exchange by range, and the settings for display, size and selection. The methods keep
 * no state of their own; they take the native object from id() and send to it, so text, selection
 * and flags live on the platform's side. Parameterless actions share one helper that makes the
 * text object its own sender, except the font change, which needs the font manager there. Calls
 * that convert a string or a path do so inside the same pool block as the send.
 */
#include "cocoa/textsystem/NSText.h"

#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/fonts/NSFont.h"
#include "cocoa/images/NSColor.h"

namespace Cocoa {

using framework::FolderItem;
using framework::Ref;
using framework::String;
using platform::objc::NSInteger;

namespace {
// RegisterWrapper runs while this constant is initialised, and its result decides nothing here.
// The cast to void in Action counts as a use, so the compiler does not report the constant as
// unused.
const bool kTextRegistered = RegisterWrapper<NSText>("NSText");
}  // namespace

// The selector must name a message that takes one object and returns nothing, because the send is
// typed void(::id). AlignCenter, for example, amounts to [text alignCenter:text].
void NSText::Action(SEL action) {
    (void)kTextRegistered;
    // Read once, so that receiver and sender are the same object.
    const ::id self = id();
    SendInPool<void(::id)>(self, action, self);
}

void NSText::AlignCenter() { Action(Sel<"alignCenter:">()); }
void NSText::AlignLeft() { Action(Sel<"alignLeft:">()); }
void NSText::AlignRight() { Action(Sel<"alignRight:">()); }
// Does not use Action: a text object answers "changeFont:" by asking the sender to convert its
// fonts, and the font manager is the object that can do that.
void NSText::ChangeFont() {
    const ::id self = id();
    platform::objc::WithPoolIfNone([&] {
        const ::id manager = Send<::id>(CachedClass<"NSFontManager">(), Sel<"sharedFontManager">());
        Send<void(::id)>(self, Sel<"changeFont:">(), manager);
    });
}
void NSText::CheckSpelling() { Action(Sel<"checkSpelling:">()); }
// The colon matters: "copy:" puts the selection on the pasteboard, while "copy" without it is the
// NSObject message that duplicates the object.
void NSText::Copy() { Action(Sel<"copy:">()); }
void NSText::CopyFont() { Action(Sel<"copyFont:">()); }
void NSText::CopyRuler() { Action(Sel<"copyRuler:">()); }
void NSText::Cut() { Action(Sel<"cut:">()); }
// Removes the selected text; the native object and this wrapper stay as they are.
void NSText::Delete() { Action(Sel<"delete:">()); }
void NSText::Paste() { Action(Sel<"paste:">()); }
void NSText::PasteFont() { Action(Sel<"pasteFont:">()); }
void NSText::PasteRuler() { Action(Sel<"pasteRuler:">()); }
void NSText::SelectAll() { Action(Sel<"selectAll:">()); }
void NSText::ShowGuessPanel() { Action(Sel<"showGuessPanel:">()); }
void NSText::Subscript() { Action(Sel<"subscript:">()); }
void NSText::Superscript() { Action(Sel<"superscript:">()); }
void NSText::ToggleRuler() { Action(Sel<"toggleRuler:">()); }
void NSText::Underline() { Action(Sel<"underline:">()); }
void NSText::Unscript() { Action(Sel<"unscript:">()); }

bool NSText::ReadRTFD(const Ref<FolderItem>& file) {
    const ::id self = id();
    // A Nil file is reported as a failed read, and no message is sent. The result false therefore
    // does not tell a missing argument from a file the platform could not read.
    if (file.IsNil()) return false;
    return platform::objc::WithPoolIfNone(
        [&] { return Send<BOOL(::id)>(self, Sel<"readRTFDFromFile:">(), PathOf(file).Get()) != NO; });
}

bool NSText::WriteRTFD(const Ref<FolderItem>& file, bool atomically) {
    const ::id self = id();
    if (file.IsNil()) return false;
    return platform::objc::WithPoolIfNone([&] {
        // The path object is a temporary that lasts until the end of this send, so it has to be
        // created within the call. With atomically set, the platform writes an auxiliary file
        // first and then puts it in place of the target.
        return Send<BOOL(::id, BOOL)>(self, Sel<"writeRTFDToFile:atomically:">(), PathOf(file).Get(),
                                      atomically ? YES : NO) != NO;
    });
}

void NSText::ReplaceWithRTF(const NSRange& range, const Ref<NSData>& data) {
    SendInPool<void(NSRange, ::id)>(id(), Sel<"replaceCharactersInRange:withRTF:">(), range, Optional(data));
}

void NSText::ReplaceWithRTFD(const NSRange& range, const Ref<NSData>& data) {
    SendInPool<void(NSRange, ::id)>(id(), Sel<"replaceCharactersInRange:withRTFD:">(), range, Optional(data));
}

// Ranges count UTF-16 units and are not tested here. A length of 0 inserts: {5, 0} puts the text
// before the sixth unit, while {5, 2} replaces the sixth and seventh.
void NSText::ReplaceWithString(const NSRange& range, const String& text) {
    const ::id self = id();
    platform::objc::WithPoolIfNone(
        [&] { Send<void(NSRange, ::id)>(self, Sel<"replaceCharactersInRange:withString:">(), range, Text(text).Get()); });
}

Ref<NSData> NSText::RTFData(const NSRange& range) {
    return SendRetained<NSData, ::id(NSRange)>(id(), Sel<"RTFFromRange:">(), range);
}

// RTFD carries attachments along with the text, which the plain RTF of RTFData cannot.
Ref<NSData> NSText::RTFDData(const NSRange& range) {
    return SendRetained<NSData, ::id(NSRange)>(id(), Sel<"RTFDFromRange:">(), range);
}

void NSText::ScrollRangeToVisible(const NSRange& range) {
    SendInPool<void(NSRange)>(id(), Sel<"scrollRangeToVisible:">(), range);
}

void NSText::SetFont(const Ref<NSFont>& font, const NSRange& range) {
    SendInPool<void(::id, NSRange)>(id(), Sel<"setFont:range:">(), Optional(font), range);
}

void NSText::SetTextColor(const Ref<NSColor>& color, const NSRange& range) {
    SendInPool<void(::id, NSRange)>(id(), Sel<"setTextColor:range:">(), Optional(color), range);
}

// The platform grows or shrinks the object only in the directions that HorizontallyResizable and
// VerticallyResizable allow, and within MinSize and MaxSize, so set those first.
void NSText::SizeToFit() { SendInPool<void>(id(), Sel<"sizeToFit">()); }

// BOOL is an integer type, so the getters compare with NO rather than YES: every nonzero value
// counts as true.
bool NSText::DrawsBackground() { return Send<BOOL>(id(), Sel<"drawsBackground">()) != NO; }
void NSText::DrawsBackground(bool value) { Send<void(BOOL)>(id(), Sel<"setDrawsBackground:">(), value ? YES : NO); }
bool NSText::Editable() { return Send<BOOL>(id(), Sel<"isEditable">()) != NO; }
// Turning editing on also makes the text selectable in AppKit.
void NSText::Editable(bool value) { Send<void(BOOL)>(id(), Sel<"setEditable:">(), value ? YES : NO); }
bool NSText::FieldEditor() { return Send<BOOL>(id(), Sel<"isFieldEditor">()) != NO; }
void NSText::FieldEditor(bool value) { Send<void(BOOL)>(id(), Sel<"setFieldEditor:">(), value ? YES : NO); }
bool NSText::HorizontallyResizable() { return Send<BOOL>(id(), Sel<"isHorizontallyResizable">()) != NO; }
void NSText::HorizontallyResizable(bool value) {
    Send<void(BOOL)>(id(), Sel<"setHorizontallyResizable:">(), value ? YES : NO);
}
bool NSText::ImportsGraphics() { return Send<BOOL>(id(), Sel<"importsGraphics">()) != NO; }
// In AppKit, importing graphics implies rich text, so turning this on also turns on RichText.
void NSText::ImportsGraphics(bool value) { Send<void(BOOL)>(id(), Sel<"setImportsGraphics:">(), value ? YES : NO); }
bool NSText::RichText() { return Send<BOOL>(id(), Sel<"isRichText">()) != NO; }
void NSText::RichText(bool value) { Send<void(BOOL)>(id(), Sel<"setRichText:">(), value ? YES : NO); }
// There is no setter beside it; ToggleRuler changes the state.
bool NSText::RulerVisible() { return Send<BOOL>(id(), Sel<"isRulerVisible">()) != NO; }
bool NSText::Selectable() { return Send<BOOL>(id(), Sel<"isSelectable">()) != NO; }
// Turning selection off also ends editability in AppKit, so the order of calls to Editable and
// Selectable matters.
void NSText::Selectable(bool value) { Send<void(BOOL)>(id(), Sel<"setSelectable:">(), value ? YES : NO); }
bool NSText::UsesFontPanel() { return Send<BOOL>(id(), Sel<"usesFontPanel">()) != NO; }
void NSText::UsesFontPanel(bool value) { Send<void(BOOL)>(id(), Sel<"setUsesFontPanel:">(), value ? YES : NO); }
bool NSText::VerticallyResizable() { return Send<BOOL>(id(), Sel<"isVerticallyResizable">()) != NO; }
void NSText::VerticallyResizable(bool value) {
    Send<void(BOOL)>(id(), Sel<"setVerticallyResizable:">(), value ? YES : NO);
}

NSText::NSTextAlignment NSText::Alignment() {
    // The number is cast without a table, so the enumerators must agree with the platform's
    // numbering.
    return static_cast<NSTextAlignment>(Send<NSInteger>(id(), Sel<"alignment">()));
}
void NSText::Alignment(NSTextAlignment alignment) {
    SendInPool<void(NSInteger)>(id(), Sel<"setAlignment:">(), static_cast<NSInteger>(alignment));
}

// GNUstep's writing directions are one above the callers' (natural 0).
NSText::NSWritingDirection NSText::BaseWritingDirection() {
    // The platform's natural direction, 0, is returned as -1, and its 1 as 0.
    return static_cast<NSWritingDirection>(Send<NSInteger>(id(), Sel<"baseWritingDirection">()) - 1);
}
void NSText::BaseWritingDirection(NSWritingDirection direction) {
    // The inverse of the getter's shift: -1 is sent as 0. Both must change together, or a value
    // read and set again would drift.
    SendInPool<void(NSInteger)>(id(), Sel<"setBaseWritingDirection:">(), static_cast<NSInteger>(direction) + 1);
}

Ref<NSColor> NSText::BackgroundColor() { return SendRetained<NSColor, ::id>(id(), Sel<"backgroundColor">()); }
void NSText::BackgroundColor(const Ref<NSColor>& color) {
    SendInPool<void(::id)>(id(), Sel<"setBackgroundColor:">(), Optional(color));
}
Ref<NSFont> NSText::Font() { return SendRetained<NSFont, ::id>(id(), Sel<"font">()); }
void NSText::Font(const Ref<NSFont>& font) { SendInPool<void(::id)>(id(), Sel<"setFont:">(), Optional(font)); }
Ref<NSColor> NSText::TextColor() { return SendRetained<NSColor, ::id>(id(), Sel<"textColor">()); }
void NSText::TextColor(const Ref<NSColor>& color) {
    SendInPool<void(::id)>(id(), Sel<"setTextColor:">(), Optional(color));
}
NSSize NSText::MaxSize() { return Send<NSSize>(id(), Sel<"maxSize">()); }
void NSText::MaxSize(const NSSize& size) { SendInPool<void(NSSize)>(id(), Sel<"setMaxSize:">(), size); }
NSSize NSText::MinSize() { return Send<NSSize>(id(), Sel<"minSize">()); }
void NSText::MinSize(const NSSize& size) { SendInPool<void(NSSize)>(id(), Sel<"setMinSize:">(), size); }
NSRange NSText::SelectedRange() { return Send<NSRange>(id(), Sel<"selectedRange">()); }
// A range of length 0 places the insertion point at its location.
void NSText::SelectedRange(const NSRange& range) {
    SendInPool<void(NSRange)>(id(), Sel<"setSelectedRange:">(), range);
}

String NSText::StringValue() { return SendString<::id>(id(), Sel<"string">()); }

// Replaces the whole text, unlike ReplaceWithString, which leaves everything outside its range.
void NSText::StringValue(const String& text) {
    const ::id self = id();
    platform::objc::WithPoolIfNone([&] { Send<void(::id)>(self, Sel<"setString:">(), Text(text).Get()); });
}

}  // namespace Cocoa
