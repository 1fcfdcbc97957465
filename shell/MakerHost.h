// The maker's web host: where the version file and the Help pages live. A
// build setting (MESHDROP_MAKER_HOST); tests point it elsewhere.
#pragma once

#include "framework/core/String.h"

namespace shell {

// The host name (with a port where one is set), without a scheme.
framework::String MakerHost();
// For tests only: the host to use instead of the build setting ("" restores it).
void SetMakerHostForTesting(const framework::String& host);

}  // namespace shell
