/*
 * Turns an exception into a few labelled lines of text for a message box, working only from the
 * error object and the line ending that the caller passes in.
 */
#include "app/ExceptionReport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace app {

framework::String UnhandledExceptionText(const framework::RuntimeException* error, const framework::String& eol) {
    const framework::String title("Unhandled exception");
    if (!error) return title;
    std::vector<framework::String> lines;
    lines.emplace_back("Type: " + error->FullName());
    lines.emplace_back("Number: " + std::to_string(error->ErrorNumber()));
    if (!error->Message().empty()) lines.emplace_back("Message: " + error->Message());
    const std::vector<std::string> stack = error->Stack();
    // Six frames give four lines, frames 0 to 3; an empty stack adds no line.
    for (size_t i = 0; i < std::min<size_t>(stack.size(), 4); ++i) {
        lines.emplace_back((i == 0 ? "Stack: " : "- ") + stack[i]);
    }
    return title + eol + framework::String::Join(lines, eol);
}

}  // namespace app
