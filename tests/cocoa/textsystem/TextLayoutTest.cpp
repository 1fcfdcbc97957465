// Text storage, layout managers and text containers: a text view's own
// (edits show in the layout), new ones attached to it, container lists and
// the references the wrappers hold.
#include <gtest/gtest.h>

#include "cocoa/collections/NSArray.h"
#include "cocoa/textsystem/NSTextLayout.h"
#include "cocoa/textsystem/NSTextView.h"
#include "framework/gui/TextArea.h"
#include "framework/gui/Window.h"
#include "tests/cocoa/WrapperChecks.h"
#include "tests/cocoa/textsystem/TextAreaFixture.h"
#include "tests/cocoa/windows/HostedControlSupport.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSLayoutManager;
using Cocoa::NSPoint;
using Cocoa::NSRange;
using Cocoa::NSRect;
using Cocoa::NSSize;
using Cocoa::NSTextContainer;
using Cocoa::NSTextStorage;
using Cocoa::NSTextView;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;

// Sends the selector to the platform object directly, so the count doesn't depend on a wrapper
// method. Only the range's length is kept; where the range starts is dropped, so a container
// further down the list gives its own glyph count, not a running total.
NSUInteger TextLayoutGlyphs(::id manager, ::id container) {
    return static_cast<NSUInteger>(
        Send<NSRange(::id)>(manager, "glyphRangeForTextContainer:", container).length);
}

// A nil array counts as 0, so an expected 0 accepts both a nil list and an empty one. Any other
// expected count also proves that the array exists.
NSUInteger TextLayoutCount(const Ref<Cocoa::NSArray>& array) {
    return array.IsNil() ? 0 : Send<NSUInteger>(array->id(), "count");
}

// The derived name gives these tests a suite of their own; `area_` and `view_` come from the base
// fixture.
class TextLayoutTest : public textsystemtest::TextAreaTest {};

TEST_F(TextLayoutTest, StorageEditsShowInEveryLayout) {
    area_->SetText("one two");
    const Ref<NSTextStorage> storage = view_->TextStorage();
    ASSERT_FALSE(storage.IsNil());
    const Ref<NSTextContainer> container = view_->TextContainer();
    const Ref<NSLayoutManager> manager = container->LayoutManager();
    ASSERT_FALSE(manager.IsNil());
    // Wrappers are compared by their platform ids, because two wrapper objects can stand for the
    // same platform object.
    EXPECT_EQ(manager->TextStorage()->id(), storage->id());
    EXPECT_EQ(container->TextView()->id(), view_->id());

    // The storage's own edits, inside two brackets closed twice.
    storage->BeginEditing();
    // Adds 6 characters to the 7 of "one two", which is where the 13 in the checks below comes
    // from.
    storage->AppendAttributedString(New<Cocoa::NSAttributedString>(String(" three")));
    storage->BeginEditing();
    storage->EndEditing();
    storage->EndEditing();
    // Two begins have already been matched by two ends, so this raw endEditing is one too many. It
    // must pass without an exception.
    EXPECT_NO_THROW(Send<void>(storage->id(), "endEditing"));
    EXPECT_EQ(view_->StringValue(), "one two three");
    // The text has one glyph per character, 7 + 6 = 13. The manager and container are the view's
    // own, so this shows that the edit reached the existing layout.
    EXPECT_EQ(TextLayoutGlyphs(manager->id(), container->id()), 13u);

    // A second manager with its own container lays out the same glyphs.
    const Ref<NSLayoutManager> second = New<NSLayoutManager>();
    // At 500 wide the 13 characters fit on one line, which the line fragment check below relies
    // on.
    const Ref<NSTextContainer> wide = New<NSTextContainer>(NSSize{500, 400});
    second->AddTextContainer(wide);
    storage->AddLayoutManager(second);
    // The view's own manager is the other entry; attaching a second one must not push it out.
    EXPECT_EQ(TextLayoutCount(storage->LayoutManagers()), 2u);
    EXPECT_EQ(TextLayoutGlyphs(second->id(), wide->id()), 13u);
    NSRange effective{};
    const NSRect line = Send<NSRect(NSUInteger, NSRange*)>(second->id(), "lineFragmentRectForGlyphAtIndex:effectiveRange:",
                                                           0, &effective);
    EXPECT_GT(line.size.height, 0);
    // The range covers the whole text, so glyph 0 shares its line with the other 12 and nothing
    // wrapped.
    EXPECT_EQ(effective.length, 13);
    storage->RemoveLayoutManager(second);
    // Only the added manager may go. The view's own must stay, or the view would lose its layout.
    EXPECT_EQ(TextLayoutCount(storage->LayoutManagers()), 1u);

    wrapperchecks::ExpectNilObject([&] { storage->AddLayoutManager(Ref<NSLayoutManager>()); }, "");
    // The count is taken again after the nil call to show that the refused argument left the list
    // as it was.
    EXPECT_EQ(TextLayoutCount(storage->LayoutManagers()), 1u);
    wrapperchecks::ExpectNilObject([&] { storage->RemoveLayoutManager(Ref<NSLayoutManager>()); }, "");
    wrapperchecks::ExpectNilObject([&] { container->TextView(Ref<NSTextView>()); }, "");
    storage->EnsureAttributesAreFixedInRange(NSRange{0, 3});
    (void)storage->FixesAttributesLazily();
    // Only an upper bound is checked: the location may be anywhere up to the end of the 13
    // characters, but not a huge "not found" value.
    EXPECT_LE(storage->EditedRange().location, 13);
}

