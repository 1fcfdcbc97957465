// Opening an address in the user's web browser.
#pragma once

#include <functional>

#include "framework/core/String.h"

namespace framework {

// Opens the address with the desktop's opener (xdg-open), started directly
// (no shell reads the address) and not waited for. An address without a
// scheme ("example.com/page", "localhost:8080") is taken as a web address:
// "http://" is put before it. Blanks around the address are dropped. An
// empty address, or one holding control characters, raises
// InvalidArgumentException; an opener that cannot be started raises
// IOException.
void ShowURL(const String& address);

// The address that ShowURL hands the opener, scheme added (same rules and
// errors as ShowURL).
String CompleteURL(const String& address);

// For tests: while a hook is installed, ShowURL hands it the completed
// address instead of starting the opener. An empty function removes it.
// Answers the previous hook.
using ShowURLHook = std::function<void(const String& url)>;
ShowURLHook SetShowURLHook(ShowURLHook hook);

}  // namespace framework
