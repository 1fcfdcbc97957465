// The shared application against GNUstep's: the once-made wrapper, activation
// and hiding seen in X, modal sessions and sheets ended from work run inside
// their loops, the event queue, windows, menus and gated members.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "HostedControlSupport.h"
#include "bridge/Members.h"
#include "bridge/VersionGates.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/fonts/NSGraphicsContext.h"
#include "cocoa/images/NSImage.h"
#include "cocoa/menus/NSMenu.h"
#include "cocoa/system/NSDate.h"
#include "cocoa/text/NSString.h"
#include "cocoa/windows/NSApplication.h"
#include "cocoa/windows/NSDockTile.h"
#include "cocoa/windows/NSEvent.h"
#include "corefoundation/CFArray.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/Application.h"
#include "framework/system/MainThread.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/StrongId.h"
#include "platform/objc/Strings.h"
#include "support/RunProgram.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSApplication;
using Cocoa::NSEvent;
using Cocoa::NSWindow;
using framework::New;
using framework::Ref;
using hostedtest::HostedTest;
using platform::objc::CachedClass;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::Send;

constexpr NSUInteger kAppAnyEvent = ~NSUInteger{0};
constexpr NSUInteger kAppApplicationDefined = 15;
// The display's events (focus, exposure, other clients' windows) reach the
// queue whenever they come: a test that reads its own events asks for their
// kind alone.
constexpr int64_t kAppDefinedMask = int64_t{1} << kAppApplicationDefined;
// Events already queued come at once; the deadline only matters when one is
// missing, and a loaded machine must not cut it short.
constexpr double kAppEventDeadline = 30;

NSUInteger AppRetainCount(id object) { return Send<NSUInteger>(object, "retainCount"); }

std::string AppSelf() {
    char buffer[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// This test program running one disabled child test.
testsupport::ProgramResult AppRunChild(const std::string& test, std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), {AppSelf(), "--gtest_also_run_disabled_tests",
                                         "--gtest_filter=NSApplicationChild.DISABLED_" + test});
    return testsupport::RunProgram(arguments);
}

// An application-defined event with `data1` as its mark (in no window).
Ref<NSEvent> AppDefinedEvent(NSInteger mark, double timestamp = 0) {
    const id event = Send<id(NSUInteger, Cocoa::NSPoint, NSUInteger, double, NSInteger, id, short, NSInteger, NSInteger)>(
        CachedClass<"NSEvent">(), "otherEventWithType:location:modifierFlags:timestamp:windowNumber:context:subtype:data1:data2:",
        kAppApplicationDefined, Cocoa::NSPoint{0, 0}, NSUInteger{0}, timestamp, NSInteger{0}, nullptr, short{0}, mark,
        NSInteger{0});
    return New<NSEvent>(event, false);
}

NSInteger AppMarkOf(const Ref<NSEvent>& event) { return Send<NSInteger>(event->id(), "data1"); }

Ref<Cocoa::NSDate> AppDateIn(double seconds) {
    return New<Cocoa::NSDate>(Send<id(double)>(CachedClass<"NSDate">(), "dateWithTimeIntervalSinceNow:", seconds),
                              false);
}

Ref<Cocoa::NSString> AppMode(const char* name) { return New<Cocoa::NSString>(framework::String(name)); }

// Whether the X server shows the window, as xwininfo reads its map state.
bool AppIsMapped(id window) {
    framework::appkit::FlushDisplay();
    const unsigned long xwindow = framework::appkit::XWindowOf(window);
    if (xwindow == 0) return false;
    const auto info = testsupport::RunProgram({"/usr/bin/xwininfo", "-id", std::to_string(xwindow)});
    return info.out.find("Map State: IsViewable") != std::string::npos;
}

