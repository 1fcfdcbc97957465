// Hostile and malformed input: every case ends in a list or in a failure
// with a place, never in a crash, a hang or a sanitizer report.
#include <chrono>
#include <random>

#include "PlistTestSupport.h"
#include "platform/cf/PropertyListObjects.h"
#include "platform/objc/Send.h"

namespace plisttest {
namespace HOSTBIND_TEST_UNIT {
namespace {

using plist::Format;

// A binary list from encoded objects (references already in them).
struct Trailer {
    // Both sizes are written to the trailer exactly as given, valid or not, so a case can state a
    // size the reader has to refuse.
    unsigned offsetSize = 1;
    unsigned refSize = 1;
    uint64_t objectCount = 0;  // 0: the number of objects given
    // Index of the root object. With the default of 0 the first string passed to Bplist is the
    // root.
    uint64_t top = 0;
    uint64_t tableOffset = 0;  // 0: where the table really is
};
// Lays out an 8-byte header, the objects, the offset table and a 32-byte trailer, with numbers in
// big-endian order. For one object 52 'h' 'i' the object is at 8, the table at 11 holds the single
// byte 8, and the file is 44 bytes long.
std::string Bplist(const std::vector<std::string>& objects, Trailer t = {}) {
    std::string out = "bplist00";
    std::vector<uint64_t> offsets;
    for (const auto& o : objects) {
        offsets.push_back(out.size());
        out += o;
    }
    const uint64_t table = out.size();
    // A size outside 1 to 8 can't shape a table, so one-byte entries are written while the trailer
    // still states the bad size.
    const unsigned offsetSize = t.offsetSize >= 1 && t.offsetSize <= 8 ? t.offsetSize : 1;
    for (const uint64_t o : offsets) {
        // Only the low offsetSize bytes of an offset are kept. With the default of one byte,
        // objects that start beyond 255 need a larger offsetSize from the caller.
        for (unsigned i = offsetSize; i-- > 0;) out += static_cast<char>(o >> (8 * i));
    }
    out.append(6, '\0');
    out += static_cast<char>(t.offsetSize);
    out += static_cast<char>(t.refSize);
    auto put8 = [&](uint64_t v) {
        for (int i = 7; i >= 0; --i) out += static_cast<char>(v >> (8 * i));
    };
    // As 0 selects the real count, an actual count of 0 can't be written this way; the same holds
    // for tableOffset.
    put8(t.objectCount != 0 ? t.objectCount : objects.size());
    put8(t.top);
    put8(t.tableOffset != 0 ? t.tableOffset : table);
    return out;
}
// Takes ints so that values from 0x80 up and character literals can be mixed in one braced list.
// Bytes are appended one at a time, so a zero byte is kept where a C string would end.
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (const int b : bytes) s += static_cast<char>(b);
    return s;
}

// One small input for the binary form and two for OpenStep text. OpenStep has no booleans or
// numbers of its own here: the words true and 1 come back as the strings s74727565 and s31, while
// <0fbd> is data.
TEST_F(PlistTest, ByteFixturesRead) {
    EXPECT_EQ(Canonical(ReadOrFail(Bplist({B({0x52, 'h', 'i'})})).Get()), "s6869");
    EXPECT_EQ(Canonical(ReadOrFail("{a=true;}").Get()), "{s61:s74727565}");
    EXPECT_EQ(Canonical(ReadOrFail("(1, \"two\", <0fbd>)").Get()), "[s31,s74776f,x0fbd]");
}

TEST_F(PlistTest, OpenStepTextIsText) {
    // GNUstep reads bytes starting with 0 or 1 as its own serialized objects.
    for (const std::string& bytes : {B({0x00, 0x05, 0, 0, 0, 0x10}), B({0x01, 'a'}), std::string("(a,\x02" "b)")}) {
        const plist::Failure failure = ReadFailure(bytes);
        // Asking for this message, and not just for a failure, shows that the bytes were read as
        // text and refused for the character itself.
        EXPECT_NE(failure.message.find("control character"), std::string::npos) << failure.message;
    }
    // Inside a quoted string a control character is content.
    EXPECT_EQ(Canonical(ReadOrFail("(a,\tb,\r\n \"c\x02\")").Get()), "[s61,s62,s6302]");
}

// A comment can start only where a token could. In "(a//b)" the string has already begun, so it
// runs on to the bracket as 61 2f 2f 62; after a comma or a closing quote the same two slashes
// open a comment. A lone slash, as in "/a", is an ordinary character.
TEST_F(PlistTest, OpenStepCommentsStandBetweenTokensOnly) {
    // Inside an unquoted string "//" and "/*" are characters of the string.
    const struct {
        const char* text;
        const char* canonical;
    } cases[] = {
        {"(a//b)", "[s612f2f62]"},
        {"(a/*b*/)", "[s612f2a622a2f]"},
        {"(a, //c\n b)", "[s61,s62]"},
        {"(a,/*c(((*/b)", "[s61,s62]"},
        {"(\"a\"//c\n)", "[s61]"},
        {"{a=b;//x\n}", "{s61:s62}"},
        {"/a", "s2f61"},
    };
    for (const auto& c : cases) EXPECT_EQ(Canonical(ReadOrFail(c.text).Get()), c.canonical) << c.text;
    // So what follows "(a//," is nesting, and too deep.
    const plist::Failure failure = ReadFailure("(a//," + std::string(87000, '('));
    // Had "//" opened a comment, the brackets would have been skipped and the list would fail as
    // unclosed, with a different message.
    EXPECT_NE(failure.message.find("deeper than 512"), std::string::npos) << failure.message;
}

// Each case breaks one rule of the format and names a part of the message it must get, so being
// refused for another reason is a failure too. In an object's first byte the high half is the type
// and the low half the count; a low half of F means that an integer object with the count follows.
// So AF 13 and eight bytes is an array with an eight-byte count.
TEST_F(PlistTest, BinaryStructureIsChecked) {
    const std::string hi = B({0x52, 'h', 'i'});
    const struct {
        const char* name;
        std::string bytes;
        const char* expected;  // a part of the message
    } cases[] = {
        {"string longer than the file", Bplist({B({0x5F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}),
         "runs past"},
        {"count of 2^60", Bplist({B({0xAF, 0x13, 0x10, 0, 0, 0, 0, 0, 0, 0})}), "past the objects"},
        {"dictionary count of 2^60", Bplist({B({0xDF, 0x13, 0x10, 0, 0, 0, 0, 0, 0, 0})}), "past the objects"},
        {"data count of 2^60", Bplist({B({0x4F, 0x13, 0x10, 0, 0, 0, 0, 0, 0, 0})}), "past the objects"},
        {"reference out of range", Bplist({B({0xA1, 0x05})}), "out of range"},
        {"array inside itself", Bplist({B({0xA1, 0x00})}), "contains itself"},
        {"cycle through two arrays", Bplist({B({0xA1, 0x01}), B({0xA1, 0x00})}), "contains itself"},
        {"dictionary inside itself", Bplist({B({0xD1, 0x01, 0x00}), hi}), "contains itself"},
        {"key that is no string", Bplist({B({0xD1, 0x01, 0x01}), B({0x10, 0x01})}), "no string"},
        {"key out of range", Bplist({B({0xD1, 0x07, 0x00})}), "out of range"},
        {"duplicate key", Bplist({B({0xD2, 0x01, 0x01, 0x02, 0x02}), hi, B({0x09})}), "twice"},
        {"offset size 0", Bplist({hi}, {.offsetSize = 0}), "offset size 0"},
        {"offset size 9", Bplist({hi}, {.offsetSize = 9}), "offset size 9"},
        {"reference size 0", Bplist({hi}, {.refSize = 0}), "reference size 0"},
        {"reference size 9", Bplist({hi}, {.refSize = 9}), "reference size 9"},
        {"no objects", Bplist({hi}, {.objectCount = 0xFFFFFFFFFFFFFFFF}), "do not fit"},
        {"top object outside", Bplist({hi}, {.top = 1}), "top object"},
        {"table outside the file", Bplist({hi}, {.tableOffset = 0x7FFFFFFFFFFFFFFF}), "offset table"},
        {"table over the header", Bplist({hi}, {.tableOffset = 3}), "offset table"},
        {"offset into the table", [&] {
             // The header takes 8 bytes and the object 3, so byte 11 is the only table entry.
             // Setting it to 11 makes the object start at the table itself.
             std::string b = Bplist({hi});
             b[11] = 11;
             return b;
         }(), "outside the objects"},
        {"integer of 32 bytes", Bplist({B({0x15, 0, 0})}), "unknown size"},
        {"16-byte integer out of range", Bplist({B({0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})}),
         "out of range"},
        {"real of 2 bytes", Bplist({B({0x21, 0, 0})}), "unknown size"},
        {"set", Bplist({B({0xC0})}), "marker"},
        {"UID", Bplist({B({0x80, 0x01})}), "marker"},
        {"null", Bplist({B({0x00})}), "marker"},
        {"non-ASCII byte in an ASCII string", Bplist({B({0x51, 0xE9})}), "non-ASCII"},
        {"unknown version", "bplist01" + Bplist({hi}).substr(8), "version"},
        {"too short", "bplist00", "too short"},
    };
    for (const auto& c : cases) {
        const plist::Failure failure = ReadFailure(c.bytes);
        EXPECT_NE(failure.message.find(c.expected), std::string::npos) << c.name << ": " << failure.message;
        // Two codes are allowed because the table mixes damaged structure with one case of an
        // unknown version.
        EXPECT_TRUE(failure.code == plist::kReadCorruptError || failure.code == plist::kReadUnknownVersionError)
            << c.name;
    }
}

// The out-of-range integers are the first ones past each end: 18446744073709551616 is 2^64 and
// -9223372036854775809 is -2^63 - 1. The document type cases must be refused by message, so
// neither expanding an entity nor fetching a file may take the place of the failure.
TEST_F(PlistTest, XMLIsStrict) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    const std::string tail = "</plist>";
    const struct {
        const char* name;
        std::string bytes;
        // A part of the message, enough to tell which rule refused the input or where.
        const char* expected;
    } cases[] = {
        {"integer with letters", head + "<integer>12abc</integer>" + tail, "line 2"},
        {"integer above 2^64-1", head + "<integer>18446744073709551616</integer>" + tail, "integer"},
        {"integer below -2^63", head + "<integer>-9223372036854775809</integer>" + tail, "integer"},
        {"empty integer", head + "<integer></integer>" + tail, "integer"},
        {"real with letters", head + "<real>1.5x</real>" + tail, "real"},
        {"bad base64", head + "<data>AB=C</data>" + tail, "base64"},
        {"base64 with stray padding", head + "<data>QQ==QQ==</data>" + tail, "base64"},
        {"month 13", head + "<date>2001-13-01T00:00:00Z</date>" + tail, "date"},
        {"date without Z", head + "<date>2001-01-01T00:00:00</date>" + tail, "date"},
        {"text in a boolean", head + "<true>yes</true>" + tail, "boolean"},
        {"duplicate key", head + "<dict><key>a</key><true/><key>a</key><false/></dict>" + tail, "twice"},
        {"key without value", head + "<dict><key>a</key></dict>" + tail, "without a value"},
        {"value without key", head + "<dict><true/></dict>" + tail, "without a key"},
        {"key in an array", head + "<array><key>a</key></array>" + tail, "<key>"},
        {"key as the root", "<?xml version=\"1.0\"?><key>a</key>", "<key> where a value belongs (line 1, column 22)"},
        {"key as the only value of plist", head + "<key>a</key>" + tail, "<key>"},
        {"key after a key", head + "<dict><key>a</key><key>b</key><true/></dict>" + tail, "<key>"},
        {"unknown element", head + "<set/>" + tail, "unknown element"},
        {"element in a string", head + "<string>a<b/>c</string>" + tail, "unknown element"},
        {"value in a string", head + "<string>a<true/>c</string>" + tail, "inside a value"},
        {"text beside values", head + "<array>x<true/></array>" + tail, "text outside"},
        {"two values", head + "<true/><false/>" + tail, "more than one"},
        {"empty plist", head + tail, "no value"},
        {"nested plist", head + "<plist><true/></plist>" + tail, "<plist>"},
        {"unclosed", head + "<array>", "line"},
        {"measured GNUstep killer", "</plist><", "line 1"},
        {"not well formed", head + "<true/></false>" + tail, "mismatched"},
        {"undefined entity", head + "<string>&foo;</string>" + tail, "undefined entity"},
        {"entity expansion",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><plist><string>&c;&c;&c;&c;</string></plist>",
         "document type"},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<plist><string>&x;</string></plist>",
         "document type"},
        {"external DTD with undefined entity",
         "<?xml version=\"1.0\"?><!DOCTYPE plist SYSTEM \"file:///etc/passwd\"><plist><string>&x;</string></plist>",
         "undefined entity"},
        {"invalid UTF-8", head + "<string>\xC3\x28</string>" + tail, "line 2"},
        {"UTF-32 with a surrogate", B({0, 0, 0xFE, 0xFF, 0, 0, 0xD8, 0}), "UTF-32"},
        {"form feed before the declaration", "\f" + head + "<true/>" + tail, "line 1"},
        // Anything starting "<?" is XML to GNUstep, which over-reads it.
        {"question mark tag", "<?>//<", "line 1"},
        {"processing instruction", " <?a b?>(1)", "line 1"},
    };
    for (const auto& c : cases) {
        const plist::Failure failure = ReadFailure(c.bytes);
        EXPECT_NE(failure.message.find(c.expected), std::string::npos) << c.name << ": " << failure.message;
        // Unlike the binary table, every case here must give this one code.
        EXPECT_EQ(failure.code, plist::kReadCorruptError) << c.name;
    }
}

// Widens each character to a 2- or 4-byte unit, which is correct for ASCII only. In UTF-16BE 'k'
// becomes 00 6B, in UTF-16LE 6B 00. No byte order mark is added; the cases that need one put it in
// front themselves.
std::string Encode(const std::string& ascii, const char* encoding) {
    const std::string e = encoding;
    std::string out;
    // Any name without "BE" is taken as little-endian, and any that doesn't start with "UTF-32" as
    // two bytes wide.
    const bool big = e.find("BE") != std::string::npos;
    const size_t unit = e.starts_with("UTF-32") ? 4 : 2;
    for (const char c : ascii) {
        std::string u(unit, '\0');
        u[big ? unit - 1 : 0] = c;
        out += u;
    }
    return out;
}

// One document in many encodings must give one tree and be reported as XML. The forms without a
// mark have to be recognised from the pattern of zero bytes around the first characters.
TEST_F(PlistTest, XMLForms) {
    // The string is pieced together from an entity, a character reference, another entity and a
    // CDATA section: "<", "A", "&" and "<x>" join to "<A&<x>". The comment and the processing
    // instruction inside the dictionary must leave no entry behind.
    const std::string doc = "<?xml version=\"1.0\"?><plist><dict><key>k</key><string>&lt;&#x41;&amp;<![CDATA[<x>]]>"
                            "</string><!-- note --><?pi data?></dict></plist>";
    const std::string expected = Canonical(Dict({{"k", Str("<A&<x>")}}).Get());
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-8", doc},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + doc},
        {"white space before a document without declaration", "\n  " + doc.substr(doc.find("<plist>"))},
        {"UTF-16BE", Encode(doc, "UTF-16BE")},
        {"UTF-16LE", Encode(doc, "UTF-16LE")},
        {"UTF-16BE with a mark", B({0xFE, 0xFF}) + Encode(doc, "UTF-16BE")},
        {"UTF-16LE with a mark", B({0xFF, 0xFE}) + Encode(doc, "UTF-16LE")},
        {"UTF-32BE", Encode(doc, "UTF-32BE")},
        {"UTF-32LE", Encode(doc, "UTF-32LE")},
        {"UTF-32BE with a mark", B({0, 0, 0xFE, 0xFF}) + Encode(doc, "UTF-32BE")},
        {"UTF-32LE with a mark", B({0xFF, 0xFE, 0, 0}) + Encode(doc, "UTF-32LE")},
        {"no plist element", "<?xml version=\"1.0\"?><dict><key>k</key><string>&lt;A&amp;&lt;x&gt;</string></dict>"},
    };
    for (const auto& c : cases) {
        plist::Failure failure;
        plist::Format format{};
        const StrongId read =
            plist::Read({reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()}, 0, &format, failure);
        // If the read failed, read is empty and its text is "nil", so the comparison fails and
        // prints the message.
        EXPECT_EQ(Canonical(read.Get()), expected) << c.name << ": " << failure.message;
        EXPECT_EQ(format, Format::XML) << c.name;
    }
}

// Arrays nested `depth` deep in the three forms.
std::vector<std::string> NestedForms(int depth) {
    std::string xml = "<?xml version=\"1.0\"?><plist>";
    for (int i = 0; i < depth; ++i) xml += "<array>";
    for (int i = 0; i < depth; ++i) xml += "</array>";
    xml += "</plist>";
    const std::string openStep = std::string(depth, '(') + std::string(depth, ')');
    std::vector<std::string> objects;
    // Object i is an array whose only element is object i + 1, and the last object is empty, so
    // depth objects give depth levels.
    for (int i = 0; i < depth - 1; ++i) {
        const int next = i + 1;
        // The reference is three bytes, high byte first, and must agree with the refSize passed
        // below. At a depth of 200000 the last index is 199999, written as 03 0D 3F, which two
        // bytes couldn't hold.
        objects.push_back(B({0xA1, next >> 16, (next >> 8) & 0xFF, next & 0xFF}));
    }
    objects.push_back(B({0xA0}));
    // Each array but the last takes four bytes, so at a depth of 200000 the offsets reach 800004
    // and don't fit in two bytes.
    return {xml, openStep, Bplist(objects, {.offsetSize = 4, .refSize = 3})};
}

TEST_F(PlistTest, NestingBeyond512IsRefusedInEveryForm) {
    // The limit itself is still accepted, which pins the boundary from below; the next loop starts
    // one level above it.
    for (const std::string& bytes : NestedForms(plist::kMaxDepth)) {
        EXPECT_EQ(Canonical(ReadOrFail(bytes).Get()), Canonical(Nested(plist::kMaxDepth).Get()));
    }
    // One level too many tests the boundary. The large depth tests that reading stops at the limit
    // instead of using stack for every level.
    for (const int depth : {plist::kMaxDepth + 1, 200000}) {
        for (const std::string& bytes : NestedForms(depth)) {
            const plist::Failure failure = ReadFailure(bytes);
            // The text spells out 512 while the depths come from kMaxDepth, so the two have to
            // change together.
            EXPECT_NE(failure.message.find("deeper than 512"), std::string::npos) << depth << ": " << failure.message;
        }
    }
}

TEST_F(PlistTest, SharedContainersAreMadeOncePerUseWithinABudget) {
    // Object i is [i+1, i+1]: a tree of 2^100 arrays in a few hundred bytes.
    std::vector<std::string> objects;
    // References are one byte here; the largest, 100, names the empty array added after the loop.
    for (int i = 0; i < 100; ++i) objects.push_back(B({0xA2, i + 1, i + 1}));
    objects.push_back(B({0xA0}));
    // A hundred arrays of three bytes put the last object at offset 308, past what a one-byte
    // offset can hold.
    const std::string bomb = Bplist(objects, {.offsetSize = 2});
    // Immutable: each object is made once and shared.
    EXPECT_TRUE(ReadOrFail(bomb, 0));
    // Mutable containers must be distinct objects: the budget stops it.
    plist::Failure failure;
    // Mutability 1 makes containers mutable. Each use then needs its own array, so the work
    // doubles with each level until the budget ends it.
    EXPECT_FALSE(plist::Read({reinterpret_cast<const uint8_t*>(bomb.data()), bomb.size()}, 1, nullptr, failure));
    EXPECT_NE(failure.message.find("too many objects"), std::string::npos) << failure.message;

    // A 2,000-character string used a million times through shared arrays,
    // in 6 KB: with mutable leaves every use is a copy of its own, and the
    // bytes those copies would hold pass the limit long before the object
    // count does.
    const auto thousandRefsTo = [](int object) {
        // AF 11 announces an array with a two-byte count, and 03 E8 is 1000. The references that
        // follow are two bytes each, to match the refSize given below.
        std::string array = B({0xAF, 0x11, 0x03, 0xE8});
        for (int i = 0; i < 1000; ++i) array += B({0x00, object});
        return array;
    };
    // The root refers 1000 times to object 1, which refers 1000 times to the string, giving a
    // million uses. 07 D0 is 2000, so separate copies would hold two thousand million characters.
    const std::string copies =
        Bplist({thousandRefsTo(1), thousandRefsTo(2), B({0x5F, 0x11, 0x07, 0xD0}) + std::string(2000, 'x')},
               {.offsetSize = 2, .refSize = 2});
    EXPECT_FALSE(plist::Read({reinterpret_cast<const uint8_t*>(copies.data()), copies.size()}, 2, nullptr, failure));
    EXPECT_NE(failure.message.find("pass the limit of"), std::string::npos) << failure.message;
    EXPECT_EQ(failure.code, plist::kReadCorruptError);
    // Shared leaves (and, immutable, shared arrays) make the same bytes a list.
    EXPECT_TRUE(ReadOrFail(copies, 0));
    // With only containers mutable, the inner array is made a thousand times but the string is
    // still shared, so neither limit is reached.
    EXPECT_TRUE(ReadOrFail(copies, 1));

    // A shared container read mutable gives two objects; immutable one.
    const std::string shared = Bplist({B({0xA2, 1, 1}), B({0xA0})});
    for (unsigned mutability : {0u, 1u}) {
        const StrongId list = ReadOrFail(shared, mutability);
        std::vector<id> items;
        plist::AppendElements(list.Get(), items);
        // ASSERT leaves the test here on a wrong size, before the elements are indexed.
        ASSERT_EQ(items.size(), 2u);
        // Compares the pointers, not the contents: both elements are empty arrays and equal in
        // value either way.
        EXPECT_EQ(items[0] == items[1], mutability == 0) << mutability;
    }
}

// The message is sent with a signed char result, as Objective-C's BOOL, and compared with 0.
// Subclasses count as well, so the concrete class behind an object doesn't matter.
bool IsKind(id object, const char* className) {
    return platform::objc::Send<signed char(Class)>(object, platform::objc::Sel<"isKindOfClass:">(),
                                                    platform::objc::ClassNamed(className)) != 0;
}

// Mutability 0 makes nothing mutable, 1 the arrays and dictionaries, and 2 the strings and data as
// well. The inner empty dictionary checks that the rule reaches containers at every level and not
// just the root.
TEST_F(PlistTest, MutabilityByKind) {
    const StrongId table = Dict({{"a", Array({Str("s"), Data("d"), Dict({})})}});
    for (const Format format : {Format::XML, Format::Binary}) {
        const std::string bytes = WriteOrFail(table.Get(), format);
        for (unsigned mutability : {0u, 1u, 2u}) {
            const StrongId read = ReadOrFail(bytes, mutability);
            std::vector<id> keys, values, items;
            plist::AppendEntries(read.Get(), keys, values);
            // The call to at throws on an empty list, so a read that lost its entries fails the
            // test instead of reading past the end.
            plist::AppendElements(values.at(0), items);
            const bool containers = mutability != 0;
            const bool leaves = mutability == 2;
            EXPECT_EQ(IsKind(read.Get(), "NSMutableDictionary"), containers) << mutability;
            EXPECT_EQ(IsKind(values[0], "NSMutableArray"), containers) << mutability;
            EXPECT_EQ(IsKind(items.at(0), "NSMutableString"), leaves) << mutability;
            EXPECT_EQ(IsKind(items.at(1), "NSMutableData"), leaves) << mutability;
            EXPECT_EQ(IsKind(items.at(2), "NSMutableDictionary"), containers) << mutability;
        }
        // A top-level string follows the leaves' rule.
        const std::string top = WriteOrFail(Str("top").Get(), format);
        // With no container around it, the string must stay immutable at 1 and become mutable only
        // at 2.
        EXPECT_FALSE(IsKind(ReadOrFail(top, 1).Get(), "NSMutableString"));
        EXPECT_TRUE(IsKind(ReadOrFail(top, 2).Get(), "NSMutableString"));
    }
}

// Tries every proper prefix, from the empty input to one byte short. Each must either fail with a
// message or give the complete table; a part of the table is never an acceptable result.
TEST_F(PlistTest, EveryTruncationFailsCleanly) {
    const StrongId table = Dict({{"text", Array({Str("caf\xC3\xA9"), Str("plain")})},
                                 {"n", Array({Int(-5), Int(70000), UInt(UINT64_MAX), Real(2.5), Bool(true)})},
                                 {"when", Date(12345.5)},
                                 {"blob", Data(std::string(40, 'x'))},
                                 {"deep", Nested(5)}});
    for (const Format format : {Format::XML, Format::Binary}) {
        const std::string bytes = WriteOrFail(table.Get(), format);
        for (size_t size = 0; size < bytes.size(); ++size) {
            plist::Failure failure;
            const StrongId read =
                plist::Read({reinterpret_cast<const uint8_t*>(bytes.data()), size}, 0, nullptr, failure);
            // XML that lost only its last line break is still whole; the
            // first bytes of "bplist00" alone are an OpenStep string.
            if (read && format == Format::Binary && size < 8) {
                EXPECT_EQ(Canonical(read.Get()), Canonical(Str(bytes.substr(0, size)).Get()));
            } else if (read) {
                EXPECT_EQ(Canonical(read.Get()), Canonical(table.Get())) << size;
            } else {
                EXPECT_FALSE(failure.message.empty()) << size;
            }
        }
    }
}

// Damages three valid documents at random and reads the results. A refusal must carry a message;
// an accepted tree must survive being written as binary and read again.
TEST_F(PlistTest, SeededFuzzOfSmallSeeds) {
    const StrongId seed = Dict({{"a", Array({Str("x"), Int(1), Real(0.5), Bool(false), Data("zz"), Date(3)})},
                                {"b", Dict({{"c", Nested(3)}})}});
    const std::vector<std::string> seeds = {
        WriteOrFail(seed.Get(), Format::Binary),
        WriteOrFail(seed.Get(), Format::XML),
        "{ a = (x, 1, <0102>, \"q\\\"s\"); b = { c = ((())); }; /* c */ }",
    };
    // The fixed seed gives the same sequence of numbers on every run, so the round number in a
    // message leads back to the same input.
    std::mt19937 random(20261212);
    auto elapsedMax = std::chrono::steady_clock::duration::zero();
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = seeds[round % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 4);
        // Erasing can empty the string. The check ends the edits then, as a remainder by a size of
        // 0 is undefined.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = random() % bytes.size();
            switch (random() % 4) {
                case 0:
                    bytes[at] = static_cast<char>(random());
                    break;
                case 1:
                    // Flips a single bit, which makes near misses such as a marker with a slightly
                    // different count.
                    bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
                    break;
                case 2:
                    // Removes 1 to 8 bytes; erase stops at the end of the string if fewer are
                    // left.
                    bytes.erase(at, 1 + random() % 8);
                    break;
                default:
                    // Repeats up to 7 bytes from elsewhere in the input. The substring is a copy,
                    // so inserting it into its own source is fine; a length of 0 changes nothing.
                    bytes.insert(at, bytes.substr(random() % bytes.size(), random() % 8));
                    break;
            }
        }
        const auto start = std::chrono::steady_clock::now();
        plist::Failure failure;
        plist::Format format{};
        // Seed and mutability both follow the round modulo 3, so the binary seed is read with 0,
        // the XML seed with 1 and the OpenStep seed with 2. Adding a seed changes this pairing.
        const StrongId read =
            plist::Read({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, round % 3, &format, failure);
        // Only the slowest read is kept, and it is measured for refused inputs too, since this
        // comes before the continue.
        elapsedMax = std::max(elapsedMax, std::chrono::steady_clock::now() - start);
        if (!read) {
            EXPECT_FALSE(failure.message.empty());
            continue;
        }
        ++accepted;
        // Whatever was accepted writes and reads back equal.
        std::string again;
        if (plist::Write(read.Get(), Format::Binary, again, failure)) {
            EXPECT_EQ(Canonical(ReadOrFail(again).Get()), Canonical(read.Get())) << "round " << round;
        } else {
            // A tree that Read accepts but Write refuses counts as a failure, so both sides must
            // agree on what a valid list is.
            ADD_FAILURE() << "round " << round << ": " << failure.message;
        }
    }
    // A hang shows as a read of seconds; the reads here take microseconds.
    EXPECT_LT(elapsedMax, std::chrono::seconds(5));
    // If every input were refused, the write-back check would never have run and the test would
    // pass without it.
    EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace HOSTBIND_TEST_UNIT
}  // namespace plisttest
