// Pasteboards and their items: the wrappers against GNUstep's own answers,
// the platform's names read once, and the members that answer from nil.
#include <dlfcn.h>

#include <gtest/gtest.h>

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

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSPasteboard;
using Cocoa::NSPasteboardItem;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::Send;

std::string PasteboardTestText(id string) {
    const char* text = string == nullptr ? nullptr : Send<const char*>(string, "UTF8String");
    return text == nullptr ? "" : text;
}

class NSPasteboardTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::EnsurePasteboardServer(); }
    void TearDown() override {
        if (!board_.IsNil()) board_->ReleaseGlobally();
    }
    // A board of a unique name, given back at the end.
    Ref<NSPasteboard> Board() {
        if (board_.IsNil()) board_ = NSPasteboard::GetPasteboard();
        return board_;
    }
    platform::objc::AutoreleasePool pool_;
    Ref<NSPasteboard> board_;
};

// The type getters answer what GNUstep exports under the same symbol, or
// the table's text where it exports none; named boards carry those names.
TEST_F(NSPasteboardTest, TypeGettersAndNamedBoardsAgainstTheExportedConstants) {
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
    NSPasteboard::ClassRef();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.symbol);
        const void* symbol = ::dlsym(RTLD_DEFAULT, row.symbol);
        const std::string expected =
            symbol != nullptr ? PasteboardTestText(*static_cast<id const*>(symbol)) : std::string(row.unexported);
        EXPECT_EQ(symbol == nullptr, row.unexported != nullptr);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(row.getter().ToUTF8(), expected);
        EXPECT_EQ(row.getter().ToUTF8(), expected);  // kept
    }
    struct Named {
        const char* symbol;
        Ref<NSPasteboard> (*getter)();
    };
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
    const Ref<Cocoa::NSData> none = board->DataForType(tiff);
    EXPECT_FALSE(none.IsNil());
    EXPECT_EQ(none->id(), nullptr);
    EXPECT_EQ(board->PropertyList(text), nullptr);
    EXPECT_EQ(board->AvailableType({}), String(""));
    EXPECT_FALSE(board->CanReadItem({}));
    EXPECT_EQ(board->IndexOf(New<NSPasteboardItem>()), 4294967295U);
    EXPECT_EQ(board->IndexOf(Ref<NSPasteboardItem>()), 4294967295U);

    // After clearContents the setters add their type.
    const int64_t before = board->ChangeCount();
    board->ClearContents();
    EXPECT_GT(board->ChangeCount(), before);
    EXPECT_TRUE(board->SetStringData("Grüße ✓", text));
    EXPECT_TRUE(board->SetData(String::FromBytes(std::string_view("\x01\x02\x00\x03", 4)), tiff));
    EXPECT_EQ(board->StringData(text).ToUTF8(), "Grüße ✓");
    EXPECT_EQ(board->DataForType(tiff)->Length(), 4);
    EXPECT_EQ(board->Types(), (std::vector<String>{text, tiff}));
    EXPECT_EQ(board->TypesArray()->Count(), 2U);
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
    EXPECT_TRUE(item->PropertyListForType(text).IsNil());
    EXPECT_TRUE(item->SetStringForType(text, "éa"));
    EXPECT_TRUE(item->SetDataForType(html, New<Cocoa::NSData>(String("<b>x</b>"))));
    EXPECT_EQ(item->StringForType(text).ToUTF8(), "éa");
    EXPECT_EQ(item->Types()->ToStrings(), (std::vector<String>{text, html}));
    EXPECT_EQ(item->AvailableTypeFromArray(New<Cocoa::NSArray>(std::vector<String>{"x", html})), html);
    const framework::Variant plist = item->PropertyListForType(text);
    EXPECT_FALSE(plist.IsNil());
    wrapperchecks::ExpectNilObject([&] { item->SetDataForType(text, Ref<Cocoa::NSData>()); }, "");
    wrapperchecks::ExpectNilObject([&] { item->AvailableTypeFromArray(Ref<Cocoa::NSArray>()); }, "");
    // The factory makes the wrapper from the class chain.
    EXPECT_NE(Cocoa::NSObjectFromNSPtr(item->id(), false, false).ObjectValue<NSPasteboardItem>().Get(),
              nullptr);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
