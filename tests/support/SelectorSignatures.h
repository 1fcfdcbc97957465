// Whether the C++ signatures that wrappers send with match GNUstep's
// methods: a table of (class, selector, class or instance method, C++
// signature) checked against the runtime's method_getTypeEncoding. A float
// sent where GNUstep takes a double (or the other way round), a 32-bit
// integer where it takes 64 bits, or a selector GNUstep does not have, fails
// here instead of passing garbage at run time.
//
//   testsupport::ExpectSignatures({
//       testsupport::Signature<::id(::id, double)>("NSFont", "fontWithName:size:", true),
//       ...
//   });
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/objc/Runtime.h"
#include "platform/objc/TypeEncoding.h"

namespace testsupport {

struct SelectorSignature {
    std::string className;
    std::string selector;
    bool classMethod = false;
    std::string types;  // result, then the arguments after self and _cmd
};

namespace signatures_detail {

template <class Sig>
struct TypesOf;
template <class R, class... A>
struct TypesOf<R(A...)> {
    static std::string Get() {
        return platform::objc::EncodeType<R>() + "@:" + (std::string() + ... + platform::objc::EncodeType<A>());
    }
};

// The end of the type that starts at `at` (qualifiers included).
inline size_t TypeEnd(const std::string& e, size_t at) {
    while (at < e.size() && std::strchr("rnNoORVA", e[at]) != nullptr) ++at;
    if (at >= e.size()) return at;
    const char c = e[at];
    if (c == '^') return TypeEnd(e, at + 1);
    if (c == 'b') {
        ++at;
        while (at < e.size() && std::isdigit(static_cast<unsigned char>(e[at]))) ++at;
        return at;
    }
    const char* open = "{([";
    const char* close = "})]";
    if (const char* kind = std::strchr(open, c); kind != nullptr && *kind != '\0') {
        const char closing = close[kind - open];
        int depth = 0;
        for (size_t i = at; i < e.size(); ++i) {
            if (e[i] == c) ++depth;
            if (e[i] == closing && --depth == 0) return i + 1;
        }
        return e.size();
    }
    return at + 1;
}

// The encoding's types without frame offsets and qualifiers, with the
// one-byte booleans (bool, BOOL) and the two spellings of 64-bit integers
// each made one.
inline std::string Normal(const std::string& encoding) {
    std::string out;
    size_t at = 0;
    while (at < encoding.size()) {
        size_t start = at;
        const size_t end = TypeEnd(encoding, at);
        while (start < end && std::strchr("rnNoORVA", encoding[start]) != nullptr) ++start;
        for (size_t i = start; i < end; ++i) {
            char c = encoding[i];
            if (c == 'B' || c == 'c') c = 'C';
            if (c == 'l') c = 'q';
            if (c == 'L') c = 'Q';
            if (c == 'r') continue;  // const inside a pointer
            out += c;
        }
        at = end;
        while (at < encoding.size() && (std::isdigit(static_cast<unsigned char>(encoding[at])) || encoding[at] == '-')) {
            ++at;
        }
    }
    return out;
}

}  // namespace signatures_detail

// A row: the C++ signature `R(A...)` a wrapper sends the selector with.
template <class Sig>
SelectorSignature Signature(std::string className, std::string selector, bool classMethod = false) {
    return {std::move(className), std::move(selector), classMethod, signatures_detail::TypesOf<Sig>::Get()};
}

// One failure per row whose class or method is missing or whose types
// differ from the runtime's.
inline void ExpectSignatures(const std::vector<SelectorSignature>& rows) {
    for (const SelectorSignature& row : rows) {
        SCOPED_TRACE((row.classMethod ? "+[" : "-[") + row.className + " " + row.selector + "]");
        Class cls = objc_getClass(row.className.c_str());
        ASSERT_NE(cls, nullptr);
        const SEL selector = sel_registerName(row.selector.c_str());
        Method method = row.classMethod ? class_getClassMethod(cls, selector) : class_getInstanceMethod(cls, selector);
        if (method == nullptr) {
            ADD_FAILURE() << "no such method";
            continue;
        }
        const char* encoding = method_getTypeEncoding(method);
        ASSERT_NE(encoding, nullptr);
        EXPECT_EQ(signatures_detail::Normal(row.types), signatures_detail::Normal(encoding))
            << "runtime: " << encoding << ", C++: " << row.types;
    }
}

}  // namespace testsupport
