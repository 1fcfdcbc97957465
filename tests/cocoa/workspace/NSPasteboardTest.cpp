// Pasteboards and their items: the wrappers against GNUstep's own answers,
// the platform's names read once, and the members that answer from nil.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../WrapperChecks.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/workspace/NSPasteboard.h"
#include "cocoa/workspace/NSPasteboardItem.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "support/PasteboardServer.h"
#include "support/RunProgram.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSPasteboard;
using Cocoa::NSPasteboardItem;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::Send;

// A nil object and a null answer both come out as "", so callers compare texts without a null
// check. The characters are copied into the std::string because UTF8String's buffer lives no
// longer than the string object or the pool.
std::string PasteboardTestText(id string) {
    const char* text = string == nullptr ? nullptr : Send<const char*>(string, "UTF8String");
    return text == nullptr ? "" : text;
}

// stringWithUTF8String: hands back an autoreleased object, so a pool must be in place: the
// fixture's pool_ or the local one in the child test. The text must not be null.
id PasteboardTestString(const char* text) {
    return Send<id(const char*)>(platform::objc::CachedClass<"NSString">(), "stringWithUTF8String:", text);
}
// dlsym gives the address of the exported variable and not the string itself, hence the one
// dereference through id const*. The symbol must be one that the loaded libraries export, since
// the address is read as it comes.
String PasteboardTestExported(const char* symbol) {
    return String(PasteboardTestText(*static_cast<id const*>(::dlsym(RTLD_DEFAULT, symbol))));
}
// No element may be nil, because addObject: raises on nil. An empty vector gives an array with no
// elements, which is not the same as a nil Ref: the write test passes both and expects false for
// both.
Ref<Cocoa::NSArray> PasteboardTestArray(const std::vector<id>& objects) {
    const id array = Send<id>(platform::objc::CachedClass<"NSMutableArray">(), "array");
    for (const id object : objects) Send<void(id)>(array, "addObject:", object);
    return New<Cocoa::NSArray>(array, false);
}
// A class is itself an object, so it can be an array element once cast to id. The order of the
// names is kept, and reading depends on it: the first class in the list that fits an item decides
// what it is read as.
Ref<Cocoa::NSArray> PasteboardTestClasses(const std::vector<const char*>& names) {
    std::vector<id> classes;
    for (const char* name : names) classes.push_back(platform::objc::AsId(platform::objc::ClassNamed(name)));
    return PasteboardTestArray(classes);
}
id PasteboardTestFileURL(const char* path) {
    return Send<id(id)>(platform::objc::CachedClass<"NSURL">(), "fileURLWithPath:", PasteboardTestString(path));
}
// The descriptions of the objects read, class name first.
std::vector<std::string> PasteboardTestRead(const Ref<Cocoa::NSArray>& objects) {
    std::vector<std::string> read;
    // A nil array reads the same as one with no elements, so an expected empty list covers both
    // answers.
    if (objects.IsNil()) return read;
    for (uint64_t i = 0; i < objects->Count(); ++i) {
        const id object = objects->Value(static_cast<int64_t>(i));
        // The kind is asked for, not the exact class: strings belong to a class cluster, so a
        // string's concrete class is a subclass of NSString and a comparison for equality would
        // miss it.
        const bool isString = Send<BOOL(Class)>(object, "isKindOfClass:", platform::objc::CachedClass<"NSString">());
        const bool isURL = Send<BOOL(Class)>(object, "isKindOfClass:", platform::objc::CachedClass<"NSURL">());
        const bool isItem =
            Send<BOOL(Class)>(object, "isKindOfClass:", platform::objc::CachedClass<"NSPasteboardItem">());
        read.push_back(isString ? "string " + PasteboardTestText(object)
                       : isURL  ? "url " + PasteboardTestText(Send<id>(object, "absoluteString"))
                       : isItem ? std::string("item")
                                : std::string("other"));
    }
    return read;
}

// The board's name that the child writes to.
constexpr const char* kPasteboardChildBoard = "HOSTBIND_TEST_PASTEBOARD_BOARD";