class NSApplicationTest : public HostedTest {
protected:
    void SetUp() override {
        HostedTest::SetUp();
        app_ = NSApplication::App();
        ASSERT_FALSE(app_.IsNil());
    }
    void TearDown() override {
        Carbon::testing::ClearSystemVersion();
        HostedTest::TearDown();
    }
    // A framework window, made hidden, and its platform window.
    Ref<NSWindow> MakeWindow(const char* title, bool visible = false) {
        auto settings = Layout();
        settings.Title = title;
        settings.Visible = visible;
        windows_.push_back(New<framework::Window>(settings));
        const id handle = windows_.back()->Handle();
        if (visible) Send<void(id)>(handle, "orderFront:", nullptr);
        return New<NSWindow>(handle, false);
    }
    // Drains what the window server sent, so the queue holds only what a
    // test posts.
    void DrainQueue() {
        PumpUntil([&] {
            return Send<id(NSUInteger, id, id, BOOL)>(app_->id(), "nextEventMatchingMask:untilDate:inMode:dequeue:",
                                                      kAppAnyEvent, nullptr,
                                                      framework::appkit::Constant("NSDefaultRunLoopMode"), NO) ==
                   nullptr;
        });
    }

    Ref<NSApplication> app_;
    std::vector<Ref<framework::Window>> windows_;
};

TEST_F(NSApplicationTest, OneWrapperOfTheSharedApplication) {
    const auto again = NSApplication::App();
    EXPECT_EQ(again.Get(), app_.Get());
    EXPECT_EQ(app_->id(), framework::appkit::SharedApplication());
    EXPECT_TRUE(app_->IsRunning() || !app_->IsRunning());  // answers without raising
    // The run-loop mode names are GNUstep's own texts.
    EXPECT_EQ(NSApplication::NSModalPanelRunLoopMode(), "NSModalPanelRunLoopMode");
    EXPECT_EQ(NSApplication::NSEventTrackingRunLoopMode(), "NSEventTrackingRunLoopMode");
    // One reference per wrapper of the application.
    const NSUInteger before = AppRetainCount(app_->id());
    {
        const auto other = New<NSApplication>(app_->id(), false);
        EXPECT_EQ(AppRetainCount(app_->id()), before + 1);
        EXPECT_TRUE(Cocoa::Equals(other, app_));
    }
    EXPECT_EQ(AppRetainCount(app_->id()), before);
}

// The kind of exception that `call` raises, and its message.
template <class Call>
std::string RaisedBy(Call&& call) {
    try {
        call();
        return "none";
    } catch (const framework::BackEndUnavailableException& e) {
        return "BackEndUnavailableException: " + e.Message();
    } catch (const framework::DisplayUnavailableException& e) {
        return "DisplayUnavailableException: " + e.Message();
    } catch (...) {
        return "other";
    }
}

// The first call raises the framework's exception that names what could not
// be reached; the second answers Nil, never GNUstep's half-made application;
// drawing, which needs the application, raises the first call's exception.
void ReportFailedStart() {
    std::printf("first=%s\n", RaisedBy([] { (void)NSApplication::App(); }).c_str());
    std::printf("second=%s\n", NSApplication::App().IsNil() ? "Nil" : "object");
    std::printf("drawing=%s\n",
                RaisedBy([] { (void)Cocoa::NSGraphicsContext::CreateWithAttributes(Ref<Cocoa::NSDictionary>()); })
                    .c_str());
}

// Run in a child process, without a display.
TEST(NSApplicationChild, DISABLED_WithoutADisplay) {
    ::unsetenv("DISPLAY");
    ReportFailedStart();
}

// Run in a child process whose GSBackend default (on its command line)
// names a back end that is not installed.
TEST(NSApplicationChild, DISABLED_WithoutABackEnd) { ReportFailedStart(); }

// Run in a child process: inside GNUstep's running loop, terminate: ends
// the process with 0 (outside it, it only marks the application stopped).
TEST(NSApplicationChild, DISABLED_Terminate) {
    platform::objc::AutoreleasePool pool;
    framework::eventloop::Install();
    const auto app = NSApplication::App();
    framework::MainThread::Post([app] {
        app->Terminate();
        std::printf("returned\n");
        std::fflush(stdout);
    });
    Send<void>(app->id(), "run");
    std::exit(3);
}

// Run in a child process with the user's languages on its command line.
TEST(NSApplicationChild, DISABLED_LayoutDirection) {
    platform::objc::AutoreleasePool pool;
    std::printf("direction=%lld\n", static_cast<long long>(NSApplication::App()->UserInterfaceLayoutDirection()));
}

