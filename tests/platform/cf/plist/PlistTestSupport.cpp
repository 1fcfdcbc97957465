/*
 * Builds property-list values from C++ data and turns trees into one canonical text, so that
 * results of different origin can be compared as strings. Two overloads of the same name walk the
 * engine's objects and libplist's nodes, and both must spell each value alike. The read and write
 * helpers call the engine and report surprises as non-fatal test failures, so the calling test
 * goes on. The Python oracle works through temporary files: bytes are written or read there, a
 * script is run by the shell, and its printed canonical text comes back. Where the script fails,
 * the returned text tells why and so matches no tree.
 */
#include "PlistTestSupport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include "platform/cf/PropertyListObjects.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace plisttest {

namespace p = platform::cf::plist;
using platform::objc::Sel;
using platform::objc::Send;

// These builders pass the new object straight to Adopt, so the caller holds it in a StrongId and
// has no release to write. The false at the end asks for an immutable object; MutableArray passes
// true in that place.
StrongId Str(std::string_view utf8) { return StrongId::Adopt(p::NewStringUTF8(utf8, false)); }
StrongId Str16(std::u16string_view units) { return StrongId::Adopt(p::NewStringUTF16(units.data(), units.size(), false)); }
StrongId Int(int64_t v) { return StrongId::Adopt(p::NewInteger(v)); }
StrongId UInt(uint64_t v) { return StrongId::Adopt(p::NewUnsigned(v)); }
StrongId Real(double v) { return StrongId::Adopt(p::NewReal(v)); }
StrongId Bool(bool v) { return StrongId::Adopt(p::NewBoolean(v)); }
StrongId Date(double s) { return StrongId::Adopt(p::NewDate(s)); }
StrongId Data(std::string_view bytes) {
    return StrongId::Adopt(p::NewData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false));
}
// The id vector holds bare pointers only. The items keep the objects alive until NewArray has been
// called.
StrongId Array(const std::vector<StrongId>& items) {
    std::vector<id> ids;
    for (const auto& i : items) ids.push_back(i.Get());
    return StrongId::Adopt(p::NewArray(ids.data(), ids.size(), false));
}
StrongId Array(std::initializer_list<StrongId> items) { return Array(std::vector<StrongId>(items)); }
// The keys vector owns the key strings while k holds bare pointers to them. When keys grows, the
// StrongIds move but the objects they point to stay where they are, so the pointers in k remain
// good.
StrongId Dict(std::initializer_list<std::pair<std::string, StrongId>> entries) {
    std::vector<StrongId> keys;
    std::vector<id> k, v;
    for (const auto& [key, value] : entries) {
        keys.push_back(Str(key));
        k.push_back(keys.back().Get());
        v.push_back(value.Get());
    }
    return StrongId::Adopt(p::NewDictionary(k.data(), v.data(), k.size(), false));
}
StrongId MutableArray() { return StrongId::Adopt(p::NewArray(nullptr, 0, true)); }
void Add(id array, id object) { Send<void(id)>(array, Sel<"addObject:">(), object); }
// One level is the empty array made first, so Nested(3) wraps it twice and gives [[[]]]. Any value
// below 1 also gives a single empty array.
StrongId Nested(int levels) {
    StrongId inner = Array({});
    for (int i = 1; i < levels; ++i) inner = Array({inner});
    return inner;
}

namespace {
// Text and data go into the canonical form as hex, so a comma or brace inside a string can't be
// taken for structure. The loop variable is unsigned because a byte such as 0xC3 would otherwise
// be negative and index before the digits.
std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}
// Printing the bits avoids rounding and keeps 0.0 and -0.0 apart: 1.0 gives r3ff0000000000000.
// NaNs have many bit patterns, so they all share one text.
std::string RealText(double v) {
    if (std::isnan(v)) return "rnan";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "r%016llx", static_cast<unsigned long long>(std::bit_cast<uint64_t>(v)));
    return buffer;
}
// Entries are sorted because dictionary order carries no meaning and may differ between the
// sources. Hex digits sort in the same order as the bytes they stand for, so string keys come out
// in byte order. The vector is taken by value as it is sorted in place.
std::string DictText(std::vector<std::pair<std::string, std::string>> entries) {
    std::sort(entries.begin(), entries.end());
    std::string out = "{";
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i != 0) out += ",";
        out += entries[i].first + ":" + entries[i].second;
    }
    return out + "}";
}
}  // namespace

// Recurses through arrays and dictionaries. A null object gives "nil", so a failed read can be
// passed in and shows up as a mismatch.
std::string Canonical(id object) {
    if (object == nullptr) return "nil";
    switch (p::KindOfClass(object_getClass(object))) {
        case p::Kind::String:
            return "s" + Hex(platform::objc::StringToUTF8(object));
        case p::Kind::Boolean:
            return p::BooleanOf(object) ? "T" : "F";
        case p::Kind::Number: {
            const p::NumberValue v = p::NumberOf(object);
            if (v.type == p::NumberValue::Signed) return "i" + std::to_string(v.integer);
            // The value is held in a signed field. The cast back to unsigned makes UINT64_MAX
            // print as 18446744073709551615 and not as -1.
            if (v.type == p::NumberValue::Unsigned) return "i" + std::to_string(static_cast<uint64_t>(v.integer));
            return RealText(v.real);
        }
        case p::Kind::Date:
            // Floor rounds towards the past, so -0.5 becomes d-1, where a plain cast would give 0.
            return "d" + std::to_string(static_cast<long long>(std::floor(p::DateOf(object))));
        case p::Kind::Data:
            return "x" + Hex(p::BytesOf(object));
        case p::Kind::Array: {
            std::vector<id> items;
            p::AppendElements(object, items);
            std::string out = "[";
            for (size_t i = 0; i < items.size(); ++i) out += (i != 0 ? "," : "") + Canonical(items[i]);
            return out + "]";
        }
        case p::Kind::Dictionary: {
            std::vector<id> keys, values;
            p::AppendEntries(object, keys, values);
            std::vector<std::pair<std::string, std::string>> entries;
            for (size_t i = 0; i < keys.size(); ++i) entries.emplace_back(Canonical(keys[i]), Canonical(values[i]));
            return DictText(std::move(entries));
        }
        default:
            return "?" + p::ClassNameOf(object);
    }
}

