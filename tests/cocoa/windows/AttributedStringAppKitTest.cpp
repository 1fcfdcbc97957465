// Attributed strings with AppKit in the program: fonts, the pseudo names,
// fixing, and documents through the platform's readers and writers. The
// font back end runs without the shared application.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bridge/ObjectFactory.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/system/NSError.h"
#include "cocoa/system/NSFileWrapper.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/text/NSAttributedString.h"
#include "cocoa/text/NSMutableAttributedString.h"
#include "platform/gnustep/gui/FontBackend.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Runtime.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSAttributedString;
using Cocoa::NSData;
using Cocoa::NSDictionary;
using Cocoa::NSError;
using Cocoa::NSMutableAttributedString;
using Cocoa::NSObject;
using Cocoa::NSRange;
using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;

namespace {

// Fixture for the tests here: SetUp readies the font back end, and the static helpers read
// attributes straight from the Objective-C object, so a check does not lean on the wrapper method
// being tested. The helpers are public because free functions further down, such as
// AttributedCrossLines and AttributedCrossSample, call them without being members. The
// display-less document tests derive from this class and so get the same set-up.
class AttributedStringAppKitTest : public ::testing::Test {
protected:
    // gtest runs this before the body of each test. The bodies ask AppKit for fonts straight away,
    // so the back end has to be in place by then.
    void SetUp() override { platform::gnustep::gui::EnsureFontBackend(); }

public:
    // Shared with the document helpers below.
    static ::id Key(void* (*accessor)()) { return *static_cast<::id*>(accessor()); }

    // Gives the font object at one UTF-16 index, or null where the text has no font. The result is
    // borrowed from the string, so it must not be released. The index has to lie below the
    // string's length, since the platform raises an exception past the end.
    static ::id FontAt(const Ref<NSAttributedString>& s, NSUInteger index) {
        // The accessor returns the address of the exported constant, and Key reads the string
        // object stored there. That puts the platform's own key into the message, with no name
        // lookup. The null last argument says the extent of the run is not wanted.
        return Send<::id(::id, NSUInteger, NSRange*)>(s->id(), "attribute:atIndex:effectiveRange:",
                                                      Key(&NSAttributedString::NSFontAttributeName), index, nullptr);
    }

    // Asks the shared font manager for a font's trait bits: the checks below read bit 1 as italic
    // and bit 2 as bold, masking each out because other bits may be set too. Where a font may be
    // absent, as in AttributedCrossLines, the caller tests for null before calling.
    static unsigned TraitsOf(::id font) {
        const ::id manager = Send<::id>(CachedClass<"NSFontManager">(), "sharedFontManager");
        return Send<unsigned(::id)>(manager, "traitsOfFont:", font);
    }

    // The user font at a size in points. The class method hands back an object the caller does not
    // own, which the false tells the wrapper. Objects made with alloc and init are wrapped with
    // true instead, passing their reference on.
    static Ref<NSObject> Font(double size) {
        return New<NSObject>(Send<::id(double)>(CachedClass<"NSFont">(), "userFontOfSize:", size), false);
    }
};

// Sets, reads and removes the font under spellings of its constant's name that differ in letter
// case. The loop checks writing through FontAt and reading through AttributeAtIndex, so a name
// that resolves in one direction alone would be caught.
TEST_F(AttributedStringAppKitTest, AttributeNamesResolveInAnyLetterCase) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String("abc"));
    const Ref<NSObject> font = Font(13);
    for (const char* name : {"NSFontAttributeName", "nsfontattributename", "NSFONTATTRIBUTENAME"}) {
        SCOPED_TRACE(name);
        // Takes away the font of the round before, so that the checks below can pass on this
        // round's AddAttribute alone. It uses the platform's key directly and thus does not depend
        // on the name resolution under test.
        Send<void(::id, NSRange)>(s->id(), "removeAttribute:range:", Key(&NSAttributedString::NSFontAttributeName),
                                  NSRange{0, 3});
        // A length of zero stands for the rest of the string: added at {0, 0} to "abc", the font
        // is found at index 2 and its run is 3 long. Many tests here rely on this to style a whole
        // text.
        EXPECT_TRUE(s->AddAttribute(String(name), Variant(font), NSRange{0, 0}));
        EXPECT_EQ(FontAt(s, 2), font->id());
        NSRange effective{};
        EXPECT_EQ(s->AttributeAtIndex(String(name), 1, effective).ObjectValue<NSObject>()->id(), font->id());
        EXPECT_EQ(effective.length, 3);
    }
    // The constant's own text reads the same attribute without resolution.
    const String text = platform::objc::StringToUTF8(Key(&NSAttributedString::NSFontAttributeName)).c_str();
    NSRange effective{};
    EXPECT_EQ(s->AttributeAtIndex(text, 0, effective).ObjectValue<NSObject>()->id(), font->id());
    // The attribute is there, but its value is a font and not a string, so the string getter
    // answers null instead of converting it.
    EXPECT_EQ(s->StringAttribute(String("NSFontAttributeName"), 0, effective), nullptr);
    // Removal resolves names and treats a zero length in the same way as adding does.
    EXPECT_TRUE(s->RemoveAttribute(String("nsFontAttributeName"), NSRange{0, 0}));
    EXPECT_EQ(FontAt(s, 0), nullptr);
}

// The text "abcd" has 10 points on indexes 0 and 1 and 20 points on 2 and 3. Bold is asked for on
// {1, 3}; the first font in that range is the 10-point one at index 1, so indexes 1 to 3 become
// 10-point bold, the 20 points are lost, and index 0 keeps its font object.
TEST_F(AttributedStringAppKitTest, PseudoNamesGiveTheFirstFontItsTrait) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String("abcd"));
    const Ref<NSObject> small = Font(10);
    const Ref<NSObject> large = Font(20);
    s->AddAttribute(String("NSFontAttributeName"), Variant(small), NSRange{0, 2});
    s->AddAttribute(String("NSFontAttributeName"), Variant(large), NSRange{2, 2});
    // The trait is named by the pseudo name itself, so the value passed is an empty Variant. The
    // name is spelled in capitals here and in mixed case elsewhere.
    EXPECT_TRUE(s->AddAttribute(String("HOSTBIND_BOLD"), Variant(), NSRange{1, 3}));
    EXPECT_EQ(FontAt(s, 0), small->id());
    for (NSUInteger i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ::id font = FontAt(s, i);
        EXPECT_EQ(Send<double>(font, "pointSize"), 10.0) << "the first font over the whole range";
        // Bit 2 is the bold bit of the mask TraitsOf returns.
        EXPECT_NE(TraitsOf(font) & 2u, 0u);
    }
    const Ref<NSMutableAttributedString> plain = New<NSMutableAttributedString>(String("ab"));
    // A pseudo name alters a font that is already there. This text has none, so the call reports
    // false; callers set a font first, as AttributedCrossSample does.
    EXPECT_FALSE(plain->AddAttribute(String("hostbind_Italic"), Variant(), NSRange{0, 0}));
}

// Joins a bold text and a bare one, then checks three things: the bold stays on the left part, it
// does not run over into the right part, and neither operand is changed by the fixing.
TEST_F(AttributedStringAppKitTest, AddingFixesTheJoinedCopy) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSMutableAttributedString> left = New<NSMutableAttributedString>(String("ab"));
    left->AddAttribute(String("NSFontAttributeName"), Variant(Font(12)), NSRange{0, 0});
    left->AddAttribute(String("hostbind_Bold"), Variant(), NSRange{0, 0});
    const Ref<NSAttributedString> right = New<NSAttributedString>(String("cd"));
    const Ref<NSAttributedString> joined = left->Operator_Add(right);
    EXPECT_EQ(joined->StringValue().ToUTF8(), "abcd");
    EXPECT_NE(TraitsOf(FontAt(joined, 1)) & 2u, 0u);
    // Index 2 is the first character that came from the right operand. Fixing may leave it without
    // a font or give it a default one, so both outcomes pass, provided it is not bold.
    const ::id after = FontAt(joined, 2);
    EXPECT_TRUE(after == nullptr || (TraitsOf(after) & 2u) == 0u);
    EXPECT_EQ(left->StringValue().ToUTF8(), "ab");
    EXPECT_EQ(right->StringValue().ToUTF8(), "cd");
    // The right operand still has no font, which shows that any font given by fixing went to the
    // joined copy.
    EXPECT_EQ(FontAt(right, 0), nullptr);
}

// Covers the constructor that reads data and reports through two reference parameters: the
// document attributes, which start nil and must be filled, and the error, which must be left alone
// when the read succeeds. The mutable class takes the same arguments.
TEST_F(AttributedStringAppKitTest, DataConstructorFillsItsOutParameters) {
    const platform::objc::AutoreleasePool pool;
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\fs24 Hello}";
    const Ref<NSData> data = New<NSData>(
        Send<::id(const void*, NSUInteger)>(CachedClass<"NSData">(), "dataWithBytes:length:", rtf.data(), rtf.size()),
        false);
    Ref<NSDictionary> attributes;
    // An error that exists before the call. Starting from nil could not tell a variable left alone
    // from one that was cleared; with this object in it, the identity check after the read can.
    const Ref<NSError> earlier = New<NSError>(
        Send<::id(::id, platform::objc::NSInteger, ::id)>(CachedClass<"NSError">(), "errorWithDomain:code:userInfo:",
                                                          platform::objc::MakeString("earlier").Get(), 1, nullptr),
        false);
    Ref<NSError> error = earlier;
    const Ref<NSAttributedString> read = New<NSAttributedString>(data, Ref<NSDictionary>(), attributes, error);
    ASSERT_NE(read->id(), nullptr);
    EXPECT_EQ(read->StringValue().ToUTF8(), "Hello");
    EXPECT_FALSE(attributes.IsNil());
    EXPECT_EQ(error.Get(), earlier.Get()) << "a good read leaves the error variable";
    const Ref<NSMutableAttributedString> editable =
        New<NSMutableAttributedString>(data, Ref<NSDictionary>(), attributes, error);
    // Appending works only on a truly mutable platform object, so this shows that the constructor
    // made one of the mutable class and not a plain attributed string.
    editable->AppendAttributedString(read);
    EXPECT_EQ(editable->StringValue().ToUTF8(), "HelloHello");
}