TEST_F(TextLayoutTest, ContainersOfAManager) {
    // The manager has no storage until near the end of the test, so the list operations are shown
    // to work without any text.
    const Ref<NSLayoutManager> manager = New<NSLayoutManager>();
    const Ref<NSTextContainer> first = New<NSTextContainer>(NSSize{300, 200});
    const Ref<NSTextContainer> second = New<NSTextContainer>(NSSize{100, 100});
    const Ref<NSTextContainer> third = New<NSTextContainer>(NSSize{50, 50});
    EXPECT_EQ(first->ContainerSize().width, 300);
    EXPECT_EQ(first->ContainerSize().height, 200);
    manager->AddTextContainer(first);
    manager->AddTextContainer(second);
    // Fetches the list anew on each call, so it sees every insertion and removal made since the
    // last one.
    auto at = [&](NSUInteger i) { return Send<::id(NSUInteger)>(manager->TextContainers()->id(), "objectAtIndex:", i); };
    EXPECT_EQ(TextLayoutCount(manager->TextContainers()), 2u);
    EXPECT_EQ(at(0), first->id());
    // Inserting at 0 shifts the rest: [first, second] becomes [third, first, second], and removing
    // index 0 afterwards restores the old order.
    manager->InsertTextContainer(third, 0);
    EXPECT_EQ(at(0), third->id());
    manager->RemoveTextContainer(0);
    EXPECT_EQ(at(0), first->id());
    // Indexes outside the list are refused before anything is sent.
    for (int64_t index : {-1, 3, 100}) {
        SCOPED_TRACE(index);
        // With two containers an insertion may use 0 to 2, where 2 appends, so 3 is the first
        // index past the end.
        EXPECT_THROW(manager->InsertTextContainer(third, index), framework::OutOfBoundsException);
    }
    // Removal needs an existing entry, so 2 is already refused here although an insertion would
    // accept it.
    for (int64_t index : {-1, 2}) EXPECT_THROW(manager->RemoveTextContainer(index), framework::OutOfBoundsException);
    EXPECT_EQ(TextLayoutCount(manager->TextContainers()), 2u);
    wrapperchecks::ExpectNilObject([&] { manager->AddTextContainer(Ref<NSTextContainer>()); }, "");
    wrapperchecks::ExpectNilObject([&] { manager->InsertTextContainer(Ref<NSTextContainer>(), 0); }, "");
    wrapperchecks::ExpectNilObject([&] { manager->ReplaceTextStorage(Ref<NSTextStorage>()); }, "");

    manager->ShowsInvisibleCharacters(true);
    EXPECT_TRUE(manager->ShowsInvisibleCharacters());
    manager->ShowsControlCharacters(true);
    EXPECT_TRUE(Send<BOOL>(manager->id(), "showsControlCharacters"));

    // A manager without storage takes the one it is given.
    EXPECT_TRUE(manager->TextStorage().IsNil());
    const Ref<NSTextStorage> storage = New<NSTextStorage>(String("abc def"));
    EXPECT_TRUE(Send<BOOL(Class)>(storage->id(), "isKindOfClass:", CachedClass<"NSTextStorage">()));
    // Each constructor makes a text storage, whose own members answer.
    const Ref<NSTextStorage> made[] = {New<NSTextStorage>(), New<NSTextStorage>(String("x")),
                                       New<NSTextStorage>(Ref<Cocoa::NSAttributedString>(storage))};
    // The three come from no argument, a plain string and an attributed string. None has been
    // given to a manager, so each list of managers must be empty.
    for (const auto& each : made) {
        EXPECT_TRUE(Send<BOOL(Class)>(each->id(), "isKindOfClass:", CachedClass<"NSTextStorage">()));
        EXPECT_EQ(TextLayoutCount(each->LayoutManagers()), 0u);
    }
    EXPECT_EQ(made[2]->StringValue(), "abc def");
    manager->ReplaceTextStorage(storage);
    EXPECT_EQ(manager->TextStorage()->id(), storage->id());
    // All 7 glyphs of "abc def" fit in the first container of 300 by 200, so none flow on to the
    // second.
    EXPECT_EQ(TextLayoutGlyphs(manager->id(), first->id()), 7u);
    // Detaches the manager so that the storage no longer lists it when the local references are
    // released.
    Send<void(::id)>(storage->id(), "removeLayoutManager:", manager->id());
}

