// The text object and view through a real TextArea in a window, and the
// actions' selectors and senders on a spy subclass of GNUstep's text view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bridge/ObjectFactory.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/fonts/NSFont.h"
#include "cocoa/images/NSColor.h"
#include "cocoa/textsystem/NSText.h"
#include "cocoa/textsystem/NSTextLayout.h"
#include "cocoa/textsystem/NSTextView.h"
#include "framework/gui/TextArea.h"
#include "framework/gui/Window.h"
#include "platform/objc/RuntimeClass.h"
#include "support/SuiteLocks.h"
#include "tests/cocoa/WrapperChecks.h"
#include "tests/cocoa/textsystem/TextAreaFixture.h"
#include "tests/cocoa/windows/HostedControlSupport.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSColor;
using Cocoa::NSData;
using Cocoa::NSFont;
using Cocoa::NSRange;
using Cocoa::NSSize;
using Cocoa::NSText;
using Cocoa::NSTextView;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::CachedClass;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::Send;

// What the spy's actions received: selector name and sender.
std::vector<std::pair<std::string, ::id>>& TextViewSpyCalls() {
    // Shared by the spy's method and the test that reads it. It lives as long as the process, so a
    // test has to clear it before recording.
    static std::vector<std::pair<std::string, ::id>> calls;
    return calls;
}

// One function serves all the spied actions, since the selector it receives tells them apart.
// Senders are kept as bare pointers, for comparison only.
void TextViewSpyAction(::id, SEL cmd, ::id sender) { TextViewSpyCalls().emplace_back(sel_getName(cmd), sender); }

// The order matters: the test calls its wrapper methods in this same order and compares by index.
// A new action needs an entry at the same position in both tables.
constexpr const char* kTextViewSpyActions[] = {
    "alignCenter:", "alignLeft:", "alignRight:", "changeFont:", "checkSpelling:", "copy:", "copyFont:",
    "copyRuler:", "cut:", "delete:", "paste:", "pasteFont:", "pasteRuler:", "selectAll:", "showGuessPanel:",
    "subscript:", "superscript:", "toggleRuler:", "underline:", "unscript:", "complete:", "startSpeaking:",
    "stopSpeaking:"};

// The static initializer builds the class on the first call and later calls reuse it. A class name
// can be registered only once in the Objective-C runtime.
Class TextViewSpyClass() {
    static Class spy = [] {
        platform::objc::ClassBuilder builder(CachedClass<"NSTextView">(), "HBTextViewActionSpy");
        for (const char* action : kTextViewSpyActions) {
            // The encoding "v@:@" stands for a void method taking self, the selector and one
            // object, which matches TextViewSpyAction. Overriding the inherited methods also keeps
            // the real actions from running.
            builder.AddMethod(sel_registerName(action), platform::objc::Imp<&TextViewSpyAction>(), "v@:@");
        }
        return builder.Register();
    }();
    return spy;
}

class TextViewTest : public textsystemtest::TextAreaTest {};

TEST_F(TextViewTest, MadeFromATextArea) {
    ASSERT_FALSE(view_.IsNil());
    EXPECT_EQ(view_->id(), area_->TextView());
    const Ref<NSTextView> again = New<NSTextView>(area_);
    // The references are dereferenced so that the wrappers themselves are compared: two separate
    // wrappers are equal when they stand for the same platform view.
    EXPECT_TRUE(*again == *view_);
    // The count is read before the extra wrapper exists. That wrapper must add exactly one
    // reference and give it back when its block ends.
    const NSUInteger held = wrapperchecks::RetainCount(area_->TextView());
    {
        const Ref<NSTextView> third = New<NSTextView>(area_);
        EXPECT_EQ(wrapperchecks::RetainCount(area_->TextView()), held + 1);
    }
    EXPECT_EQ(wrapperchecks::RetainCount(area_->TextView()), held);
    wrapperchecks::ExpectNilObject([] { New<NSTextView>(Ref<framework::TextArea>()); }, "");

    area_->SetText("shown text");
    EXPECT_EQ(view_->StringValue(), "shown text");
    // Writes through a base class reference and reads from the TextArea, to show that both work on
    // one text.
    const Ref<NSText> asText = view_;
    asText->StringValue(String("written here"));
    EXPECT_EQ(area_->Text(), "written here");
    // The qualified name selects NSText's own setter whatever NSTextView declares under that name.
    view_->NSText::StringValue(String(""));
    EXPECT_EQ(area_->Text(), "");
    // A wrapper of the platform's text view through the factory is an NSText.
    const auto made = Cocoa::NSObjectFromNSPtr(area_->TextView(), false, false).ObjectValue<NSText>();
    EXPECT_FALSE(made.IsNil());
    wrapperchecks::ExpectNilObject([] { Ref<NSTextView>()->StringValue(); }, "");
}

