// The text object, its storage and layout, as callers expect them.
// - A text view has no baseWritingDirection / setBaseWritingDirection:, and
//   its setBaseWritingDirection:range: changes nothing.
// - alignment answers the typing attributes, which the align actions leave
//   alone, and the actions' setAlignment:range: changed nothing: after
//   selectAll: and alignCenter: it still answered natural.
// - replaceCharactersInRange:withRTF: (and ...RTFD:) deleted the range when
//   the data did not read, and raised in the middle of an edit on garbage
//   RTFD: the text now stays as it was.
// - An unbalanced endEditing on a text storage raised; it does nothing.
// - replaceTextStorage: on a manager without a storage did nothing: it
//   attaches the storage.
// - -[GSLayoutManager _sanityChecks] walked every glyph run after each new
//   one, making layout quadratic in attribute runs; it only asserted.
#include <atomic>

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/TextSystemSupport.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::gui::completions {

namespace {

using platform::gnustep::Msg;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::Sel;
using text::Range;

// The paragraph style at the selection's start (the last character's at the
// end of the text); nil for an empty text.
id StyleAtSelection(id view) {
    const id storage = Msg<id>(view, Sel<"textStorage">());
    const NSUInteger length = storage == nullptr ? 0 : Msg<NSUInteger>(storage, Sel<"length">());
    if (length == 0) return nullptr;
    NSUInteger at = Msg<Range>(view, Sel<"selectedRange">()).location;
    if (at >= length) at = length - 1;
    const id style = Msg<id, id, NSUInteger, Range*>(storage, Sel<"attribute:atIndex:effectiveRange:">(),
                                                     text::ParagraphStyleKey(), at, nullptr);
    return style != nullptr ? style
                            : Msg<id>(objc::AsId(objc::CachedClass<"NSParagraphStyle">()), Sel<"defaultParagraphStyle">());
}

id TypingStyle(id view) {
    const id typing = Msg<id>(view, Sel<"typingAttributes">());
    return typing == nullptr ? nullptr : Msg<id, id>(typing, Sel<"objectForKey:">(), text::ParagraphStyleKey());
}

NSInteger BaseWritingDirection(id self, SEL) {
    const NSUInteger length = Msg<NSUInteger>(Msg<id>(self, Sel<"textStorage">()), Sel<"length">());
    const id style = length > 0 ? StyleAtSelection(self) : TypingStyle(self);
    return style == nullptr ? 0 : Msg<NSInteger>(style, Sel<"baseWritingDirection">());
}

// GNUstep's setBaseWritingDirection:range: leaves the storage as it was: each
// paragraph style over the range is replaced by a copy with the direction.
void SetDirectionOverText(id view, NSInteger direction, Range range) {
    const id storage = Msg<id>(view, Sel<"textStorage">());
    if (Msg<BOOL, Range, id>(view, Sel<"shouldChangeTextInRange:replacementString:">(), range, nullptr) == NO) return;
    const id defaultStyle =
        Msg<id>(objc::AsId(objc::CachedClass<"NSParagraphStyle">()), Sel<"defaultParagraphStyle">());
    Msg<void>(storage, Sel<"beginEditing">());
    for (NSUInteger at = range.location; at < range.location + range.length;) {
        Range effective{};
        id style = Msg<id, id, NSUInteger, Range*, Range>(storage, Sel<"attribute:atIndex:longestEffectiveRange:inRange:">(),
                                                          text::ParagraphStyleKey(), at, &effective, range);
        if (style == nullptr) style = defaultStyle;
        const id changed = Msg<id>(style, Sel<"mutableCopy">());
        Msg<void, NSInteger>(changed, Sel<"setBaseWritingDirection:">(), direction);
        Msg<void, id, id, Range>(storage, Sel<"addAttribute:value:range:">(), text::ParagraphStyleKey(), changed,
                                 effective);
        Msg<void>(changed, Sel<"release">());
        at = effective.location + effective.length;
    }
    Msg<void>(storage, Sel<"endEditing">());
    Msg<void>(view, Sel<"didChangeText">());
}

void SetBaseWritingDirection(id self, SEL, NSInteger direction) {
    const NSUInteger length = Msg<NSUInteger>(Msg<id>(self, Sel<"textStorage">()), Sel<"length">());
    if (length > 0) SetDirectionOverText(self, direction, Range{0, length});
    const id typing = Msg<id>(Msg<id>(self, Sel<"typingAttributes">()), Sel<"mutableCopy">());
    id style = Msg<id, id>(typing, Sel<"objectForKey:">(), text::ParagraphStyleKey());
    if (style == nullptr) {
        style = Msg<id>(objc::AsId(objc::CachedClass<"NSParagraphStyle">()), Sel<"defaultParagraphStyle">());
    }
    const id changed = Msg<id>(style, Sel<"mutableCopy">());
    Msg<void, NSInteger>(changed, Sel<"setBaseWritingDirection:">(), direction);
    Msg<void, id, id>(typing, Sel<"setObject:forKey:">(), changed, text::ParagraphStyleKey());
    Msg<void, id>(self, Sel<"setTypingAttributes:">(), typing);
    Msg<void>(changed, Sel<"release">());
    Msg<void>(typing, Sel<"release">());
}

// GNUstep's setAlignment:range: (behind the align actions) leaves the
// storage as it was: the storage's own setAlignment:range: does the work.
void SetAlignmentRange(IMP, id self, SEL, NSInteger alignment, Range range) {
    const id storage = Msg<id>(self, Sel<"textStorage">());
    if (storage == nullptr || range.location == text::kNotFound) return;
    if (Msg<BOOL, Range, id>(self, Sel<"shouldChangeTextInRange:replacementString:">(), range, nullptr) == NO) return;
    Msg<void>(storage, Sel<"beginEditing">());
    Msg<void, NSInteger, Range>(storage, Sel<"setAlignment:range:">(), alignment, range);
    Msg<void>(storage, Sel<"endEditing">());
    Msg<void>(self, Sel<"didChangeText">());
}

NSInteger Alignment(IMP original, id self, SEL cmd) {
    const id style = StyleAtSelection(self);
    return style == nullptr ? CallImp<NSInteger>(original, self, cmd) : Msg<NSInteger>(style, Sel<"alignment">());
}

// Whether the data reads as a document with the reader's initialiser
// (initWithRTF:documentAttributes: or initWithRTFD:documentAttributes:).
bool Reads(id data, SEL reader) {
    if (data == nullptr) return false;
    try {
        const id alloc = Msg<id>(objc::AsId(objc::CachedClass<"NSAttributedString">()), Sel<"alloc">());
        const id read = Msg<id, id, id*>(alloc, reader, data, nullptr);
        if (read == nullptr) return false;
        Msg<void>(read, Sel<"release">());
        return true;
    } catch (...) {
        // The reader raised: the document does not read.
        return false;
    }
}

void ReplaceWithRTF(IMP original, id self, SEL cmd, Range range, id data) {
    if (!Reads(data, Sel<"initWithRTF:documentAttributes:">())) return;
    CallImp<void, Range, id>(original, self, cmd, range, data);
}

void ReplaceWithRTFD(IMP original, id self, SEL cmd, Range range, id data) {
    if (!Reads(data, Sel<"initWithRTFD:documentAttributes:">())) return;
    CallImp<void, Range, id>(original, self, cmd, range, data);
}

ptrdiff_t editCountOffset = -1;

void EndEditing(IMP original, id self, SEL cmd) {
    if (editCountOffset >= 0 && *reinterpret_cast<unsigned*>(reinterpret_cast<char*>(self) + editCountOffset) == 0) {
        return;
    }
    CallImp<void>(original, self, cmd);
}

void ReplaceTextStorage(IMP original, id self, SEL cmd, id storage) {
    if (storage != nullptr && Msg<id>(self, Sel<"textStorage">()) == nullptr) {
        Msg<void, id>(storage, Sel<"addLayoutManager:">(), self);
        return;
    }
    CallImp<void, id>(original, self, cmd, storage);
}

IMP originalSanityChecks = nullptr;
std::atomic<bool> sanityChecksOn{false};

void SanityChecks(id self, SEL cmd) {
    if (sanityChecksOn.load(std::memory_order_relaxed) && originalSanityChecks != nullptr) {
        CallImp<void>(originalSanityChecks, self, cmd);
    }
}

// The spell checker's connection to its server: none. GNUstep looked one up
// for every check, on the main thread: it asked the name server for the
// service of the checker's language and, where a service offered it,
// launched that and waited up to 30 s for it to register (a frozen window;
// 40 s under load), and asked even when no service offered the language.
// The checker without a server finds nothing, as it did when none answered.
id NoSpellServer(id, SEL) { return nullptr; }

}  // namespace

void TextObjectAndLayout() {
    using namespace platform::objc;
    Class textObject = CachedClass<"NSText">();
    Class view = CachedClass<"NSTextView">();
    Class storage = CachedClass<"NSTextStorage">();
    Class layout = ClassNamed("GSLayoutManager");
    if (textObject == nullptr || view == nullptr || storage == nullptr || layout == nullptr ||
        !FirstToComplete(view, "hostbindTextObjectCompleted")) {
        return;
    }
    // Added, not replaced: a GNUstep that has them keeps its own.
    class_addMethod(view, Sel<"baseWritingDirection">(), Imp<&BaseWritingDirection>(),
                    MethodTypes<decltype(&BaseWritingDirection)>().c_str());
    class_addMethod(view, Sel<"setBaseWritingDirection:">(), Imp<&SetBaseWritingDirection>(),
                    MethodTypes<decltype(&SetBaseWritingDirection)>().c_str());
    MethodHooks<&Alignment>::Install(textObject, Sel<"alignment">(), false);
    MethodHooks<&SetAlignmentRange>::Install(view, Sel<"setAlignment:range:">(), false);
    MethodHooks<&ReplaceWithRTF>::Install(textObject, Sel<"replaceCharactersInRange:withRTF:">(), false);
    MethodHooks<&ReplaceWithRTFD>::Install(textObject, Sel<"replaceCharactersInRange:withRTFD:">(), false);
    editCountOffset = InstanceVariableOffset(storage, "_editCount");
    MethodHooks<&EndEditing>::Install(storage, Sel<"endEditing">(), false);
    MethodHooks<&ReplaceTextStorage>::Install(layout, Sel<"replaceTextStorage:">(), false);
    originalSanityChecks = ReplaceUnguarded<&SanityChecks>(layout, Sel<"_sanityChecks">());
    if (const Class checker = CachedClass<"NSSpellChecker">()) {
        ReplaceUnguarded<&NoSpellServer>(checker, Sel<"_serverProxy">());
    }
}

void SetLayoutSanityChecks(bool on) { sanityChecksOn.store(on, std::memory_order_relaxed); }

}  // namespace platform::gnustep::gui::completions
