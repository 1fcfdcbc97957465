// Window controllers on GNUstep's controller and a plain document, with the
// framework's windows.
#include <gtest/gtest.h>

#include <string>

#include "HostedControlSupport.h"
#include "cocoa/windows/NSWindowController.h"
#include "bridge/Members.h"
#include "platform/objc/StrongId.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSDocument;
using Cocoa::NSString;
using Cocoa::NSWindow;
using Cocoa::NSWindowController;
using framework::New;
using framework::Ref;
using hostedtest::HostedTest;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;
using platform::objc::StrongId;

// The count includes references whose autorelease is still pending, so a getter that retains and
// autoreleases its receiver would raise it until the pool drains.
NSUInteger RetainCount(id object) { return Send<NSUInteger>(object, "retainCount"); }

class WindowControllerTest : public HostedTest {};

TEST_F(WindowControllerTest, WithoutAWindow) {
    // Later counts are compared with this starting value, not with zero, so controllers already
    // alive in the process do not upset the test.
    const int before = hostedtest::LiveInstances("NSWindowController");
    // A Nil window raises before anything is made.
    EXPECT_THROW(New<NSWindowController>(Ref<NSWindow>()), framework::NilObjectException);
    EXPECT_EQ(hostedtest::LiveInstances("NSWindowController"), before);
    {
        // Declared first in the block, so it is destroyed last: the wrappers let go, then the pool
        // drains, and only then is the count compared with the starting value again.
        platform::objc::AutoreleasePool pool;
        // The window argument here is a real wrapper holding a null pointer. Construction accepts
        // that, while the empty Ref above is refused.
        const auto controller = New<NSWindowController>(New<NSWindow>(nullptr, false));
        EXPECT_EQ(hostedtest::LiveInstances("NSWindowController"), before + 1);
        EXPECT_EQ(RetainCount(controller->id()), 1U);
        // Wrappers of nil, not Nil, where there is nothing.
        const auto window = controller->Window();
        // Stops the test here if the wrapper is Nil, since the next line goes through it.
        ASSERT_FALSE(window.IsNil());
        EXPECT_EQ(window->id(), nullptr);
        const auto document = controller->Document();
        ASSERT_FALSE(document.IsNil());
        EXPECT_EQ(document->id(), nullptr);
        EXPECT_EQ(controller->WindowFrameAutosaveName()->StringValue(), "");
        EXPECT_FALSE(controller->IsWindowLoaded());
        EXPECT_THROW(controller->WindowTitleForDocumentDisplayName(nullptr), framework::NilObjectException);
        // A wrapper of a getter's answer takes a reference of its own and
        // gives it back.
        {
            // The count goes from 1 to 2 while this second wrapper lives, and back to 1 when the
            // inner scope ends.
            const auto again = New<NSWindowController>(controller->id(), false);
            EXPECT_EQ(RetainCount(controller->id()), 2U);
        }
        EXPECT_EQ(RetainCount(controller->id()), 1U);
    }
    EXPECT_EQ(hostedtest::LiveInstances("NSWindowController"), before);
}

TEST_F(WindowControllerTest, OfAFrameworkWindow) {
    framework::WindowSettings settings;
    // Starts hidden, so the wait for visibility further down can only be met after ShowWindow.
    settings.Visible = false;
    settings.Title = "Plain";
    const auto frameworkWindow = New<framework::Window>(settings);
    // A second wrapper over the same native window, which is why identity is checked on the raw
    // pointers and not on the wrappers.
    const auto window = New<NSWindow>(frameworkWindow->Handle(), false);
    const auto controller = New<NSWindowController>(window);
    EXPECT_EQ(controller->Window()->id(), frameworkWindow->Handle());
    EXPECT_TRUE(controller->IsWindowLoaded());

    // Flags, read back.
    for (const bool value : {false, true}) {
        // Both values are tried, so a setter that did nothing would fail on one of them whatever
        // the default is.
        controller->SetShouldCascadeWindows(value);
        EXPECT_EQ(controller->ShouldCascadeWindows(), value);
        controller->SetShouldCloseDocument(value);
        EXPECT_EQ(controller->ShouldCloseDocument(), value);
    }
    controller->SetWindowFrameAutosaveName(New<NSString>(framework::String("HBControllerFrame")));
    EXPECT_EQ(controller->WindowFrameAutosaveName()->StringValue(), "HBControllerFrame");

    // The title for a document name is GNUstep's.
    const auto name = New<NSString>(framework::String("Report \xC3\xA9t\xC3\xA9"));
    // The same message is sent directly to the native controller, so the test does not depend on
    // the wording of the title. The name holds two-byte UTF-8 characters, which must survive the
    // conversion both ways.
    const auto expected = Cocoa::SendString<id(id)>(controller->id(), platform::objc::Selector("windowTitleForDocumentDisplayName:"), name->id());
    const auto title = controller->WindowTitleForDocumentDisplayName(name);
    EXPECT_EQ(title->StringValue(), expected);
    EXPECT_NE(title->id(), nullptr);

    // A plain document.
    const auto documentObject = StrongId::Adopt(Send<id>(Send<id>(CachedClass<"NSDocument">(), "alloc"), "init"));
    ASSERT_TRUE(documentObject);
    // documentObject keeps its own reference from alloc and init, so the pointer stays valid for
    // the comparison below.
    controller->SetDocument(New<NSDocument>(documentObject.Get(), false));
    EXPECT_EQ(controller->Document()->id(), documentObject.Get());
    controller->SetDocumentEdited(true);
    // Read from the window itself, which shows that the controller passed the mark on.
    EXPECT_EQ(Send<BOOL>(frameworkWindow->Handle(), "isDocumentEdited"), YES);
    controller->SetDocumentEdited(false);
    EXPECT_EQ(Send<BOOL>(frameworkWindow->Handle(), "isDocumentEdited"), NO);
    EXPECT_NO_THROW(controller->SynchronizeWindowTitleWithDocumentName());
    // Detaching comes before Close, so the close-document flag left true by the loop has no
    // document to act on.
    controller->SetDocument(nullptr);
    EXPECT_EQ(controller->Document()->id(), nullptr);

    // Shown by the controller, closed by it.
    controller->ShowWindow();
    // Visibility is polled while events are pumped, as it may not change by the time the call
    // returns.
    EXPECT_TRUE(PumpUntil([&] { return Send<BOOL>(frameworkWindow->Handle(), "isVisible") != NO; }));
    controller->Close();
    EXPECT_TRUE(PumpUntil([&] { return Send<BOOL>(frameworkWindow->Handle(), "isVisible") == NO; }));

    // Nil sends nil.
    controller->SetWindow(nullptr);
    EXPECT_EQ(controller->Window()->id(), nullptr);
    // Null is accepted here, unlike in WindowTitleForDocumentDisplayName; an exception would fail
    // the test.
    controller->SetWindowFrameAutosaveName(nullptr);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