TEST_F(TextViewTest, ActionsSendTheirSelectorAndSender) {
    // A raw alloc and initWithFrame: is needed because the view must be of the spy class, while
    // the constructor that takes a TextArea wraps the area's own view.
    const ::id spy = Send<::id(Cocoa::NSRect)>(Send<::id>(TextViewSpyClass(), "alloc"), "initWithFrame:",
                                                Cocoa::NSRect{{0, 0}, {100, 100}});
    const Ref<NSTextView> wrapped = New<NSTextView>(spy, true);
    // Drops whatever was recorded before, so that index 0 belongs to the first action below.
    TextViewSpyCalls().clear();
    // Each entry calls a wrapper method without arguments, so the sender recorded is the one the
    // wrapper picks by itself. The lambdas capture nothing and therefore convert to plain function
    // pointers.
    void (*const actions[])(NSTextView&) = {
        [](NSTextView& v) { v.AlignCenter(); },    [](NSTextView& v) { v.AlignLeft(); },
        [](NSTextView& v) { v.AlignRight(); },     [](NSTextView& v) { v.ChangeFont(); },
        [](NSTextView& v) { v.CheckSpelling(); },  [](NSTextView& v) { v.Copy(); },
        [](NSTextView& v) { v.CopyFont(); },       [](NSTextView& v) { v.CopyRuler(); },
        [](NSTextView& v) { v.Cut(); },            [](NSTextView& v) { v.Delete(); },
        [](NSTextView& v) { v.Paste(); },          [](NSTextView& v) { v.PasteFont(); },
        [](NSTextView& v) { v.PasteRuler(); },     [](NSTextView& v) { v.SelectAll(); },
        [](NSTextView& v) { v.ShowGuessPanel(); }, [](NSTextView& v) { v.Subscript(); },
        [](NSTextView& v) { v.Superscript(); },    [](NSTextView& v) { v.ToggleRuler(); },
        [](NSTextView& v) { v.Underline(); },      [](NSTextView& v) { v.Unscript(); },
        [](NSTextView& v) { v.Complete(); },       [](NSTextView& v) { v.StartSpeaking(); },
        [](NSTextView& v) { v.StopSpeaking(); }};
    for (auto* act : actions) act(*wrapped);
    const ::id fontManager = Send<::id>(CachedClass<"NSFontManager">(), "sharedFontManager");
    // This has to stop the test on a mismatch, because the loop runs over the recorded calls and
    // indexes the names with the same counter. One extra call would read past the table.
    ASSERT_EQ(TextViewSpyCalls().size(), std::size(kTextViewSpyActions));
    for (size_t i = 0; i < TextViewSpyCalls().size(); ++i) {
        const std::string name = kTextViewSpyActions[i];
        SCOPED_TRACE(name);
        EXPECT_EQ(TextViewSpyCalls()[i].first, name);
        // The font manager converts fonts for changeFont:; the view's own
        // three send nil; the rest send the view itself.
        const ::id expected = name == "changeFont:" ? fontManager
                              : name == "complete:" || name == "startSpeaking:" || name == "stopSpeaking:" ? nullptr
                                                                                                           : spy;
        // Compares pointers, so a different object of the right class would not pass as the
        // sender.
        EXPECT_EQ(TextViewSpyCalls()[i].second, expected);
    }
}