// The text starts with a digit on purpose. RTF control words end in a number, so a 5 written
// straight after \fs34 with no blank between would be read as part of that number and vanish from
// the text.
TEST_F(AttributedStringAppKitTest, RTFRoundTripKeepsTextAndFont) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String("5 apples"));
    s->AddAttribute(String("NSFontAttributeName"), Variant(Font(17)), NSRange{0, 0});
    const Ref<NSData> rtf = s->RTF(NSRange{0, 8}, Ref<NSDictionary>());
    ASSERT_FALSE(rtf.IsNil());
    const Ref<NSAttributedString> back = NSAttributedString::CreateFromRTF(rtf);
    ASSERT_FALSE(back.IsNil());
    EXPECT_EQ(back->StringValue().ToUTF8(), "5 apples");
    // RTF counts font sizes in half points, so 17 points travel as 34 and have to come back
    // halved.
    EXPECT_EQ(Send<double>(FontAt(back, 0), "pointSize"), 17.0);
    EXPECT_FALSE(NSAttributedString::TextTypes().empty());
    EXPECT_FALSE(s->FontAttributes(NSRange{0, 1}).IsNil());
}


// --- Documents ---

Ref<NSData> Bytes(const std::string& bytes) { return New<NSData>(String::FromBytes(bytes)); }

// Copies the bytes out by their length, not up to a zero byte, because package data and UTF-16
// text contain zeros. The copy stays valid after the data object is gone.
std::string BytesOf(const Ref<NSData>& data) {
    const auto length = Send<NSUInteger>(data->id(), "length");
    return std::string(static_cast<const char*>(Send<const void*>(data->id(), "bytes")), length);
}

// The document attributes naming a type, by its exported constant.
Ref<NSDictionary> OfType(void* (*type)(), void* (*key)()) {
    // The dictionary comes back autoreleased into this pool. The wrapper made in the return
    // statement takes its own reference before the pool drains, so the result outlives it.
    const platform::objc::AutoreleasePool pool;
    // A type that GNUstep does not export goes by a name of no reader's.
    void* const address = type != nullptr ? type() : nullptr;
    // Stands in for the value when the accessor is null or gives a null address. A test passes a
    // null accessor deliberately, to ask for a type that no reader knows.
    const platform::objc::StrongId madeUp = platform::objc::MakeString("NSMadeUpType");
    const ::id value = address != nullptr ? *static_cast<::id*>(address) : madeUp.Get();
    // The key accessor has no such fallback: its address is read unchecked, so it must belong to a
    // constant that the platform exports.
    return New<NSDictionary>(Send<::id(::id, ::id)>(CachedClass<"NSDictionary">(), "dictionaryWithObject:forKey:", value,
                                                    *static_cast<::id*>(key())),
                             false);
}

// Reading and writing name the document type under two different keys, an option for readers and
// an attribute for writers. ReadAs and WriteAs keep the two apart while sharing OfType.
Ref<NSDictionary> ReadAs(void* (*type)()) { return OfType(type, &NSAttributedString::NSDocumentTypeDocumentOption); }
Ref<NSDictionary> WriteAs(void* (*type)()) {
    return OfType(type, &NSAttributedString::NSDocumentTypeDocumentAttribute);
}

// What one read gave. The text wrapper itself is set in any case; a failed read shows as a null
// id() inside it, which is why the tests check text->id() and not IsNil(). An errorCode of 0 means
// that no error object was given.
struct ReadResult {
    Ref<NSAttributedString> text;
    int64_t errorCode = 0;
};

// Reads through the constructor, the way in that reports an error, and keeps just its code. The
// document attributes are dropped; tests that need them call the constructor themselves.
ReadResult Read(const Ref<NSData>& data, const Ref<NSDictionary>& options) {
    Ref<NSDictionary> attributes;
    Ref<NSError> error;
    ReadResult result;
    result.text = New<NSAttributedString>(data, options, attributes, error);
    if (!error.IsNil()) result.errorCode = error->Code();
    return result;
}

// Documents read and write without a display: the suite's CTest entry runs
// with DISPLAY unset (a suite name ending in "WithoutDisplay").
class AttributedDocumentsWithoutDisplayTest : public AttributedStringAppKitTest {};

// The texts every round trip keeps.
const std::vector<std::pair<const char*, const char*>> kAttributedRoundTripTexts = {
    {"empty", ""},          {"digit first", "5 apples"}, {"space first", " lead"},
    {"RTF's own signs", "{}\\"}, {"breaks", "a\nb\n\nc"}, {"accents", "\xC3\xA9\xE2\x82\xAC"},
    {"past U+FFFF", "x\xF0\x9F\x98\x80y"},
};

// Takes each text through three routes: RTFD as data, RTFD as a file wrapper, and plain text. The
// second half builds a package by hand, so that the reader meets RTF which our own writer did not
// produce.
TEST_F(AttributedDocumentsWithoutDisplayTest, RtfdAndPlainTextRoundTripsKeepTheText) {
    for (const auto& [what, text] : kAttributedRoundTripTexts) {
        SCOPED_TRACE(what);
        // One pool for each text, so autoreleased objects go at the end of the round and do not
        // pile up over the loop.
        const platform::objc::AutoreleasePool pool;
        const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String(text));
        // The range counts UTF-16 units and not characters or bytes: "x", an emoji and "y" are 3
        // characters and 6 bytes of UTF-8, but 4 units.
        const NSRange all{0, s->Length()};
        const Ref<NSAttributedString> package = NSAttributedString::CreateFromRTFD(s->RTFD(all, Ref<NSDictionary>()));
        ASSERT_FALSE(package.IsNil());
        EXPECT_EQ(package->StringValue().ToUTF8(), text);
        Ref<NSError> error;
        Ref<NSDictionary> none;
        const Ref<NSAttributedString> wrapped = NSAttributedString::CreateFromRTFD(
            s->FileWrapper(all, WriteAs(&NSAttributedString::NSRTFDTextDocumentType), error), none);
        ASSERT_FALSE(wrapped.IsNil());
        EXPECT_EQ(wrapped->StringValue().ToUTF8(), text);
        const Ref<NSData> plain = s->Data(all, WriteAs(&NSAttributedString::NSPlainTextDocumentType), error);
        ASSERT_FALSE(plain.IsNil());
        const ReadResult back = Read(plain, ReadAs(&NSAttributedString::NSPlainTextDocumentType));
        ASSERT_NE(back.text->id(), nullptr);
        EXPECT_EQ(back.text->StringValue().ToUTF8(), text);
    }
    // The RTF inside a package gets the reader's mends: skip counts, a
    // family-less font entry, Helvetica's bold.
    const platform::objc::AutoreleasePool pool;
    const std::string rtf =
        R"({\rtf1\ansi\cocoartf1038{\fonttbl{\f0\fcharset0 Helvetica;}}\f0\b\fs30 Bold \u8364?\u-10179?\u-8704?})";
    const ::id contents = Send<::id(const void*, NSUInteger)>(CachedClass<"NSData">(), "dataWithBytes:length:",
                                                              rtf.data(), rtf.size());
    const ::id text = Send<::id>(Send<::id(::id)>(Send<::id>(CachedClass<"NSFileWrapper">(), "alloc"),
                                                  "initRegularFileWithContents:", contents),
                                 "autorelease");
    // The text of an RTFD package sits in a member called TXT.rtf; the dictionary key is the
    // member's name inside the folder.
    const ::id members = Send<::id(::id, ::id)>(CachedClass<"NSDictionary">(), "dictionaryWithObject:forKey:", text,
                                                platform::objc::MakeString("TXT.rtf").Get());
    // The wrapper came from alloc and init, so the true hands that reference over and nothing has
    // to release it here.
    const Ref<Cocoa::NSFileWrapper> wrapper = New<Cocoa::NSFileWrapper>(
        Send<::id(::id)>(Send<::id>(CachedClass<"NSFileWrapper">(), "alloc"), "initDirectoryWithFileWrappers:",
                         members),
        true);
    Ref<NSDictionary> none;
    const Ref<NSAttributedString> mended = NSAttributedString::CreateFromRTFD(wrapper, none);
    ASSERT_FALSE(mended.IsNil());
    EXPECT_EQ(mended->StringValue().ToUTF8(), "Bold \xE2\x82\xAC\xF0\x9F\x98\x80");
    // \fs30 is in half points, hence 15 points.
    EXPECT_EQ(Send<double>(FontAt(mended, 0), "pointSize"), 15.0);
    EXPECT_NE(TraitsOf(FontAt(mended, 0)) & 2u, 0u);
    // The same package flattened to data must get the same treatment as the folder wrapper did, so
    // the expected text is repeated.
    const Ref<NSAttributedString> fromData = NSAttributedString::CreateFromRTFD(
        New<NSData>(Send<::id>(wrapper->id(), "serializedRepresentation"), false));
    ASSERT_FALSE(fromData.IsNil());
    EXPECT_EQ(fromData->StringValue().ToUTF8(), "Bold \xE2\x82\xAC\xF0\x9F\x98\x80");
}

// Sends one file with binary contents through RTFD data and back, and checks its name and bytes on
// the far side.
TEST_F(AttributedDocumentsWithoutDisplayTest, RtfdKeepsAnAttachmentsBytesAndName) {
    const platform::objc::AutoreleasePool pool;
    // The length is given because the contents hold a zero byte: 8 letters, the zero, 5 letters
    // and FF make 15. Without it the string would end after "attached".
    const std::string bytes("attached\0bytes\xff", 15);
    const ::id file = Send<::id>(
        Send<::id(::id)>(Send<::id>(CachedClass<"NSFileWrapper">(), "alloc"), "initRegularFileWithContents:",
                         Send<::id(const void*, NSUInteger)>(CachedClass<"NSData">(), "dataWithBytes:length:",
                                                             bytes.data(), bytes.size())),
        "autorelease");
    Send<void(::id)>(file, "setPreferredFilename:", platform::objc::MakeString("notes.bin").Get());
    const Ref<NSObject> attachment = New<NSObject>(
        Send<::id(::id)>(Send<::id>(CachedClass<"NSTextAttachment">(), "alloc"), "initWithFileWrapper:", file), true);
    const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String("see "));
    s->AppendAttributedString(NSAttributedString::CreateFromAttachment(attachment));
    const Ref<NSAttributedString> back =
        NSAttributedString::CreateFromRTFD(s->RTFD(NSRange{0, s->Length()}, Ref<NSDictionary>()));
    ASSERT_FALSE(back.IsNil());
    // Four characters of "see " and one for the attachment, which stands in the text as a single
    // character. It is therefore at index 4, where the attribute is read below.
    ASSERT_EQ(back->Length(), 5u);
    EXPECT_EQ(back->StringValue().ToUTF8().substr(0, 4), "see ");
    NSRange effective{};
    const Variant read = back->AttributeAtIndex(String("NSAttachmentAttributeName"), 4, effective);
    ASSERT_FALSE(read.IsNil());
    const ::id readFile = Send<::id>(read.ObjectValue<NSObject>()->id(), "fileWrapper");
    ASSERT_NE(readFile, nullptr);
    EXPECT_EQ(platform::objc::StringToUTF8(Send<::id>(readFile, "preferredFilename")), "notes.bin");
    const ::id contents = Send<::id>(readFile, "regularFileContents");
    // Compares by length again, so a file cut at its zero byte or recoded as text would fail.
    EXPECT_EQ(std::string(static_cast<const char*>(Send<const void*>(contents, "bytes")),
                          Send<NSUInteger>(contents, "length")),
              bytes);
}

