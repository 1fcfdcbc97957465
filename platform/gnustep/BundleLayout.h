// What the CoreFoundation bundle functions need of NSBundle beyond its
// selectors (completions::BundleLayout adds the selectors themselves).
#pragma once

#include <string>
#include <vector>

#include "platform/objc/Runtime.h"

namespace platform::gnustep {

// The folder that holds a bundle's support files: <bundle>/Contents for a
// bundle with a Contents folder, else the bundle folder; "" for nil.
std::string BundleSupportFilesPath(id bundle);

// The folders directly inside `folder` that hold a bundle (an Info.plist in
// Contents/, Resources/ or the folder itself), sorted by name.
std::vector<std::string> BundleFoldersIn(const std::string& folder);

// A symbol of a bundle whose executable loadAndReturnError: loaded;
// nullptr otherwise.
void* SymbolOfLoadedBundle(id bundle, const std::string& name);

}  // namespace platform::gnustep
