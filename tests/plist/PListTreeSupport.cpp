/*
 * Makes small framework values for the tests and turns a tree into one line of canonical text. The
 * same notation comes back from a Python program run on a file, so a test compares a whole tree
 * with plistlib's reading by comparing two strings. Canonical calls itself for each child and
 * relies on the hex helpers for texts, doubles and data. The functions that run programs take file
 * paths, so a tree must be saved before they can look at it.
 */
#include "PListTreeSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "corefoundation/CFDate.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace plisttreetest {

Ref<framework::Dictionary> Dict(std::initializer_list<std::pair<const char*, Variant>> entries) {
    auto d = New<framework::Dictionary>();
    for (const auto& [k, v] : entries) d->Value(Variant(k), v);
    return d;
}

Variant Arr(std::vector<Variant> elements) { return Variant(std::move(elements)); }

// The length comes from the string and not from a terminator, so zero bytes inside it are kept.
Ref<framework::MemoryBlock> Bytes(const std::string& bytes) {
    return New<framework::MemoryBlock>(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

namespace {
// Two lowercase digits per byte, high half first: 0x6B gives "6b". No bytes give an empty string.
std::string HexOf(const void* data, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}
// Hex keeps commas, colons and brackets in a text from being taken for the notation's own. "ab"
// becomes s6162.
std::string TextHex(const String& s) {
    const std::string utf8 = s.ToUTF8();
    return "s" + HexOf(utf8.data(), utf8.size());
}
}  // namespace

std::string Canonical(MacPListBrowser& node) {
    switch (node.Type()) {
        case Node::ValueType::Dictionary: {
            std::vector<std::string> entries;
            for (const String& key : node.ChildrenKeys()) {
                entries.push_back(TextHex(key) + ":" + Canonical(*node.Child(key)));
            }
            // Sorting removes the dictionary's own order from the result, so trees with equal
            // entries print alike. Entries b = 1 and a = true give {s61:T,s62:i1}.
            std::sort(entries.begin(), entries.end());
            std::string out = "{";
            for (size_t i = 0; i < entries.size(); ++i) out += (i ? "," : "") + entries[i];
            return out + "}";
        }
        case Node::ValueType::Array: {
            std::string out = "[";
            for (int64_t i = 0; i < node.Count(); ++i) out += (i ? "," : "") + Canonical(*node.Child(i));
            return out + "]";
        }
        case Node::ValueType::String: return TextHex(node.VariantValue().StringValue());
        case Node::ValueType::Boolean: return node.VariantValue().BooleanValue() ? "T" : "F";
        case Node::ValueType::Number: {
            const Variant v = node.VariantValue();
            if (v.Type() == framework::VariantTypes::Double) {
                const double d = v.DoubleValue();
                // Many bit patterns are NaN, so they share one word. Other doubles are compared
                // bit for bit, which keeps 0.0 and -0.0 apart.
                if (std::isnan(d)) return "rnan";
                uint8_t be[8];
                uint64_t bits;
                std::memcpy(&bits, &d, 8);
                // Shifts of 56 down to 0 put the highest byte first on any host. 1.0 becomes
                // r3ff0000000000000.
                for (int i = 0; i < 8; ++i) be[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
                return "r" + HexOf(be, 8);
            }
            // Values above the signed 64-bit maximum need the unsigned reading to print their true
            // digits.
            if (v.StoredKind() == Variant::Kind::UInt64) return "i" + std::to_string(v.UInt64Value());
            return "i" + std::to_string(v.Int64Value());
        }
        case Node::ValueType::Date: {
            const double t = CoreFoundation::CFDate::AbsoluteTimeOf(node.VariantValue().DateValue());
            // Rounds down, also before 2001: -0.5 gives -1, where a plain cast would give 0.
            return "d" + std::to_string(static_cast<int64_t>(std::floor(t)));
        }
        case Node::ValueType::Data: {
            // Folder items as the bytes the tree stores.
            if (node.IsFolderItem()) return "x<folderitem>";
            // A folder item has returned by now, so the value here is expected to be a memory
            // block.
            const auto b = node.VariantValue().ObjectValue<framework::MemoryBlock>();
            return "x" + HexOf(b->Data(), static_cast<size_t>(b->Size()));
        }
        default: return "?";
    }
}

std::string PythonCanonical(const std::string& path) {
    const auto r = testsupport::RunProgram({HOSTBIND_PYTHON3, HOSTBIND_PLIST_ORACLE, "dump", path});
    // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failed run
    // the caller still gets whatever was printed.
    EXPECT_EQ(r.status, 0) << r.err;
    std::string out = r.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string PythonWriteTable(const std::string& format, const std::string& path) {
    const auto r = testsupport::RunProgram({HOSTBIND_PYTHON3, HOSTBIND_PLIST_ORACLE, "write", format, path});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string out = r.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string PlistutilToXML(const std::string& path, const std::string& out) {
    const auto r = testsupport::RunProgram({HOSTBIND_PLISTUTIL, "-i", path, "-o", out, "-f", "xml"});
    if (r.status != 0) return "";
    return testsupport::TempFolder::Read(out);
}

}  // namespace plisttreetest
