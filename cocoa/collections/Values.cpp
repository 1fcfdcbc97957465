#include "cocoa/collections/Values.h"

#include <cstring>
#include <string>

#include "bridge/ObjectFactory.h"
#include "platform/objc/Send.h"

namespace Cocoa {

using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Sel;
using platform::objc::Send;

NSNumber::NSNumber(bool value)
    : NSValue(Send<::id(BOOL)>(CachedClass<"NSNumber">(), Sel<"numberWithBool:">(), value ? YES : NO), false) {}

NSNumber::NSNumber(int64_t value)
    : NSValue(Send<::id(long long)>(CachedClass<"NSNumber">(), Sel<"numberWithLongLong:">(), value), false) {}

NSNumber::NSNumber(double value)
    : NSValue(Send<::id(double)>(CachedClass<"NSNumber">(), Sel<"numberWithDouble:">(), value), false) {}

framework::Variant NSNumber::VariantValue() {
    const ::id number = id();
    const char* type = Send<const char*>(number, Sel<"objCType">());
    const char code = type != nullptr ? type[0] : '\0';
    switch (code) {
        case 'c':
        case 's':
        case 'i':
        case 'B': return framework::Variant(Send<int>(number, Sel<"intValue">()));
        case 'C':
        case 'S': return framework::Variant(static_cast<int32_t>(Send<unsigned>(number, Sel<"unsignedIntValue">())));
        case 'I': return framework::Variant(Send<unsigned>(number, Sel<"unsignedIntValue">()));
        case 'l':
        case 'q': return framework::Variant(static_cast<int64_t>(Send<long long>(number, Sel<"longLongValue">())));
        case 'L':
        case 'Q':
            return framework::Variant(
                static_cast<uint64_t>(Send<unsigned long long>(number, Sel<"unsignedLongLongValue">())));
        case 'f': return framework::Variant(Send<float>(number, Sel<"floatValue">()));
        case 'd': return framework::Variant(Send<double>(number, Sel<"doubleValue">()));
        default: return framework::Variant(int64_t{0});
    }
}

NSNull::NSNull() : NSObject(Send<::id>(CachedClass<"NSNull">(), Sel<"null">()), false) {}

namespace {

::id NewData(const framework::Ref<framework::MemoryBlock>& block, int64_t length) {
    if (block.IsNil()) throw framework::NilObjectException();
    if (!block->HasSize()) throw framework::OutOfBoundsException("A block without a size cannot be copied");
    const int64_t count = length == 0 ? block->Size() : length;
    if (count < 0 || count > block->Size()) {
        throw framework::OutOfBoundsException("Length " + std::to_string(length) + " outside a block of " +
                                              std::to_string(block->Size()) + " bytes");
    }
    const ::id data = Send<::id>(CachedClass<"NSData">(), Sel<"alloc">());
    return Send<::id(const void*, NSUInteger)>(data, Sel<"initWithBytes:length:">(), block->Data(),
                                               static_cast<NSUInteger>(count));
}

}  // namespace

NSData::NSData(const framework::Ref<framework::MemoryBlock>& block, int64_t length)
    : NSObject(NewData(block, length), true) {}

framework::Variant NSData::VariantValue() {
    const auto length = static_cast<int64_t>(Send<NSUInteger>(id(), Sel<"length">()));
    auto block = framework::New<framework::MemoryBlock>(length);
    if (length > 0) std::memcpy(block->Data(), Send<const void*>(id(), Sel<"bytes">()), static_cast<size_t>(length));
    return framework::Variant(block);
}

namespace {

const bool kRegistered = RegisterWrapper<NSValue>("NSValue") && RegisterWrapper<NSNumber>("NSNumber") &&
                         RegisterWrapper<NSNull>("NSNull") && RegisterWrapper<NSData>("NSData");

framework::Ref<NSObject> FromBoolean(const framework::Variant& v) { return framework::New<NSNumber>(v.BooleanValue()); }
framework::Ref<NSObject> FromInteger(const framework::Variant& v) {
    // An unsigned value above the signed range keeps its value.
    if (const auto* u = v.Get<uint64_t>(); u != nullptr && *u > static_cast<uint64_t>(INT64_MAX)) {
        return framework::New<NSNumber>(
            Send<::id(unsigned long long)>(CachedClass<"NSNumber">(), Sel<"numberWithUnsignedLongLong:">(), *u), false);
    }
    return framework::New<NSNumber>(v.Int64Value());
}
framework::Ref<NSObject> FromDouble(const framework::Variant& v) { return framework::New<NSNumber>(v.DoubleValue()); }
framework::Ref<NSObject> FromMemoryBlock(const framework::Variant& v) {
    return framework::New<NSData>(v.ObjectValue<framework::MemoryBlock>(), 0);
}
framework::Ref<NSObject> FromNil(const framework::Variant&) { return framework::New<NSNull>(); }

const bool kConversions = [] {
    RegisterVariantConversion(VariantKind::Boolean, &FromBoolean);
    RegisterVariantConversion(VariantKind::Integer, &FromInteger);
    RegisterVariantConversion(VariantKind::Double, &FromDouble);
    RegisterVariantConversion(VariantKind::MemoryBlock, &FromMemoryBlock);
    RegisterVariantConversion(VariantKind::Nil, &FromNil);
    return true;
}();

}  // namespace

}  // namespace Cocoa
