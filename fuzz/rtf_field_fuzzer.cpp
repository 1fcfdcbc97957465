// RTF fields and font tables of every shape through our mending pass and
// GNUstep's reader: each input byte is a piece of a field (its groups,
// instruction texts, results, control words and escapes) or of a font table
// (its group, entries, names in escapes, fonts used), so that the fuzzer
// explores those shapes rather than RTF syntax. The bytes of kPieces name
// their piece (seeds stay readable); any other byte names the piece at its
// remainder. Groups left open are closed at the end, unless the input holds
// '!' (a document cut short). A document that is whole must keep its
// closing text (GNUstep's reader drops the rest of the document after a
// field shape or a font it cannot take), and what is read, written as RTF,
// must read back as the same text.
#include <string>
#include <string_view>

#include "FuzzTarget.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/text/NSAttributedString.h"
#include "framework/core/Exceptions.h"
#include "platform/gnustep/gui/FontBackend.h"
#include "platform/objc/AutoreleasePool.h"

namespace {

struct Piece {
    char name;
    std::string_view rtf;
    bool opens;  // a group, closed by ')' or at the end
};

constexpr Piece kPieces[] = {
    {'F', "{\\field", true},        {'f', "{\\field\\fldedit ", true}, {'I', "{\\*\\fldinst", true},
    {'i', "{\\fldinst", true},      {'R', "{\\fldrslt", true},        {'r', "{\\*\\fldrslt", true},
    {'G', "{", true},               {'D', "{\\*\\foo", true},         {'B', "{\\b", true},
    {'h', " HYPERLINK \"x\"", false}, {'H', "HYPERLINK", false},     {'l', " \\\\l \"b\"", false},
    {'o', " \\\\o \"tip\"", false}, {'q', "\"", false},               {'p', " PAGE ", false},
    {'t', "t", false},              {'s', " ", false},                {'n', "\n", false},
    {'b', "\\b ", false},           {'P', "\\par ", false},           {'w', "\\field ", false},
    {'W', "\\fldinst ", false},     {'X', "\\fldrslt ", false},       {'u', "\\u233?", false},
    {'c', "\\uc0 ", false},         {'e', "\\'e9", false},            {'E', "\\'", false},
    {'\\', "\\\\", false},          {'{', "\\{", false},              {'}', "\\}", false},
    {'~', "\\~", false},            {'*', "\\*", false},              {'U', "\\u-10179?\\u-8704?", false},
    {'T', "{\\fonttbl", true},      {'y', "{\\f1\\fnil\\fcharset128 ", true}, {'Y', "\\f7 ", false},
    {'k', "\\f1 ", false},          {'j', "\\'82\\'6c", false},       {';', ";", false},
    {'Q', "\\rquote ", false},      {'L', "\\line ", false},           {'-', "\\-", false},
};
constexpr size_t kPieceCount = sizeof kPieces / sizeof kPieces[0];

// The document the bytes describe, and whether it is whole.
std::pair<std::string, bool> Document(const uint8_t* data, size_t size) {
    std::string rtf = "{\\rtf1\\ansi A";
    size_t open = 0;
    bool cut = false;
    for (size_t i = 0; i < size && i < 256; ++i) {
        const char byte = static_cast<char>(data[i]);
        if (byte == ')') {
            if (open > 0) {
                rtf += '}';
                --open;
            }
            continue;
        }
        if (byte == '!') {
            cut = true;
            continue;
        }
        const Piece* piece = &kPieces[data[i] % kPieceCount];
        for (const Piece& p : kPieces) {
            if (p.name == byte) piece = &p;
        }
        // Nesting stays shallow: GNUstep's parser recurses.
        if (piece->opens && open >= 32) continue;
        rtf += piece->rtf;
        if (piece->opens) ++open;
    }
    if (cut) return {rtf, false};
    rtf.append(open, '}');
    return {rtf + " Z}", true};
}

}  // namespace

HOSTBIND_FUZZ_TARGET(rtf_field) {
    platform::gnustep::gui::EnsureFontBackend();
    const platform::objc::AutoreleasePool pool;
    const auto [rtf, whole] = Document(data, size);
    framework::Ref<Cocoa::NSAttributedString> read;
    try {
        read = Cocoa::NSAttributedString::CreateFromRTF(framework::New<Cocoa::NSData>(framework::String::FromBytes(rtf)));
    } catch (const framework::RuntimeException&) {
        return;  // refused with an error: sound
    }
    if (!whole) return;
    HOSTBIND_FUZZ_CHECK(!read.IsNil());
    const std::string text = read->StringValue().ToUTF8();
    HOSTBIND_FUZZ_CHECK(text.size() >= 2 && text.front() == 'A' && text.substr(text.size() - 1) == "Z");
    const auto written = read->RTF(Cocoa::NSRange{0, read->Length()}, framework::Ref<Cocoa::NSDictionary>());
    HOSTBIND_FUZZ_CHECK(!written.IsNil());
    const auto back = Cocoa::NSAttributedString::CreateFromRTF(written);
    HOSTBIND_FUZZ_CHECK(!back.IsNil() && back->StringValue().ToUTF8() == text);
}
