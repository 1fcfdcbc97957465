/*
 * Finds paragraph ranges in platform strings through Objective-C message sends, and raises the
 * platform's exceptions. RunOfParagraphs does most of the work: it tests the paragraph at the
 * index, then widens the range through ParagraphRange, backwards and then forwards, while the
 * neighbouring paragraph's style still holds a wanted block.
 */
#include "platform/gnustep/gui/TextSystemSupport.h"

#include <cstdlib>

#include "platform/gnustep/MethodHooks.h"

extern "C" {
// gnustep-gui's exported key (AppKit/NSAttributedString.h).
extern id NSParagraphStyleAttributeName;
}

namespace platform::gnustep::gui::completions::text {

id ParagraphStyleKey() { return NSParagraphStyleAttributeName; }

Range ParagraphRange(id string, platform::objc::NSUInteger index) {
    // The empty range at the index widens to its whole paragraph, terminator included, so location
    // + length is where the next paragraph starts.
    return Msg<Range, Range>(string, objc::Sel<"paragraphRangeForRange:">(), Range{index, 0});
}

Range RunOfParagraphs(id string, platform::objc::NSUInteger index, bool (*holds)(id block, id wanted), id wanted) {
    using platform::objc::NSUInteger;
    const NSUInteger length = Msg<NSUInteger>(string, objc::Sel<"length">());
    // Attributes are read from the attributed string, paragraph bounds from its plain characters;
    // both use the same indexes.
    const id characters = Msg<id>(string, objc::Sel<"string">());
    auto held = [&](NSUInteger at) {
        const id style = Msg<id, id, NSUInteger, Range*>(string, objc::Sel<"attribute:atIndex:effectiveRange:">(),
                                                         ParagraphStyleKey(), at, nullptr);
        const id blocks = style == nullptr ? nullptr : Msg<id>(style, objc::Sel<"textBlocks">());
        const NSUInteger count = blocks == nullptr ? 0 : Msg<NSUInteger>(blocks, objc::Sel<"count">());
        for (NSUInteger i = 0; i < count; ++i) {
            if (holds(Msg<id, NSUInteger>(blocks, objc::Sel<"objectAtIndex:">(), i), wanted)) return true;
        }
        return false;
    };
    // The bounds test must come first: held reads an attribute at the index, which raises past the
    // end. An empty text stops here too.
    if (index >= length || !held(index)) return Range{kNotFound, 0};
    const Range own = ParagraphRange(characters, index);
    NSUInteger start = own.location;
    // With paragraphs {0, 5}, {5, 4} and {9, 3}, the first two holding, index 6 starts at 5, steps
    // back to 0, stops forwards at 9 and gives {0, 9}.
    while (start > 0) {
        const Range previous = ParagraphRange(characters, start - 1);
        if (!held(previous.location)) break;
        start = previous.location;
    }
    NSUInteger end = own.location + own.length;
    while (end < length && held(end)) {
        const Range next = ParagraphRange(characters, end);
        end = next.location + next.length;
    }
    return Range{start, end - start};
}

void RaiseInvalidArgument(const char* reason) {
    const id nsString = objc::AsId(objc::CachedClass<"NSString">());
    const id name = Msg<id, const char*>(nsString, objc::Sel<"stringWithUTF8String:">(), "NSInvalidArgumentException");
    const id text = Msg<id, const char*>(nsString, objc::Sel<"stringWithUTF8String:">(), reason);
    const id exception = Msg<id, id, id, id>(objc::AsId(objc::CachedClass<"NSException">()),
                                             objc::Sel<"exceptionWithName:reason:userInfo:">(), name, text, nullptr);
    Msg<void>(exception, objc::Sel<"raise">());
    std::abort();  // raise does not return
}

}  // namespace platform::gnustep::gui::completions::text