TEST(NSApplicationChildren, FirstCallWithoutADisplayTerminateAndLanguages) {
    const auto headless = AppRunChild("WithoutADisplay");
    const std::string display = "DisplayUnavailableException: The X display could not be opened: DISPLAY is not set\n";
    EXPECT_NE(headless.out.find("first=" + display + "second=Nil\ndrawing=" + display), std::string::npos)
        << headless.out << headless.err;
    const auto noBackEnd = AppRunChild("WithoutABackEnd", {"-GSBackend", "libgnustep-nosuch"});
    const std::string backEnd =
        "BackEndUnavailableException: The GUI back end \"libgnustep-nosuch\" (the GSBackend default) could not be "
        "loaded\n";
    EXPECT_NE(noBackEnd.out.find("first=" + backEnd + "second=Nil\ndrawing=" + backEnd), std::string::npos)
        << noBackEnd.out << noBackEnd.err;
    const auto terminated = AppRunChild("Terminate");
    EXPECT_EQ(terminated.status, 0) << terminated.err;
    EXPECT_EQ(terminated.out.find("returned"), std::string::npos);
    // The layout direction follows the first of the user's languages.
    const auto arabic = AppRunChild("LayoutDirection", {"-NSLanguages", "(Arabic, English)"});
    EXPECT_NE(arabic.out.find("direction=1"), std::string::npos) << arabic.out << arabic.err;
    const auto english = AppRunChild("LayoutDirection", {"-NSLanguages", "(English, Arabic)"});
    EXPECT_NE(english.out.find("direction=0"), std::string::npos) << english.out << english.err;
}

// Activation rests on the display's input focus, which every other GUI
// test's window takes when it is made key: one of these once saw the
// application stay inactive beside other tests. They run alone.
class NSApplicationAloneOnTheDisplay : public NSApplicationTest {};

TEST_F(NSApplicationAloneOnTheDisplay, ActivationAndHidingShowInTheWindows) {
    const auto window = MakeWindow("HBAppActivation", true);
    ASSERT_TRUE(PumpUntil([&] { return AppIsMapped(window->id()); }));
    app_->Activate(true);
    EXPECT_TRUE(PumpUntil([&] { return app_->IsActive(); }));
    app_->Deactivate();
    EXPECT_TRUE(PumpUntil([&] { return !app_->IsActive(); }));
    app_->Activate(false);
    EXPECT_TRUE(PumpUntil([&] { return app_->IsActive(); }));

    app_->Hide();
    EXPECT_TRUE(app_->IsHidden());
    EXPECT_TRUE(PumpUntil([&] { return !AppIsMapped(window->id()); }));
    app_->Unhide();
    EXPECT_FALSE(app_->IsHidden());
    EXPECT_TRUE(PumpUntil([&] { return AppIsMapped(window->id()); }));
    app_->UnhideWithoutActivation();
    EXPECT_FALSE(app_->IsHidden());

    // Attention requests and the stored activation policy.
    const auto request = app_->RequestUserAttention(NSApplication::NSRequestUserAttentionType::Informational);
    EXPECT_NO_THROW(app_->CancelUserAttentionRequest(request));
    using Policy = NSApplication::NSApplicationActivationPolicy;
    EXPECT_EQ(app_->ActivationPolicy(), Policy::Regular);
    for (const Policy policy : {Policy::Accessory, Policy::Prohibited, Policy::Regular}) {
        app_->SetActivationPolicy(policy);
        EXPECT_EQ(app_->ActivationPolicy(), policy);
    }
}

TEST_F(NSApplicationTest, ModalSessionsEndFromWorkInsideTheirLoop) {
    const auto window = MakeWindow("HBAppModal");
    // Outside a session.
    EXPECT_EQ(app_->ModalWindow()->id(), nullptr);
    EXPECT_FALSE(app_->ModalWindow().IsNil());
    EXPECT_NO_THROW(app_->AbortModal());

    struct Case {
        const char* name;
        std::function<void(NSApplication&)> end;
        NSInteger expected;
    };
    const Case cases[] = {
        {"stop with a code", [](NSApplication& a) { a.StopModal(42); }, 42},
        {"stop", [](NSApplication& a) { a.StopModal(); }, -1000},  // NSModalResponseStop
        {"abort", [](NSApplication& a) { a.AbortModal(); }, -1001},  // NSModalResponseAbort
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        id seenModal = nullptr;
        framework::MainThread::Post([&] {
            seenModal = app_->ModalWindow()->id();
            c.end(*app_);
            // The session looks at its state again after the next event.
            app_->PostEvent(AppDefinedEvent(0), true);
        });
        EXPECT_EQ(app_->RunModalForWindow(window), c.expected);
        EXPECT_EQ(seenModal, window->id());
        EXPECT_EQ(app_->ModalWindow()->id(), nullptr);
    }
    EXPECT_TRUE(TakeFailures().empty());
}

