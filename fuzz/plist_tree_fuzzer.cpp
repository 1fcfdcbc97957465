// The property-list tree made from text, as its callers give it: the tree
// reads every value (data values are tried as alias records, which resolve
// through Carbon), then writes itself out again.
#include <string_view>

#include "FuzzTarget.h"
#include "plist/MacPListBrowser.h"
#include "platform/objc/AutoreleasePool.h"

HOSTBIND_FUZZ_TARGET(plist_tree) {
    platform::objc::AutoreleasePool pool;
    const framework::String text(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto tree = MacPListBrowser::CreateFromPListString(text, size % 2 == 0);
    if (tree.IsNil()) return;
    tree->PListStringValue();
    tree->PrettyText();
    tree->FindByType(MacPListBrowser::ValueType::Data, true);
}
