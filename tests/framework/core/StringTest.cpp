/*
 * Checks the framework's string, which is a run of bytes with an encoding attached. Tables drive
 * the larger subjects (fields, replacement, comparison, numbers, round trips), and a good many
 * cases run a second time on UTF-16 text to show that results depend on characters and not on
 * stored bytes. The plain methods count characters and ignore case, while those ending in B count
 * bytes and match exactly. Positions and fields are numbered from 1, and 0 stands for not found.
 * Where two strings meet, the one that is worked on sets the encoding of the result.
 */
#include "framework/core/String.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "framework/core/Exceptions.h"

namespace HOSTBIND_TEST_UNIT {

using framework::Chr;
using framework::DecodeHex;
using framework::EncodeHex;
using framework::Hex;
using framework::Str;
using framework::StrExact;
using framework::String;
using framework::TextEncoding;
namespace Encodings = framework::Encodings;
using namespace std::string_literals;

namespace {

// Turns a UTF-8 literal into wide text, so that one table row can serve both forms.
String Utf16(const char* utf8) { return String(utf8).ConvertEncoding(Encodings::UTF16); }

// Converts each part to UTF-8 first, so that parts in other encodings can be compared with plain
// literals.
std::vector<std::string> BytesOf(const std::vector<String>& parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.push_back(p.ToUTF8());
    return out;
}

// --- fields ---

struct FieldCase {
    const char* text;
    const char* separator;
    std::vector<std::string> fields;  // ordinary (case-blind) fields
};

class FieldsTest : public ::testing::TestWithParam<FieldCase> {};

// Holds three methods to one answer: the count, the list, and the fields fetched singly must
// agree, so a change in how separators are found has to reach all of them.
TEST_P(FieldsTest, SplitCountAndNthFieldAgree) {
    const FieldCase& c = GetParam();
    const String text(c.text);
    const String sep(c.separator);
    EXPECT_EQ(text.CountFields(sep), c.fields.size());
    EXPECT_EQ(BytesOf(text.Split(sep)), c.fields);
    for (size_t i = 0; i < c.fields.size(); ++i) {
        EXPECT_EQ(text.NthField(sep, i + 1).Bytes(), c.fields[i]) << "field " << i + 1;
    }
    // Numbered from 1: field 0 and any field past the last are empty.
    EXPECT_EQ(text.NthField(sep, 0).Bytes(), "");
    EXPECT_EQ(text.NthField(sep, c.fields.size() + 1).Bytes(), "");
    // The greatest number there is must not wrap round to a field that exists.
    EXPECT_EQ(text.NthField(sep, std::numeric_limits<size_t>::max()).Bytes(), "");
}

// A text with n separators has n + 1 fields, so ",a," gives three, two of them empty; only the
// empty text breaks the rule and has none. The whole separator counts: "a;;b" has an empty field
// between two ";" but just two fields when cut at ";;".
INSTANTIATE_TEST_SUITE_P(
    Table, FieldsTest,
    ::testing::Values(
        // An empty text has no fields at all ("split into no pieces").
        FieldCase{"", ",", {}}, FieldCase{"", "", {}},
        FieldCase{"a", ",", {"a"}}, FieldCase{"a,b", ",", {"a", "b"}},
        FieldCase{",a,", ",", {"", "a", ""}}, FieldCase{",", ",", {"", ""}},
        FieldCase{"a;;b", ";", {"a", "", "b"}}, FieldCase{"a;;b", ";;", {"a", "b"}},
        // Separators are found left to right without overlap.
        FieldCase{"aaa", "aa", {"", "a"}},
        // The separator is matched without regard to case.
        FieldCase{"aXbxc", "x", {"a", "b", "c"}},
        FieldCase{"xMesh{t}mesh{ body }MESH{z", "Mesh{", {"x", "t}", " body }", "z"}},
        FieldCase{"aÄbäc", "ä", {"a", "b", "c"}}, FieldCase{"1ΣΑ2σα3", "σα", {"1", "2", "3"}},
        // An empty separator makes each character a field.
        FieldCase{"abc", "", {"a", "b", "c"}}, FieldCase{"ä😀", "", {"ä", "😀"}},
        FieldCase{"1.2.3", ".", {"1", "2", "3"}}));

TEST(StringFieldsTest, ByteFormsMatchCaseExactly) {
    const String text("aXbxc");
    EXPECT_EQ(text.CountFieldsB("x"), 2u);
    // Only the small x separates here, so the capital one stays inside the first field; with "X"
    // the cut falls after the first letter.
    EXPECT_EQ(BytesOf(text.SplitB("x")), (std::vector<std::string>{"aXb", "c"}));
    EXPECT_EQ(text.NthFieldB("X", 2).Bytes(), "bxc");
    EXPECT_EQ(String("").CountFieldsB(","), 0u);
    // An empty separator splits the B forms into bytes.
    EXPECT_EQ(String("ä").CountFieldsB(""), 2u);
}

TEST(StringFieldsTest, FieldsKeepTheEncoding) {
    // The text is UTF-16 while the separator arrives in UTF-8, so it must be matched as a
    // character and not by its bytes.
    const String text = Utf16("a;b");
    const auto parts = text.Split(";");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1].Encoding(), Encodings::UTF16);
    EXPECT_EQ(parts[1].ToUTF8(), "b");
    EXPECT_EQ(text.NthField(";", 1).ToUTF8(), "a");
    // Even the empty answer for a field that does not exist carries the encoding of the text.
    EXPECT_EQ(text.NthField(";", 3).Encoding(), Encodings::UTF16);
}

