// A text area: several lines of text that the user edits (or only reads),
// in a scroll view. Its Handle is the NSScrollView; the NSTextView that shows
// the text is the scroll view's document view (TextView), as the wrapper
// library expects of a text area's handle.
#pragma once

#include "framework/gui/Control.h"

namespace framework {

class TextArea : public Control {
public:
    TextArea();
    ~TextArea() override;

    String Text() const;
    // Replaces the text (TextChange is raised only for the user's edits).
    void SetText(const String& text);
    void AppendText(const String& text);
    bool ReadOnly() const noexcept { return readOnly_; }
    void SetReadOnly(bool readOnly);

    // The NSTextView inside the scroll view.
    id TextView() const;

    // --- events ---
    // Raised once, when the window first shows the area.
    virtual void Event_Open() {}
    // The user changed the text.
    virtual void Event_TextChange() {}

protected:
    void ApplyFont() override;
    void ApplyTextColor() override;
    void ApplyEnabled() override;
    void Sync() override;

private:
    friend struct TextAreaCallbacks;

    platform::objc::StrongId delegate_;
    bool readOnly_ = false;
    bool opened_ = false;
};

}  // namespace framework
