// Wrapper of AppKit's text object, the base of text views (a window's field
// editor among them): the editing actions, the text as a string, RTF or
// RTFD, and the display and editing settings.
#pragma once

#include <cstdint>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/system/FolderItem.h"

namespace Cocoa {

class NSColor;
class NSData;
class NSFont;

class NSText : public NSObject {
public:
    // The platform's codes, passed unchanged (no range test).
    enum class NSTextAlignment : int64_t { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };
    // -1 natural, 0 left to right, 1 right to left (GNUstep counts from 0:
    // the wrapper translates).
    enum class NSWritingDirection : int64_t { Natural = -1, LeftToRight = 0, RightToLeft = 1 };

    using NSObject::NSObject;

    // The editing actions: each sends its action with the text object as
    // the sender, except ChangeFont, whose sender is the shared font manager
    // (the platform asks the sender to convert the font).
    virtual void AlignCenter();
    virtual void AlignLeft();
    virtual void AlignRight();
    virtual void ChangeFont();
    virtual void CheckSpelling();
    virtual void Copy();
    virtual void CopyFont();
    virtual void CopyRuler();
    virtual void Cut();
    virtual void Delete();
    virtual void Paste();
    virtual void PasteFont();
    virtual void PasteRuler();
    // False for an absent file, and nothing is sent.
    virtual bool ReadRTFD(const framework::Ref<framework::FolderItem>& file);
    // Data that does not read as a document leaves the text as it was.
    // Absent data is sent as nil.
    virtual void ReplaceWithRTF(const NSRange& range, const framework::Ref<NSData>& data);
    virtual void ReplaceWithRTFD(const NSRange& range, const framework::Ref<NSData>& data);
    virtual void ReplaceWithString(const NSRange& range, const framework::String& text);
    virtual framework::Ref<NSData> RTFData(const NSRange& range);
    virtual framework::Ref<NSData> RTFDData(const NSRange& range);
    virtual void ScrollRangeToVisible(const NSRange& range);
    virtual void SelectAll();
    // Absent font or colour: sent as nil.
    virtual void SetFont(const framework::Ref<NSFont>& font, const NSRange& range);
    virtual void SetTextColor(const framework::Ref<NSColor>& color, const NSRange& range);
    virtual void ShowGuessPanel();
    virtual void SizeToFit();
    virtual void Subscript();
    virtual void Superscript();
    virtual void ToggleRuler();
    virtual void Underline();
    virtual void Unscript();
    // False for an absent file, and nothing is sent.
    virtual bool WriteRTFD(const framework::Ref<framework::FolderItem>& file, bool atomically);

    bool DrawsBackground();
    void DrawsBackground(bool value);
    bool Editable();
    void Editable(bool value);
    bool FieldEditor();
    void FieldEditor(bool value);
    bool HorizontallyResizable();
    void HorizontallyResizable(bool value);
    bool ImportsGraphics();
    void ImportsGraphics(bool value);
    bool RichText();
    void RichText(bool value);
    bool RulerVisible();
    bool Selectable();
    void Selectable(bool value);
    bool UsesFontPanel();
    void UsesFontPanel(bool value);
    bool VerticallyResizable();
    void VerticallyResizable(bool value);

    // The alignment of the paragraph at the selection's start.
    NSTextAlignment Alignment();
    void Alignment(NSTextAlignment alignment);
    NSWritingDirection BaseWritingDirection();
    // The whole text's and the typing attributes'.
    void BaseWritingDirection(NSWritingDirection direction);
    // Nil is sent as nil (also for Font and TextColor).
    framework::Ref<NSColor> BackgroundColor();
    void BackgroundColor(const framework::Ref<NSColor>& color);
    framework::Ref<NSFont> Font();
    void Font(const framework::Ref<NSFont>& font);
    framework::Ref<NSColor> TextColor();
    void TextColor(const framework::Ref<NSColor>& color);
    NSSize MaxSize();
    void MaxSize(const NSSize& size);
    NSSize MinSize();
    void MinSize(const NSSize& size);
    NSRange SelectedRange();
    void SelectedRange(const NSRange& range);
    // "" when the platform gives no string.
    framework::String StringValue();
    // Replaces the whole text.
    void StringValue(const framework::String& text);

protected:
    // Sends an action with the receiver as its sender.
    void Action(SEL action);
};

}  // namespace Cocoa
