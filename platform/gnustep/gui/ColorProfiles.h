// The ICC profiles that the colour-space completions make with lcms2, for
// the bitmap conversions that need a profile where a space has none.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::gnustep::gui {

const std::vector<uint8_t>& SRGBProfileBytes();
const std::vector<uint8_t>& Gamma22GrayProfileBytes();

}  // namespace platform::gnustep::gui
