#include "cocoa/text/NSString.h"

#include "bridge/ObjectFactory.h"
#include "bridge/PlatformStrings.h"

namespace Cocoa {

namespace {

::id NewString(const framework::String& text) {
    if (text.Encoding().IsNone()) {
        throw framework::UnsupportedFormatException("Unable to convert string with nil encoding.");
    }
    platform::objc::StrongId made = MakePlatformString(text);
    return made.Detach();
}

}  // namespace

NSString::NSString(const framework::String& text) : NSObject(NewString(text), true) {}

framework::Variant NSString::VariantValue() { return framework::Variant(StringFromPlatform(id())); }

namespace {

const bool kRegistered =
    RegisterWrapper<NSString>("NSString") && RegisterWrapper<NSMutableString>("NSMutableString");

framework::Ref<NSObject> FromString(const framework::Variant& v) { return framework::New<NSString>(v.StringValue()); }

const bool kConversions = (RegisterVariantConversion(VariantKind::String, &FromString), true);

}  // namespace

}  // namespace Cocoa
