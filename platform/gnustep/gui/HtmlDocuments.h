// HTML documents over libxml2 (GNUstep reads and writes none). A subset:
// inline styles, links, colours, fonts and alignment from tags and `style`;
// blocks, list items and breaks as paragraphs and lines; the title and the
// character set as document attributes. No scripts, images or network.
#pragma once

#include <string_view>

#include "platform/objc/Runtime.h"
#include "platform/objc/TypeEncoding.h"

namespace platform::gnustep::gui {

// NSRange as GNUstep lays it out, for the completions' own sends.
using TextRange = objc::RangeValue;

// Whether bytes read with no type are HTML: past a byte-order mark, white
// space, an XML declaration and comments, they start with a doctype of
// HTML or an html, head or body tag.
bool LooksLikeHtml(std::string_view bytes);

// A new NSMutableAttributedString (owned by the caller) of the document;
// `documentAttributes` (may be null) receives its title, character set and
// type. `baseURL` (nil allowed) resolves relative links.
id ReadHtml(std::string_view bytes, id baseURL, id* documentAttributes);

// The range as HTML: one `p` per line, `span`s of styled runs, `a` for
// links; UTF-8 with a meta charset. An autoreleased NSData.
id WriteHtml(id attributedString, objc::NSUInteger location, objc::NSUInteger length);

}  // namespace platform::gnustep::gui