// The mesh reader's road: normalise a .x text with seven ReplaceAll passes,
// cut out the mesh with NthField on "Mesh{", number its fields on ";".
TEST(StringFieldsTest, MeshTextNormalisesIntoNumberedFields) {
    const String file = String(
        "xof 0302txt 0064\r\n"
        "template Mesh {\r\n <3D82AB44-62DA-11cf-AB39-0020AF71E433>\r\n}\r\n"
        "Mesh {\r\n 4;\r\n 1.0; -1.0; 0.0;,\r\n 1.0; 1.0; 0.0;,\r\n"
        " -1.0; 1.0; 0.0;,\r\n -1.0;-1.0; 0.0;;\r\n 1;\r\n 4;0,1,2,3;;\r\n"
        " MeshNormals { 1; 0.0; 0.0; 1.0;; }\r\n}\r\n").DefineEncoding(Encodings::None);
    // Order matters. With the spaces gone, "Mesh {" becomes the "Mesh{" that is cut at below. Then
    // ";," and ";;" shrink to one ";", so that no empty field shifts the numbers: "4;0,1,2,3;;"
    // ends as "4;0,1,2,3;".
    String text = file.ReplaceAll(" ", "").ReplaceAll(";,", ";").ReplaceAll(";;", ";");
    // Line ends would otherwise stay at the head of the fields, and "1.0" would not compare equal.
    text = text.ReplaceAll(Chr(3), "").ReplaceAll(Chr(9), "").ReplaceAll(Chr(10), "").ReplaceAll(Chr(13), "");
    // The template at the top holds the first "Mesh{" and the mesh itself the second, so the mesh
    // is the third field. "MeshNormals{" does not contain the separator and stays inside it.
    const String mesh = text.NthField("Mesh{", 3);
    EXPECT_EQ(mesh.Encoding(), Encodings::None);
    EXPECT_EQ(mesh.NthField(";", 1).ValInteger(), 4);
    const std::vector<std::string> coordinates = {"1.0", "-1.0", "0.0", "1.0", "1.0", "0.0",
                                                  "-1.0", "1.0", "0.0", "-1.0", "-1.0", "0.0"};
    // Field 1 is the number of points, 4, so their 4 * 3 coordinates fill fields 2 to 13 and the
    // number of faces follows as field 14.
    for (size_t i = 0; i < coordinates.size(); ++i) EXPECT_EQ(mesh.NthField(";", i + 2).Bytes(), coordinates[i]);
    EXPECT_EQ(mesh.NthField(";", 14).Bytes(), "1");
    EXPECT_EQ(mesh.NthField(";", 15).Bytes(), "4");
    // Only ";" separates fields, so the four indices stay together as one.
    EXPECT_EQ(mesh.NthField(";", 16).Bytes(), "0,1,2,3");
    EXPECT_EQ(mesh.NthField(";", 16).ReplaceAll(",", ";").Bytes(), "0;1;2;3");
}

// --- replacement ---

struct ReplaceCase {
    const char* text;
    const char* find;
    const char* with;
    const char* all;    // ReplaceAll
    const char* first;  // Replace
    const char* allB;   // ReplaceAllB
};

class ReplaceTest : public ::testing::TestWithParam<ReplaceCase> {};

// Runs each row through the three forms, then again on temporaries, which may take another path
// inside but must not answer differently.
TEST_P(ReplaceTest, Table) {
    const ReplaceCase& c = GetParam();
    const String text(c.text);
    EXPECT_EQ(text.ReplaceAll(c.find, c.with).Bytes(), c.all);
    EXPECT_EQ(text.Replace(c.find, c.with).Bytes(), c.first);
    EXPECT_EQ(text.ReplaceAllB(c.find, c.with).Bytes(), c.allB);
    // On a temporary, the same result (worked in place where it can be).
    EXPECT_EQ(String(text).ReplaceAll(c.find, c.with).Bytes(), c.all);
    EXPECT_EQ(String(text).ReplaceAllB(c.find, c.with).Bytes(), c.allB);
    EXPECT_EQ(String(text).ReplaceAll(c.find, c.with).Encoding(), Encodings::UTF8);
}

// The search goes on behind the match, in the original text: in ";;;" the first two become ";" and
// the third is left over, so the result is ";;" and not ";". In the "ẞa" row the capital takes
// three bytes of UTF-8 and the small letter two, so the length to cut out is that of the match,
// not that of the text searched for. An empty search text changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplaceTest,
    ::testing::Values(ReplaceCase{"aXbxc", "x", "-", "a-b-c", "a-bxc", "aXb-c"},
                      ReplaceCase{"aaa", "aa", "b", "ba", "ba", "ba"},
                      // What a pass produces is not looked at again.
                      ReplaceCase{"ab", "a", "aa", "aab", "aab", "aab"},
                      ReplaceCase{";;;", ";;", ";", ";;", ";;", ";;"},
                      ReplaceCase{"Äpfel äpfel", "ä", "ae", "aepfel aepfel", "aepfel äpfel", "Äpfel aepfel"},
                      ReplaceCase{"NUMBEROFTRIANGLES 0 0 0 8 0", "numberoftriangles", "12", "12 0 0 0 8 0",
                                  "12 0 0 0 8 0", "NUMBEROFTRIANGLES 0 0 0 8 0"},
                      ReplaceCase{"abc", "", "x", "abc", "abc", "abc"},
                      ReplaceCase{"a,b,,c", ",", "", "abc", "ab,,c", "abc"},
                      ReplaceCase{"XxXx", "x", "yy", "yyyyyyyy", "yyxXx", "XyyXyy"},
                      // Simple folding matches texts of other byte lengths.
                      ReplaceCase{"ẞa ßa", "ßA", "s", "s s", "s ßa", "ẞa ßa"},
                      ReplaceCase{"", "a", "x", "", "", ""}));

TEST(StringReplaceTest, ReplacementIsConvertedIntoTheTextsEncoding) {
    const String latin = String("café").ConvertEncoding(Encodings::ISOLatin1);
    // Search text and replacement both arrive in UTF-8 and have to be brought into Latin 1: "É"
    // finds the "é" whatever its case, and "ée" goes in as two Latin 1 bytes.
    const String replaced = latin.ReplaceAll("É", "ée");
    EXPECT_EQ(replaced.Encoding(), Encodings::ISOLatin1);
    EXPECT_EQ(replaced.ToUTF8(), "cafée");
    const String utf16 = Utf16("a-b-c").ReplaceAll("-", "–");
    EXPECT_EQ(utf16.ToUTF8(), "a–b–c");
}