// Gives the path of the running test program, so that a test can start the same program again as
// its child. readlink writes no terminating zero and returns the length, which is why the string
// is built from n; a failure gives "".
std::string PasteboardTestSelf() {
    char buffer[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// The server is brought up before a test body touches a board, and the one board made through
// Board() is given back in TearDown, while pool_ still exists. A test that works on items alone
// leaves board_ nil, and TearDown then releases nothing.
class NSPasteboardTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::EnsurePasteboardServer(); }
    void TearDown() override {
        if (!board_.IsNil()) board_->ReleaseGlobally();
    }
    // A board of a unique name, given back at the end.
    Ref<NSPasteboard> Board() {
        // The first call makes the board and later calls in the same test return that one, so a
        // test and TearDown speak of the same board.
        if (board_.IsNil()) board_ = NSPasteboard::GetPasteboard();
        return board_;
    }
    // Declared before board_ on purpose of order: members are destroyed in reverse, so the wrapper
    // lets go of its board before the pool drains.
    platform::objc::AutoreleasePool pool_;
    Ref<NSPasteboard> board_;
};

// The type getters answer what GNUstep exports under the same symbol, or
// the table's text where it exports none; named boards carry those names.
TEST_F(NSPasteboardTest, TypeGettersAndNamedBoardsAgainstTheExportedConstants) {
    // The field unexported does two jobs: it is the expected text when the symbol is not found,
    // and its being set says that the symbol should not be found.
    struct Row {
        const char* symbol;
        String (*getter)();
        const char* unexported;  // the text when GNUstep exports nothing
    };
    const Row rows[] = {
        {"NSPasteboardTypeColor", &NSPasteboard::NSPasteboardTypeColor, nullptr},
        {"NSPasteboardTypeFindPanelSearchOptions", &NSPasteboard::NSPasteboardTypeFindPanelSearchOptions,
         "NSFindPanelSearchOptionsPboardType"},
        {"NSPasteboardTypeFont", &NSPasteboard::NSPasteboardTypeFont, nullptr},
        {"NSPasteboardTypeHTML", &NSPasteboard::NSPasteboardTypeHTML, nullptr},
        {"NSPasteboardTypeMultipleTextSelection", &NSPasteboard::NSPasteboardTypeMultipleTextSelection, nullptr},
        {"NSPasteboardTypePDF", &NSPasteboard::NSPasteboardTypePDF, nullptr},
        {"NSPasteboardTypePNG", &NSPasteboard::NSPasteboardTypePNG, nullptr},
        {"NSPasteboardTypeRTF", &NSPasteboard::NSPasteboardTypeRTF, nullptr},
        {"NSPasteboardTypeRTFD", &NSPasteboard::NSPasteboardTypeRTFD, nullptr},
        {"NSPasteboardTypeRuler", &NSPasteboard::NSPasteboardTypeRuler, nullptr},
        {"NSPasteboardTypeSound", &NSPasteboard::NSPasteboardTypeSound, nullptr},
        {"NSPasteboardTypeString", &NSPasteboard::NSPasteboardTypeString, nullptr},
        {"NSPasteboardTypeTabularText", &NSPasteboard::NSPasteboardTypeTabularText, nullptr},
        {"NSPasteboardTypeTIFF", &NSPasteboard::NSPasteboardTypeTIFF, nullptr},
        {"NSPasteboardURLReadingContentsConformToTypesKey",
         &NSPasteboard::NSPasteboardURLReadingContentsConformToTypesKey,
         "NSPasteboardURLReadingContentsConformToTypesKey"},
        {"NSPasteboardURLReadingFileURLsOnlyKey", &NSPasteboard::NSPasteboardURLReadingFileURLsOnlyKey,
         "NSPasteboardURLReadingFileURLsOnlyKey"},
    };
    // dlsym with RTLD_DEFAULT searches the libraries loaded by then, so the class is touched
    // before the first lookup. Its result is not needed.
    NSPasteboard::ClassRef();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.symbol);
        const void* symbol = ::dlsym(RTLD_DEFAULT, row.symbol);
        const std::string expected =
            symbol != nullptr ? PasteboardTestText(*static_cast<id const*>(symbol)) : std::string(row.unexported);
        // A row that brings its own text fails here once GNUstep exports the symbol, even if the
        // two texts agree, so the table has to be brought up to date.
        EXPECT_EQ(symbol == nullptr, row.unexported != nullptr);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(row.getter().ToUTF8(), expected);
        EXPECT_EQ(row.getter().ToUTF8(), expected);  // kept
    }
    struct Named {
        const char* symbol;
        Ref<NSPasteboard> (*getter)();
    };
    // Drag, find, font and ruler boards are reached by getters without the prefix, and three of
    // these have a prefixed twin that must carry the same name. The general board is listed by its
    // prefixed getter and compared with GeneralPasteboard() after the loop.
    const Named named[] = {
        {"NSDragPboard", &NSPasteboard::DragPboard},     {"NSFindPboard", &NSPasteboard::FindPboard},
        {"NSFontPboard", &NSPasteboard::FontPboard},     {"NSRulerPboard", &NSPasteboard::RulerPboard},
        {"NSDragPboard", &NSPasteboard::NSDragPboard},   {"NSFindPboard", &NSPasteboard::NSFindPboard},
        {"NSFontPboard", &NSPasteboard::NSFontPboard},   {"NSGeneralPboard", &NSPasteboard::NSGeneralPboard},
    };
    for (const Named& n : named) {
        SCOPED_TRACE(n.symbol);
        const Ref<NSPasteboard> a = n.getter(), b = n.getter();
        ASSERT_FALSE(a.IsNil());
        EXPECT_EQ(a->Name().ToUTF8(), PasteboardTestText(*static_cast<id const*>(::dlsym(RTLD_DEFAULT, n.symbol))));
        // Two calls give two wrappers, yet they compare as 0, that is, equal. Code that wants to
        // know whether two boards are the same must use Operator_Compare and not the wrapper's
        // address.
        EXPECT_NE(a.Get(), b.Get());
        EXPECT_EQ(a->Operator_Compare(b.Get()), 0);
    }
    EXPECT_EQ(NSPasteboard::GeneralPasteboard()->Operator_Compare(NSPasteboard::NSGeneralPboard().Get()), 0);
}

