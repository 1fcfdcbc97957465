// A token pass over RTF before GNUstep's reader, which takes "\'hh" for a
// Latin-1 character whatever the code page (a double-byte page's character
// for two), ends the document at byte 0xFF, raw or escaped, at an escaped
// brace and at a raw NUL, reads a document nested in the document as
// nothing, ignores "\ucN" (the count of fallback characters after "\uN"),
// loses characters past U+FFFF, loses all text after a font-table entry
// without a family word, after a font name that is not plain UTF-8 text and
// after a font the table does not define, drops bold and italic for a
// family that is not installed, takes fields of one shape alone (others
// dereference null or drop the rest of the document), reads RTF's quotes,
// dashes and special spaces as ASCII or as nothing, and drops the rest of a
// document nested past about 3,300 groups;
// and a pass over the RTF GNUstep writes, which leaves groups open, turns
// apostrophes into "\rquote" and writes control characters raw and
// U+0080 to U+009F as the code page's other characters.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::gnustep::gui {

struct MendedRtf {
    std::string rtf;
    // Characters past U+FFFF stand in the text as private-use characters
    // that the document does not use; swap them back after the parse.
    std::vector<std::pair<char16_t, char32_t>> standIns;
    // Links reach GNUstep as their text alone, between two private-use
    // characters the document does not use (its reader colours and
    // underlines a link's text whatever the document says): the targets,
    // in the order their texts start, to put back after the parse with the
    // markers taken out. No markers when there is no link.
    std::vector<std::string> links;
    char16_t linkStart = 0;
    char16_t linkEnd = 0;
    // Why the RTF cannot be read whole, when it cannot (then `rtf` is not
    // to be read at all).
    std::string refusal;
};

// The deepest nesting of groups handed to GNUstep's reader, which drops the
// rest of the document past about 3,300.
constexpr size_t kMaxRtfDepth = 3000;

// The family to name for a font-table family; the text unchanged when it
// needs no change.
using FamilyResolver = std::function<std::string(const std::string&)>;

// Each "\uN" becomes "\uN " without its fallback characters (counted by
// the "\ucN" in force, groups included; GNUstep's reader skips none); a
// surrogate pair becomes one stand-in; the text's bytes ("\'hh" and raw
// bytes past ASCII) are decoded by the code page in force (the current
// font's "\cpgN" or "\fcharsetN", else the document's "\ansicpgN", kept by
// group) and reach GNUstep as ASCII and "\uN ", with no "\ansicpgN"; a
// raw NUL, a backslash before one or before a byte past ASCII, and "\binN"
// with its bytes are left out; a nested "\rtfN" is dropped, its document a
// group of the document; RTF's named characters ("\rquote", "\emdash",
// "\~", "\line"...) become theirs the same way; a font table is rebuilt as
// entries alone,
// "{\fN\family\fcharsetN Name;}" ("\fnil" when the entry names no family),
// each name decoded ("\'hh" by the entry's character set or the document's
// code page, "\uN") to plain UTF-8 and, for a font the text uses, passed
// through `resolve` (none: unchanged; 1,000 names at most); a font used and
// not defined gets an entry of its own, with no
// name; a group of text alone (no control word in it or in
// the groups it holds) loses its braces, which change nothing; a document
// still nested deeper than kMaxRtfDepth is refused; every field group
// becomes a plain group of its result, a link's ("HYPERLINK" with its
// target and "\l" bookmark) between the link markers, with its target,
// percent-encoded to plain ASCII, in `links` (in a document that leaves no
// two private-use characters free, as "{\field{\*\fldinst HYPERLINK
// "target"}{\fldrslt result}}", the one field shape GNUstep's reader
// takes); a field without a result, or not closed, is dropped whole.
MendedRtf MendRtf(std::string_view rtf, const FamilyResolver& resolve);

// RTF as GNUstep writes it: a space after the "\cocoartfN" header's number
// (GNUstep glues the text to it when no font attribute comes first: "5
// apples" read "apples"); "\rquote" and "\lquote", which it writes for "'"
// and "`", back to those; control characters (written raw, which readers
// drop), U+0080 to U+009F (written "\'80" to "\'9f", which the declared
// code page reads as other characters) and raw bytes past ASCII as "\uN";
// the groups it leaves open (a text that ends inside a link) closed; and a
// link's formatting, which it writes inside the link's result and takes to
// hold after the link, written again after it.
// `objectStandIn`, when not 0, is the character written in place of each
// U+FFFC that carries no attachment, which GNUstep's writer takes for an
// attachment's place whatever it carries (it wrote a brace that ended the
// document there): its "\uN" is written as U+FFFC's.
std::string MendWrittenRtf(std::string rtf, char16_t objectStandIn = 0);

}  // namespace platform::gnustep::gui
