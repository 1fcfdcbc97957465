/*
 * Answers by looking the symbol up by name; a null result means not available.
 */
#include "framework/system/FunctionAvailability.h"

#include "platform/gnustep/FrameworkRegistry.h"

namespace framework {

bool IsFunctionAvailable(const String& name, const String& frameworkName) {
    return platform::gnustep::FindSymbol(name.ToUTF8(), frameworkName.ToUTF8()) != nullptr;
}

}  // namespace framework