TEST(StringReplaceTest, LineEndingsOfEveryKindBecomeOne) {
    struct Case {
        std::string text, eol, expected;
    };
    // A return directly followed by a line feed is one line end, and anything else counts singly.
    // So "\r\r\n\n" holds three (return, pair, line feed), while "\n\r", being in the wrong order,
    // holds two.
    const Case cases[] = {{"a\r\nb\rc\nd", "\n", "a\nb\nc\nd"}, {"\r\r\n\n", "\n", "\n\n\n"},
                          {"a\nb", "\r\n", "a\r\nb"},         {"\n\r", "|", "||"},
                          {"no line end", "\n", "no line end"}, {"x\r", "\r\n", "x\r\n"}};
    for (const auto& c : cases) {
        EXPECT_EQ(String(c.text).ReplaceLineEndings(c.eol).Bytes(), c.expected) << c.text;
        // In wide text the two halves of a pair are no longer neighbouring bytes, so the search
        // must go by character.
        const String wide = String(c.text).ConvertEncoding(Encodings::UTF16);
        EXPECT_EQ(wide.ReplaceLineEndings(c.eol).ToUTF8(), c.expected) << c.text;
    }
    EXPECT_EQ(framework::EndOfLine().Bytes(), "\n");
}

// --- comparison ---

struct CompareCase {
    const char* a;
    const char* b;
    bool equal;  // case-blind
};

class CaseBlindTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CaseBlindTest, EqualityHashAndByteForms) {
    const CompareCase& c = GetParam();
    const String a(c.a), b(c.b);
    EXPECT_EQ(a == b, c.equal);
    EXPECT_EQ(a.Compare(b) == 0, c.equal);
    // The B form is held against the bytes of the literals, so it must say no to pairs that differ
    // only in case.
    EXPECT_EQ(a.EqualsB(b), std::string(c.a) == c.b);
    if (c.equal) {
        // Equal strings must have equal hashes or hashed containers would lose keys; for unequal
        // strings nothing is asked of the hash.
        EXPECT_EQ(a.CaseBlindHash(), b.CaseBlindHash());
        // The same in another encoding on one side.
        EXPECT_EQ(a, Utf16(c.b));
        EXPECT_EQ(a.CaseBlindHash(), Utf16(c.b).CaseBlindHash());
        // Equal texts find each other at position 1, except the empty one, since an empty search
        // text is never found.
        EXPECT_EQ(a.InStr(b), a.IsEmpty() ? 0u : 1u);
    } else {
        // Swapping the sides must turn the sign round, or sorting would have no fixed order. As
        // the two are unequal, this also rules out a plain zero on one side.
        EXPECT_EQ(a.Compare(b), -b.Compare(a));
    }
}

// Capital sigma, small sigma and the final form all fold to one character, which is why "ΣΑΣ"
// equals "σας" although the last letters differ. Unicode's simple folding would take the Kelvin
// sign to "k"; here the two stay apart, so ASCII text is matched by nothing but ASCII text.
INSTANTIATE_TEST_SUITE_P(
    Table, CaseBlindTest,
    ::testing::Values(CompareCase{"abc", "ABC", true}, CompareCase{"Ä", "ä", true},
                      CompareCase{"ÄÖÜ", "äöü", true}, CompareCase{"ß", "ẞ", true},
                      // Simple folding is one character for one: no "ss".
                      CompareCase{"ß", "ss", false}, CompareCase{"straße", "STRASSE", false},
                      CompareCase{"ΣΑΣ", "σας", true}, CompareCase{"Ωμέγα", "ΩΜΈΓΑ", true},
                      CompareCase{"Привет", "пРИВЕТ", true},
                      // No non-ASCII character folds onto ASCII (KELVIN SIGN).
                      CompareCase{"\u212A", "k", false}, CompareCase{"\u212A", "K", false},
                      CompareCase{"a", "b", false}, CompareCase{"", "", true}, CompareCase{"", "a", false},
                      CompareCase{"abc", "abcd", false}, CompareCase{"checkForUpdate", "CHECKFORUPDATE", true}));

TEST(StringCompareTest, OrderingIgnoresCase) {
    // By bytes "B" (0x42) would come before "a" (0x61); the B form below shows exactly that order.
    EXPECT_LT(String("a"), String("B"));
    EXPECT_LT(String("B"), String("c"));
    EXPECT_LT(String(""), String("a"));
    EXPECT_LT(String("abc"), String("ABD"));
    EXPECT_LT(String("z"), String("ä"));  // code point order after folding
    EXPECT_EQ(String("ABC").Compare("abc"), 0);
    EXPECT_EQ(String("a").CompareB("B"), 1);
    EXPECT_EQ(String("B").CompareB("a"), -1);
    // A text that is the beginning of another sorts before it.
    EXPECT_EQ(String("ab").CompareB("abc"), -1);
    EXPECT_EQ(String("abc").CompareB("abc"), 0);
}

TEST(StringCompareTest, TextWithoutEncodingFoldsOnlyAscii) {
    const String raw = String("ÄbC").DefineEncoding(Encodings::None);
    EXPECT_EQ(raw, String("Äbc").DefineEncoding(Encodings::None));
    // Text without an encoding still equals encoded text while both hold only ASCII, so their
    // hashes must agree too, as the next check asks.
    EXPECT_EQ(String("abc").DefineEncoding(Encodings::None), String("ABC"));
    EXPECT_EQ(String("abc").DefineEncoding(Encodings::None).CaseBlindHash(), String("ABC").CaseBlindHash());
    // Its other bytes are bytes, not characters: they meet only themselves.
    EXPECT_NE(String("ä").DefineEncoding(Encodings::None), String("Ä").DefineEncoding(Encodings::None));
    // The bytes are the same but only one side says that they form a letter, so the strings are
    // unequal. EqualsB ignores the encoding and finds them equal.
    EXPECT_NE(String("ä").DefineEncoding(Encodings::None), String("ä"));
    EXPECT_TRUE(String("ä").DefineEncoding(Encodings::None).EqualsB(String("ä")));
}

TEST(StringCompareTest, HashKeysACaseBlindSet) {
    std::unordered_set<String> keys;
    keys.insert("MainWindowLeft");
    keys.insert("MAINWINDOWLEFT");
    keys.insert(Utf16("mainwindowleft"));
    keys.insert(String("Äpfel"));
    keys.insert(String("äPFEL").ConvertEncoding(Encodings::MacRoman));
    // Five insertions leave two keys, one for each word. The last one differs from its partner in
    // case and in bytes, being MacRoman, so neither hash nor equality may look at the bytes as
    // stored.
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys.count("mainWINDOWleft"), 1u);
}

