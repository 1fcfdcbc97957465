// Buttons, check boxes and menu items whose handler replaces or clears
// itself while it runs (the table of support/HandlerReplacement.h), and
// whose handler drops the last reference to its own object.
#include <gtest/gtest.h>

#include <string>

#include "Gui2Support.h"
#include "GuiTestSupport.h"
#include "TestWindows.h"
#include "framework/gui/CheckBox.h"
#include "framework/gui/MenuItem.h"
#include "framework/gui/PushButton.h"
#include "support/HandlerReplacement.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using framework::CheckBox;
using framework::MenuItem;
using framework::New;
using framework::PushButton;
using framework::Ref;
using guitest::GuiTest;
using guitest::RecordingWindow;
using handlerreplacement::Row;
using handlerreplacement::Subject;

class HandlerReplacement : public GuiTest {};

// A control of kind C in a shown window of its own; its handler of
// signature void(C&) or bool(C&) runs `handler`; `raise` presses it.
template <class C>
Subject InWindow() {
    const auto window = New<RecordingWindow>();
    const auto control = window->AddControl<C>("Pressed");
    control->SetBounds(20, 20, 100, 24);
    window->Show();
    return Subject{[window, control](std::function<void()> handler) {
                       if (!handler) return control->SetActionHandler(nullptr);
                       control->SetActionHandler([handler](C&) { handler(); });
                   },
                   [window, control] { control->Push(); }};
}

TEST_F(HandlerReplacement, TheRunningHandlerLivesUntilItReturns) {
    handlerreplacement::Check({
        Row{"PushButton action, pushed", InWindow<PushButton>},
        Row{"CheckBox action, toggled", InWindow<CheckBox>},
        Row{"MenuItem action, chosen",
            [] {
                const auto item = New<MenuItem>();
                item->SetName("Chosen");
                item->SetText("Chosen");
                return Subject{[item](std::function<void()> handler) {
                                   if (!handler) return item->SetActionHandler(nullptr);
                                   item->SetActionHandler([handler](MenuItem&) {
                                       handler();
                                       return true;
                                   });
                               },
                               [item] { item->Choose(); }};
            }},
    });
    EXPECT_TRUE(TakeFailures().empty());
}

// A control of kind C named "Closing" in the window, at (20, 20), whose
// action runs `action`.
template <class C>
void AddClosing(RecordingWindow& window, std::function<void(framework::Control&)> action) {
    const auto control = window.AddControl<C>("Closing");
    control->SetBounds(20, 20, 100, 24);
    control->SetActionHandler([action](C& self) { action(self); });
}

// The action closes the window and drops it, and with it the control that
// raised the action: the control lives until its action returns.
TEST_F(HandlerReplacement, AnActionMayDropItsOwnControl) {
    struct Case {
        const char* name;
        void (*add)(RecordingWindow&, std::function<void(framework::Control&)>);
        int clickX, clickY;
    };
    const Case cases[] = {
        {"PushButton", &AddClosing<PushButton>, 70, 32},
        {"CheckBox", &AddClosing<CheckBox>, 30, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = New<RecordingWindow>();
        std::string seen;
        c.add(*window, [&, capture = std::string(200, 'x')](framework::Control& self) {
            window->Close();
            window = nullptr;
            seen = capture + self.Name().ToUTF8();
        });
        window->Show();
        const framework::WeakRef<framework::Control> control(window->ControlNamed("Closing"));
        // Only `window` holds the window, and the window its control.
        guitest::Click(*window, c.clickX, c.clickY);
        EXPECT_EQ(seen, std::string(200, 'x') + "Closing");
        EXPECT_TRUE(window.IsNil());
        EXPECT_FALSE(control.IsAlive());
    }
    EXPECT_TRUE(TakeFailures().empty());
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
