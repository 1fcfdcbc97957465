// A shown window with a text area, and the text view wrapper made from it:
// the fixture of the text view's and the layout objects' tests.
#pragma once

#include "cocoa/textsystem/NSTextView.h"
#include "framework/gui/TextArea.h"
#include "framework/gui/Window.h"
#include "tests/cocoa/windows/HostedControlSupport.h"

namespace textsystemtest {

class TextAreaTest : public hostedtest::HostedTest {
protected:
    void SetUp() override {
        HostedTest::SetUp();
        window_ = framework::New<framework::Window>(Layout());
        area_ = window_->AddControl<framework::TextArea>(framework::String("Notes"));
        area_->SetBounds(10, 10, 300, 200);
        window_->Show();
        view_ = framework::New<Cocoa::NSTextView>(area_);
    }
    framework::Ref<framework::Window> window_;
    framework::Ref<framework::TextArea> area_;
    framework::Ref<Cocoa::NSTextView> view_;
};

}  // namespace textsystemtest
