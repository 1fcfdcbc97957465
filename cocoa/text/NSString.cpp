#include "cocoa/text/NSString.h"

#include <string>

#include "bridge/Convert.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;

namespace {

// GNUstep's NSStringEncoding is a 4-byte enumeration.
using PlatformEncoding = unsigned;

PlatformEncoding ToPlatform(NSString::NSStringEncoding encoding) { return static_cast<PlatformEncoding>(encoding); }

}  // namespace

NSString::NSString() : NSObject(NewObject<::id>(CachedClass<"NSString">(), Sel<"init">()), true) {}

NSString::NSString(const Ref<NSString>& s)
    : NSObject(NewObject<::id(::id)>(CachedClass<"NSString">(), Sel<"initWithString:">(), Present(s)), true) {}

NSString::NSString(const String& text) : NSObject(convert::StringObject(text).Detach(), true) {}

NSString::NSString(const String& bytes, NSStringEncoding encoding)
    : NSObject(NewObject<::id(const void*, NSUInteger, PlatformEncoding)>(
                   CachedClass<"NSString">(), Sel<"initWithBytes:length:encoding:">(), bytes.Bytes().data(),
                   bytes.Bytes().size(), ToPlatform(encoding)),
               true) {}

Ref<NSString> NSString::Create() { return SendRetained<NSString, ::id>(CachedClass<"NSString">(), Sel<"string">()); }

Ref<NSString> NSString::CreateWithString(const Ref<NSString>& s) {
    if (Optional(s) == nullptr) return Ref<NSString>();
    return SendRetained<NSString, ::id(::id)>(CachedClass<"NSString">(), Sel<"stringWithString:">(), s->id());
}

Ref<NSString> NSString::CreateWithString(const String& text) {
    return SendRetained<NSString, ::id(::id)>(CachedClass<"NSString">(), Sel<"stringWithString:">(), Text(text).Get());
}

String NSString::StringValue() const { return convert::StringOf(id()); }

framework::Variant NSString::VariantValue() { return framework::Variant(StringValue()); }

void* NSString::PropertyList() { return Send<::id>(id(), Sel<"propertyList">()); }

String NSString::Char(uint32_t index) {
    if (index >= Length()) throw framework::OutOfBoundsException();
    const auto unit = Send<uint16_t(NSUInteger)>(id(), Sel<"characterAtIndex:">(), index);
    return String(std::string(reinterpret_cast<const char*>(&unit), sizeof unit), framework::Encodings::UTF16);
}

String NSString::Chars(const NSRange& range) {
    if (range.location < 0 || range.length < 0 || range.location > Length() - range.length) {
        throw framework::OutOfBoundsException();
    }
    std::string units(static_cast<size_t>(range.length) * 2, '\0');
    if (range.length > 0) Send<void(void*, NSRange)>(id(), Sel<"getCharacters:range:">(), units.data(), range);
    return String(std::move(units), framework::Encodings::UTF16);
}

uint32_t NSString::Len() { return Low32(Send<NSUInteger>(id(), Sel<"length">())); }

int64_t NSString::Length() const { return static_cast<int64_t>(Send<NSUInteger>(id(), Sel<"length">())); }

uint32_t NSString::LenB(NSStringEncoding encoding) {
    return Low32(Send<NSUInteger(PlatformEncoding)>(id(), Sel<"lengthOfBytesUsingEncoding:">(), ToPlatform(encoding)));
}

uint32_t NSString::MaxLenB(NSStringEncoding encoding) {
    return Low32(
        Send<NSUInteger(PlatformEncoding)>(id(), Sel<"maximumLengthOfBytesUsingEncoding:">(), ToPlatform(encoding)));
}

uint32_t NSString::Hash() { return Low32(Send<NSUInteger>(id(), Sel<"hash">())); }

bool NSString::BooleanValue() { return Send<BOOL>(id(), Sel<"boolValue">()) != NO; }
double NSString::DoubleValue() { return Send<double>(id(), Sel<"doubleValue">()); }
int64_t NSString::IntegerValue() { return Send<platform::objc::NSInteger>(id(), Sel<"integerValue">()); }
int64_t NSString::Int64Value() { return Send<long long>(id(), Sel<"longLongValue">()); }
double NSString::SingleValue() { return Send<float>(id(), Sel<"floatValue">()); }

std::vector<NSString::NSStringEncoding> NSString::AvailableStringEncodings() {
    // A list ended by 0, with 4-byte entries here.
    const auto* list = Send<const PlatformEncoding*>(CachedClass<"NSString">(), Sel<"availableStringEncodings">());
    std::vector<NSStringEncoding> encodings;
    for (; list != nullptr && *list != 0; ++list) encodings.push_back(*list);
    return encodings;
}

String NSString::LocalizedNameOfStringEncoding(NSStringEncoding encoding) {
    return SendString<::id(PlatformEncoding)>(CachedClass<"NSString">(), Sel<"localizedNameOfStringEncoding:">(),
                                              ToPlatform(encoding));
}

bool NSString::CanBeConverted(NSStringEncoding encoding) {
    return Send<BOOL(PlatformEncoding)>(id(), Sel<"canBeConvertedToEncoding:">(), ToPlatform(encoding)) != NO;
}

NSString::NSStringEncoding NSString::FastestEncoding() {
    return Send<PlatformEncoding>(id(), Sel<"fastestEncoding">());
}

NSString::NSStringEncoding NSString::SmallestEncoding() {
    return Send<PlatformEncoding>(id(), Sel<"smallestEncoding">());
}

bool NSString::IsEqual(const Ref<NSString>& s) {
    const ::id other = Optional(s);
    return other != nullptr && Send<BOOL(::id)>(id(), Sel<"isEqualToString:">(), other) != NO;
}

int64_t NSString::Operator_Compare(const Ref<NSString>& rhs) {
    const ::id other = Optional(rhs);
    if (other == nullptr) return NSObject::Operator_Compare(nullptr);
    return Send<platform::objc::NSInteger(::id)>(id(), Sel<"compare:">(), other);
}

Ref<NSString> NSString::Operator_Add(const Ref<NSString>& rhs) {
    const ::id other = Optional(rhs);
    if (other == nullptr) return Ref<NSString>(std::static_pointer_cast<NSString>(shared_from_this()));
    return SendRetained<NSString, ::id(::id)>(id(), Sel<"stringByAppendingString:">(), other);
}

namespace {

const bool kRegistered =
    RegisterWrapper<NSString>("NSString") && RegisterWrapper<NSMutableString>("NSMutableString");

Ref<NSObject> FromString(const framework::Variant& v) {
    return framework::New<NSString>(convert::StringObject(v.StringValue()).Detach(), true);
}

const bool kConversions = (RegisterVariantConversion(VariantKind::String, &FromString), true);

}  // namespace

}  // namespace Cocoa
