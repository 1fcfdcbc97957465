// The one target of the framework's platform controls (internal to
// framework/): a button's action message reaches the C++ function registered
// for the button's view. Main thread only.
#pragma once

#include <functional>

#include "framework/core/Object.h"
#include "platform/objc/Runtime.h"

namespace framework::controlactions {

// The target object and the action selector to give a platform control.
id Target();
SEL Action();

// Runs `action` for each action message of the owner's view, until
// Unregister; the owner (a control) is kept alive while the action runs, so
// an action may drop the last reference to it (close its window).
void Register(Object& owner, id view, std::function<void()> action);
void Unregister(id view) noexcept;

}  // namespace framework::controlactions