// An RTFD package holds a file for each attachment, whatever they are
// named: a name the package and its RTF carry reads back as given, any
// other is made from it, unique (docs/attributed-documents.md). A file named
// like the text took the text's place (it read back empty), one named like
// another took the other's contents (one a blank longer, or named as
// GNUstep names one it finds unnamed, too), a "/", "." or ".." made the
// package unreadable, and a brace, a blank at an end or a control character
// lost the file and changed the text; an attachment without a file (its
// cell's picture alone) was left out of the package. Through the data and
// the file wrapper alike, the caller's files never renamed.
TEST_F(AttributedDocumentsWithoutDisplayTest, RtfdHoldsEveryAttachmentWhateverItsName) {
    using Names = std::vector<std::optional<std::string>>;
    // 304 characters. The expected name has 251 letters and ".txt", 255 in all: the stem is
    // shortened and the extension kept.
    const std::string longName = std::string(300, 'a') + ".txt";
    // Each case lists the files' names as given and as read back, in text order. In the second
    // case the repeated "notes.txt" would become "notes 2.txt", but the third file already bears
    // that name and keeps it, so the repeat moves on to "notes 3.txt". A character the RTF cannot
    // carry becomes one underscore, while blanks at an end are dropped.
    const struct {
        const char* what;
        // An empty optional stands for a file whose preferred name is left unset, which is not the
        // same as an empty name.
        Names given;
        // Has as many entries as `given`; the found counter below indexes it.
        std::vector<std::string> read;
    } cases[] = {
        {"the text's name", {"TXT.rtf"}, {"TXT 2.rtf"}},
        {"one name twice, and the name a second one would get", {"notes.txt", "notes.txt", "notes 2.txt"},
         {"notes.txt", "notes 3.txt", "notes 2.txt"}},
        {"names a blank apart", {"a.txt", "a.txt "}, {"a.txt", "a 2.txt"}},
        {"none, beside GNUstep's name for none", {std::nullopt, "__unnamed_file_0.tiff"}, {"Attachment", "__unnamed_file_0.tiff"}},
        {"paths", {"a/b.txt", ".", ".."}, {"a_b.txt", "Attachment", "Attachment 2"}},
        {"what the RTF does not carry", {" lead", "x{y}", "tab\there", "\xC3\xA9t\xC3\xA9.txt", "\xEF\xBB\xBF" "bom"},
         {"lead", "x_y_", "tab_here", "_t_.txt", "_bom"}},
        {"what it carries", {"a;b (1)~#%'\".txt", ".hidden", "txt.rtf", "a  b"}, {"a;b (1)~#%'\".txt", ".hidden", "txt.rtf", "a  b"}},
        {"too long for a file system", {longName}, {std::string(251, 'a') + ".txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::objc::AutoreleasePool pool;
        const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String("["));
        // Keeps the wrappers, so that their names can be checked after both writes. The pointers
        // are borrowed: the round's pool keeps the objects alive until the checks are done.
        std::vector<::id> files;
        for (size_t i = 0; i < c.given.size(); ++i) {
            // Contents numbered by position, so a file that took another's place shows even where
            // the names look right.
            const std::string contents = "contents " + std::to_string(i);
            const ::id file = Send<::id>(
                Send<::id(::id)>(Send<::id>(CachedClass<"NSFileWrapper">(), "alloc"), "initRegularFileWithContents:",
                                 Send<::id(const void*, NSUInteger)>(CachedClass<"NSData">(), "dataWithBytes:length:",
                                                                     contents.data(), contents.size())),
                "autorelease");
            if (c.given[i]) Send<void(::id)>(file, "setPreferredFilename:", platform::objc::MakeString(*c.given[i]).Get());
            files.push_back(file);
            const Ref<NSObject> attachment = New<NSObject>(
                Send<::id(::id)>(Send<::id>(CachedClass<"NSTextAttachment">(), "alloc"), "initWithFileWrapper:", file), true);
            s->AppendAttributedString(NSAttributedString::CreateFromAttachment(attachment));
            // A digit follows each attachment, which gives "[", file, "0", file, "1" and so on.
            // Text lost after an attachment then shows up in the comparison of the whole string.
            s->AppendAttributedString(New<NSAttributedString>(String(std::to_string(i))));
        }
        const NSRange all{0, s->Length()};
        Ref<NSError> error;
        Ref<NSDictionary> none;
        // Writes the same string both ways. The second round also runs on a string that has
        // already been written once, so a write that changed it would show here.
        for (const bool wrapped : {false, true}) {
            SCOPED_TRACE(wrapped ? "file wrapper" : "data");
            const Ref<NSAttributedString> back =
                wrapped ? NSAttributedString::CreateFromRTFD(s->FileWrapper(all, WriteAs(&NSAttributedString::NSRTFDTextDocumentType), error), none)
                        : NSAttributedString::CreateFromRTFD(s->RTFD(all, Ref<NSDictionary>()));
            ASSERT_FALSE(back.IsNil());
            EXPECT_EQ(back->StringValue().ToUTF8(), s->StringValue().ToUTF8());
            size_t found = 0;
            // Visits each index, since attachments alternate with digits, and skips the characters
            // that have no attachment.
            for (NSUInteger at = 0; at < static_cast<NSUInteger>(back->Length()); ++at) {
                const ::id attachment = Send<::id(::id, NSUInteger, NSRange*)>(
                    back->id(), "attribute:atIndex:effectiveRange:", Key(&NSAttributedString::NSAttachmentAttributeName), at, nullptr);
                if (attachment == nullptr) continue;
                const ::id file = Send<::id>(attachment, "fileWrapper");
                ASSERT_NE(file, nullptr);
                // Stops before c.read is indexed past its end, should more attachments come back
                // than went in.
                ASSERT_LT(found, c.read.size());
                EXPECT_EQ(platform::objc::StringToUTF8(Send<::id>(file, "preferredFilename")), c.read[found]);
                EXPECT_EQ(BytesOf(New<NSData>(Send<::id>(file, "regularFileContents"), false)), "contents " + std::to_string(found));
                ++found;
            }
            // Catches the opposite case: an attachment that was lost makes the loop find too few
            // without any check inside it failing.
            EXPECT_EQ(found, c.read.size());
        }
        for (size_t i = 0; i < files.size(); ++i) {
            const ::id name = Send<::id>(files[i], "preferredFilename");
            // Turns a missing name back into an empty optional, so that a file given no name must
            // still have none after the writes.
            EXPECT_EQ(name != nullptr ? std::optional<std::string>(platform::objc::StringToUTF8(name)) : std::nullopt, c.given[i]);
        }
    }
    // Files of every kind: a folder, a symbolic link, files shorter than a
    // picture's signature. GNUstep's reader lost all the text after each,
    // and a link made the package unreadable.
    {
        const platform::objc::AutoreleasePool pool;
        // Makes a file wrapper with the initialiser named by `init`, gives it a preferred name and
        // autoreleases it. The three kinds of wrapper differ just in the initialiser and its
        // argument. The results live as long as this block's pool.
        const auto wrapper = [](const char* init, ::id argument, const char* name) {
            const ::id made = Send<::id>(Send<::id(::id)>(Send<::id>(CachedClass<"NSFileWrapper">(), "alloc"), init, argument),
                                         "autorelease");
            Send<void(::id)>(made, "setPreferredFilename:", platform::objc::MakeString(name).Get());
            return made;
        };
        const auto file = [&](const std::string& contents, const char* name) {
            return wrapper("initRegularFileWithContents:", Bytes(contents)->id(), name);
        };
        const ::id inner = file("inside", "inner.txt");
        const ::id folder = wrapper("initDirectoryWithFileWrappers:",
                                    Send<::id(::id, ::id)>(CachedClass<"NSDictionary">(), "dictionaryWithObject:forKey:", inner,
                                                           platform::objc::MakeString("inner.txt").Get()),
                                    "folder");
        // Nothing here creates the destination: the link is carried as text and must come back
        // pointing to the same path.
        const ::id link = wrapper("initSymbolicLinkWithDestination:", platform::objc::MakeString("../elsewhere").Get(), "link");
        const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String("["));
        for (const ::id each : {folder, link, file("", "empty"), file("ab", "short")}) {
            const Ref<NSObject> attachment = New<NSObject>(
                Send<::id(::id)>(Send<::id>(CachedClass<"NSTextAttachment">(), "alloc"), "initWithFileWrapper:", each), true);
            s->AppendAttributedString(NSAttributedString::CreateFromAttachment(attachment));
            // The bracket after each attachment is the text that would go missing if the reader
            // lost its place in the file before it.
            s->AppendAttributedString(New<NSAttributedString>(String("]")));
        }
        const Ref<NSAttributedString> back = NSAttributedString::CreateFromRTFD(s->RTFD(NSRange{0, s->Length()}, Ref<NSDictionary>()));
        ASSERT_FALSE(back.IsNil());
        EXPECT_EQ(back->StringValue().ToUTF8(), s->StringValue().ToUTF8());
        // One readable line for each attachment, with its name, its kind and what it holds.
        // Comparing the whole list checks order, count and contents at once, and a failure prints
        // all of it.
        std::vector<std::string> kinds;
        for (NSUInteger at = 0; at < static_cast<NSUInteger>(back->Length()); ++at) {
            const ::id attachment = Send<::id(::id, NSUInteger, NSRange*)>(
                back->id(), "attribute:atIndex:effectiveRange:", Key(&NSAttributedString::NSAttachmentAttributeName), at, nullptr);
            const ::id read = attachment != nullptr ? Send<::id>(attachment, "fileWrapper") : nullptr;
            // Skips plain characters, and also an attachment that came back without a file. The
            // latter then shows as a line missing from the list.
            if (read == nullptr) continue;
            const std::string name = platform::objc::StringToUTF8(Send<::id>(read, "preferredFilename"));
            if (Send<BOOL>(read, "isDirectory") != NO) {
                // Looks inside the folder, so a folder that came back empty reads as "folder of
                // nothing" instead of passing on its kind alone.
                const ::id member = Send<::id(::id)>(Send<::id>(read, "fileWrappers"), "objectForKey:",
                                                     platform::objc::MakeString("inner.txt").Get());
                kinds.push_back(name + " folder of " + (member ? BytesOf(New<NSData>(Send<::id>(member, "regularFileContents"), false)) : "nothing"));
            } else if (Send<BOOL>(read, "isSymbolicLink") != NO) {
                kinds.push_back(name + " link to " + platform::objc::StringToUTF8(Send<::id>(read, "symbolicLinkDestination")));
            } else {
                kinds.push_back(name + " file of \"" + BytesOf(New<NSData>(Send<::id>(read, "regularFileContents"), false)) + "\"");
            }
        }
        EXPECT_EQ(kinds, (std::vector<std::string>{"folder folder of inside", "link link to ../elsewhere", "empty file of \"\"",
                                                   "short file of \"ab\""}));
    }
    // An attachment without a file, its cell's picture alone, holds the
    // picture as a file.
    const platform::objc::AutoreleasePool pool;
    // The length is passed because the picture's bytes contain zeros, at which a plain literal
    // would end.
    const std::string png("\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01"
                          "\x08\x02\x00\x00\x00\x7B\x40\xE8\xDD\x00\x00\x00\x0D\x49\x44\x41\x54\x78\x9C\x63\xF8\xCF\x00"
                          "\x04\xFF\x01\x07\x00\x01\xFF\xE2\x23\x9E\x59\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82",
                          70);
    const ::id image = Send<::id>(Send<::id(::id)>(Send<::id>(CachedClass<"NSImage">(), "alloc"), "initWithData:",
                                                   Bytes(png)->id()),
                                  "autorelease");
    // The cast gives the null the argument type that the message expects. With no file wrapper,
    // the picture set on the cell below is the one thing this attachment holds.
    const Ref<NSObject> pictured = New<NSObject>(
        Send<::id(::id)>(Send<::id>(CachedClass<"NSTextAttachment">(), "alloc"), "initWithFileWrapper:", static_cast<::id>(nullptr)), true);
    Send<void(::id)>(Send<::id>(pictured->id(), "attachmentCell"), "setImage:", image);
    const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String("see "));
    s->AppendAttributedString(NSAttributedString::CreateFromAttachment(pictured));
    const Ref<NSAttributedString> back = NSAttributedString::CreateFromRTFD(s->RTFD(NSRange{0, s->Length()}, Ref<NSDictionary>()));
    ASSERT_FALSE(back.IsNil());
    const ::id attachment = Send<::id(::id, NSUInteger, NSRange*)>(
        back->id(), "attribute:atIndex:effectiveRange:", Key(&NSAttributedString::NSAttachmentAttributeName), 4, nullptr);
    ASSERT_NE(attachment, nullptr);
    const ::id file = Send<::id>(attachment, "fileWrapper");
    ASSERT_NE(file, nullptr);
    // The picture went in as PNG data and comes back in a file with a TIFF name, so the check
    // below decodes it and looks at its width instead of comparing bytes.
    EXPECT_EQ(platform::objc::StringToUTF8(Send<::id>(file, "preferredFilename")), "Attachment.tiff");
    const ::id read = Send<::id(::id)>(Send<::id>(CachedClass<"NSBitmapImageRep">(), "alloc"), "initWithData:",
                                       Send<::id>(file, "regularFileContents"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Send<platform::objc::NSInteger>(read, "pixelsWide"), 2);
    // The image representation came from alloc and init and is not wrapped, so its reference is
    // given up by hand.
    Send<void>(read, "release");
}

