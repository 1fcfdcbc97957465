#include "bridge/Members.h"

#include "bridge/Convert.h"
#include "bridge/PlatformStrings.h"

namespace Cocoa {

platform::objc::StrongId Text(const framework::String& text) { return MakePlatformString(text); }

platform::objc::StrongId PathOf(const framework::Ref<framework::FolderItem>& item) {
    if (item.IsNil()) throw framework::NilObjectException();
    return MakePlatformString(item->NativePath());
}

framework::String StringResult(::id string) { return convert::StringOf(string); }

}  // namespace Cocoa