// Strings and data by type, the type lists, and what the members answer
// where the platform answers nil.
TEST_F(NSPasteboardTest, ContentByTypeAndThePlatformAnsweringNil) {
    const Ref<NSPasteboard> board = Board();
    const String text = NSPasteboard::NSPasteboardTypeString();
    const String tiff = NSPasteboard::NSPasteboardTypeTIFF();
    // Nothing declared yet: nil answers.
    EXPECT_EQ(board->StringData(text), String(""));
    // Nil data arrives as a wrapper that is itself not nil but holds a null id(), so a caller has
    // to look at id(). The string getter answers "" in the same state, and PropertyList a null
    // pointer.
    const Ref<Cocoa::NSData> none = board->DataForType(tiff);
    EXPECT_FALSE(none.IsNil());
    EXPECT_EQ(none->id(), nullptr);
    EXPECT_EQ(board->PropertyList(text), nullptr);
    EXPECT_EQ(board->AvailableType({}), String(""));
    EXPECT_FALSE(board->CanReadItem({}));
    // A fresh item that was not written to the board and a nil Ref get the same answer, the
    // largest unsigned 32-bit value, and no error. Compare with it before using the result as a
    // subscript.
    EXPECT_EQ(board->IndexOf(New<NSPasteboardItem>()), 4294967295U);
    EXPECT_EQ(board->IndexOf(Ref<NSPasteboardItem>()), 4294967295U);

    // After clearContents the setters add their type.
    const int64_t before = board->ChangeCount();
    board->ClearContents();
    // The count is asked to grow, not to grow by exactly one, so the test does not depend on the
    // size of the step.
    EXPECT_GT(board->ChangeCount(), before);
    EXPECT_TRUE(board->SetStringData("Grüße ✓", text));
    // The length 4 is given because the third byte is zero: taken as a C string, the data would
    // end after two bytes. The Length() check below shows that all four arrive.
    EXPECT_TRUE(board->SetData(String::FromBytes(std::string_view("\x01\x02\x00\x03", 4)), tiff));
    EXPECT_EQ(board->StringData(text).ToUTF8(), "Grüße ✓");
    EXPECT_EQ(board->DataForType(tiff)->Length(), 4);
    EXPECT_EQ(board->Types(), (std::vector<String>{text, tiff}));
    EXPECT_EQ(board->TypesArray()->Count(), 2U);
    // The caller's order decides, not the board's. The board lists text before tiff, but tiff
    // comes first among the wanted types that it has, so tiff is the answer; "none" is passed
    // over.
    EXPECT_EQ(board->AvailableType({"none", tiff, text}), tiff);
    EXPECT_EQ(board->AvailableType({"none"}), String(""));
    EXPECT_FALSE(board->TypesFilterable(text).empty());
    EXPECT_FALSE(board->Name().IsEmpty());
}

