// The AppKit wrappers' events whose handler replaces or clears itself while
// it runs (the table of support/HandlerReplacement.h), each raised through
// the platform's own message to the wrapper's delegate or observer.
#include <gtest/gtest.h>

#include <string>

#include "../windows/HostedControlSupport.h"
#include "cocoa/menus/NSMenu.h"
#include "cocoa/menus/NSSearchField.h"
#include "cocoa/services/NSNetService.h"
#include "cocoa/services/NSNetServiceBrowser.h"
#include "cocoa/services/NSSpeechSynthesizer.h"
#include "cocoa/workspace/NSWorkspace.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/HandlerReplacement.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using framework::New;
using framework::Ref;
using framework::String;
using handlerreplacement::Row;
using handlerreplacement::Subject;
using platform::objc::Send;

// Each row of the table builds one wrapper and returns a Subject made of two closures: a setter
// that installs or clears one event's handler, and a trigger that sends the message raising that
// event. Both closures hold the same wrapper, so a handler installed through the first is the one
// the second reaches. The fixture adds nothing to HostedTest, whose layout and pumping helpers
// serve the row that needs a real window.
class HandlerReplacement : public hostedtest::HostedTest {};

// Sets an event of the wrapper's `events` from a handler without arguments.
template <class Wrapper, class Event>
auto EventSetter(const Ref<Wrapper>& wrapper, Event Wrapper::Events::* event) {
    // The reference is captured by value, so the wrapper outlives the row's factory, whose local
    // goes away on return. The pointer to member lets one template serve events with different
    // signatures.
    return [wrapper, event](std::function<void()> handler) {
        // An empty function has to become a null event. Wrapped in the lambda below it would count
        // as a set handler and throw std::bad_function_call when raised.
        if (!handler) {
            wrapper->events.*event = nullptr;
            return;
        }
        // The generic parameters accept and drop whatever the event passes. The closure owns its
        // copy of `handler`, so assigning the event during a call replaces the very callable that
        // is running.
        wrapper->events.*event = [handler](const auto&...) { handler(); };
    };
}

TEST_F(HandlerReplacement, TheRunningHandlerLivesUntilItReturns) {
    handlerreplacement::Check({
        Row{"NSMenu WillOpen, through the menu's delegate",
            [] {
                const Ref<Cocoa::NSMenu> menu = Cocoa::NSMenu::Create("Menu");
                return Subject{EventSetter(menu, &Cocoa::NSMenu::Events::WillOpen),
                               [menu] { Send<void(id)>(menu->MenuDelegate(), "menuWillOpen:", menu->id()); }};
            }},
        Row{"NSSearchField MenuAction, through the field's delegate",
            [] {
                const auto window = New<framework::Window>(Layout());
                const auto field = window->AddControl<Cocoa::NSSearchField>("Search");
                field->SetBounds(10, 10, 200, 24);
                window->Show();
                // The trigger asks the platform field for its delegate, and a message to nil would
                // raise nothing, so the field must exist first. EXPECT is used because ASSERT
                // cannot return from a lambda that yields a value.
                EXPECT_TRUE(PumpUntil([&] { return field->id() != nullptr; }));
                // The window is captured although the trigger uses just the field, which keeps it
                // alive after the factory returns.
                return Subject{EventSetter(field, &Cocoa::NSSearchField::Events::MenuAction), [window, field] {
                                   Send<void(id)>(Send<id>(field->id(), "delegate"), "menuAction:", nullptr);
                               }};
            }},
        Row{"NSWorkspace DidWake, posted to the workspace's centre",
            [] {
                const auto workspace = New<Cocoa::NSWorkspace>();
                return Subject{EventSetter(workspace, &Cocoa::NSWorkspace::Events::NSWorkspaceDidWakeNotification),
                               [workspace] {
                                   Send<void(id, id)>(Cocoa::NSWorkspace::NotificationCenter()->id(),
                                                      "_postLocal:userInfo:",
                                                      platform::objc::MakeString("NSWorkspaceDidWakeNotification").Get(),
                                                      nullptr);
                               }};
            }},
        Row{"NSNetServiceBrowser SearchStopped, through the browser's delegate",
            [] {
                const auto browser = New<Cocoa::NSNetServiceBrowser>();
                return Subject{EventSetter(browser, &Cocoa::NSNetServiceBrowser::Events::SearchStopped), [browser] {
                                   Send<void(id)>(Send<id>(browser->id(), "delegate"),
                                                  "netServiceBrowserDidStopSearch:", browser->id());
                               }};
            }},
        Row{"NSNetService WillResolve, through the service's delegate",
            [] {
                const Ref<Cocoa::NSNetService> service =
                    Cocoa::NSNetService::InitForResolving("Replaced", "local.", "_hbtest._tcp");
                return Subject{EventSetter(service, &Cocoa::NSNetService::Events::WillResolve), [service] {
                                   // The delegate is messaged directly, so this row starts no
                                   // resolve itself.
                                   Send<void(id)>(service->GetDelegate(), "netServiceWillResolve:", service->id());
                               }};
            }},
        Row{"NSSpeechSynthesizer WillSpeakWord, through the synthesizer's delegate",
            [] {
                const auto synthesizer = New<Cocoa::NSSpeechSynthesizer>();
                return Subject{EventSetter(synthesizer, &Cocoa::NSSpeechSynthesizer::Events::WillSpeakWord),
                               [synthesizer] {
                                   Send<void(id, Cocoa::NSRange, id)>(
                                       synthesizer->GetDelegate(), "speechSynthesizer:willSpeakWord:ofString:",
                                       synthesizer->id(), Cocoa::NSRange{0, 5},
                                       platform::objc::MakeString("words").Get());
                               }};
            }},
    });
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