// --- Other readers: unrtf and Python's html.parser ---

// Python's html.parser over an HTML file: per character of the body, a line
// "code<TAB>bold<TAB>italic<TAB>underline<TAB>colour<TAB>face<TAB>size", from
// tags (b, i, u, font) and style declarations; black counts as no colour.
constexpr const char* kAttributedCrossReader = R"PY(
import sys, html.parser
SIZES = {'1': 8, '2': 10, '3': 12, '4': 14, '5': 18, '6': 24, '7': 36}
VOID = ('meta', 'br', 'img', 'hr', 'link', 'input')
class Reader(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = [('', {})]
        self.body = False
    def handle_starttag(self, tag, attrs):
        if tag == 'body':
            self.body = True
        if tag in VOID:
            return
        style = dict(self.stack[-1][1])
        a = dict(attrs)
        if tag in ('b', 'strong'): style['b'] = 1
        if tag in ('i', 'em'): style['i'] = 1
        if tag == 'u': style['u'] = 1
        if tag == 'font':
            if 'face' in a: style['face'] = a['face']
            if 'color' in a: style['color'] = a['color'].lower()
            if 'size' in a: style['size'] = SIZES.get(a['size'], 0)
        for declaration in (a.get('style') or '').split(';'):
            key, _, value = declaration.partition(':')
            key, value = key.strip(), value.strip().strip('\'"')
            if key == 'font-weight' and value == 'bold': style['b'] = 1
            if key == 'font-style' and value == 'italic': style['i'] = 1
            if key == 'text-decoration' and 'underline' in value: style['u'] = 1
            if key == 'color': style['color'] = value.lower()
            if key == 'font-family': style['face'] = value.split(',')[0].strip().strip('\'"')
            if key == 'font-size' and value.endswith('pt'): style['size'] = float(value[:-2])
        self.stack.append((tag, style))
    def handle_endtag(self, tag):
        for depth in range(len(self.stack) - 1, 0, -1):
            if self.stack[depth][0] == tag:
                del self.stack[depth:]
                break
    def handle_data(self, data):
        if not self.body:
            return
        style = self.stack[-1][1]
        color = style.get('color', '')
        for ch in data:
            if ch in '\r\n':
                continue
            print('%d\t%d\t%d\t%d\t%s\t%s\t%g' % (ord(ch), style.get('b', 0), style.get('i', 0), style.get('u', 0),
                  '' if color == '#000000' else color, style.get('face', ''), style.get('size', 0)))
Reader().feed(open(sys.argv[1], encoding='utf-8', errors='replace').read())
)PY";

// The same lines for our own string (characters of the BMP only).
std::vector<std::string> AttributedCrossLines(const Ref<NSAttributedString>& s, bool withFace) {
    std::vector<std::string> lines;
    // The plain string is fetched once; characterAtIndex: on it gives UTF-16 units, while the
    // Python reader prints whole code points. The two agree for BMP characters alone.
    const ::id characters = Send<::id>(s->id(), "string");
    for (NSUInteger i = 0; i < s->Length(); ++i) {
        const ::id font = AttributedStringAppKitTest::FontAt(s, i);
        // Text without a font counts as neither bold nor italic, and its size is printed as 0
        // below.
        const unsigned traits = font != nullptr ? AttributedStringAppKitTest::TraitsOf(font) : 0;
        const ::id underline = Send<::id(::id, NSUInteger, NSRange*)>(
            s->id(), "attribute:atIndex:effectiveRange:",
            *static_cast<::id*>(NSAttributedString::NSUnderlineStyleAttributeName()), i, nullptr);
        const ::id color = Send<::id(::id, NSUInteger, NSRange*)>(
            s->id(), "attribute:atIndex:effectiveRange:",
            *static_cast<::id*>(NSAttributedString::NSForegroundColorAttributeName()), i, nullptr);
        std::string hex;
        if (color != nullptr) {
            // A colour may be held in a space without red, green and blue parts, and asking it for
            // them would raise an exception. Converting it to RGB first makes the components
            // available.
            const ::id rgb = Send<::id(::id)>(color, "colorUsingColorSpaceName:",
                                              platform::objc::MakeString("NSCalibratedRGBColorSpace").Get());
            double r = 0, g = 0, b = 0, a = 0;
            Send<void(double*, double*, double*, double*)>(rgb, "getRed:green:blue:alpha:", &r, &g, &b, &a);
            // Eight bytes: the sign, six hex digits and the closing zero. A component of 1.0 gives
            // 255 and so "ff", which makes plain red "#ff0000".
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", static_cast<unsigned>(std::lround(r * 255)),
                          static_cast<unsigned>(std::lround(g * 255)), static_cast<unsigned>(std::lround(b * 255)));
            // Black is left empty, as the Python reader does, so a document that states black and
            // one that states nothing compare as equal.
            if (std::string(buffer) != "#000000") hex = buffer;
        }
        char line[256];
        // The columns follow the order the Python reader prints. %g on both sides drops a trailing
        // ".0", so 12 points reads "12" in each and the lines can be compared as strings.
        std::snprintf(line, sizeof line, "%u\t%u\t%u\t%d\t%s\t%s\t%g",
                      static_cast<unsigned>(Send<uint16_t(NSUInteger)>(characters, "characterAtIndex:", i)),
                      (traits & 2u) != 0 ? 1u : 0u, (traits & 1u) != 0 ? 1u : 0u,
                      underline != nullptr && Send<platform::objc::NSInteger>(underline, "integerValue") != 0 ? 1 : 0,
                      hex.c_str(),
                      withFace && font != nullptr ? platform::objc::StringToUTF8(Send<::id>(font, "familyName")).c_str()
                                                  : "",
                      font != nullptr ? Send<double>(font, "pointSize") : 0.0);
        lines.push_back(line);
    }
    return lines;
}

// What the Python reader makes of an HTML document (the face column
// emptied unless `withFace`).
std::vector<std::string> AttributedCrossRead(const std::string& html, bool withFace) {
    // The folder has to outlive the program run below, which opens the page from it.
    const testsupport::TempFolder folder;
    const testsupport::ProgramResult read =
        testsupport::RunProgram({"/usr/bin/python3", "-c", kAttributedCrossReader, folder.Write("page.html", html)});
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one. A failed run is recorded here and the parsing goes on
    // with whatever was printed.
    EXPECT_EQ(read.status, 0) << read.err;
    std::vector<std::string> lines;
    size_t at = 0;
    // Splits the output at line feeds. A last line without one is taken as well: the search gives
    // npos, substr takes the rest, and `at` moves to the end.
    while (at < read.out.size()) {
        const size_t end = read.out.find('\n', at);
        std::string line = read.out.substr(at, end - at);
        at = end == std::string::npos ? read.out.size() : end + 1;
        if (!withFace) {
            // The face lies between the last two tabs. With face Helvetica and size 12, the line
            // ends in tab, tab, "12" after the cut: both tabs stay, so the number of columns is
            // unchanged and matches lines made without a face.
            const size_t sizeTab = line.rfind('\t');
            const size_t faceTab = line.rfind('\t', sizeTab - 1);
            line.erase(faceTab + 1, sizeTab - faceTab - 1);
        }
        lines.push_back(line);
    }
    return lines;
}

// Turns RTF into HTML with unrtf, an independent reader, so that the Python reader can judge RTF
// and HTML by the same columns. It returns the page even if the run failed, after recording the
// failure.
std::string AttributedCrossUnrtf(const std::string& rtf) {
    const testsupport::TempFolder folder;
    const testsupport::ProgramResult html = testsupport::RunProgram({"/usr/bin/unrtf", "--html", folder.Write("d.rtf", rtf)});
    EXPECT_EQ(html.status, 0) << html.err;
    return html.out;
}