// A new item keeps its types in the order they were set; a missing type
// reads as nil.
TEST_F(NSPasteboardTest, ItemsKeepTheirTypes) {
    const Ref<NSPasteboardItem> item = New<NSPasteboardItem>();
    const String text = NSPasteboard::NSPasteboardTypeString();
    const String html = NSPasteboard::NSPasteboardTypeHTML();
    EXPECT_EQ(item->StringForType(text), String(""));
    EXPECT_EQ(item->DataForType(text)->id(), nullptr);
    // The item's answer is a nil Variant, where the board's PropertyList gives a null pointer for
    // a type that is not there.
    EXPECT_TRUE(item->PropertyListForType(text).IsNil());
    EXPECT_TRUE(item->SetStringForType(text, "éa"));
    EXPECT_TRUE(item->SetDataForType(html, New<Cocoa::NSData>(String("<b>x</b>"))));
    EXPECT_EQ(item->StringForType(text).ToUTF8(), "éa");
    EXPECT_EQ(item->Types()->ToStrings(), (std::vector<String>{text, html}));
    EXPECT_EQ(item->AvailableTypeFromArray(New<Cocoa::NSArray>(std::vector<String>{"x", html})), html);
    const framework::Variant plist = item->PropertyListForType(text);
    EXPECT_FALSE(plist.IsNil());
    // The item treats a nil Ref as an argument unlike the board, whose IndexOf and WriteObjects
    // return a value for one. These calls are therefore handed to the helper as lambdas and run
    // inside it.
    wrapperchecks::ExpectNilObject([&] { item->SetDataForType(text, Ref<Cocoa::NSData>()); }, "");
    wrapperchecks::ExpectNilObject([&] { item->AvailableTypeFromArray(Ref<Cocoa::NSArray>()); }, "");
    // The factory makes the wrapper from the class chain.
    EXPECT_NE(Cocoa::NSObjectFromNSPtr(item->id(), false, false).ObjectValue<NSPasteboardItem>().Get(),
              nullptr);
}

