#include "cocoa/system/NSURL.h"

#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"

namespace Cocoa {

framework::Variant NSURL::VariantValue() {
    return framework::Variant(SendString<::id>(id(), Sel<"absoluteString">()));
}

namespace {

// Locales have no row: the factory gives a platform locale as a plain NSObject.
const bool kRegistered = RegisterWrapper<NSURL>("NSURL");

}  // namespace

}  // namespace Cocoa