// Must give the same text as the overload for objects, type by type, or equal trees would compare
// as different.
std::string Canonical(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            char* s = nullptr;
            plist_get_string_val(node, &s);
            std::string out = "s" + Hex(s);
            free(s);
            return out;
        }
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return b ? "T" : "F";
        }
        case PLIST_UINT: {
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            // A negative integer arrives as its two's complement bits, so the cast turns
            // 0xFFFFFFFFFFFFFFFB back into i-5.
            return "i" + std::to_string(static_cast<int64_t>(v));
        }
        case PLIST_REAL: {
            double v = 0;
            plist_get_real_val(node, &v);
            return RealText(v);
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // Does what floor does for objects: 0 seconds and -500000 microseconds is half a
            // second before the reference, so d-1.
            return "d" + std::to_string(sec - (usec < 0 ? 1 : 0));
        }
        case PLIST_DATA: {
            char* d = nullptr;
            uint64_t n = 0;
            plist_get_data_val(node, &d, &n);
            // The length is passed on its own because data may contain zero bytes.
            std::string out = "x" + Hex(std::string_view(d != nullptr ? d : "", n));
            free(d);
            return out;
        }
        case PLIST_ARRAY: {
            std::string out = "[";
            for (uint32_t i = 0; i < plist_array_get_size(node); ++i) {
                out += (i != 0 ? "," : "") + Canonical(plist_array_get_item(node, i));
            }
            return out + "]";
        }
        case PLIST_DICT: {
            std::vector<std::pair<std::string, std::string>> entries;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                // Reset on each pass, since a value still null after the call marks the end. The
                // key is a copy to be freed here, while the value still belongs to the node.
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &key, &value);
                if (value == nullptr) break;
                entries.emplace_back("s" + Hex(key), Canonical(value));
                free(key);
            }
            free(it);
            return DictText(std::move(entries));
        }
        default:
            return "?";
    }
}

::testing::AssertionResult SameTree(const std::string& expected, const std::string& actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    // Shows up to 60 characters before the difference: a split at 100 prints from 40. If one text
    // is a prefix of the other, the split is at the shorter length, so from lies within both
    // strings.
    const size_t from = at > 60 ? at - 60 : 0;
    return ::testing::AssertionFailure() << "trees part at character " << at << "\n  expected: ..."
                                         << expected.substr(from, 160) << "\n  actual:   ..." << actual.substr(from, 160);
}

std::string WriteOrFail(id object, plist::Format format) {
    std::string out;
    plist::Failure failure;
    EXPECT_TRUE(plist::Write(object, format, out, failure)) << failure.message;
    return out;
}

StrongId ReadOrFail(const std::string& bytes, unsigned mutability) {
    plist::Failure failure;
    StrongId result = plist::Read({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, mutability, nullptr,
                                  failure);
    EXPECT_TRUE(result) << failure.message;
    return result;
}

plist::Failure ReadFailure(const std::string& bytes) {
    plist::Failure failure;
    const StrongId result =
        plist::Read({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, 0, nullptr, failure);
    EXPECT_FALSE(result) << "read as " << Canonical(result.Get());
    // Skipped when the read succeeded, as a wrongly accepted input leaves no failure to examine.
    if (!result) {
        EXPECT_NE(failure.code, 0);
        EXPECT_FALSE(failure.message.empty());
    }
    return failure;
}

std::string ReadFile(const std::string& path) {
    // A file that can't be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {
std::string TempPath(const char* tag) {
    // The process id keeps test processes running side by side off each other's files.
    return ::testing::TempDir() + "plist_" + tag + "_" + std::to_string(getpid());
}
std::string RunPython(const std::string& arguments) {
    const std::string command = std::string(HOSTBIND_PYTHON3) + " " + HOSTBIND_PLIST_ORACLE + " " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // The output is read to its end first, because pclose closes the pipe and then waits for the
    // script to exit.
    const int status = pclose(pipe);
    if (status != 0) return "python failed: " + out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}
}  // namespace

std::string PythonCanonical(const std::string& bytes) {
    const std::string path = TempPath("in");
    WriteFile(path, bytes);
    std::string out = RunPython("dump " + path);
    std::remove(path.c_str());
    return out;
}

// Returns the script's canonical text and hands the file's content back through bytes, which must
// be read before the file is removed.
std::string PythonWriteTable(const std::string& format, std::string& bytes) {
    const std::string path = TempPath("table");
    std::string canonical = RunPython("write " + format + " " + path);
    bytes = ReadFile(path);
    std::remove(path.c_str());
    return canonical;
}

}  // namespace plisttest