// A text comes back whole from a board and from an item, one that begins
// with U+FEFF or U+FFFE too (the board's string travels as units that
// GNUstep's reader takes for UTF-16 bytes, which dropped the first or
// swapped the rest); an item's UTF-8 data holds at most one mark, the
// data's, which reading takes off.
TEST_F(NSPasteboardTest, TextsComeBackWithEveryCharacter) {
    const Ref<NSPasteboard> board = Board();
    const String type = NSPasteboard::NSPasteboardTypeString();
    // The literals are split after the escapes because a hex escape takes in as many hex digits as
    // follow: "\xBF" joined to "ab" would be read as one number. The cases are a mark at both
    // ends, U+FFFE in front, two marks with no other text, and a text without marks.
    for (const char* text : {"\xEF\xBB\xBF" "ab\xEF\xBB\xBF", "\xEF\xBF\xBE" "ab", "\xEF\xBB\xBF\xEF\xBB\xBF", "plain"}) {
        SCOPED_TRACE(text);
        board->ClearContents();
        EXPECT_TRUE(board->SetStringData(String(text), type));
        EXPECT_EQ(board->StringData(type).ToUTF8(), text);
        const Ref<NSPasteboardItem> item = New<NSPasteboardItem>();
        EXPECT_TRUE(item->SetStringForType(type, String(text)));
        EXPECT_EQ(item->StringForType(type).ToUTF8(), text);
        const Ref<Cocoa::NSData> data = item->DataForType(type);
        // The second item gets the bytes alone and must read the same text from them. As reading
        // drops one leading mark, a text that begins with U+FEFF must leave one mark more in its
        // data than it has itself, or it would come back a character short.
        const Ref<NSPasteboardItem> fromData = New<NSPasteboardItem>();
        EXPECT_TRUE(fromData->SetDataForType(type, data));
        EXPECT_EQ(fromData->StringForType(type).ToUTF8(), text);
    }
    // Data of another program's: its one mark is the data's.
    const Ref<NSPasteboardItem> item = New<NSPasteboardItem>();
    // Five bytes go in, EF BB BF 65 66, and two characters come out. The literal is split here
    // too, since e and f are hex digits.
    EXPECT_TRUE(item->SetDataForType(type, New<Cocoa::NSData>(String::FromBytes("\xEF\xBB\xBF" "ef"))));
    EXPECT_EQ(item->StringForType(type).ToUTF8(), "ef");
}

