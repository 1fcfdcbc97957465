#include "platform/gnustep/gui/TextSystemSupport.h"

#include "platform/gnustep/MethodHooks.h"

extern "C" {
// gnustep-gui's exported key (AppKit/NSAttributedString.h).
extern id NSParagraphStyleAttributeName;
}

namespace platform::gnustep::gui::completions::text {

id ParagraphStyleKey() { return NSParagraphStyleAttributeName; }

Range ParagraphRange(id string, platform::objc::NSUInteger index) {
    return Msg<Range, Range>(string, objc::Sel<"paragraphRangeForRange:">(), Range{index, 0});
}

}  // namespace platform::gnustep::gui::completions::text
