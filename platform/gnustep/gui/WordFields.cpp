#include "platform/gnustep/gui/WordFields.h"

#include <strings.h>

#include <vector>

namespace platform::gnustep::gui::office {

namespace {

struct Token {
    std::string text;
    bool isSwitch = false;  // `\l`, `\o`: never quoted
};

// The instruction's words: a quoted text is one word whatever it holds,
// `\"` and `\\` in it standing for the quote and the backslash (Word writes
// a path's backslashes doubled); outside quotes, a word that starts with a
// backslash is a switch.
std::vector<Token> Tokens(std::string_view instruction) {
    std::vector<Token> tokens;
    size_t at = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (at < instruction.size()) {
        if (blank(instruction[at])) {
            ++at;
            continue;
        }
        Token token;
        if (instruction[at] == '"') {
            for (++at; at < instruction.size() && instruction[at] != '"'; ++at) {
                if (instruction[at] == '\\' && at + 1 < instruction.size() &&
                    (instruction[at + 1] == '"' || instruction[at + 1] == '\\')) {
                    ++at;
                }
                token.text += instruction[at];
            }
            ++at;  // the closing quote (or the end)
        } else {
            token.isSwitch = instruction[at] == '\\';
            while (at < instruction.size() && !blank(instruction[at]) && instruction[at] != '"') {
                token.text += instruction[at++];
            }
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::optional<std::string> HyperlinkTarget(std::string_view instruction) {
    const std::vector<Token> tokens = Tokens(instruction);
    if (tokens.empty() || tokens[0].isSwitch || !SameLetters(tokens[0].text, "HYPERLINK")) return std::nullopt;
    std::optional<std::string> address, place;
    for (size_t i = 1; i < tokens.size(); ++i) {
        if (!tokens[i].isSwitch) {
            if (!address) address = tokens[i].text;
            continue;
        }
        // The switches that take an argument: the place (\l), the tip
        // shown over the link (\o) and the frame it opens in (\t).
        const std::string_view name = tokens[i].text;
        const bool takesArgument = SameLetters(name, "\\l") || SameLetters(name, "\\o") || SameLetters(name, "\\t");
        if (!takesArgument || i + 1 >= tokens.size() || tokens[i + 1].isSwitch) continue;
        if (SameLetters(name, "\\l")) place = tokens[i + 1].text;
        ++i;
    }
    std::string target = address.value_or("");
    if (place && !place->empty()) target += "#" + *place;
    if (target.empty()) return std::nullopt;
    return target;
}

}  // namespace platform::gnustep::gui::office