// The did-end message of a sheet, recorded by a delegate class made here.
struct AppSheetRecord {
    id sheet = nullptr;
    NSInteger code = 0;
    void* context = nullptr;
    int calls = 0;
};
AppSheetRecord appSheetRecord;

void AppSheetDidEnd(id, SEL, id sheet, NSInteger code, void* context) {
    appSheetRecord.sheet = sheet;
    appSheetRecord.code = code;
    appSheetRecord.context = context;
    ++appSheetRecord.calls;
}

TEST_F(NSApplicationTest, SheetsEndThroughTheirDelegate) {
    static Class delegateClass = [] {
        platform::objc::ClassBuilder builder(CachedClass<"NSObject">(), "HBAppSheetDelegate");
        builder.AddMethod<&AppSheetDidEnd>(platform::objc::Selector("sheetDidEnd:returnCode:contextInfo:"));
        return builder.Register();
    }();
    ASSERT_NE(delegateClass, nullptr);
    const auto delegate = platform::objc::StrongId::Adopt(Send<id>(Send<id>(delegateClass, "alloc"), "init"));
    const auto window = MakeWindow("HBAppSheetParent", true);
    const auto sheet = MakeWindow("HBAppSheet");
    int context = 0;
    appSheetRecord = {};
    framework::MainThread::Post([&] {
        app_->EndSheet(sheet, 17);
        app_->PostEvent(AppDefinedEvent(0), true);
    });
    app_->BeginSheet(sheet, window, delegate.Get(), platform::objc::Selector("sheetDidEnd:returnCode:contextInfo:"),
                     &context);
    EXPECT_EQ(appSheetRecord.calls, 1);
    EXPECT_EQ(appSheetRecord.sheet, sheet->id());
    EXPECT_EQ(appSheetRecord.code, 17);
    EXPECT_EQ(appSheetRecord.context, &context);

    // Nil raises before anything is sent.
    EXPECT_THROW(app_->BeginSheet(nullptr, window, nullptr, nullptr, nullptr), framework::NilObjectException);
    EXPECT_THROW(app_->BeginSheet(sheet, nullptr, nullptr, nullptr, nullptr), framework::NilObjectException);
    EXPECT_THROW(app_->EndSheet(nullptr), framework::NilObjectException);
    EXPECT_THROW(app_->EndSheet(nullptr, 1), framework::NilObjectException);
    EXPECT_THROW(app_->RunModalForWindow(nullptr), framework::NilObjectException);
    EXPECT_TRUE(TakeFailures().empty());
}

