// The ICC profiles that the colour-space completions make with lcms2, for
// the bitmap and colour conversions that need a profile where a space has
// none.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/objc/Runtime.h"

namespace platform::gnustep::gui {

const std::vector<uint8_t>& SRGBProfileBytes();
const std::vector<uint8_t>& Gamma22GrayProfileBytes();

// The profile of a space of the grey (0) or RGB (1) model: its ICC data,
// else gamma 2.2 grey or sRGB, which GNUstep's device and calibrated spaces
// are taken as. The bytes live as long as the space.
std::span<const uint8_t> ProfileBytesOf(id space, int32_t model);
// The same profile opened (the fallback when the space's data is no
// profile); the caller closes it. Null when lcms2 fails.
cmsHPROFILE OpenProfileOf(id space, int32_t model);

}  // namespace platform::gnustep::gui