TEST_F(TextViewTest, EditingActionsChangeTextAndSelection) {
    // Copy, cut and paste go through the general pasteboard, which the
    // suite's clipboard bridge shares with X clients.
    const testsupport::ClipboardLock clipboard;
    area_->SetText("alpha beta");
    // A range is a location and a length: {2, 3} selects "pha" in "alpha beta".
    view_->SelectedRange(NSRange{2, 3});
    EXPECT_EQ(view_->SelectedRange().location, 2);
    EXPECT_EQ(view_->SelectedRange().length, 3);
    view_->SelectAll();
    // "alpha beta" has 10 characters, so the length shows that the earlier selection of 3 was
    // replaced.
    EXPECT_EQ(view_->SelectedRange().length, 10);
    view_->Copy();
    // The selection survives Copy, so Cut removes the whole text and puts the same words on the
    // pasteboard again. Paste then brings them back into an empty view.
    view_->Cut();
    EXPECT_EQ(view_->StringValue(), "");
    view_->Paste();
    EXPECT_EQ(view_->StringValue(), "alpha beta");

    // The alignment is the paragraph's at the selection.
    view_->SelectAll();
    const struct {
        void (NSText::*action)();
        NSText::NSTextAlignment alignment;
    } aligns[] = {{&NSText::AlignCenter, NSText::NSTextAlignment::Center},
                  {&NSText::AlignRight, NSText::NSTextAlignment::Right},
                  {&NSText::AlignLeft, NSText::NSTextAlignment::Left}};
    // Left comes last, after Right, so reading it back proves a change and not merely a starting
    // value.
    for (const auto& a : aligns) {
        ((*view_).*(a.action))();
        EXPECT_EQ(view_->Alignment(), a.alignment);
    }

    // changeFont: with the font manager as sender leaves a working view.
    view_->ChangeFont();
    // The range {0, 5} covers "alpha"; the rest of the text must stay, giving "gamma beta".
    view_->ReplaceWithString(NSRange{0, 5}, String("gamma"));
    EXPECT_EQ(view_->StringValue(), "gamma beta");
    // Asks the view's layout manager directly, to show that the text is still laid out after the
    // font action and the replacement.
    EXPECT_GT(Send<NSUInteger>(Send<::id>(view_->id(), "layoutManager"), "numberOfGlyphs"), 0u);
}

TEST_F(TextViewTest, WritingDirectionCoversTextAndTyping) {
    // An empty text answers its typing attributes.
    area_->SetText("");
    // With no characters there is no paragraph to hold the direction, so it can only be read back
    // from the attributes for text typed next.
    view_->BaseWritingDirection(NSText::NSWritingDirection::RightToLeft);
    EXPECT_EQ(view_->BaseWritingDirection(), NSText::NSWritingDirection::RightToLeft);
    area_->SetText("one\ntwo");
    view_->BaseWritingDirection(NSText::NSWritingDirection::LeftToRight);
    // In "one\ntwo" the newline is at 3, so 5 lies in the second paragraph. The direction was set
    // before the caret moved here, so reading it back shows that it reached this paragraph too.
    view_->SelectedRange(NSRange{5, 0});
    EXPECT_EQ(view_->BaseWritingDirection(), NSText::NSWritingDirection::LeftToRight);
    const ::id storage = Send<::id>(view_->id(), "textStorage");
    // Reads the paragraph style from the storage at index 5, so the check covers the stored
    // characters and not just the typing attributes. The effective range isn't needed, hence the
    // null pointer.
    const ::id style = Send<::id(::id, NSUInteger, NSRange*)>(
        storage, "attribute:atIndex:effectiveRange:", wrapperchecks::PlatformString("NSParagraphStyle"), 5, nullptr);
    // Stops here when no style is stored, because a message to nil would answer 0 and hide the
    // real cause in the next check.
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(Send<NSInteger>(style, "baseWritingDirection"), 1);  // GNUstep's left to right
    view_->BaseWritingDirection(NSText::NSWritingDirection::Natural);
    EXPECT_EQ(view_->BaseWritingDirection(), NSText::NSWritingDirection::Natural);
}