TEST(StringCompareTest, BeginsAndEndsWith) {
    struct Case {
        const char* text;
        const char* affix;
        bool begins, ends;
    };
    // An empty affix fits at both ends, and an affix longer than the text fits at neither. The row
    // with the emoji checks that the end is found by characters that differ in width.
    const Case cases[] = {{"model.x", ".X", false, true},  {"MODEL.X", ".x", false, true},
                          {"model.obj", ".x", false, false}, {".x", ".x", true, true},
                          {"x", ".x", false, false},         {"Äpfel", "äp", true, false},
                          {"a😀X", "😀x", false, true},       {"abc", "", true, true},
                          {"", "a", false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(String(c.text).BeginsWith(c.affix), c.begins) << c.text << " / " << c.affix;
        EXPECT_EQ(String(c.text).EndsWith(c.affix), c.ends) << c.text << " / " << c.affix;
        EXPECT_EQ(Utf16(c.text).EndsWith(c.affix), c.ends) << c.text << " / " << c.affix;
    }
}

// --- search and characters ---

TEST(StringSearchTest, PositionsCountCharactersOrBytes) {
    const String text("äbcäb");  // ä is two bytes in UTF-8
    // By bytes the text runs ä 1-2, b 3, c 4, ä 5-6, b 7, which gives the byte positions below. A
    // byte search from 2 starts inside the first ä and so finds the second one, at 5.
    EXPECT_EQ(text.InStr("b"), 2u);
    EXPECT_EQ(text.InStrB("b"), 3u);
    EXPECT_EQ(text.InStr(3, "ä"), 4u);
    EXPECT_EQ(text.InStrB(2, "ä"), 5u);
    EXPECT_EQ(text.InStr("Ä"), 1u);
    EXPECT_EQ(text.InStrB("Ä"), 0u);
    EXPECT_EQ(text.InStr("B"), 2u);
    EXPECT_EQ(text.InStrB("B"), 0u);
    EXPECT_EQ(text.InStr(3, "B"), 5u);
    // A start of 0 works like 1. A start past the fifth and last character finds nothing and does
    // not raise.
    EXPECT_EQ(text.InStr(0, "b"), 2u);
    EXPECT_EQ(text.InStr(6, "b"), 0u);
    EXPECT_EQ(text.InStr(99, "b"), 0u);
    EXPECT_EQ(text.InStr(""), 0u);
    EXPECT_EQ(text.InStrB(""), 0u);
    EXPECT_EQ(text.InStr("x"), 0u);
    // UTF-16 text with a needle in UTF-8: characters, surrogate pairs as one.
    const String wide = Utf16("a😀bB");
    // Ignoring case, "B" is found at the small b in third place; only a start at 4 reaches the
    // capital.
    EXPECT_EQ(wide.InStr("B"), 3u);
    EXPECT_EQ(wide.InStr(4, "B"), 4u);
    EXPECT_EQ(wide.InStr("😀"), 2u);
    // The same in every wide form; a unit whose bytes hold an ASCII byte is
    // not that character.
    for (const TextEncoding enc : {Encodings::UTF16, Encodings::UTF16BE, Encodings::UTF32LE, Encodings::UTF32BE}) {
        // Seven characters, with the emoji counted as one: "AB" begins at 4 and its B stands at 5.
        // The small b at 3 and the capital at 5 cut the text into three fields.
        const String t = String("a😀bAB;x").ConvertEncoding(enc);
        EXPECT_EQ(t.InStr("ab"), 4u) << enc.InternetName();
        EXPECT_EQ(t.InStr(5, "b"), 5u) << enc.InternetName();
        EXPECT_EQ(t.ReplaceAll(";", "-").ToUTF8(), "a😀bAB-x") << enc.InternetName();
        EXPECT_EQ(t.CountFields("b"), 3u) << enc.InternetName();
        // The first character is U+4100, whose bytes contain 0x41, the code of "A". A match on
        // that byte would answer 1.
        EXPECT_EQ(String("䄀A").ConvertEncoding(enc).InStr("A"), 2u) << enc.InternetName();
    }
    // A substring search of a known-names text.
    EXPECT_GT(String("NSSpeechRateProperty NSSpeechVolumeProperty").InStr("speechvolume"), 0u);
}

TEST(StringCharactersTest, LeftMidRightCountCharacters) {
    const String text("häßlich😀x");
    // Nine characters in fourteen bytes: ä and ß take two each, the emoji four, the other six one
    // each.
    EXPECT_EQ(text.Len(), 9u);
    EXPECT_EQ(text.LenB(), 14u);
    EXPECT_EQ(text.Left(2).Bytes(), "hä");
    EXPECT_EQ(text.Right(2).Bytes(), "😀x");
    EXPECT_EQ(text.Mid(3, 2).Bytes(), "ßl");
    EXPECT_EQ(text.Mid(8).Bytes(), "😀x");
    // A start of 0 is read as 1. Starts past the end and counts that reach beyond it are cut down
    // to what is there.
    EXPECT_EQ(text.Mid(0, 1).Bytes(), "h");
    EXPECT_EQ(text.Mid(10).Bytes(), "");
    EXPECT_EQ(text.Mid(9, 100).Bytes(), "x");
    EXPECT_EQ(text.Left(100).Bytes(), text.Bytes());
    EXPECT_EQ(text.Right(100).Bytes(), text.Bytes());
    EXPECT_EQ(text.Left(0).Bytes(), "");
    // The byte forms may cut through a character: two bytes are "h" and the first half of ä.
    EXPECT_EQ(text.LeftB(2).Bytes(), "h\xC3");
    EXPECT_EQ(text.RightB(1).Bytes(), "x");
    EXPECT_EQ(text.MidB(2, 2).Bytes(), "ä");
    EXPECT_EQ(text.MidB(15).Bytes(), "");
    EXPECT_EQ(text.Asc(), uint32_t{'h'});
    EXPECT_EQ(text.Mid(8).Asc(), 0x1F600u);
    EXPECT_EQ(text.Mid(2).AscB(), 0xC3u);

    const String wide = Utf16("a😀b");
    EXPECT_EQ(wide.Len(), 3u);
    // Two bytes each for the letters and four for the surrogate pair, which Len counts as one
    // character.
    EXPECT_EQ(wide.LenB(), 8u);
    EXPECT_EQ(wide.Mid(2, 1).ToUTF8(), "😀");
    EXPECT_EQ(wide.Right(1).ToUTF8(), "b");

    const String latin = String("äb").ConvertEncoding(Encodings::ISOLatin1);
    EXPECT_EQ(latin.Len(), 2u);
    EXPECT_EQ(latin.Left(1).ToUTF8(), "ä");

    const String raw = String("äb").DefineEncoding(Encodings::None);
    // The same bytes without an encoding have no characters of more than one byte, so ä counts as
    // two.
    EXPECT_EQ(raw.Len(), 3u);
}

TEST(StringCharactersTest, BrokenUtf8CountsEachBadByte) {
    // E2 82 starts a character of three bytes that never ends, so each of the two counts alone: a,
    // E2, 82, b, FF make five and put b in fourth place. The literal is split because the b would
    // otherwise be read as another hex digit of the escape.
    const String text("a\xE2\x82" "b\xFF");
    EXPECT_EQ(text.Len(), 5u);
    EXPECT_EQ(text.Mid(4, 1).Bytes(), "b");
    EXPECT_FALSE(text.IsValidEncoding());
    EXPECT_EQ(text.InStr("B"), 4u);
    // A byte that forms no character answers with its own value.
    EXPECT_EQ(text.Mid(5).Asc(), 0xFFu);
}

TEST(StringCharactersTest, ChrAndAsc) {
    EXPECT_EQ(Chr(65).Bytes(), "A");
    EXPECT_EQ(Chr(3).Bytes(), "\x03");
    // The s suffix keeps the zero byte; a plain literal would be compared as the empty string.
    EXPECT_EQ(Chr(0).Bytes(), "\0"s);
    EXPECT_EQ(Chr(0x20AC).Bytes(), "€");
    EXPECT_EQ(Chr(0x1F600).Bytes(), "😀");
    // D800 is half of a surrogate pair and 110000 lies past the last code point. Neither is a
    // character, so the answer is empty rather than an exception.
    EXPECT_EQ(Chr(0xD800).Bytes(), "");
    EXPECT_EQ(Chr(0x110000).Bytes(), "");
    EXPECT_EQ(Chr(0x20AC).Encoding(), Encodings::UTF8);
    EXPECT_EQ(String("€").Asc(), 0x20ACu);
    EXPECT_EQ(String("").Asc(), 0u);
    EXPECT_EQ(String("€").AscB(), 0xE2u);
    EXPECT_EQ(framework::ChrB(0xFF).Bytes(), "\xFF");
    EXPECT_TRUE(framework::ChrB(0xFF).Encoding().IsNone());
    // An encoding's own Chr; UTF-16 keeps a lone surrogate as its unit.
    EXPECT_EQ(Encodings::UTF16LE.Chr(0xD800).Bytes(), "\x00\xD8"s);
    // U+1F600 does not fit one unit and becomes the pair D83D DE00, here with the high byte of
    // each unit first.
    EXPECT_EQ(Encodings::UTF16BE.Chr(0x1F600).Bytes(), "\xD8\x3D\xDE\x00"s);
    EXPECT_EQ(Encodings::ISOLatin1.Chr(0xE4).Bytes(), "\xE4");
    // Latin 1 has no euro sign, so the answer is empty; Windows Latin 1 has it at 0x80.
    EXPECT_EQ(Encodings::ISOLatin1.Chr(0x20AC).Bytes(), "");
    EXPECT_EQ(Encodings::WindowsLatin1.Chr(0x20AC).Bytes(), "\x80");
    EXPECT_EQ(Encodings::UTF16.Chr(0xD800).Len(), 1u);
}

// --- case and white space ---

TEST(StringCaseTest, MappingTable) {
    struct Case {
        const char* text;
        const char* upper;
        const char* lower;
        const char* title;
    };
    // Case changes can alter the length, as ß becomes SS, so a result cannot be written over its
    // source letter by letter. Lowercase must look at the place in the word: the last sigma of
    // "ΟΔΟΣ" becomes ς. An apostrophe does not start a new word, so titlecase gives "Don't" and
    // not "Don'T".
    const Case cases[] = {
        {"straße", "STRASSE", "straße", "Straße"},
        {"ÄÖÜ äöü", "ÄÖÜ ÄÖÜ", "äöü äöü", "Äöü Äöü"},
        {"ΟΔΟΣ", "ΟΔΟΣ", "οδος", "Οδος"},  // final sigma
        {"hello wORLD", "HELLO WORLD", "hello world", "Hello World"},
        {"don't stop", "DON'T STOP", "don't stop", "Don't Stop"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(String(c.text).Uppercase().Bytes(), c.upper) << c.text;
        EXPECT_EQ(String(c.text).Lowercase().Bytes(), c.lower) << c.text;
        EXPECT_EQ(String(c.text).Titlecase().Bytes(), c.title) << c.text;
        EXPECT_EQ(Utf16(c.text).Uppercase().ToUTF8(), c.upper) << c.text;
        EXPECT_EQ(Utf16(c.text).Uppercase().Encoding(), Encodings::UTF16);
    }
}

TEST(StringCaseTest, EncodingsThatLackTheOtherCaseKeepTheCharacter) {
    // Latin 1 has no capital Ÿ; Windows Latin 1 has.
    const String latin = String("éÿ").ConvertEncoding(Encodings::ISOLatin1).Uppercase();
    EXPECT_EQ(latin.Encoding(), Encodings::ISOLatin1);
    // The letter that has no capital here stays as it is; it does not become "?" and does not keep
    // its neighbour from changing.
    EXPECT_EQ(latin.ToUTF8(), "Éÿ");
    EXPECT_EQ(String("éÿ").ConvertEncoding(Encodings::WindowsLatin1).Uppercase().ToUTF8(), "ÉŸ");
    // The full mapping is kept where the encoding holds it.
    EXPECT_EQ(String("ß").ConvertEncoding(Encodings::ISOLatin1).Uppercase().ToUTF8(), "SS");
    // The choice falls for each character: the first one stays, the second still grows to SS.
    EXPECT_EQ(String("ÿß").ConvertEncoding(Encodings::ISOLatin1).Uppercase().ToUTF8(), "ÿSS");
    // Without an encoding only ASCII letters change; bad bytes stay as they are.
    EXPECT_EQ(String("abc\xE4").DefineEncoding(Encodings::None).Uppercase().Bytes(), "ABC\xE4");
    // FF is never valid in UTF-8, yet it passes through unchanged and the letters on both sides
    // are still mapped.
    EXPECT_EQ(String("ab\xFF" "cd").Uppercase().Bytes(), "AB\xFF" "CD");
}

TEST(StringTrimTest, Table) {
    struct Case {
        std::string text, trim, ltrim, rtrim;
    };
    // Only the two ends are worked on: in the last row the wide space between ä and x stays while
    // those outside go. Unicode spaces take several bytes, so trimming goes by character.
    const Case cases[] = {
        {"  a b  ", "a b", "a b  ", "  a b"},
        {"\t\r\na\n", "a", "a\n", "\t\r\na"},
        {"\u00A0a\u3000", "a", "a\u3000", "\u00A0a"},  // Unicode spaces in encoded text
        {"   ", "", "", ""},
        {"", "", "", ""},
        {"ä ", "ä", "ä ", "ä"},
        {" \u00A0ä\u2003 x \u2003", "ä\u2003 x", "ä\u2003 x \u2003", " \u00A0ä\u2003 x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(String(c.text).Trim().Bytes(), c.trim) << c.text;
        EXPECT_EQ(String(c.text).LTrim().Bytes(), c.ltrim) << c.text;
        EXPECT_EQ(String(c.text).RTrim().Bytes(), c.rtrim) << c.text;
        EXPECT_EQ(String(c.text).ConvertEncoding(Encodings::UTF16).Trim().ToUTF8(), c.trim) << c.text;
    }
    // No-break space in Latin 1 is white space; byte A0 without an encoding is not.
    EXPECT_EQ(String("\xA0x\xA0", Encodings::ISOLatin1).Trim().Bytes(), "x");
    EXPECT_EQ(String("\xA0x\xA0", Encodings::None).Trim().Bytes(), "\xA0x\xA0");
}

// --- numbers ---

struct ValCase {
    const char* text;
    double value;
    int64_t integer;
};

class ValTest : public ::testing::TestWithParam<ValCase> {};

TEST_P(ValTest, LeadingNumber) {
    const ValCase& c = GetParam();
    const String text(c.text);
    if (std::isinf(c.value)) {
        // EXPECT_DOUBLE_EQ allows a distance of a few representable steps and would take the
        // greatest finite double for infinity.
        EXPECT_EQ(text.Val(), c.value);
    } else {
        EXPECT_DOUBLE_EQ(text.Val(), c.value) << c.text;
    }
    EXPECT_EQ(text.ValInteger(), c.integer) << c.text;
    // The wide form must find the same number although its digits are not neighbouring bytes.
    EXPECT_EQ(Utf16(c.text).ValInteger(), c.integer) << c.text;
}

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Reading stops at the first character that cannot continue the number, and an exponent without
// digits is dropped: "1e+" is 1. ValInteger cuts towards zero, so "-3.5" gives -3, and it holds at
// the limits, so "1e30" gives the greatest integer. It may not go through Val: 9007199254740993 is
// 2^53 + 1, which a double rounds to ...992. After "&h" the 64 bits are read as signed, so sixteen
// F are -1.
INSTANTIATE_TEST_SUITE_P(
    Table, ValTest,
    ::testing::Values(
        ValCase{"4.9", 4.9, 4}, ValCase{"-2", -2, -2}, ValCase{"", 0, 0}, ValCase{"12abc", 12, 12},
        ValCase{" 7", 7, 7}, ValCase{"\t\r\n 8", 8, 8}, ValCase{"&hFF", 255, 255}, ValCase{"&hff", 255, 255},
        ValCase{"&b101", 5, 5}, ValCase{"&o17", 15, 15}, ValCase{"&h", 0, 0}, ValCase{"&x1", 0, 0},
        ValCase{".5", 0.5, 0}, ValCase{"-.5", -0.5, 0}, ValCase{"5.", 5, 5}, ValCase{"1e3", 1000, 1000},
        ValCase{"1E-2", 0.01, 0}, ValCase{"1e", 1, 1}, ValCase{"1e+", 1, 1}, ValCase{"2e3x", 2000, 2000},
        ValCase{"-", 0, 0}, ValCase{".", 0, 0}, ValCase{"abc", 0, 0}, ValCase{"+3", 3, 3},
        ValCase{"12.7", 12.7, 12}, ValCase{"-3.5", -3.5, -3}, ValCase{"7.9", 7.9, 7}, ValCase{"-1", -1, -1},
        // The decimal point is always ".", whatever the locale.
        ValCase{"1,5", 1, 1}, ValCase{"1.2.3", 1.2, 1}, ValCase{"0x10", 0, 0}, ValCase{"- 1", 0, 0},
        ValCase{"9223372036854775807", 9223372036854775807.0, kMax},
        ValCase{"9223372036854775808", 9223372036854775808.0, kMax},
        ValCase{"-9223372036854775809", -9223372036854775809.0, kMin},
        ValCase{"9007199254740993", 9007199254740992.0, 9007199254740993},
        ValCase{"1e30", 1e30, kMax}, ValCase{"-1e30", -1e30, kMin},
        ValCase{"1e400", kInf, kMax}, ValCase{"-1e400", -kInf, kMin}, ValCase{"1e-400", 0, 0},
        ValCase{"&hFFFFFFFFFFFFFFFF", -1, -1}, ValCase{"&h7FFFFFFFFFFFFFFF", 9223372036854775807.0, kMax}));

TEST(StringNumbersTest, StrOfDoubles) {
    struct Case {
        double value;
        const char* text;
    };
    // Seven significant digits are kept: 1234567 still fits, while 12345678 is rounded to
    // 1.234568e+7. Negative zero loses its sign, and exponents are written without leading zeros.
    const Case cases[] = {{4.9, "4.9"},           {-2.0, "-2"},         {0.0, "0"},
                          {-0.0, "0"},            {1234567.0, "1234567"}, {12345678.0, "1.234568e+7"},
                          {1234567890.0, "1.234568e+9"}, {0.1, "0.1"},  {1e-5, "1e-5"},
                          {2.5e-7, "2.5e-7"},     {1.0 / 3, "0.3333333"}, {100.0, "100"},
                          {1e100, "1e+100"},      {-1.5, "-1.5"},       {kInf, "inf"}};
    for (const auto& c : cases) EXPECT_EQ(Str(c.value).Bytes(), c.text) << c.value;
}

TEST(StringNumbersTest, StrOfIntegersAndExactDoubles) {
    EXPECT_EQ(Str(0).Bytes(), "0");
    EXPECT_EQ(Str(-42).Bytes(), "-42");
    // The smallest integer has no positive counterpart, so it cannot be written by negating it
    // first. The greatest unsigned value after it would read as -1 if it passed through a signed
    // type.
    EXPECT_EQ(Str(kMin).Bytes(), "-9223372036854775808");
    EXPECT_EQ(Str(std::numeric_limits<uint64_t>::max()).Bytes(), "18446744073709551615");
    EXPECT_EQ(Str(size_t{7}).Bytes(), "7");
    EXPECT_EQ(Str(7u).Bytes(), "7");
    EXPECT_EQ(StrExact(0.1).Bytes(), "0.1");
    EXPECT_EQ(StrExact(1.0 / 3).Bytes(), "0.3333333333333333");
    // A fixed seed keeps the 200 values the same on every run with one library, so a failure can
    // be repeated.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> dist(-1e12, 1e12);
    for (int i = 0; i < 200; ++i) {
        // Dividing by a growing number spreads the sizes of the values and fills their last
        // digits.
        const double v = dist(random) / (i + 1);
        // Exact equality is meant: StrExact must write enough digits for Val to find the very same
        // double. Str keeps seven digits, so its error is at most half a unit of the seventh, 5e-7
        // of the value, which the next line allows for.
        EXPECT_EQ(StrExact(v).Val(), v);
        EXPECT_NEAR(Str(v).Val(), v, std::abs(v) * 1e-6);
    }
}

TEST(StringNumbersTest, Hex) {
    EXPECT_EQ(Hex(255).Bytes(), "FF");
    EXPECT_EQ(Hex(0).Bytes(), "0");
    EXPECT_EQ(Hex(int64_t{-1}).Bytes(), "FFFFFFFFFFFFFFFF");
    // A negative int is widened with its sign to 64 bits, so it prints sixteen digits and not
    // eight.
    EXPECT_EQ(Hex(-1).Bytes(), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(Hex(uint64_t{0x7fab0010}).Bytes(), "7FAB0010");
    // The way back works because ValInteger reads the 64 bits as signed.
    EXPECT_EQ(String("&h" + Hex(int64_t{-12345}).Bytes()).ValInteger(), -12345);
    EXPECT_EQ(EncodeHex(String("a\xFF\0"s, Encodings::None)).Bytes(), "61FF00");
    EXPECT_EQ(EncodeHex(String()).Bytes(), "");
}

TEST(StringNumbersTest, DecodeHexReadsPairsAndRejectsBadText) {
    EXPECT_EQ(DecodeHex("6162").Bytes(), "ab");
    EXPECT_EQ(DecodeHex("6a6B").Bytes(), "jk");
    // White space may stand between pairs but not inside one: "6 1" is among the refused texts
    // below.
    EXPECT_EQ(DecodeHex("61 62\n63").Bytes(), "abc");
    EXPECT_EQ(DecodeHex("").Bytes(), "");
    EXPECT_TRUE(DecodeHex("00").Encoding().IsNone());
    EXPECT_EQ(DecodeHex(Utf16("4142")).Bytes(), "AB");
    std::string all;
    // Runs through all 256 byte values, so zero and the bytes above 0x7F make the trip as well.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(DecodeHex(EncodeHex(String(all, Encodings::None))).Bytes(), all);
    // An odd number of digits is refused and not padded, and "0x" is no accepted prefix, since x
    // is not a hex digit.
    for (const char* bad : {"6", "zz", "6 1", "0x41", "6g", "616", "é0"}) {
        EXPECT_THROW(DecodeHex(bad), framework::UnsupportedFormatException) << bad;
    }
}

// --- encodings ---

TEST(StringEncodingTest, ConcatenationConvertsTheRightSide) {
    String a("Ä");
    a += Utf16("ö€");
    // The left side decides: the added UTF-16 text is converted to UTF-8. With the sides the other
    // way round, the result below is UTF-16.
    EXPECT_EQ(a.Encoding(), Encodings::UTF8);
    EXPECT_EQ(a.Bytes(), "Äö€");
    const String b = Utf16("x") + String("ü");
    EXPECT_EQ(b.Encoding(), Encodings::UTF16);
    EXPECT_EQ(b.ToUTF8(), "xü");
    const String latin = String("a").ConvertEncoding(Encodings::ISOLatin1) + String("€é");
    EXPECT_EQ(latin.Encoding(), Encodings::ISOLatin1);
    // Latin 1 lacks the euro sign, so joining can lose characters; é has a place there and is
    // kept.
    EXPECT_EQ(latin.ToUTF8(), "a?é");
    // Text without an encoding takes the other's bytes as they are.
    const String raw = String("\xFF", Encodings::None) + String("ä");
    EXPECT_EQ(raw.Bytes(), "\xFFä");
    EXPECT_TRUE(raw.Encoding().IsNone());
    EXPECT_EQ(String::Join({"a", Utf16("b"), "c"}, ";").Bytes(), "a;b;c");
    EXPECT_EQ(String::Join({}, ";").Bytes(), "");
}

TEST(StringEncodingTest, Utf16HoldsZeroBytes) {
    const String text(std::string("a\0b", 3));
    const String wide = text.ConvertEncoding(Encodings::UTF16);
    EXPECT_EQ(wide.LenB(), 6u);
    EXPECT_EQ(wide.Len(), 3u);
    EXPECT_EQ(wide.Mid(3).ToUTF8(), "b");
    EXPECT_EQ(wide.ConvertEncoding(Encodings::UTF8).Bytes(), text.Bytes());
    // Each of these units has a zero byte, but only the second character is zero, so the search
    // must go by whole units.
    EXPECT_EQ(wide.InStr(Chr(0)), 2u);
    EXPECT_EQ(String("A").ConvertEncoding(Encodings::UTF16LE).Bytes(), "A\0"s);
    EXPECT_EQ(String("A").ConvertEncoding(Encodings::UTF16BE).Bytes(), "\0A"s);
}

TEST(StringEncodingTest, InvalidBytesBecomeQuestionMarksAndNeverHang) {
    EXPECT_EQ(String("a\xFF" "b").ConvertEncoding(Encodings::UTF16).ToUTF8(), "a?b");
    // One question mark for each bad byte: the unfinished E2 82 gives two.
    EXPECT_EQ(String("x\xE2\x82").ConvertEncoding(Encodings::UTF16).ToUTF8(), "x??");
    // In UTF-16 the unit is what counts: a lone surrogate takes two bytes and gives one mark.
    EXPECT_EQ(String("\x00\xD8" "a\0"s, Encodings::UTF16LE).ToUTF8(), "?a");
    EXPECT_EQ(String("ab\xFF").ConvertEncoding(Encodings::ISOLatin1).Bytes(), "ab?");
    EXPECT_EQ(String("a\x81" "b", Encodings::WindowsLatin1).ToUTF8(), "a?b");
    const auto sjis = TextEncoding::FromName("Shift_JIS");
    // 82 A0 is one character, FF is none, and the 82 at the end opens a pair that has no second
    // byte.
    EXPECT_EQ(String("\x82\xA0" "a\xFF" "b\x82", sjis).ToUTF8(), "あa?b?");
    // Random bytes in every encoding: the conversions finish and keep every
    // character they can.
    std::mt19937 random(11);
    // 65536 bytes from a fixed seed, enough to meet broken sequences of many kinds, and the same
    // ones on every run.
    std::string noise(1 << 16, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    for (const TextEncoding from : {Encodings::UTF8, Encodings::UTF16, Encodings::UTF32BE, sjis,
                                    TextEncoding::FromName("ISO-2022-JP"), TextEncoding::FromName("UTF-7")}) {
        const String text(noise, from);
        const String utf32 = text.ConvertEncoding(Encodings::UTF32LE);
        EXPECT_TRUE(utf32.IsValidEncoding()) << from.InternetName();
        EXPECT_GT(utf32.Len(), 0u);
        // No character takes less than one byte, so the count cannot exceed the bytes. The three
        // calls that follow drop their results, because it is enough that they come back on such
        // text.
        EXPECT_LE(text.Len(), noise.size());
        (void)text.Uppercase();
        (void)text.Trim();
        (void)text.InStr("ä");
    }
}

TEST(StringEncodingTest, UnconvertibleCharactersBecomeQuestionMarks) {
    EXPECT_EQ(String("a€b").ConvertEncoding(Encodings::ISOLatin1).Bytes(), "a?b");
    EXPECT_EQ(String("日本").ConvertEncoding(Encodings::ASCII).Bytes(), "??");
    // One mark for the character, not one for each of its four bytes.
    EXPECT_EQ(String("😀").ConvertEncoding(Encodings::MacRoman).Bytes(), "?");
    EXPECT_EQ(String("日😀本").ConvertEncoding(TextEncoding::FromName("Shift_JIS")).ToUTF8(), "日?本");
}

TEST(StringEncodingTest, WithoutAnEncodingConversionOnlyRelabels) {
    const String raw("\xFF\xFE", Encodings::None);
    const String wide = raw.ConvertEncoding(Encodings::UTF16);
    // FF FE is a byte order mark in UTF-16, but it is neither taken off nor acted upon: nothing is
    // known of the old text, so only the label changes.
    EXPECT_EQ(wide.Bytes(), raw.Bytes());
    EXPECT_EQ(wide.Encoding(), Encodings::UTF16);
    EXPECT_EQ(String("ä").ConvertEncoding(Encodings::None).Bytes(), "ä");
    // Without an encoding there is no rule that the bytes could break.
    EXPECT_TRUE(raw.IsValidEncoding());
    EXPECT_EQ(raw.ToUTF8(), raw.Bytes());
}

struct RoundTripCase {
    const char* encodingName;
    const char* text;
};

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, ThereAndBackIsExact) {
    const auto& c = GetParam();
    const TextEncoding enc = TextEncoding::FromName(c.encodingName);
    // ASSERT leaves the test here, since the comparisons below mean nothing without an encoding.
    ASSERT_FALSE(enc.IsNone()) << c.encodingName;
    const String converted = String(c.text).ConvertEncoding(enc);
    EXPECT_EQ(converted.Encoding(), enc);
    EXPECT_TRUE(converted.IsValidEncoding());
    EXPECT_EQ(converted.ToUTF8(), c.text);
    // A detour through UTF-16 must give back the same bytes, not only the same characters.
    EXPECT_EQ(converted.ConvertEncoding(Encodings::UTF16).ConvertEncoding(enc).Bytes(), converted.Bytes());
    EXPECT_EQ(converted.Len(), String(c.text).Len());
    // Here the two sides have different encodings, so equality has to compare characters.
    EXPECT_EQ(converted, String(c.text));
}

// Each text uses only characters its encoding can hold, since any other would come back as "?". In
// "a+b ä" the plus sign is the one that opens a coded run in UTF-7 and must itself be escaped; in
// "a日本b" the encoding has to switch to Japanese and back again.
INSTANTIATE_TEST_SUITE_P(
    Table, RoundTripTest,
    ::testing::Values(RoundTripCase{"UTF-16", "Grüße, 日本 😀"}, RoundTripCase{"UTF-16BE", "Grüße 😀"},
                      RoundTripCase{"UTF-16LE", "Grüße 😀"}, RoundTripCase{"UTF-32", "Grüße 😀"},
                      RoundTripCase{"UTF-32BE", "a😀"}, RoundTripCase{"UTF-32LE", "a😀"},
                      RoundTripCase{"US-ASCII", "plain text ~"}, RoundTripCase{"ISO-8859-1", "Äÿ ©±"},
                      RoundTripCase{"windows-1252", "€ “quoted” Ÿ"}, RoundTripCase{"macintosh", "Äπ∞ fi"},
                      RoundTripCase{"Shift_JIS", "日本語 abc"}, RoundTripCase{"EUC-JP", "日本語"},
                      RoundTripCase{"ISO-2022-JP", "a日本b"}, RoundTripCase{"GB18030", "中文 😀"},
                      RoundTripCase{"ISO-8859-7", "Ωμέγα"}, RoundTripCase{"KOI8-R", "Привет"},
                      RoundTripCase{"UTF-7", "a+b ä"}));

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
