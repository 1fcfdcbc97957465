// Message boxes and the system beep.
#pragma once

#include <functional>
#include <vector>

#include "framework/core/String.h"

namespace framework {

// Shows the text in a modal alert with an OK button and returns when the
// user dismissed it; answers the button pressed (1: OK). Main thread only:
// other threads get ThreadAccessingUIException.
int MsgBox(const String& message);

// The platform's system sound.
void Beep();

namespace testing {

// Answers message boxes in place of the user: while a hook is installed,
// MsgBox shows nothing and returns what the hook answers. The main-thread
// rule holds as without it. Returns the previous hook; an empty one removes it.
using MessageBoxHook = std::function<int(const String& message)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// Installs a hook for its lifetime that records every message box and
// answers `answer`; the previous hook comes back afterwards.
class MessageBoxRecorder {
public:
    explicit MessageBoxRecorder(int answer = 1);
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    const std::vector<String>& Messages() const noexcept { return messages_; }
    void Clear() { messages_.clear(); }

private:
    std::vector<String> messages_;
    MessageBoxHook previous_;
};

}  // namespace testing

}  // namespace framework