TEST_F(TextViewTest, PropertiesReadBack) {
    // Reader and writer share one overloaded name. The member pointer types of `read` and `write`
    // pick the right overload in each row.
    const struct {
        const char* what;
        bool (NSText::*read)();
        void (NSText::*write)(bool);
    } flags[] = {{"drawsBackground", &NSText::DrawsBackground, &NSText::DrawsBackground},
                 {"editable", &NSText::Editable, &NSText::Editable},
                 {"fieldEditor", &NSText::FieldEditor, &NSText::FieldEditor},
                 {"horizontallyResizable", &NSText::HorizontallyResizable, &NSText::HorizontallyResizable},
                 {"importsGraphics", &NSText::ImportsGraphics, &NSText::ImportsGraphics},
                 {"richText", &NSText::RichText, &NSText::RichText},
                 {"selectable", &NSText::Selectable, &NSText::Selectable},
                 {"usesFontPanel", &NSText::UsesFontPanel, &NSText::UsesFontPanel},
                 {"verticallyResizable", &NSText::VerticallyResizable, &NSText::VerticallyResizable}};
    for (const auto& f : flags) {
        SCOPED_TRACE(f.what);
        const bool before = ((*view_).*(f.read))();
        // Writing the opposite first proves that the setter works; writing the old value second
        // restores the view, so one row's flag, such as fieldEditor or editable, doesn't affect
        // the rows after it.
        for (bool value : {!before, before}) {
            ((*view_).*(f.write))(value);
            EXPECT_EQ(((*view_).*(f.read))(), value);
        }
    }
    EXPECT_FALSE(view_->RulerVisible());
    view_->MinSize(NSSize{20, 30});
    EXPECT_EQ(view_->MinSize().width, 20);
    view_->MaxSize(NSSize{900, 800});
    EXPECT_EQ(view_->MaxSize().height, 800);

    const Ref<NSColor> red = NSColor::Red();
    view_->BackgroundColor(red);
    EXPECT_EQ(view_->BackgroundColor()->id(), red->id());
    // BacgroundColor is a second accessor for the same property, so it must return the very colour
    // that was set through BackgroundColor.
    EXPECT_EQ(view_->BacgroundColor()->id(), red->id());
    view_->TextColor(red);
    EXPECT_EQ(view_->TextColor()->id(), red->id());
    // This setter refuses nil and the colour stays red, whereas BackgroundColor below accepts nil
    // and passes it on.
    wrapperchecks::ExpectNilObject([&] { view_->BacgroundColor(Ref<NSColor>()); }, "");
    EXPECT_EQ(view_->BackgroundColor()->id(), red->id());
    view_->BackgroundColor(Ref<NSColor>());  // sent as nil: GNUstep keeps what it holds or none
    // The size of 17 is the value read back from the platform font below.
    const Ref<NSFont> font = Cocoa::NSFontManager().GetFont(String("System"), 17, false, false);
    view_->Font(font);
    EXPECT_DOUBLE_EQ(Send<double>(view_->Font()->id(), "pointSize"), 17);

    view_->SelectionGranularity(NSTextView::NSSelectionGranularity::ByWord);
    EXPECT_EQ(view_->SelectionGranularity(), NSTextView::NSSelectionGranularity::ByWord);
    // Reads the platform's own property as well: the wrapper's ByWord has to arrive there as 1,
    // not just survive a round trip through the wrapper.
    EXPECT_EQ(Send<NSUInteger>(view_->id(), "selectionGranularity"), 1u);
    area_->SetText("abcdef");
    view_->SelectedRange(NSRange{1, 2});
    const Ref<Cocoa::NSArray> ranges = view_->SelectedRanges();
    ASSERT_FALSE(ranges.IsNil());
    // A single selection gives a list with one entry.
    EXPECT_EQ(Send<NSUInteger>(ranges->id(), "count"), 1u);
    // Writes back the list just read, which must be accepted; nil on the next line is not.
    view_->SelectedRanges(ranges);
    wrapperchecks::ExpectNilObject([&] { view_->SelectedRanges(Ref<Cocoa::NSArray>()); }, "");
    const Ref<Cocoa::NSDictionary> typing = view_->TypingAttributes();
    ASSERT_FALSE(typing.IsNil());
    view_->TypingAttributes(typing);
    wrapperchecks::ExpectNilObject([&] { view_->TypingAttributes(Ref<Cocoa::NSDictionary>()); }, "");
    // Codes outside the named ones pass unchanged, as GNUstep takes them.
    for (int64_t code : {7, 99}) {
        SCOPED_TRACE(code);
        view_->Alignment(static_cast<NSText::NSTextAlignment>(code));
        view_->SelectionGranularity(static_cast<NSTextView::NSSelectionGranularity>(code));
        EXPECT_EQ(Send<NSUInteger>(view_->id(), "selectionGranularity"), static_cast<NSUInteger>(code));
        // GNUstep's paragraph styles refuse an unknown direction: natural.
        view_->BaseWritingDirection(static_cast<NSText::NSWritingDirection>(code));
        EXPECT_EQ(view_->BaseWritingDirection(), NSText::NSWritingDirection::Natural);
    }
    // These last four calls have no expectation of their own; they only have to return without an
    // exception. The nil colour is part of that, so SetTextColor has to accept it.
    view_->BreakUndoCoalescing();
    view_->ScrollRangeToVisible(NSRange{0, 1});
    view_->SetTextColor(Ref<NSColor>(), NSRange{0, 1});
    view_->SetFont(font, NSRange{0, 2});
}

