#include "platform/gnustep/gui/AttributedText.h"

#include "platform/gnustep/MethodHooks.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::gui {

using objc::NSUInteger;
using objc::Sel;

NSUInteger Utf16Units(std::string_view utf8) {
    NSUInteger units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

void AttributedText::Append(std::string_view utf8, id attributes) {
    if (utf8.empty()) return;
    const NSUInteger units = Utf16Units(utf8);
    if (!runs_.empty() && runs_.back().second == attributes) {
        runs_.back().first.length += units;
    } else {
        runs_.emplace_back(TextRange{units_, units}, attributes);
    }
    text_ += utf8;
    units_ += units;
}

bool AttributedText::DropLast(char c) {
    if (text_.empty() || text_.back() != c) return false;
    text_.pop_back();
    --units_;
    if (--runs_.back().first.length == 0) runs_.pop_back();
    return true;
}

id AttributedText::Make() {
    const id string = Msg<id, const char*>(objc::AsId(objc::CachedClass<"NSString">()), Sel<"stringWithUTF8String:">(),
                                           text_.c_str());
    std::string().swap(text_);
    const id made = Msg<id, id>(Msg<id>(objc::AsId(objc::CachedClass<"NSMutableAttributedString">()), Sel<"alloc">()),
                                Sel<"initWithString:">(), string);
    Msg<void>(made, Sel<"beginEditing">());
    for (const auto& [range, attributes] : runs_) {
        Msg<void, id, TextRange>(made, Sel<"setAttributes:range:">(), attributes, range);
    }
    Msg<void>(made, Sel<"endEditing">());
    return made;
}

}  // namespace platform::gnustep::gui