// Objects written become items: the first is the board's own content, as
// legacy readers see it; items stay the same objects until the board
// changes; objects read back by class and options.
TEST_F(NSPasteboardTest, ObjectsWrittenAndReadAsItems) {
    const Ref<NSPasteboard> board = Board();
    const String text = NSPasteboard::NSPasteboardTypeString();
    const String html = NSPasteboard::NSPasteboardTypeHTML();
    EXPECT_TRUE(board->Items().empty());
    EXPECT_FALSE(board->WriteObjects(Ref<Cocoa::NSArray>()));
    EXPECT_FALSE(board->WriteObjects(PasteboardTestArray({})));

    board->ClearContents();
    const Ref<NSPasteboardItem> written = New<NSPasteboardItem>();
    ASSERT_TRUE(written->SetStringForType(html, "<i>x</i>"));
    ASSERT_TRUE(written->SetStringForType("org.example.custom", "c"));
    // One object of each kind that can be written: a string, a URL and an item. Their positions 0,
    // 1 and 2 are the indexes used below, and the path has a space, a percent sign and a letter
    // beyond ASCII to exercise the escaping.
    ASSERT_TRUE(board->WriteObjects(PasteboardTestArray(
        {PasteboardTestString("first ✓"), PasteboardTestFileURL("/srv/a b%/é.txt"), written->id()})));
    // Legacy readers see the first object.
    EXPECT_EQ(board->StringData(text).ToUTF8(), "first ✓");
    // Kept to show further down that neither the refused write nor the calls to Items() change the
    // count. If listing the items raised it, the board would look changed and the items could not
    // stay the same objects.
    const int64_t count = board->ChangeCount();

    // Anything but items, strings and URLs writes nothing.
    const id number = Send<id(int)>(platform::objc::CachedClass<"NSNumber">(), "numberWithInt:", 7);
    // The string stands before the number, so a write that went object by object would already
    // have replaced the content with "no". The old text still being there shows that the refusal
    // covers the whole array.
    EXPECT_FALSE(board->WriteObjects(PasteboardTestArray({PasteboardTestString("no"), number})));
    EXPECT_EQ(board->StringData(text).ToUTF8(), "first ✓");

    const std::vector<Ref<NSPasteboardItem>> items = board->Items();
    ASSERT_EQ(items.size(), 3U);
    EXPECT_EQ(items[0]->StringForType(text).ToUTF8(), "first ✓");
    // A URL offers two types in this order. Their names are read from GNUstep's own constants, so
    // the test does not fix the texts.
    EXPECT_EQ(items[1]->Types()->ToStrings(),
              (std::vector<String>{PasteboardTestExported("NSURLPboardType"), PasteboardTestExported("NSFilenamesPboardType")}));
    EXPECT_EQ(items[2]->Types()->ToStrings(), (std::vector<String>{html, "org.example.custom"}));
    EXPECT_EQ(items[2]->StringForType(html).ToUTF8(), "<i>x</i>");
    // The same objects until the board changes.
    const std::vector<Ref<NSPasteboardItem>> again = board->Items();
    for (size_t i = 0; i < items.size(); ++i) {
        // The platform objects are compared through id(), since a new wrapper around an old object
        // has a different address.
        EXPECT_EQ(again[i]->id(), items[i]->id());
        EXPECT_EQ(board->IndexOf(again[i]), i);
    }
    // The item passed to WriteObjects is not the one the board lists. items[2] has its types and
    // their content, but written itself is not found on the board.
    EXPECT_EQ(board->IndexOf(written), 4294967295U);
    EXPECT_EQ(board->ChangeCount(), count);

    struct ReadCase {
        const char* what;
        std::vector<const char*> classes;
        bool fileURLsOnly;
        std::vector<std::string> read;
    };
    // Each item gives at most one object, in board order. With three classes, the string item does
    // not fit NSURL and is read as NSString, the URL item fits NSURL at once, and the third, with
    // HTML and a custom type, is left as an item. An item that fits no class is skipped, so
    // "strings" gives one result out of three items.
    const ReadCase cases[] = {
        {"strings", {"NSString"}, false, {"string first ✓"}},
        {"URLs", {"NSURL"}, false, {"url file:///srv/a%20b%25/%C3%A9.txt"}},
        {"first class that fits", {"NSURL", "NSString", "NSPasteboardItem"}, false,
         {"string first ✓", "url file:///srv/a%20b%25/%C3%A9.txt", "item"}},
        {"file URLs only", {"NSURL"}, true, {"url file:///srv/a%20b%25/%C3%A9.txt"}},
        {"nothing fits", {"NSColor"}, false, {}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Stays nil unless the case asks for file URLs, so the other cases also show that reading
        // works without options.
        Ref<Cocoa::NSDictionary> options;
        if (c.fileURLsOnly) {
            const id yes = Send<id(BOOL)>(platform::objc::CachedClass<"NSNumber">(), "numberWithBool:", YES);
            const id key = PasteboardTestString(NSPasteboard::NSPasteboardURLReadingFileURLsOnlyKey().ToUTF8().c_str());
            options = New<Cocoa::NSDictionary>(
                Send<id(id, id)>(platform::objc::CachedClass<"NSDictionary">(), "dictionaryWithObject:forKey:", yes, key),
                false);
        }
        const Ref<Cocoa::NSArray> classes = PasteboardTestClasses(c.classes);
        EXPECT_EQ(PasteboardTestRead(board->ReadObjects(classes, options)), c.read);
        // The question and the read must agree: true exactly when the read gives at least one
        // object.
        EXPECT_EQ(board->CanReadObject(classes, options), !c.read.empty());
    }
    // Checked apart from the table because PasteboardTestRead turns nil and empty into the same
    // list; here the answer has to be nil itself.
    EXPECT_TRUE(board->ReadObjects(Ref<Cocoa::NSArray>(), Ref<Cocoa::NSDictionary>()).IsNil());
    // One matching type is enough, and it need not belong to the first item: the custom type was
    // set on the third.
    EXPECT_TRUE(board->CanReadItem({"none", "org.example.custom"}));
    EXPECT_FALSE(board->CanReadItem({"none"}));

    // A write moves on to new items; the old ones read nothing of the board.
    EXPECT_TRUE(board->SetStringData("second", text));
    const std::vector<Ref<NSPasteboardItem>> after = board->Items();
    ASSERT_FALSE(after.empty());
    EXPECT_NE(after[0]->id(), items[0]->id());
    EXPECT_EQ(after[0]->StringForType(text).ToUTF8(), "second");
    board->ClearContents();
    EXPECT_EQ(items[0]->StringForType(text), String(""));
    EXPECT_TRUE(board->Items().empty());
}

// Items written by another process are read back here.
TEST_F(NSPasteboardTest, ItemsWrittenByAChildProcess) {
    const Ref<NSPasteboard> board = Board();
    const std::string name = board->Name().ToUTF8();
    ::setenv(kPasteboardChildBoard, name.c_str(), 1);
    // The child is this same program, limited by the filter to one test. That test is disabled so
    // that an ordinary run passes over it, hence the extra flag. The board's name travels in the
    // environment and is removed afterwards, so that later children do not inherit it.
    const testsupport::ProgramResult child =
        testsupport::RunProgram({PasteboardTestSelf(), "--gtest_also_run_disabled_tests",
                                 "--gtest_filter=NSPasteboardChild.DISABLED_WriteItems"});
    ::unsetenv(kPasteboardChildBoard);
    ASSERT_EQ(child.status, 0) << child.out << child.err;

    const String text = NSPasteboard::NSPasteboardTypeString();
    const String html = NSPasteboard::NSPasteboardTypeHTML();
    const std::vector<Ref<NSPasteboardItem>> items = board->Items();
    ASSERT_EQ(items.size(), 3U);
    EXPECT_EQ(items[0]->StringForType(text).ToUTF8(), "eins €");
    // "<p>1</p>" is 3 + 1 + 4 = 8 bytes, so the data came across with nothing added, a closing
    // zero included.
    EXPECT_EQ(items[0]->DataForType(html)->Length(), 8);
    EXPECT_EQ(items[1]->StringForType(text).ToUTF8(), "zwei");
    EXPECT_EQ(items[2]->StringForType(html).ToUTF8(), "<b>3</b>");
    EXPECT_EQ(items[2]->DataForType(html)->Length(), 8);
    // The third item has HTML and no plain text, so it is not read as a string and two results
    // remain of three items.
    EXPECT_EQ(PasteboardTestRead(board->ReadObjects(PasteboardTestClasses({"NSString"}), Ref<Cocoa::NSDictionary>())),
              (std::vector<std::string>{"string eins €", "string zwei"}));
}

// The child of the test above: writes three items to the board it is given.
TEST(NSPasteboardChild, DISABLED_WriteItems) {
    const char* name = std::getenv(kPasteboardChildBoard);
    // Without a board name the child stops here, so starting it by hand does not write to some
    // other board.
    ASSERT_NE(name, nullptr);
    // This test does not use the fixture, so it brings up the server and its own pool. It does not
    // release the board globally either: the parent owns it and still has to read from it.
    testsupport::EnsurePasteboardServer();
    platform::objc::AutoreleasePool pool;
    const Ref<NSPasteboard> board = NSPasteboard::GetPasteboard(String(name));
    ASSERT_FALSE(board.IsNil());
    const String text = NSPasteboard::NSPasteboardTypeString();
    const String html = NSPasteboard::NSPasteboardTypeHTML();
    board->ClearContents();
    const Ref<NSPasteboardItem> first = New<NSPasteboardItem>();
    first->SetStringForType(text, "eins €");
    first->SetDataForType(html, New<Cocoa::NSData>(String("<p>1</p>")));
    const Ref<NSPasteboardItem> third = New<NSPasteboardItem>();
    third->SetDataForType(html, New<Cocoa::NSData>(String("<b>3</b>")));
    // The middle object is a plain string, so the parent also sees that a string written in
    // another process becomes an item of its own.
    ASSERT_TRUE(board->WriteObjects(PasteboardTestArray({first->id(), PasteboardTestString("zwei"), third->id()})));
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