TEST_F(TextViewTest, RtfReplacementKeepsTextOnBadData) {
    area_->SetText("keep this");
    // In "keep this" the range {0, 4} is "keep" and {5, 4} is "this". Both are captured before any
    // replacement, so that the end of the test can swap the words.
    const Ref<NSData> rtf = view_->RTFData(NSRange{0, 4});
    const Ref<NSData> rtfd = view_->RTFDData(NSRange{5, 4});
    ASSERT_FALSE(rtf.IsNil());
    ASSERT_FALSE(rtfd.IsNil());
    // The length is given explicitly: 2 control bytes, 7 letters, a brace and a backslash make 11.
    // The terminating zero is left out.
    const ::id garbage = Send<::id(const void*, NSUInteger)>(CachedClass<"NSData">(), "dataWithBytes:length:",
                                                             "\x01\x02garbage{\\", 11);
    const Ref<NSData> bad = New<NSData>(garbage, false);
    // Nil data and unreadable data must have the same effect in both formats: the text stays whole
    // and the range isn't emptied first.
    for (const auto& data : {Ref<NSData>(), bad}) {
        view_->ReplaceWithRTF(NSRange{0, 4}, data);
        EXPECT_EQ(view_->StringValue(), "keep this");
        view_->ReplaceWithRTFD(NSRange{0, 4}, data);
        EXPECT_EQ(view_->StringValue(), "keep this");
    }
    // Puts the captured "keep" over "this", giving "keep keep".
    view_->ReplaceWithRTF(NSRange{5, 4}, rtf);
    EXPECT_EQ(view_->StringValue(), "keep keep");
    // Puts the captured "this" over the first word. Both words have 4 characters, so the ranges
    // still fit after the first replacement.
    view_->ReplaceWithRTFD(NSRange{0, 4}, rtfd);
    EXPECT_EQ(view_->StringValue(), "this keep");
}

TEST_F(TextViewTest, RtfdFilesThroughAFolder) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("hb-textview-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = New<framework::FolderItem>((folder / "note.rtfd").string());
    area_->SetText("saved words");
    EXPECT_TRUE(view_->WriteRTFD(file, true));
    // Emptied between writing and reading, so the words found afterwards can only come from the
    // file.
    area_->SetText("");
    EXPECT_TRUE(view_->ReadRTFD(file));
    EXPECT_EQ(view_->StringValue(), "saved words");
    // A nil file gives false for reading and writing, not an exception as for the nil arguments in
    // the tests above.
    EXPECT_FALSE(view_->ReadRTFD(Ref<framework::FolderItem>()));
    EXPECT_FALSE(view_->WriteRTFD(Ref<framework::FolderItem>(), true));
    EXPECT_FALSE(view_->ReadRTFD(New<framework::FolderItem>((folder / "absent.rtfd").string())));
    // The failed reads must not have cleared or changed the text that was loaded before.
    EXPECT_EQ(view_->StringValue(), "saved words");
    std::filesystem::remove_all(folder);
}

