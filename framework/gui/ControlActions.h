// The one target of the framework's platform controls (internal to
// framework/): a button's action message reaches the C++ function registered
// for the button's view. Main thread only.
#pragma once

#include <functional>

#include "platform/objc/Runtime.h"

namespace framework::controlactions {

// The target object and the action selector to give a platform control.
id Target();
SEL Action();

// Runs `action` for each action message of the view, until Unregister.
void Register(id view, std::function<void()> action);
void Unregister(id view) noexcept;

}  // namespace framework::controlactions
