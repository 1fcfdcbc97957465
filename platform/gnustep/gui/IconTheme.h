// Pictures of the installed freedesktop icon themes, found by icon name as
// freedesktop's icon naming rules name them: the workspace's icons and the
// platform's named system images.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/objc/Runtime.h"

namespace platform::gnustep::gui {

// The PNG of the first of `names` that a theme has (the desktop's theme,
// then Adwaita, then hicolor, in the user's and the system's data folders),
// at `pixels` or the nearest size above it up to 256, else the largest size
// below; "" when no theme has any. A symbolic name ("go-next-symbolic")
// also finds GTK's rendering of it ("go-next-symbolic.symbolic.png"). SVG
// files are not read: Adwaita ships every icon at fixed sizes as PNG too.
std::string ThemeIconPath(const std::vector<std::string_view>& names, int pixels);

// An autoreleased image of the picture file at `path`, or nil when it is
// empty, missing or holds no picture.
id ThemeIconImage(const std::string& path);

}  // namespace platform::gnustep::gui