TEST_F(TextLayoutTest, ContainerGeometryAndSettings) {
    const Ref<NSTextContainer> container = New<NSTextContainer>(NSSize{300, 200});
    EXPECT_TRUE(container->IsSimpleRectangularTextContainer());
    EXPECT_TRUE(container->ContainsPoint(NSPoint{10, 10}));
    // The container is 300 wide, so x = 310 lies outside it although y is within the height.
    EXPECT_FALSE(container->ContainsPoint(NSPoint{310, 10}));
    container->LineFragmentPadding(4);
    EXPECT_EQ(container->LineFragmentPadding(), 4);
    // Starts at -1 so that the 0 expected below can only come from the call having written the
    // rectangle.
    NSRect remaining{{-1, -1}, {-1, -1}};
    // The proposed line is 1000 wide and gets cut to the container's 300; 4 of padding at each end
    // leaves 300 - 2 * 4 = 292. The height of 20 is passed through.
    const NSRect fragment = container->LineFragmentRect(
        NSRect{{0, 0}, {1000, 20}}, NSTextContainer::NSLineSweepDirection::Right,
        NSTextContainer::NSLineMovementDirection::MovesDown, remaining);
    // The container's width less the padding at both ends.
    EXPECT_EQ(fragment.size.width, 292);
    EXPECT_EQ(fragment.size.height, 20);
    EXPECT_EQ(remaining.size.width, 0);
    // Both values are written in turn, so a setter that did nothing would fail one of the two
    // rounds whatever the default is.
    for (bool value : {true, false}) {
        container->WidthTracksTextView(value);
        EXPECT_EQ(container->WidthTracksTextView(), value);
        container->HeightTracksTextView(value);
        EXPECT_EQ(container->HeightTracksTextView(), value);
    }
    container->ContainerSize(NSSize{120, 80});
    EXPECT_EQ(container->ContainerSize().height, 80);
    // Nil is a valid argument here, unlike in the manager's AddTextContainer, and means that the
    // container has no manager.
    container->LayoutManager(Ref<NSLayoutManager>());
    EXPECT_TRUE(container->LayoutManager().IsNil());
}

TEST_F(TextLayoutTest, NewObjectsAreHeldByTheirWrappers) {
    wrapperchecks::ExpectSoleReference(New<NSLayoutManager>(), "new manager");
    wrapperchecks::ExpectSoleReference(New<NSTextContainer>(NSSize{10, 10}), "new container");
    wrapperchecks::ExpectSoleReference(New<NSTextStorage>(String("x")), "new storage");
    // Other live objects may exist, so counts are taken first and later checks compare against
    // them instead of against fixed numbers.
    const int managers = hostedtest::LiveInstances("NSLayoutManager");
    const int containers = hostedtest::LiveInstances("NSTextContainer");
    {
        const Ref<NSLayoutManager> manager = New<NSLayoutManager>();
        // The container's wrapper is a temporary that ends with this statement. From then on only
        // the manager keeps the container alive, so the final container count also proves that the
        // manager lets go of it.
        manager->AddTextContainer(New<NSTextContainer>(NSSize{10, 10}));
        EXPECT_EQ(hostedtest::LiveInstances("NSLayoutManager"), managers + 1);
    }
    // The block has ended and its wrapper with it; a count still one higher would mean a leaked
    // reference.
    EXPECT_EQ(hostedtest::LiveInstances("NSLayoutManager"), managers);
    EXPECT_EQ(hostedtest::LiveInstances("NSTextContainer"), containers);
    wrapperchecks::ExpectNilObject([] { Ref<NSTextContainer>()->ContainerSize(); }, "");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