TEST_F(NSApplicationTest, TheEventQueue) {
    DrainQueue();
    const auto mode = AppMode("NSDefaultRunLoopMode");
    const auto deadline = AppDateIn(kAppEventDeadline);
    // Posted at the end and at the start: the one at the start comes first.
    app_->PostEvent(AppDefinedEvent(1), false);
    app_->PostEvent(AppDefinedEvent(2), false);
    app_->PostEvent(AppDefinedEvent(3), true);
    // Looking without taking leaves the event in place.
    const auto peeked = app_->NextEvent(kAppDefinedMask, deadline, mode, false);
    ASSERT_NE(peeked->id(), nullptr);
    EXPECT_EQ(AppMarkOf(peeked), 3);
    // A mask that no queued event matches (periodic events were never
    // started): a wrapper of nil at expiry.
    constexpr int64_t kPeriodicMask = int64_t{1} << 16;
    const auto none = app_->NextEvent(kPeriodicMask, AppDateIn(0.05), mode, true);
    ASSERT_FALSE(none.IsNil());
    EXPECT_EQ(none->id(), nullptr);
    std::vector<NSInteger> marks;
    for (int i = 0; i < 3; ++i) {
        const auto taken = app_->NextEvent(kAppDefinedMask, deadline, mode, true);
        ASSERT_NE(taken->id(), nullptr);
        marks.push_back(AppMarkOf(taken));
        app_->SendEvent(taken);
    }
    EXPECT_EQ(marks, (std::vector<NSInteger>{3, 1, 2}));

    // Events before the given one go; it and later ones stay.
    // (GNUstep compares the events' times.)
    const auto keep = AppDefinedEvent(5, 2.0);
    app_->PostEvent(AppDefinedEvent(4, 1.0), false);
    app_->PostEvent(keep, false);
    app_->DiscardEventsBeforeEvents(static_cast<int64_t>(kAppAnyEvent), keep);
    const auto left = app_->NextEvent(kAppDefinedMask, deadline, mode, true);
    ASSERT_NE(left->id(), nullptr);
    EXPECT_EQ(AppMarkOf(left), 5);

    // No event is being handled here; the drawing context is GNUstep's.
    EXPECT_FALSE(app_->CurrentEvent().IsNil());
    EXPECT_EQ(app_->Context().IsNil(), Send<id>(app_->id(), "context") == nullptr);

    // Nil arguments raise before anything is sent.
    EXPECT_THROW(app_->NextEvent(1, nullptr, mode, true), framework::NilObjectException);
    EXPECT_THROW(app_->NextEvent(1, deadline, nullptr, true), framework::NilObjectException);
    EXPECT_THROW(app_->PostEvent(nullptr, true), framework::NilObjectException);
    EXPECT_THROW(app_->SendEvent(nullptr), framework::NilObjectException);
    EXPECT_THROW(app_->DiscardEventsBeforeEvents(1, nullptr), framework::NilObjectException);
}

TEST_F(NSApplicationTest, WindowsAndTheWindowsMenu) {
    const auto window = MakeWindow("HBAppKeyWindow", true);
    Send<void>(app_->id(), "finishLaunching");
    Send<void(id)>(window->id(), "makeKeyAndOrderFront:", nullptr);
    // Tests beside this one share the display, and a window of theirs can
    // take the input focus meanwhile: the window asks for it again until it
    // holds it.
    ASSERT_TRUE(PumpUntil([&] {
        if (app_->KeyWindow()->id() == window->id()) return true;
        Send<void>(window->id(), "makeKeyWindow");
        return false;
    }));
    EXPECT_EQ(app_->MainWindow()->id(), window->id());
    const auto number = Send<NSInteger>(window->id(), "windowNumber");
    EXPECT_EQ(app_->Window(number)->id(), window->id());
    EXPECT_TRUE(app_->Window(987654).IsNil());
    const auto all = app_->Windows();
    ASSERT_FALSE(all.IsNil());
    bool listed = false;
    for (int64_t i = 0; i < all->Count(); ++i) {
        listed = listed || Send<id(NSUInteger)>(static_cast<id>(all->Reference()), "objectAtIndex:",
                                                static_cast<NSUInteger>(i)) == window->id();
    }
    EXPECT_TRUE(listed);
    EXPECT_FALSE(app_->OrderedWindows().IsNil());
    EXPECT_FALSE(app_->OrderedDocuments().IsNil());
    EXPECT_NO_THROW(app_->UpdateWindows());
    EXPECT_NO_THROW(app_->SetWindowsNeedUpdate(true));
    EXPECT_NO_THROW(app_->PreventWindowOrdering());
    EXPECT_NO_THROW(app_->ArrangeInFront());

    // GNUstep's windows menu takes, renames and drops an item per window.
    const auto menu = platform::objc::StrongId::Adopt(Send<id(id)>(
        Send<id>(CachedClass<"NSMenu">(), "alloc"), "initWithTitle:", framework::appkit::ToNSString(std::string_view("Windows")).Get()));
    app_->SetWindowsMenu(New<Cocoa::NSMenu>(menu.Get(), false));
    EXPECT_EQ(app_->WindowsMenu()->id(), menu.Get());
    const auto itemTitle = [&]() -> std::string {
        const NSInteger index = Send<NSInteger(id, SEL)>(menu.Get(), "indexOfItemWithTarget:andAction:", window->id(),
                                                    platform::objc::Selector("makeKeyAndOrderFront:"));
        if (index < 0) return "(none)";
        const id item = Send<id(NSInteger)>(menu.Get(), "itemAtIndex:", index);
        return platform::objc::StringToUTF8(Send<id>(item, "title"));
    };
    app_->RemoveWindowsItem(window);
    app_->AddWindowsItem(window, "HB First", false);
    EXPECT_EQ(itemTitle(), "HB First");
    app_->ChangeWindowsItem(window, "HB Second", false);
    EXPECT_EQ(itemTitle(), "HB Second");
    EXPECT_NO_THROW(app_->UpdateWindowsItem(window));
    EXPECT_THROW(app_->UpdateWindowsItem(nullptr), framework::NilObjectException);
    app_->RemoveWindowsItem(window);
    EXPECT_EQ(itemTitle(), "(none)");
    // Nil reaches the platform as nil: no item, nothing raised.
    const NSInteger items = Send<NSInteger>(menu.Get(), "numberOfItems");
    EXPECT_NO_THROW(app_->AddWindowsItem(Ref<NSWindow>(), "nothing", false));
    EXPECT_NO_THROW(app_->ChangeWindowsItem(Ref<NSWindow>(), "nothing", true));
    EXPECT_EQ(Send<NSInteger>(menu.Get(), "numberOfItems"), items);

    // Menus read back; Nil clears.
    app_->SetHelpMenu(New<Cocoa::NSMenu>(menu.Get(), false));
    EXPECT_EQ(app_->HelpMenu()->id(), menu.Get());
    app_->SetHelpMenu(nullptr);
    EXPECT_TRUE(app_->HelpMenu().IsNil());
    app_->SetServicesMenu(New<Cocoa::NSMenu>(menu.Get(), false));
    EXPECT_EQ(app_->ServicesMenu()->id(), menu.Get());
    app_->SetServicesMenu(nullptr);
    app_->SetWindowsMenu(nullptr);
}

