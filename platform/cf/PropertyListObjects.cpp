#include "platform/cf/PropertyListObjects.h"

#include "platform/objc/Send.h"

namespace platform::cf::plist {

using objc::CachedClass;
using objc::NSUInteger;
using objc::Sel;
using objc::Send;

namespace {

// NSStringEncoding is a 4-byte enumeration in GNUstep.
constexpr unsigned kASCIIEncoding = 1;
constexpr unsigned kUTF8Encoding = 4;

id Alloc(Class cls) { return Send<id>(cls, Sel<"alloc">()); }

id NewStringWithEncoding(std::string_view bytes, unsigned encoding, bool isMutable) {
    const Class cls = isMutable ? CachedClass<"NSMutableString">() : CachedClass<"NSString">();
    return Send<id(const void*, NSUInteger, unsigned)>(Alloc(cls), Sel<"initWithBytes:length:encoding:">(),
                                                         bytes.data(), bytes.size(), encoding);
}

}  // namespace

id NewStringUTF8(std::string_view utf8, bool isMutable) { return NewStringWithEncoding(utf8, kUTF8Encoding, isMutable); }

id NewStringASCII(std::string_view ascii, bool isMutable) {
    return NewStringWithEncoding(ascii, kASCIIEncoding, isMutable);
}

id NewStringUTF16(const char16_t* units, size_t count, bool isMutable) {
    const Class cls = isMutable ? CachedClass<"NSMutableString">() : CachedClass<"NSString">();
    return Send<id(const char16_t*, NSUInteger)>(Alloc(cls), Sel<"initWithCharacters:length:">(), units, count);
}

id NewInteger(int64_t value) {
    return Send<id(long long)>(Alloc(CachedClass<"NSNumber">()), Sel<"initWithLongLong:">(), value);
}

id NewUnsigned(uint64_t value) {
    return Send<id(unsigned long long)>(Alloc(CachedClass<"NSNumber">()), Sel<"initWithUnsignedLongLong:">(), value);
}

id NewReal(double value) {
    return Send<id(double)>(Alloc(CachedClass<"NSNumber">()), Sel<"initWithDouble:">(), value);
}

id NewFloat(float value) {
    return Send<id(float)>(Alloc(CachedClass<"NSNumber">()), Sel<"initWithFloat:">(), value);
}

id NewBoolean(bool value) {
    // GNUstep's two boolean singletons (BOOL is an unsigned char in GCC's
    // runtime).
    const id shared = Send<id(unsigned char)>(CachedClass<"NSNumber">(), Sel<"numberWithBool:">(), value ? 1 : 0);
    return Send<id>(shared, Sel<"retain">());
}

id NewDate(double secondsSince2001) {
    return Send<id(double)>(Alloc(CachedClass<"NSDate">()), Sel<"initWithTimeIntervalSinceReferenceDate:">(),
                            secondsSince2001);
}

id NewData(const uint8_t* bytes, size_t count, bool isMutable) {
    const Class cls = isMutable ? CachedClass<"NSMutableData">() : CachedClass<"NSData">();
    return Send<id(const void*, NSUInteger)>(Alloc(cls), Sel<"initWithBytes:length:">(), bytes, count);
}

id NewArray(id const* objects, size_t count, bool isMutable) {
    const Class cls = isMutable ? CachedClass<"NSMutableArray">() : CachedClass<"NSArray">();
    return Send<id(id const*, NSUInteger)>(Alloc(cls), Sel<"initWithObjects:count:">(), objects, count);
}

id NewDictionary(id const* keys, id const* values, size_t count, bool isMutable) {
    const Class cls = isMutable ? CachedClass<"NSMutableDictionary">() : CachedClass<"NSDictionary">();
    return Send<id(id const*, id const*, NSUInteger)>(Alloc(cls), Sel<"initWithObjects:forKeys:count:">(), values,
                                                      keys, count);
}

size_t Count(id collection) { return Send<NSUInteger>(collection, Sel<"count">()); }

void Release(id object) noexcept {
    try {
        Send<void>(object, Sel<"release">());
    } catch (...) {
        // A release that raises leaves the object as it was; nothing to undo.
    }
}

void OwnedObjects::ReleaseFrom(size_t start) noexcept {
    for (size_t i = start; i < objects_.size(); ++i) Release(objects_[i]);
    objects_.resize(start);
}

Kind KindOfClass(Class cls) {
    // Booleans first: GNUstep's boolean class is a kind of number.
    const Class boolean = CachedClass<"NSBoolNumber">();
    const struct {
        Class cls;
        Kind kind;
    } table[] = {
        {boolean, Kind::Boolean},
        {CachedClass<"NSString">(), Kind::String},
        {CachedClass<"NSNumber">(), Kind::Number},
        {CachedClass<"NSDate">(), Kind::Date},
        {CachedClass<"NSData">(), Kind::Data},
        {CachedClass<"NSArray">(), Kind::Array},
        {CachedClass<"NSDictionary">(), Kind::Dictionary},
    };
    for (const auto& entry : table) {
        if (entry.cls == nullptr) continue;
        for (Class c = cls; c != nullptr; c = class_getSuperclass(c)) {
            if (c == entry.cls) return entry.kind;
        }
    }
    return Kind::Other;
}

void AppendUnits(id string, std::u16string& out) {
    struct Range {
        NSUInteger location, length;
    };
    const NSUInteger length = Send<NSUInteger>(string, Sel<"length">());
    const size_t start = out.size();
    out.resize(start + length);
    Send<void(char16_t*, Range)>(string, Sel<"getCharacters:range:">(), out.data() + start, Range{0, length});
}

NumberValue NumberOf(id number) {
    const char* type = Send<const char*>(number, Sel<"objCType">());
    const char code = type != nullptr ? type[0] : 'q';
    switch (code) {
        case 'f':
            return {NumberValue::Float32, 0, Send<double>(number, Sel<"doubleValue">())};
        case 'd':
            return {NumberValue::Float64, 0, Send<double>(number, Sel<"doubleValue">())};
        case 'Q':
        case 'L': {
            const auto value = Send<unsigned long long>(number, Sel<"unsignedLongLongValue">());
            if (value > static_cast<unsigned long long>(INT64_MAX)) {
                return {NumberValue::Unsigned, static_cast<int64_t>(value), 0};
            }
            return {NumberValue::Signed, static_cast<int64_t>(value), 0};
        }
        default:
            return {NumberValue::Signed, Send<long long>(number, Sel<"longLongValue">()), 0};
    }
}

bool BooleanOf(id boolean) { return Send<unsigned char>(boolean, Sel<"boolValue">()) != 0; }

double DateOf(id date) { return Send<double>(date, Sel<"timeIntervalSinceReferenceDate">()); }

std::string_view BytesOf(id data) {
    const NSUInteger length = Send<NSUInteger>(data, Sel<"length">());
    if (length == 0) return {};
    return {static_cast<const char*>(Send<const void*>(data, Sel<"bytes">())), length};
}

void AppendElements(id array, std::vector<id>& out) {
    const size_t count = Count(array);
    const size_t start = out.size();
    out.resize(start + count);
    Send<void(id*)>(array, Sel<"getObjects:">(), out.data() + start);
}

void AppendEntries(id dictionary, std::vector<id>& keys, std::vector<id>& values) {
    const size_t count = Count(dictionary);
    const size_t start = keys.size();
    keys.resize(start + count);
    values.resize(start + count);
    Send<void(id*, id*)>(dictionary, Sel<"getObjects:andKeys:">(), values.data() + start, keys.data() + start);
}

std::string ClassNameOf(id object) {
    const char* name = object != nullptr ? object_getClassName(object) : nullptr;
    return name != nullptr ? name : "nil";
}

}  // namespace platform::cf::plist
