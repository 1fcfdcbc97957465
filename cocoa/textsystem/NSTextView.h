// Wrapper of AppKit's text view, reached from a framework TextArea: the
// view's text system (storage, container), selections, typing attributes,
// completion and speech.
#pragma once

#include <cstdint>

#include "cocoa/textsystem/NSText.h"

namespace framework {
class TextArea;
}

namespace Cocoa {

class NSArray;
class NSDictionary;
class NSTextContainer;
class NSTextStorage;

class NSTextView : public NSText {
public:
    enum class NSSelectionGranularity : int64_t { ByCharacter = 0, ByWord = 1, ByParagraph = 2 };

    NSTextView(::id object, bool hasOwnership) : NSText(object, hasOwnership) {}
    // The text view inside the area's scroll view, retained (it stays the
    // area's). Nil raises NilObjectException; an area without a view gives
    // a wrapper of nil.
    explicit NSTextView(const framework::Ref<framework::TextArea>& area);

    virtual void BreakUndoCoalescing();
    // These three send nil as their sender.
    virtual void Complete();
    virtual void StartSpeaking();
    virtual void StopSpeaking();

    // As BackgroundColor, but Nil raises NilObjectException on writing.
    framework::Ref<NSColor> BacgroundColor();
    void BacgroundColor(const framework::Ref<NSColor>& color);
    // The platform's array of range values; Nil raises NilObjectException on
    // writing (also for TypingAttributes).
    framework::Ref<NSArray> SelectedRanges();
    void SelectedRanges(const framework::Ref<NSArray>& ranges);
    NSSelectionGranularity SelectionGranularity();
    void SelectionGranularity(NSSelectionGranularity granularity);
    using NSText::StringValue;
    framework::String StringValue();
    framework::Ref<NSTextContainer> TextContainer();
    // Nil is sent as nil.
    void TextContainer(const framework::Ref<NSTextContainer>& container);
    framework::Ref<NSTextStorage> TextStorage();
    framework::Ref<NSDictionary> TypingAttributes();
    void TypingAttributes(const framework::Ref<NSDictionary>& attributes);
};

}  // namespace Cocoa