TEST_F(NSApplicationAloneOnTheDisplay, PresentationAndLayout) {
    const uint32_t saved = app_->PresentationOptions();
    // Bit 31 survives the 64-bit register both ways.
    constexpr uint32_t kHigh = 0x80000004U;
    app_->SetPresentationOptions(kHigh);
    EXPECT_EQ(app_->PresentationOptions(), kHigh);
    EXPECT_EQ(Send<uint32_t>(app_->id(), "presentationOptions"), kHigh);
    app_->Activate(true);
    ASSERT_TRUE(PumpUntil([&] { return app_->IsActive(); }));
    EXPECT_EQ(app_->CurrentSystemPresentationOptions(), kHigh);
    app_->Deactivate();
    ASSERT_TRUE(PumpUntil([&] { return !app_->IsActive(); }));
    EXPECT_EQ(app_->CurrentSystemPresentationOptions(), 0U);
    app_->SetPresentationOptions(saved);
    EXPECT_FALSE(app_->IsFullKeyboardAccessEnabled());
    EXPECT_EQ(app_->ServicesProvider(), Send<id>(app_->id(), "servicesProvider"));
    EXPECT_NO_THROW(app_->RegisterServices());
}

TEST_F(NSApplicationTest, GatedMembersSendNothingOnOlderSystems) {
    const auto menu = platform::objc::StrongId::Adopt(Send<id>(Send<id>(CachedClass<"NSMenu">(), "alloc"), "init"));
    app_->SetActivationPolicy(NSApplication::NSApplicationActivationPolicy::Regular);
    struct Version {
        int64_t minor;
        bool leopard, snowLeopard;
    };
    for (const Version v : {Version{4, false, false}, Version{5, true, false}, Version{6, true, true},
                            Version{7, true, true}, Version{8, true, true}}) {
        SCOPED_TRACE(v.minor);
        Carbon::testing::SetSystemVersion({10, v.minor, 0}, {10, v.minor, 0});
        app_->SetHelpMenu(nullptr);
        Carbon::testing::ClearSystemVersion();
        ASSERT_TRUE(app_->HelpMenu().IsNil());
        Carbon::testing::SetSystemVersion({10, v.minor, 0}, {10, v.minor, 0});
        app_->SetHelpMenu(New<Cocoa::NSMenu>(menu.Get(), false));
        EXPECT_EQ(app_->HelpMenu().IsNil(), !v.snowLeopard);
        EXPECT_EQ(app_->DockTile().IsNil(), !v.leopard);
        if (!v.snowLeopard) {
            EXPECT_EQ(app_->CurrentSystemPresentationOptions(), 0U);
            EXPECT_EQ(app_->UserInterfaceLayoutDirection(), NSApplication::NSUserInterfaceLayoutDirection{0});
        }
        // These do nothing on any system here; below 10.7 they are not sent.
        EXPECT_NO_THROW(app_->UnregisterForRemoteNotifications());
        EXPECT_NO_THROW(app_->EnableRelaunchOnLogin());
        EXPECT_NO_THROW(app_->DisableRelaunchOnLogin());
        EXPECT_NO_THROW(app_->CompleteStateRestoration());
        EXPECT_NO_THROW(app_->ExtendStateRestoration());
        Carbon::testing::ClearSystemVersion();
    }
    app_->SetHelpMenu(nullptr);
}

