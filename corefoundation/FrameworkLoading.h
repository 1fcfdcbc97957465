// Frameworks that the library loads beyond those the program links, and
// the exported string constants of the platform's frameworks.
#pragma once

#include <vector>

#include "corefoundation/CFBundle.h"
#include "framework/core/String.h"

namespace Cocoa {

// Finds the framework (name with or without ".framework") in the
// application's Frameworks folder, then, when asked, in the Frameworks
// folders of the Library folders; loads the first found and records it.
// Nil when none is found or the load answers false; a load error raises
// MacOSError.
framework::Ref<CoreFoundation::CFBundle> LoadFramework(const framework::String& name, bool searchLibraryFolders);
// Makes sure the framework is loaded; MacOSError 100002 "Library not
// found: <name>.framework" when it cannot be found.
void RequireFramework(const framework::String& name);
// The frameworks loaded here, in the order of loading.
std::vector<framework::Ref<CoreFoundation::CFBundle>> LoadedFrameworks();
// The text of an exported string constant: from the Cocoa framework, else
// from the loaded frameworks in order; "" when none exports it (or holds a
// string there). NilObjectException without the Cocoa bundle.
framework::String StringConstant(const framework::String& symbolName);

}  // namespace Cocoa