// Text, bold, italic, underline, colour, face and size, each in runs of
// its own, with characters outside ASCII.
Ref<NSAttributedString> AttributedCrossSample() {
    // The ranges below count positions in this text: "bold" is at 6, "italic" at 11, "under" at
    // 18, "red" at 24, "face" at 28 and "big" at 33. Changing a word means shifting the ranges
    // after it.
    const Ref<NSMutableAttributedString> s =
        New<NSMutableAttributedString>(String("plain bold italic under red face big \xC3\xA9\xE2\x82\xAC"));
    // The base font comes first and covers the whole text, since the two pseudo names after it
    // need a font to derive theirs from.
    s->AddAttribute(String("NSFontAttributeName"), Variant(AttributedStringAppKitTest::Font(12)), NSRange{0, 0});
    s->AddAttribute(String("hostbind_Bold"), Variant(), NSRange{6, 4});
    s->AddAttribute(String("hostbind_Italic"), Variant(), NSRange{11, 6});
    s->AddAttribute(String("NSUnderlineStyleAttributeName"), Variant(int64_t{1}), NSRange{18, 5});
    s->AddAttribute(String("NSForegroundColorAttributeName"),
                    Variant(New<NSObject>(Send<::id>(CachedClass<"NSColor">(), "redColor"), false)), NSRange{24, 3});
    // No traits, the ordinary weight of 5 and 12 points. The family has to be installed for "face"
    // to get a font of its own, because its name is what the face column compares.
    const ::id serif = Send<::id(::id, unsigned, int, float)>(
        Send<::id>(CachedClass<"NSFontManager">(), "sharedFontManager"), "fontWithFamily:traits:weight:size:",
        platform::objc::MakeString("DejaVu Serif").Get(), 0u, 5, 12.0f);
    s->AddAttribute(String("NSFontAttributeName"), Variant(New<NSObject>(serif, false)), NSRange{28, 4});
    s->AddAttribute(String("NSFontAttributeName"), Variant(AttributedStringAppKitTest::Font(20)), NSRange{33, 3});
    return s;
}

// Writes the sample as RTF and as HTML and compares what outside readers make of them with lines
// taken from the string itself. RTF goes through unrtf and then Python, HTML through Python
// directly. The written document is printed when a comparison fails.
TEST_F(AttributedDocumentsWithoutDisplayTest, OtherReadersReadWhatWeWrite) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSAttributedString> s = AttributedCrossSample();
    const NSRange all{0, s->Length()};
    const std::vector<std::string> expected = AttributedCrossLines(s, true);
    const std::string rtf = BytesOf(s->RTF(all, Ref<NSDictionary>()));
    EXPECT_EQ(AttributedCrossRead(AttributedCrossUnrtf(rtf), true), expected) << rtf;
    Ref<NSError> error;
    const std::string html = BytesOf(s->Data(all, WriteAs(&NSAttributedString::NSHTMLTextDocumentType), error));
    EXPECT_EQ(AttributedCrossRead(html, true), expected) << html;
}

TEST_F(AttributedDocumentsWithoutDisplayTest, WeReadThePlatformsRtfAsUnrtfDoes) {
    const platform::objc::AutoreleasePool pool;
    // The platform's own RTF; its Helvetica resolves to another face here,
    // so faces are not compared.
    const std::string fixture =
        R"({\rtf1\ansi\ansicpg1252\cocoartf1038{\fonttbl\f0\fswiss\fcharset0 Helvetica;})"
        R"({\colortbl;\red255\green255\blue255;\red255\green0\blue0;}\f0\fs24 \cf0 Hello {\b bold} {\i it} )"
        R"({\ul under} \cf2 red\cf0  \'e9 \fs40 big})";
    // The fixture's colour table has an empty entry 0, white as 1 and red as 2, so \cf2 turns
    // "red" red and \cf0 returns to the default. \'e9 is an e with an acute accent in code page
    // 1252, and \fs40 means 20 points.
    const Ref<NSAttributedString> ours = NSAttributedString::CreateFromRTF(Bytes(fixture));
    ASSERT_FALSE(ours.IsNil());
    EXPECT_EQ(AttributedCrossLines(ours, false), AttributedCrossRead(AttributedCrossUnrtf(fixture), false));
}

// Each text goes through RTF twice, bare and in 15-point bold. The bare round shows that the text
// survives without any font in the string.
TEST_F(AttributedDocumentsWithoutDisplayTest, RtfRoundTripsKeepTextFontsAndTraits) {
    for (const auto& [what, text] : kAttributedRoundTripTexts) {
        SCOPED_TRACE(what);
        const platform::objc::AutoreleasePool pool;
        for (const bool withFont : {false, true}) {
            const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String(text));
            // An empty string has no character to hold an attribute, so the font is neither set
            // here nor checked below.
            if (withFont && s->Length() > 0) {
                const ::id helvetica = Send<::id(::id, double)>(CachedClass<"NSFont">(), "fontWithName:size:",
                                                                platform::objc::MakeString("Helvetica").Get(), 15.0);
                // The platform may find no font under the name Helvetica. The user font at the
                // same size then takes its place, so the size and bold checks below hold either
                // way.
                const Ref<NSObject> font = helvetica != nullptr ? New<NSObject>(helvetica, false) : Font(15);
                s->AddAttribute(String("NSFontAttributeName"), Variant(font), NSRange{0, 0});
                s->AddAttribute(String("hostbind_Bold"), Variant(), NSRange{0, 0});
            }
            const Ref<NSData> rtf = s->RTF(NSRange{0, s->Length()}, Ref<NSDictionary>());
            ASSERT_FALSE(rtf.IsNil());
            const Ref<NSAttributedString> back = NSAttributedString::CreateFromRTF(rtf);
            ASSERT_FALSE(back.IsNil()) << BytesOf(rtf);
            // Prints the RTF on failure, since the document shows at once whether the writer or
            // the reader went wrong.
            EXPECT_EQ(back->StringValue().ToUTF8(), text) << BytesOf(rtf);
            if (withFont && s->Length() > 0) {
                const ::id font = FontAt(back, 0);
                ASSERT_NE(font, nullptr);
                EXPECT_EQ(Send<double>(font, "pointSize"), 15.0);
                EXPECT_NE(TraitsOf(font) & 2u, 0u) << BytesOf(rtf);
            }
        }
    }
}

TEST_F(AttributedStringAppKitTest, RtfReaderAppliesUnicodeSkipCountsAndKeepsFamilylessText) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"({\rtf1 \u8364?x})", "\xE2\x82\xAC" "x"},
        {R"({\rtf1\uc2 \u8364??x})", "\xE2\x82\xAC" "x"},
        {R"({\rtf1\uc0 \u8364 x})", "\xE2\x82\xAC" "x"},
        {R"({\rtf1 {\uc2 \u8364ab}c})", "\xE2\x82\xAC" "c"},
        {R"({\rtf1 {\uc3 \u8364a}b})", "\xE2\x82\xAC" "b"},
        {R"({\rtf1\uc1\u8364\'80x})", "\xE2\x82\xAC" "x"},
        {R"({\rtf1\uc1 a\u-10179?\u-8704?b})", "a\xF0\x9F\x98\x80" "b"},
        {R"({\rtf1\uc0 \u55357\u56832 \u-1793})", "\xF0\x9F\x98\x80\xEF\xA3\xBF"},
        {R"({\rtf1{\fonttbl{\f0\fcharset0 Helvetica;}}\f0 text here})", "text here"},
        {R"({\rtf1{\fonttbl{\f0\fnil\fcharset0 Helvetica;}}\f0 text here})", "text here"},
        {R"({\rtf1{\fonttbl{\f0\fnil Helvetica;}}\f0 text here})", "text here"},
        {R"({\rtf1{\fonttbl\f0\fnil Helvetica;}\f0 text here})", "text here"},
        {R"({\rtf1{\fonttbl{\f0\fswiss\fcharset0 Helvetica;}}\f0 text here})", "text here"},
        {R"({\rtf1\ansi\ansicpg1252\cocoartf1038{\fonttbl\f0\fswiss\fcharset0 Helvetica;}\f0\b\fs24 Bold})", "Bold"},
    };
    for (const auto& [rtf, text] : cases) {
        SCOPED_TRACE(rtf);
        const platform::objc::AutoreleasePool pool;
        const Ref<NSAttributedString> read = NSAttributedString::CreateFromRTF(Bytes(rtf));
        ASSERT_FALSE(read.IsNil());
        EXPECT_EQ(read->StringValue().ToUTF8(), text);
    }
    // Relies on the last case being the one with \b in it; new cases belong before it.
    const Ref<NSAttributedString> bold = NSAttributedString::CreateFromRTF(Bytes(cases.back().first));
    EXPECT_NE(TraitsOf(FontAt(bold, 0)) & 2u, 0u) << "Helvetica resolves to an installed family with a bold face";
}