// Which remote-notification kinds reach the platform on which system: the
// platform's method is swapped for a recorder while the table runs.
std::vector<NSUInteger> appRegistered;
void AppRecordRegistration(id, SEL, NSUInteger types) { appRegistered.push_back(types); }

TEST_F(NSApplicationTest, RemoteNotificationKindsByVersion) {
    Class cls = CachedClass<"NSApplication">();
    const SEL selector = platform::objc::Selector("registerForRemoteNotificationTypes:");
    const IMP saved = platform::objc::ReplaceMethod(cls, selector, platform::objc::Implementation<&AppRecordRegistration>(),
                                                    platform::objc::MethodTypes<decltype(&AppRecordRegistration)>());
    struct Case {
        int64_t minor;
        NSApplication::NSRemoteNotificationType types;
        bool sent;
    };
    using Kind = NSApplication::NSRemoteNotificationType;
    const Case cases[] = {{6, Kind::Badge, false},          {7, Kind::Badge, true},
                          {7, Kind::Sound, false},          {7, Kind{3}, false},
                          {8, Kind::Sound, true},           {8, Kind{3}, true},
                          {10, Kind::Alert, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "10." << c.minor << " kinds " << static_cast<int64_t>(c.types));
        appRegistered.clear();
        Carbon::testing::SetSystemVersion({10, c.minor, 0}, {10, c.minor, 0});
        app_->RegisterForRemoteNotification(c.types);
        Carbon::testing::ClearSystemVersion();
        EXPECT_EQ(appRegistered.size(), c.sent ? 1U : 0U);
        if (c.sent && !appRegistered.empty()) {
            EXPECT_EQ(appRegistered[0], static_cast<NSUInteger>(c.types));
        }
    }
    platform::objc::ReplaceMethod(cls, selector, saved, "v24@0:8Q16");
    EXPECT_NO_THROW(app_->RegisterForRemoteNotification(Kind::Badge));
}

TEST_F(NSApplicationTest, StandardPanelsAppearAsWindows) {
    const auto titled = [&](const char* panelClass) {
        const id windows = Send<id>(app_->id(), "windows");
        const NSUInteger count = Send<NSUInteger>(windows, "count");
        for (NSUInteger i = 0; i < count; ++i) {
            const id w = Send<id(NSUInteger)>(windows, "objectAtIndex:", i);
            if (Send<BOOL>(w, "isVisible") != NO &&
                Send<BOOL(Class)>(w, "isKindOfClass:", platform::objc::ClassNamed(panelClass)) != NO) {
                return w;
            }
        }
        return static_cast<id>(nullptr);
    };
    app_->OrderFrontStandardAboutPanel();
    id about = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return (about = titled("NSPanel")) != nullptr; }));
    if (about != nullptr) Send<void(id)>(about, "orderOut:", nullptr);
    app_->OrderFrontColorPanel();
    id colors = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return (colors = titled("NSColorPanel")) != nullptr; }));
    if (colors != nullptr) Send<void(id)>(colors, "orderOut:", nullptr);
    app_->OrderFrontStandardAboutPanel(nullptr);
    EXPECT_TRUE(PumpUntil([&] { return (about = titled("NSPanel")) != nullptr; }));
    if (about != nullptr) Send<void(id)>(about, "orderOut:", nullptr);
}

TEST_F(NSApplicationTest, TheDockTileIsOneTileOwnedByTheApplication) {
    const auto tile = app_->DockTile();
    ASSERT_FALSE(tile.IsNil());
    EXPECT_EQ(app_->DockTile()->id(), tile->id());
    EXPECT_EQ(tile->Owner(), app_->id());
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
