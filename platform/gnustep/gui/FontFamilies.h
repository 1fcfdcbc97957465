// Font families by fontconfig's substitution: the family that fontconfig
// would draw for a requested one (Helvetica, the platform's usual face, is
// rarely installed here). The one resolver for every font look-up by name.
#pragma once

#include <string>

namespace platform::gnustep::gui {

// The family fontconfig matches for `family` (its configured aliases and
// substitutes first); `family` itself when fontconfig matches nothing.
std::string MatchFontFamily(const std::string& family);

}  // namespace platform::gnustep::gui