// Checks refusals on both sides. The constructor leaves a null id and an error code, while the
// CreateFrom functions, which take no error parameter, answer with a nil reference.
TEST_F(AttributedStringAppKitTest, UnreadableAndUnsupportedDocumentsFailWithTheirErrors) {
    struct Case {
        const char* what;
        std::string bytes;
        // A null accessor makes OfType use its made-up name, which is how the last case asks for
        // an unknown type.
        void* (*type)();
        // The table has two codes: 259 where the bytes do not make a document of the named type,
        // and 65806 where the type itself is not read.
        int64_t code;
    };
    const std::vector<Case> cases = {
        {"empty RTF", "", &NSAttributedString::NSRTFTextDocumentType, 259},
        {"text as RTF", "hello", &NSAttributedString::NSRTFTextDocumentType, 259},
        {"garbage RTFD", "{\\rtf1 hi}", &NSAttributedString::NSRTFDTextDocumentType, 259},
        {"doc", "x", &NSAttributedString::NSDocFormatTextDocumentType, 259},
        {"Word ML", "<w/>", &NSAttributedString::NSWordMLTextDocumentType, 259},
        {"Office Open XML", "PK", &NSAttributedString::NSOfficeOpenXMLTextDocumentType, 259},
        {"OpenDocument", "PK", &NSAttributedString::NSOpenDocumentTextDocumentType, 259},
        {"SimpleText", "x", &NSAttributedString::NSMacSimpleTextDocumentType, 65806},
        {"web archive", "x", &NSAttributedString::NSWebArchiveTextDocumentType, 65806},
        {"a type of no one", "x", nullptr, 65806},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::objc::AutoreleasePool pool;
        const ReadResult read = Read(Bytes(c.bytes), ReadAs(c.type));
        EXPECT_EQ(read.text->id(), nullptr);
        EXPECT_EQ(read.errorCode, c.code);
    }
    Ref<NSDictionary> none;
    EXPECT_TRUE(NSAttributedString::CreateFromRTFD(Bytes("garbage"), none).IsNil());
    EXPECT_TRUE(NSAttributedString::CreateFromRTF(Bytes("plain words")).IsNil());
    EXPECT_TRUE(NSAttributedString::CreateFromDocFormat(Bytes("x"), none).IsNil());
    // Nil data without options is an error like unreadable bytes, and carries the same code.
    EXPECT_EQ(Read(Ref<NSData>(), Ref<NSDictionary>()).errorCode, 259);
    // Writers of what no library here writes.
    const Ref<NSAttributedString> s = New<NSAttributedString>(String("text"));
    for (void* (*type)() : {&NSAttributedString::NSDocFormatTextDocumentType}) {
        Ref<NSError> error;
        // The code on the writing side is a different one from those for reading. The constructor
        // above refuses the same type with 259.
        EXPECT_TRUE(s->Data(NSRange{0, 4}, WriteAs(type), error).IsNil());
        ASSERT_FALSE(error.IsNil());
        EXPECT_EQ(error->Code(), 66062);
    }
    // This shortcut has no error parameter, so the nil result is its whole report.
    EXPECT_TRUE(s->DocFormat(NSRange{0, 4}, Ref<NSDictionary>()).IsNil());
    // Compares the list exactly, order included, so adding or moving a supported type means
    // changing it here too.
    EXPECT_EQ(NSAttributedString::TextTypes(),
              (std::vector<String>{"public.plain-text", "public.rtf", "com.apple.rtfd", "public.html",
                                   "org.openxmlformats.wordprocessingml.document", "org.oasis-open.opendocument.text",
                                   "com.microsoft.word.wordml", "com.microsoft.word.doc"}));
}

// Feeds the reader damaged RTF in two ways: the fixture cut off at each possible length, and
// groups nested far too deep. A read may be refused, but what it does return has to be a true
// beginning of the full text.
TEST_F(AttributedStringAppKitTest, BrokenRtfNeverRaisesNorHangs) {
    const std::string fixture =
        R"({\rtf1\ansi\ansicpg1252\cocoartf1038{\fonttbl\f0\fswiss\fcharset0 Helvetica;})"
        R"({\colortbl;\red255\green0\blue0;}\f0\fs24 Hello {\b bold} \cf1 red\uc1\u8364?\par end})";
    const std::string full = NSAttributedString::CreateFromRTF(Bytes(fixture))->StringValue().ToUTF8();
    EXPECT_EQ(full, "Hello bold red\xE2\x82\xAC\nend");
    for (size_t cut = 0; cut < fixture.size(); ++cut) {
        const platform::objc::AutoreleasePool pool;
        const ReadResult read = Read(Bytes(fixture.substr(0, cut)), ReadAs(&NSAttributedString::NSRTFTextDocumentType));
        if (read.text->id() == nullptr) continue;
        const std::string text = read.text->StringValue().ToUTF8();
        // Passes just when the text read is a prefix of the full one; a longer or different text
        // compares unequal.
        EXPECT_EQ(full.compare(0, text.size(), text), 0) << "cut at " << cut << ": " << text;
    }
    const platform::objc::AutoreleasePool pool;
    // A hundred thousand groups are opened and none closed. The outcome of the read is not
    // checked: it has to come back without an exception, a crash or an endless wait.
    const std::string deep = "{\\rtf1 " + std::string(100000, '{') + "deep";
    EXPECT_NO_THROW(Read(Bytes(deep), ReadAs(&NSAttributedString::NSRTFTextDocumentType)));
}

// Checks that an RTFD wrapper is a folder and reads back, also as data, and then that a link put
// in as a string comes out as a URL.
TEST_F(AttributedDocumentsWithoutDisplayTest, RtfdPackagesAndLinks) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSAttributedString> s = New<NSAttributedString>(String("packed"));
    Ref<NSError> error;
    const Ref<Cocoa::NSFileWrapper> wrapper =
        s->FileWrapper(NSRange{0, 6}, WriteAs(&NSAttributedString::NSRTFDTextDocumentType), error);
    ASSERT_FALSE(wrapper.IsNil());
    EXPECT_NE(Send<BOOL>(wrapper->id(), "isDirectory"), NO);
    Ref<NSDictionary> none;
    const Ref<NSAttributedString> back = NSAttributedString::CreateFromRTFD(wrapper, none);
    ASSERT_FALSE(back.IsNil());
    EXPECT_EQ(back->StringValue().ToUTF8(), "packed");
    const Ref<NSData> rtfd = s->RTFD(NSRange{0, 6}, Ref<NSDictionary>());
    EXPECT_EQ(NSAttributedString::CreateFromRTFD(rtfd)->StringValue().ToUTF8(), "packed");

    const Ref<NSMutableAttributedString> linked = New<NSMutableAttributedString>(String("see here"));
    // The link covers "here", indexes 4 to 7. Asked at index 5, GetURL gives the link and sets the
    // range to the whole run, hence the location 4. Index 0 lies outside and gives nil.
    linked->AddAttribute(String("NSLinkAttributeName"), Variant(String("https://example.org/a")), NSRange{4, 4});
    NSRange effective{};
    const Ref<Cocoa::NSURL> url = linked->GetURL(5, effective);
    ASSERT_FALSE(url.IsNil());
    EXPECT_EQ(effective.location, 4);
    EXPECT_EQ(platform::objc::StringToUTF8(Send<::id>(url->id(), "absoluteString")), "https://example.org/a");
    EXPECT_TRUE(linked->GetURL(0, effective).IsNil());
}


// Sends texts that HTML tends to alter, such as breaks, runs of blanks and markup signs, through a
// page and back. Bold goes on the first character and the other styles on the last visible one, so
// that both ends of the text are checked.
TEST_F(AttributedDocumentsWithoutDisplayTest, HtmlRoundTripsKeepTextAndStyles) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"empty", ""},           {"digit first", "5 apples"}, {"space first", " lead"},
        {"markup signs", "{}\\ <a> & \"q\""}, {"breaks", "a\nb\n\nc\n"}, {"accents", "\xC3\xA9\xE2\x82\xAC"},
        {"past U+FFFF", "x\xF0\x9F\x98\x80y"}, {"inner spaces", "a  b\tc"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        const platform::objc::AutoreleasePool pool;
        const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String(text));
        const uint32_t length = s->Length();
        // The styled run: the last character that is no line break (breaks
        // carry no run of their own in HTML).
        const uint32_t mark = length - (std::string(text).ends_with('\n') ? 2 : 1);
        // A single character could not carry the two styled runs apart. The guard also keeps the
        // mark of an empty text, which has wrapped round below zero, from being used. For
        // "a\nb\n\nc\n", 7 units long, the mark is 5, the "c".
        if (length > 1) {
            s->AddAttribute(String("NSFontAttributeName"), Variant(Font(16)), NSRange{0, 0});
            // Bold has to follow the font, which it alters in place for the first character alone.
            s->AddAttribute(String("hostbind_Bold"), Variant(), NSRange{0, 1});
            s->AddAttribute(String("NSForegroundColorAttributeName"),
                            Variant(New<NSObject>(Send<::id>(CachedClass<"NSColor">(), "redColor"), false)),
                            NSRange{mark, 1});
            s->AddAttribute(String("NSUnderlineStyleAttributeName"), Variant(int64_t{1}), NSRange{mark, 1});
            s->AddAttribute(String("NSLinkAttributeName"), Variant(String("https://example.org/x")), NSRange{mark, 1});
        }
        Ref<NSError> error;
        const Ref<NSData> html = s->Data(NSRange{0, length}, WriteAs(&NSAttributedString::NSHTMLTextDocumentType), error);
        ASSERT_FALSE(html.IsNil());
        // The page must name its character set, because other readers would otherwise have to
        // guess it for the accented texts.
        EXPECT_NE(BytesOf(html).find("charset"), std::string::npos);
        const ReadResult back = Read(html, ReadAs(&NSAttributedString::NSHTMLTextDocumentType));
        ASSERT_NE(back.text->id(), nullptr);
        EXPECT_EQ(back.text->StringValue().ToUTF8(), text) << BytesOf(html);
        // A text that begins with a blank is left out of the style checks; its characters have
        // already been compared above.
        if (length > 1 && text[0] != ' ') {
            EXPECT_NE(TraitsOf(FontAt(back.text, 0)) & 2u, 0u) << BytesOf(html);
            EXPECT_EQ(Send<double>(FontAt(back.text, 0), "pointSize"), 16.0);
            NSRange effective{};
            const uint32_t last = mark;
            EXPECT_FALSE(back.text->GetURL(last, effective).IsNil());
            EXPECT_FALSE(back.text->AttributeAtIndex(String("NSUnderlineStyleAttributeName"), last, effective).IsNil());
            EXPECT_FALSE(
                back.text->AttributeAtIndex(String("NSForegroundColorAttributeName"), last, effective).IsNil());
        }
    }
}

