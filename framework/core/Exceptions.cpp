/*
 * Records raw return addresses while an exception is being constructed and leaves symbol lookup
 * and demangling to Stack(). There each address becomes text through FrameText, and the leading
 * frames up to the last exception constructor are cut off. The naming functions share Demangle:
 * QualifiedTypeName serves FullName and the messages of the two throwing helpers, while
 * OperationName works on the caller's function name as plain text.
 */
#include "framework/core/Exceptions.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <string_view>
#include <memory>
#include <typeinfo>

namespace framework {

namespace {

constexpr int kMaxFrames = 64;
// The capture helper itself.
constexpr int kSkippedFrames = 1;

// Kept out of line so that it has a frame of its own: kSkippedFrames drops exactly that one, and
// inlining would make it drop a caller's frame instead. With 10 frames found, 9 are returned.
[[gnu::noinline]] std::vector<void*> CaptureFrames() {
    void* buffer[kMaxFrames];
    const int n = ::backtrace(buffer, kMaxFrames);
    if (n <= kSkippedFrames) return {};
    return std::vector<void*>(buffer + kSkippedFrames, buffer + n);
}

std::string Demangle(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                               std::free);
    // A name that does not demangle, such as main, comes back as given.
    return status == 0 && out ? std::string(out.get()) : std::string(mangled);
}

// A frame text from backtrace_symbols looks like "lib.so(_ZN3fooEv+0x12) [0x...]":
// show the demangled function with its offset where there is one.
std::string FrameText(const char* symbol) {
    std::string s(symbol);
    const auto open = s.find('(');
    // The search starts at the parenthesis because a library's path may hold a plus of its own, as
    // libstdc++.so does.
    const auto plus = s.find('+', open == std::string::npos ? 0 : open);
    const auto close = s.find(')', open == std::string::npos ? 0 : open);
    // A frame without a symbol, such as "lib.so(+0x12)", has its plus right after the parenthesis
    // and is shown unchanged.
    if (open == std::string::npos || close == std::string::npos || plus == std::string::npos || plus > close ||
        plus == open + 1) {
        return s;
    }
    const std::string name = s.substr(open + 1, plus - open - 1);
    return Demangle(name.c_str()) + s.substr(plus, close - plus) + " in " + s.substr(0, open);
}

// True for a frame of an exception constructor ("a::X::X(...)"), which the
// stack of the raising code leaves out.
bool IsConstructorFrame(const std::string& text) {
    const auto paren = text.find('(');
    if (paren == std::string::npos) return false;
    const std::string qualified = text.substr(0, paren);
    const auto last = qualified.rfind("::");
    if (last == std::string::npos || last < 2) return false;
    const std::string name = qualified.substr(last + 2);
    const auto prev = qualified.rfind("::", last - 1);
    // For "framework::IOException::IOException(...)" last is the second "::" and prev the first,
    // so owner and name are both "IOException".
    const std::string owner = qualified.substr(prev == std::string::npos ? 0 : prev + 2,
                                               last - (prev == std::string::npos ? 0 : prev + 2));
    return !name.empty() && name == owner && name.find("Exception") != std::string::npos;
}

}  // namespace

RuntimeException::RuntimeException() : frames_(CaptureFrames()) {}

RuntimeException::RuntimeException(std::string message, int64_t errorNumber)
    : message_(std::move(message)), errorNumber_(errorNumber), frames_(CaptureFrames()) {}

RuntimeException::~RuntimeException() = default;
// Copies keep the recorded addresses, so a copied exception still reports where the first one was
// made.
RuntimeException::RuntimeException(const RuntimeException&) = default;
RuntimeException& RuntimeException::operator=(const RuntimeException&) = default;

std::vector<std::string> RuntimeException::Stack() const {
    std::vector<std::string> out;
    if (frames_.empty()) return out;
    // backtrace_symbols returns the array and its texts in one malloc block, so a single free
    // releases both.
    std::unique_ptr<char*, void (*)(void*)> symbols(
        ::backtrace_symbols(frames_.data(), static_cast<int>(frames_.size())), std::free);
    if (!symbols) return out;
    out.reserve(frames_.size());
    for (size_t i = 0; i < frames_.size(); ++i) out.push_back(FrameText(symbols.get()[i]));
    // The raising code starts after the last exception constructor near the
    // top (instrumented builds add unnamed frames of their own before it).
    constexpr size_t kMachineryDepth = 12;
    size_t start = 0;
    // With constructor frames at 0 and 1, start becomes 2; with none it stays 0 and the whole
    // stack is kept. The depth limit keeps a matching frame further down from cutting away real
    // callers.
    for (size_t i = 0; i < out.size() && i < kMachineryDepth; ++i) {
        if (IsConstructorFrame(out[i])) start = i + 1;
    }
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(start));
    return out;
}

std::string RuntimeException::FullName() const { return QualifiedTypeName(typeid(*this)); }

bool IsControlFlowException(const RuntimeException& e) noexcept {
    return dynamic_cast<const EndException*>(&e) != nullptr ||
           dynamic_cast<const ThreadEndException*>(&e) != nullptr;
}

std::string QualifiedTypeName(const std::type_info& type) {
    std::string name = Demangle(type.name());
    static constexpr std::string_view kOwn = "framework::";
    // Dropped only at the front: "framework::core::MemoryBlock" gives "core.MemoryBlock", while a
    // template argument keeps its prefix.
    if (name.compare(0, kOwn.size(), kOwn) == 0) name.erase(0, kOwn.size());
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            out.push_back('.');
            ++i;
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

std::string OperationName(const SourceLocation& where) {
    // "framework::Ref<Cocoa::NSData> Cocoa::NSData::Subdata(const Cocoa::NSRange&)" gives "NSData.Subdata".
    std::string name(where.function_name());
    // Cutting at the parenthesis first keeps blanks in the parameter list out of the search for
    // the last blank, which then separates the return type from the name.
    name = name.substr(0, name.find('('));
    const size_t blank = name.find_last_of(' ');
    if (blank != std::string::npos) name.erase(0, blank + 1);
    for (const std::string_view own : {"Cocoa::", "CoreFoundation::", "framework::", "{anonymous}::"}) {
        for (size_t at = name.find(own); at != std::string::npos; at = name.find(own)) name.erase(at, own.size());
    }
    for (size_t at = name.find("::"); at != std::string::npos; at = name.find("::", at)) name.replace(at, 2, ".");
    return name;
}

void ThrowNilObjectUse(const std::type_info& type) {
    throw NilObjectException("Cannot use a Nil " + QualifiedTypeName(type) + ": the reference holds no object");
}

void ThrowIllegalCast(const std::type_info& from, const std::type_info& to) {
    throw IllegalCastException("Cannot cast a " + QualifiedTypeName(from) + " to " + QualifiedTypeName(to) +
                               ": the object is not one");
}

}  // namespace framework