// The spell checker has no server (TextObjectCompletions.cpp): nothing is
// checked and the selection stays.
TEST_F(TextViewTest, CheckSpellingFindsNothingOnThisPlatform) {
    area_->SetText("teh wrold");
    // Places an empty selection at the start. A checker that found the first misspelled word would
    // select it, so the unchanged location and length show that nothing was found.
    view_->SelectedRange(NSRange{0, 0});
    view_->CheckSpelling();
    EXPECT_EQ(view_->SelectedRange().location, 0);
    EXPECT_EQ(view_->SelectedRange().length, 0);
    EXPECT_EQ(view_->StringValue(), "teh wrold");
}

// The names a spell checker asked the name servers for, while recorded.
std::vector<std::string>& SpellServerLookups() {
    // Keeps its contents between tests, so it is cleared before the recorder is installed.
    static std::vector<std::string> names;
    return names;
}
// Holds the implementation that the recorder replaced: the recorder forwards to it and the test
// puts it back at the end.
IMP savedRootProxyLookup = nullptr;
::id RecordRootProxyLookup(::id self, SEL cmd, ::id name, ::id host) {
    // A nil name is recorded as "(nil)", since a std::string can't be built from a null pointer.
    SpellServerLookups().emplace_back(name == nullptr ? "(nil)" : Send<const char*>(name, "UTF8String"));
    using Lookup = ::id (*)(::id, SEL, ::id, ::id);
    // An IMP has to be cast to the method's real signature before the call. The original arguments
    // are passed on, so a lookup still has its normal result while it is recorded.
    return reinterpret_cast<Lookup>(reinterpret_cast<void (*)()>(savedRootProxyLookup))(self, cmd, name, host);
}

// GNUstep's spell checker looked for a server for its language, launching
// the service and waiting up to 30 s for it to register, on the main thread
// (its window frozen; 40 s under load) and even when no service offers the
// language. Spelling here checks nothing: the text view asks no name server
// and launches nothing for it.
TEST_F(TextViewTest, SpellingAsksForNoServer) {
    // The lookup is a class method, so its implementation belongs to the metaclass, which
    // object_getClass returns when it is given the class object.
    const Class connection = object_getClass(platform::objc::AsId(CachedClass<"NSConnection">()));
    const SEL lookup = sel_registerName("rootProxyForConnectionWithRegisteredName:host:");
    SpellServerLookups().clear();
    // The encoding "@@:@@" stands for an object result and for self, the selector and two objects,
    // the name and the host, as in RecordRootProxyLookup.
    savedRootProxyLookup = platform::objc::ReplaceMethod(connection, lookup,
                                                         platform::objc::Implementation<&RecordRootProxyLookup>(), "@@:@@");
    // Without a saved implementation the recorder would have nothing to forward to and the test
    // nothing to restore.
    ASSERT_NE(savedRootProxyLookup, nullptr);
    area_->SetText("teh wrold");
    view_->CheckSpelling();
    view_->SelectAll();
    // Covers editing as well as the explicit check: replacing "teh" changes the text, which must
    // not lead to a lookup either.
    view_->ReplaceWithString(NSRange{0, 3}, String("the"));
    // Leaves time for work put off by the calls above while the recorder is still in place.
    Pump(0.1);
    // The replacement affects the whole process, so it is undone before the expectations and later
    // tests don't run through the recorder.
    platform::objc::ReplaceMethod(connection, lookup, savedRootProxyLookup, "@@:@@");
    // The message after << is evaluated only when the expectation fails. The list then has an
    // entry, so front() is never called on an empty one.
    EXPECT_TRUE(SpellServerLookups().empty()) << SpellServerLookups().front();
    EXPECT_EQ(view_->StringValue(), "the wrold");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