// What HTML holds of a text comes back whole, and what it cannot hold is
// dropped alone: NUL took the rest of its line with it; U+FEFF at a line's
// start was lost; U+0085 was written "&#133;", which HTML reads as "..."
// (Python's html.parser, the oracle here, as every HTML5 reader); a
// paragraph ended by a return or U+2029 lost its alignment; a form feed is
// a page break before a paragraph, as word processors write one.
TEST_F(AttributedDocumentsWithoutDisplayTest, HtmlKeepsEveryCharacterItHoldsAndDropsOthersAlone) {
    struct Case {
        const char* what;
        std::u16string text;
        // The text expected back. It differs from `text` where a character is dropped, or where a
        // paragraph end or page break is put in its usual form: in the second case the form feed
        // gets a line feed before it, and the zero and the bell disappear.
        std::u16string read;
    };
    // Texts with a zero inside are built with an explicit length, because the constructor for
    // plain literals would stop at it.
    const std::vector<Case> cases = {
        {"NUL", std::u16string(u"a\0b\ncd", 6), u"ab\ncd"},
        {"controls", std::u16string(u"a\fb\0c\ad", 8), u"a\n\fbcd"},
        {"a form feed starting a paragraph", u"a\n\fb\f", u"a\n\fb\n\f"},
        {"U+FEFF at a line's start", u"\uFEFFa\n\uFEFFb", u"\uFEFFa\n\uFEFFb"},
        {"C1 controls", u"a\u0085b\u0080\u009F", u"a\u0085b\u0080\u009F"},
        {"noncharacters", u"a\uFFFEb\uFFFF", u"ab"},
        {"an object replacement character", u"a\uFFFCb", u"a\uFFFCb"},
        {"paragraph ends", u"a\rb\u2029c\r\nd", u"a\nb\nc\nd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::objc::AutoreleasePool pool;
        const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(
            Send<::id(::id)>(Send<::id>(CachedClass<"NSMutableAttributedString">(), "alloc"), "initWithString:",
                             platform::objc::MakeString(std::u16string_view(c.text)).Get()),
            true);
        // Every paragraph but the first centred.
        const ::id centred = Send<::id>(Send<::id>(CachedClass<"NSMutableParagraphStyle">(), "alloc"), "init");
        // Alignment 2 is centred, the value looked for again after the round trip.
        Send<void(platform::objc::NSInteger)>(centred, "setAlignment:", 2);
        const size_t second = c.text.find_first_of(u"\r\n\u2029");
        if (second != std::u16string::npos) {
            // The true hands the style's reference over to the wrapper. The other branch has no
            // wrapper to do so and releases the style itself, so the object is given up once
            // either way.
            s->AddAttribute(String("NSParagraphStyleAttributeName"), Variant(New<NSObject>(centred, true)),
                            NSRange{static_cast<int64_t>(second + 1), static_cast<int64_t>(c.text.size() - second - 1)});
        } else {
            Send<void>(centred, "release");
        }
        Ref<NSError> error;
        const Ref<NSData> html = s->Data(NSRange{0, s->Length()}, WriteAs(&NSAttributedString::NSHTMLTextDocumentType), error);
        ASSERT_FALSE(html.IsNil());
        const ReadResult back = Read(html, ReadAs(&NSAttributedString::NSHTMLTextDocumentType));
        ASSERT_NE(back.text->id(), nullptr);
        const std::string written = BytesOf(html);
        EXPECT_EQ(back.text->StringValue().ToUTF8(),
                  platform::objc::StringToUTF8(platform::objc::MakeString(std::u16string_view(c.read)).Get()))
            << written;
        // The oracle: every character of the text but the paragraph ends and
        // page breaks (HTML's), the same code.
        std::u16string shown;
        // Line feeds and form feeds stand for markup in the page and are not characters of its
        // text, so they are taken out before the comparison with Python's output.
        for (const char16_t unit : c.read) {
            if (unit != u'\n' && unit != u'\f') shown += unit;
        }
        std::string codes;
        // Keeps just the first column, the character code: "ab" gives "97 98 ". The expected side
        // prints UTF-16 units, which equal code points here because none of these texts goes past
        // U+FFFF.
        for (const std::string& line : AttributedCrossRead(written, false)) codes += line.substr(0, line.find('\t')) + " ";
        std::string expectedCodes;
        for (const char16_t unit : shown) expectedCodes += std::to_string(unit) + " ";
        EXPECT_EQ(codes, expectedCodes) << written;
        // Looks at the last character, which lies in the last paragraph, so the alignment has to
        // survive the paragraph ends before it. Texts of a single paragraph were never centred and
        // are skipped.
        if (second != std::u16string::npos) {
            const ::id style = Send<::id(::id, NSUInteger, NSRange*)>(back.text->id(), "attribute:atIndex:effectiveRange:",
                                                                      Key(&NSAttributedString::NSParagraphStyleAttributeName),
                                                                      back.text->Length() - 1, nullptr);
            ASSERT_NE(style, nullptr) << written;
            EXPECT_EQ(Send<platform::objc::NSInteger>(style, "alignment"), 2) << written;
        }
    }
}

// Plain text keeps every character in every Unicode encoding, as
// Python's codecs (the oracle) read what we write: a file holds one mark at
// most, the file's (GNUstep's reader took every leading U+FEFF for one and
// swapped the rest of a text after U+FFFE, read its own UTF-32 mark as a
// character, and its UTF-16 writer cut the last unit after a surrogate
// pair). An encoding that cannot hold the text refuses it with error 517.
TEST_F(AttributedDocumentsWithoutDisplayTest, PlainTextKeepsEveryCharacterInEveryEncoding) {
    // Starts with U+FEFF as a character of the text, so a file with a mark has the same code twice
    // in a row and a reader may take away the first one alone. U+FFFE, a surrogate pair and a zero
    // follow, where a wrong byte order or a lost unit would show.
    const std::u16string text(u"\uFEFFa\uFFFE\U0001F600\0z\uFEFF", 9);
    // After a little-endian UTF-16 mark, a leading zero character makes the file begin FF FE 00
    // 00. These are also the bytes of the little-endian UTF-32 mark, so a reader that guesses from
    // the mark must look further.
    const std::u16string nulFirst(u"\0\uFEFF", 2);
    struct Case {
        unsigned encoding;  // 0: none named (UTF-8)
        const char* codec;  // Python's
    };
    // Python's utf-16 and utf-32 codecs take the byte order from the mark and remove it, and
    // utf-8-sig removes one mark if there is one. The codecs ending in -be and -le remove nothing,
    // so a mark written for those encodings would show up as an extra character.
    const Case cases[] = {{0, "utf-8-sig"},      {4, "utf-8-sig"},          {10, "utf-16"},
                          {0x90000100u, "utf-16-be"}, {0x94000100u, "utf-16-le"}, {0x8c000100u, "utf-32"},
                          {0x98000100u, "utf-32-be"}, {0x9c000100u, "utf-32-le"}};
    // Builds the options for plain text. The two keys are parameters because reading and writing
    // use different constants, as with ReadAs and WriteAs. Encoding 0 puts no entry in, leaving
    // the choice to the library.
    const auto typed = [](void* (*key)(), void* (*encodingKey)(), unsigned encoding) {
        const ::id dictionary = Send<::id>(CachedClass<"NSMutableDictionary">(), "dictionary");
        Send<void(::id, ::id)>(dictionary, "setObject:forKey:", Key(&NSAttributedString::NSPlainTextDocumentType), Key(key));
        if (encoding != 0) {
            Send<void(::id, ::id)>(dictionary, "setObject:forKey:",
                                   Send<::id(unsigned)>(CachedClass<"NSNumber">(), "numberWithUnsignedInt:", encoding),
                                   Key(encodingKey));
        }
        return New<NSDictionary>(dictionary, false);
    };
    // Both sides of a comparison go through this conversion, so they are judged as UTF-8 text.
    const auto utf8 = [](const std::u16string& units) {
        return platform::objc::StringToUTF8(platform::objc::MakeString(std::u16string_view(units)).Get());
    };
    for (const Case& c : cases) {
        for (const std::u16string& given : {text, nulFirst}) {
            SCOPED_TRACE(std::string(c.codec) + (given == text ? "" : ", U+0000 first"));
            const platform::objc::AutoreleasePool pool;
            const Ref<NSAttributedString> s = New<NSAttributedString>(
                Send<::id(::id)>(Send<::id>(CachedClass<"NSAttributedString">(), "alloc"), "initWithString:",
                                 platform::objc::MakeString(std::u16string_view(given)).Get()),
                true);
            Ref<NSError> error;
            const Ref<NSData> written = s->Data(
                NSRange{0, s->Length()},
                typed(&NSAttributedString::NSDocumentTypeDocumentAttribute, &NSAttributedString::NSCharacterEncodingDocumentAttribute,
                      c.encoding),
                error);
            ASSERT_FALSE(written.IsNil());
            const testsupport::TempFolder folder;
            // Python decodes the file with the codec named and prints it as UTF-8. Bytes the codec
            // refuses make it exit with an error status, and surrogatepass lets a lone surrogate
            // through, so that it shows as a difference in the text.
            const testsupport::ProgramResult python = testsupport::RunProgram(
                {"/usr/bin/python3", "-c",
                 "import sys; sys.stdout.buffer.write(open(sys.argv[1], 'rb').read().decode(sys.argv[2]).encode('utf-8', 'surrogatepass'))",
                 folder.Write("t.txt", BytesOf(written)), c.codec});
            EXPECT_EQ(python.status, 0) << python.err;
            EXPECT_EQ(python.out, utf8(given));
            // Read back by us, told the encoding and not (the mark, or UTF-8).
            for (const unsigned told : {c.encoding, 0u}) {
                // Without being told, a reader can recognise a file by its mark, or fall back to
                // UTF-8. The encodings with a fixed byte order carry no mark, so their files are
                // read back just with the encoding named.
                const bool marked = told == 0 && (c.encoding == 10 || c.encoding == 0x8c000100u || c.encoding <= 4);
                if (told == 0 && !marked) continue;
                Ref<NSDictionary> attributes;
                Ref<NSError> readError;
                const Ref<NSAttributedString> back = New<NSAttributedString>(
                    written,
                    typed(&NSAttributedString::NSDocumentTypeDocumentOption, &NSAttributedString::NSCharacterEncodingDocumentOption, told),
                    attributes, readError);
                ASSERT_NE(back->id(), nullptr);
                EXPECT_EQ(back->StringValue().ToUTF8(), utf8(given));
                ASSERT_FALSE(attributes.IsNil());
                const ::id encoding = Send<::id(::id)>(attributes->id(), "objectForKey:",
                                                       Key(&NSAttributedString::NSCharacterEncodingDocumentAttribute));
                ASSERT_NE(encoding, nullptr);
                // The read reports the encoding it used. If none was named for writing, that has
                // to be 4, the value the table pairs with UTF-8.
                EXPECT_EQ(Send<unsigned>(encoding, "unsignedIntValue"), c.encoding == 0 ? 4u : c.encoding);
            }
        }
    }
    // Latin-1 holds "café" and not "€": refused with the platform's error.
    const Ref<NSAttributedString> cafe = New<NSAttributedString>(String("caf\xC3\xA9"));
    Ref<NSError> error;
    const Ref<NSData> latin1 = cafe->Data(
        NSRange{0, 4},
        typed(&NSAttributedString::NSDocumentTypeDocumentAttribute, &NSAttributedString::NSCharacterEncodingDocumentAttribute, 5),
        error);
    ASSERT_FALSE(latin1.IsNil());
    // One byte for each character, so the accented letter is the single byte E9 and not the two it
    // takes in UTF-8.
    EXPECT_EQ(BytesOf(latin1), "caf\xE9");
    const Ref<NSAttributedString> euro = New<NSAttributedString>(String("\xE2\x82\xAC"));
    EXPECT_TRUE(euro->Data(NSRange{0, 1},
                           typed(&NSAttributedString::NSDocumentTypeDocumentAttribute,
                                 &NSAttributedString::NSCharacterEncodingDocumentAttribute, 5),
                           error)
                    .IsNil());
    // The refusal has to come with an error object as well as the nil result.
    ASSERT_FALSE(error.IsNil());
    EXPECT_EQ(error->Code(), 517);
    // A file of another program's: its one mark is the file's.
    const ReadResult twice = Read(Bytes("\xEF\xBB\xBF\xEF\xBB\xBF" "ab"), ReadAs(&NSAttributedString::NSPlainTextDocumentType));
    ASSERT_NE(twice.text->id(), nullptr);
    EXPECT_EQ(twice.text->StringValue().ToUTF8(), "\xEF\xBB\xBF" "ab");
}

// A read that names no type takes it from the bytes: an HTML page as HTML
// (it was refused with an error of GNUstep's own, domain NSAttributedString
// and code 0), RTF and RTFD data as those, anything else as plain text.
TEST_F(AttributedDocumentsWithoutDisplayTest, ReadsThatNameNoTypeTakeTheTypeFromTheBytes) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSAttributedString> packed = New<NSAttributedString>(String("packed"));
    // Package data is a container that cannot sensibly be typed in as a literal, so it is taken
    // from our own writer.
    const std::string rtfd = BytesOf(packed->RTFD(NSRange{0, 6}, Ref<NSDictionary>()));
    // The mark and then "<html>u", 7 characters in 2 bytes each, hence the length of 14. The tag
    // is not found by a search for the plain bytes of "<html", so the mark has to be heeded first.
    const std::string utf16 = std::string("\xFF\xFE") + std::string("<\0h\0t\0m\0l\0>\0u\0", 14);
    struct Case {
        const char* what;
        std::string bytes;
        // The type that the read must report in its document attributes, not one it is told.
        void* (*type)();
        const char* text;
    };
    // "<htmlish>" begins like a page's tag without being one, so matching the first letters is not
    // enough, and the text stays as it is, tag included. The title in the second case is not part
    // of the text either.
    const std::vector<Case> cases = {
        {"a page", "<html><body><p>x</p></body></html>", &NSAttributedString::NSHTMLTextDocumentType, "x"},
        {"a mark, a comment and a doctype", "\xEF\xBB\xBF<!-- made -->\n<!DOCTYPE html><title>T</title><p>a &amp; b",
         &NSAttributedString::NSHTMLTextDocumentType, "a & b"},
        {"XHTML", "<?xml version=\"1.0\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>x</body></html>",
         &NSAttributedString::NSHTMLTextDocumentType, "x"},
        {"UTF-16", utf16, &NSAttributedString::NSHTMLTextDocumentType, "u"},
        {"upper case", "<HTML><BODY>up</BODY></HTML>", &NSAttributedString::NSHTMLTextDocumentType, "up"},
        {"a tag that is no page's", "<htmlish> words", &NSAttributedString::NSPlainTextDocumentType, "<htmlish> words"},
        {"words", "plain words", &NSAttributedString::NSPlainTextDocumentType, "plain words"},
        {"RTF", "{\\rtf1 rich}", &NSAttributedString::NSRTFTextDocumentType, "rich"},
        {"RTFD", rtfd, &NSAttributedString::NSRTFDTextDocumentType, "packed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<NSDictionary> attributes;
        Ref<NSError> error;
        // The nil options leave the type open; that is the condition under test.
        const Ref<NSAttributedString> read = New<NSAttributedString>(Bytes(c.bytes), Ref<NSDictionary>(), attributes, error);
        ASSERT_NE(read->id(), nullptr) << (error.IsNil() ? "" : error->LocalizedDescription().ToUTF8());
        EXPECT_EQ(read->StringValue().ToUTF8(), c.text);
        ASSERT_FALSE(attributes.IsNil());
        const ::id type = Send<::id(::id)>(attributes->id(), "objectForKey:", Key(&NSAttributedString::NSDocumentTypeDocumentAttribute));
        // Compares the type by its text. A missing entry becomes an empty string and fails here
        // instead of being read through a null pointer.
        EXPECT_EQ(type == nullptr ? "" : platform::objc::StringToUTF8(type), platform::objc::StringToUTF8(Key(c.type)));
    }
}

// Covers the reader's own rules for HTML: white space, entities, character sets, blocks, lists,
// tables and damaged markup. Then come links, titles and styles, and finally nesting of great
// depth.
TEST_F(AttributedStringAppKitTest, HtmlReaderReadsTheSubset) {
    struct Case {
        const char* what;
        std::string html;
        const char* text;
    };
    // Blanks at the start of a paragraph go, a run inside shrinks to one blank, and one is left at
    // the end: "a b ". Blocks, list items and table cells start a new line without leaving one at
    // the end. An empty cell still counts, so "a", nothing and "b" give "a\n\nb".
    const std::vector<Case> cases = {
        {"white space", "<p>  a \n\t b  </p>", "a b "},
        {"entities", "<p>&lt;&amp;&gt; &eacute;&#8364;&#x1F600;</p>", "<&> \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"charset by meta",
         "<html><head><meta charset=\"iso-8859-1\"></head><body><p>\xE9</p></body></html>", "\xC3\xA9"},
        {"charset by BOM", "\xEF\xBB\xBF<p>\xC3\xA9</p>", "\xC3\xA9"},
        {"nesting", "<div><p>one</p><p>two <b>three <i>four</i></b></p></div>", "one\ntwo three four"},
        {"lists", "<ul><li>a</li><li>b</li></ul>", "a\nb"},
        {"breaks", "a<br>b<br><br>c", "a\nb\n\nc"},
        {"broken markup", "<p>open <b>bold <i>both</p> after", "open bold both\nafter"},
        {"scripts and styles", "<script>var x;</script><style>p{}</style><p>seen</p>", "seen"},
        {"title stays out", "<html><head><title>T</title></head><body>body</body></html>", "body"},
        // A cell a line, as pandoc's paragraphs and the office suite's text
        // export read them (cells were glued: "Alder Creek3.2").
        {"table cells",
         "<html><body><table><tr><th>Site</th><th>Depth</th></tr><tr><td>Alder Creek</td><td>3.2</td></tr></table>"
         "<p>x<span>y</span></p></body></html>",
         "Site\nDepth\nAlder Creek\n3.2\nxy"},
        {"cells of paragraphs, empty cells, white space between cells",
         "<table>\n <tr>\n  <td><p>a</p></td>\n  <td></td>\n  <td>b</td>\n </tr>\n</table>", "a\n\nb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::objc::AutoreleasePool pool;
        const ReadResult read = Read(Bytes(c.html), ReadAs(&NSAttributedString::NSHTMLTextDocumentType));
        ASSERT_NE(read.text->id(), nullptr);
        EXPECT_EQ(read.text->StringValue().ToUTF8(), c.text);
    }
    const platform::objc::AutoreleasePool pool;
    // Links against the base URL; the title as a document attribute.
    const Ref<Cocoa::NSURL> base = New<Cocoa::NSURL>(String("https://example.org/dir/page.html"));
    Ref<NSDictionary> attributes;
    // The base URL is a page in /dir/, so "../up/x.html" leaves that folder and lands in /up/,
    // with the query kept.
    const Ref<NSAttributedString> linked = NSAttributedString::CreateFromHTML(
        Bytes("<html><head><title>The title</title></head><body><a href=\"../up/x.html?q=1\">go</a></body></html>"),
        base, attributes);
    ASSERT_FALSE(linked.IsNil());
    NSRange effective{};
    EXPECT_EQ(platform::objc::StringToUTF8(Send<::id>(linked->GetURL(0, effective)->id(), "absoluteString")),
              "https://example.org/up/x.html?q=1");
    ASSERT_FALSE(attributes.IsNil());
    const ::id title = Send<::id(::id)>(attributes->id(), "objectForKey:",
                                        *static_cast<::id*>(NSAttributedString::NSTitleDocumentAttribute()));
    EXPECT_EQ(platform::objc::StringToUTF8(title), "The title");
    // Styles from tags and `style`.
    const Ref<NSAttributedString> styled = NSAttributedString::CreateFromHTML(
        Bytes("<p style=\"text-align: center\"><span style=\"color: #00ff00; font-size: 20pt; font-style: italic\">"
              "g</span><font color=red face=Helvetica>r</font><u>u</u></p>"),
        attributes);
    // The text is "gru", one letter for each way of styling: index 0 has the span's declarations,
    // 1 the font tag and 2 the underline tag. The checks below use these indexes.
    ASSERT_FALSE(styled.IsNil());
    EXPECT_EQ(Send<double>(FontAt(styled, 0), "pointSize"), 20.0);
    EXPECT_NE(TraitsOf(FontAt(styled, 0)) & 1u, 0u);
    EXPECT_FALSE(styled->AttributeAtIndex(String("NSForegroundColorAttributeName"), 1, effective).IsNil());
    EXPECT_FALSE(styled->AttributeAtIndex(String("NSUnderlineStyleAttributeName"), 2, effective).IsNil());
    const Variant paragraph = styled->AttributeAtIndex(String("NSParagraphStyleAttributeName"), 0, effective);
    ASSERT_FALSE(paragraph.IsNil());
    // 2 is the value for centred text. It comes from the paragraph's own style declaration, though
    // it is read at a letter inside the span.
    EXPECT_EQ(Send<platform::objc::NSInteger>(paragraph.ObjectValue<NSObject>()->id(), "alignment"), 2);
    // Nesting past the parser's depth reads flat: the deep text and what
    // follows stay, at any depth, closed or not (100,000: no crash or hang).
    for (const int levels : {200, 256, 257, 100000}) {
        SCOPED_TRACE(levels);
        for (const bool closed : {true, false}) {
            std::string deep = "<p>before</p>";
            // The bold tag is the eleventh level, well above any depth tried here at which the
            // nesting is flattened, so its effect on the deep text must hold in each round.
            for (int i = 0; i < levels; ++i) deep += i == 10 ? "<b>" : "<span>";
            deep += "deep";
            if (closed) {
                // Closes in reverse order, so the bold end tag comes at the same level as its
                // start tag and the markup is well formed.
                for (int i = levels; i-- > 0;) deep += i == 10 ? "</b>" : "</span>";
            }
            deep += "<p>after</p>";
            const ReadResult nested = Read(Bytes(deep), ReadAs(&NSAttributedString::NSHTMLTextDocumentType));
            ASSERT_NE(nested.text->id(), nullptr);
            // Left open, the last paragraph is itself past the cut: flat.
            const bool flat = !closed && levels > 250;
            // Flat means that the last paragraph starts no line of its own and "after" joins
            // "deep". With 200 open levels it still gets its line, and with closed ones it does at
            // any of the depths.
            EXPECT_EQ(nested.text->StringValue().ToUTF8(), flat ? "before\ndeepafter" : "before\ndeep\nafter");
            // "before" and the line feed take indexes 0 to 6, so 8 is the second letter of "deep".
            EXPECT_NE(TraitsOf(FontAt(nested.text, 8)) & 2u, 0u) << "the styles above the cut hold";
        }
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
