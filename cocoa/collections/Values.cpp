/*
 * Boxes bytes, structures and numbers into Foundation value objects and copies them back out. A
 * small parser works out the size of a type encoding; where a caller's block is read or filled,
 * that size is compared with the block first, so a bad encoding or a short block raises with
 * nothing copied. Numbers are made either by a factory message for a C type or from raw bytes and
 * an encoding. Static initialisers register the wrappers by class name and add conversions from
 * framework variants to these objects.
 */
#include "cocoa/collections/Values.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bridge/Convert.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/system/NSLocale.h"

namespace Cocoa {

using framework::MemoryBlock;
using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;

// --- Type encodings ---

namespace {

// Size and alignment in bytes travel together because a structure needs a member's alignment to
// place it and its size to move past it.
struct Layout {
    int64_t size;
    int64_t align;
};

[[noreturn]] void Unsized(std::string_view encoding) {
    throw framework::UnsupportedFormatException("The type encoding \"" + std::string(encoding) +
                                                "\" has no size");
}

// Integer division drops the remainder: RoundUp(5, 4) is 8 / 4 * 4 = 8, and RoundUp(8, 4) is 11 /
// 4 * 4 = 8. `align` must be at least 1, which holds for the layouts the reader returns.
int64_t RoundUp(int64_t n, int64_t align) { return (n + align - 1) / align * align; }

// A recursive-descent reader of one type at `pos`; GNUstep's own reader
// aborts on malformed text, so every path here ends in an answer or a throw.
class EncodingReader {
public:
    // Only a view is kept, so the text must outlive the reader.
    explicit EncodingReader(std::string_view text) : text_(text) {}

    // Consumes exactly one type, nested parts included, and leaves `pos_` just past it. Array and
    // structure parsing rely on that to find their closing bracket, and ObjCTypeSize relies on it
    // to notice trailing text.
    Layout Type(int depth = 0) {
        // Pointers, arrays and members each recurse one level deeper. The cap makes a long run of
        // '^' or '[' end in an exception instead of exhausting the stack.
        if (depth > 64) Fail();
        while (pos_ < text_.size() && std::string_view("rnNoORVA").find(text_[pos_]) != std::string_view::npos) ++pos_;
        // Qualifiers such as 'r' (const) do not change the layout and have been skipped; text that
        // ends here, like "r" alone, names no type.
        if (pos_ >= text_.size()) Fail();
        const char code = text_[pos_++];
        switch (code) {
            case 'c':
            case 'C':
            case 'B': return {1, 1};
            case 's':
            case 'S': return {2, 2};
            case 'i':
            case 'I':
            case 'f': return {4, 4};
            case 'l':
            // The width of long depends on the platform, so it is taken from the compiler, as is
            // that of long double below.
            case 'L': return {sizeof(long), alignof(long)};
            case 'q':
            case 'Q':
            case 'd': return {8, 8};
            case 'D': return {sizeof(long double), alignof(long double)};
            case '*':
            case '#':
            // Pointers count as 8 bytes, here and for '@' and '^', so the sizes hold for 64-bit
            // targets only.
            case ':': return {8, 8};
            case '@':
                // An object code may carry a quoted class name, as in @"NSString", or a '?'
                // marking a block. Both belong to the same type and must be consumed, or they
                // would be read as the next member.
                if (pos_ < text_.size() && text_[pos_] == '"') {
                    const size_t end = text_.find('"', pos_ + 1);
                    if (end == std::string_view::npos) Fail();
                    pos_ = end + 1;
                } else if (pos_ < text_.size() && text_[pos_] == '?') {
                    ++pos_;
                }
                return {8, 8};
            case '^':
                // Functions and void have no size of their own and would fail in Type, but a
                // pointer to them does, so the code is stepped over here.
                if (pos_ < text_.size() && (text_[pos_] == '?' || text_[pos_] == 'v')) {
                    ++pos_;
                } else {
                    // The pointee is parsed only to move `pos_` past it; its layout is dropped
                    // because the pointer's size does not depend on it.
                    Type(depth + 1);
                }
                return {8, 8};
            case '[': {
                int64_t count = 0;
                const size_t digits = pos_;
                while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
                    count = count * 10 + (text_[pos_++] - '0');
                    // Tested after each digit, so `count` is at most 2^40 before the next
                    // multiplication by ten and cannot overflow.
                    if (count > (int64_t{1} << 40)) Fail();
                }
                // An array without a length, such as "[d]", is refused.
                if (pos_ == digits) Fail();
                const Layout element = Type(depth + 1);
                Expect(']');
                // An element's size is already a multiple of its alignment, so no padding goes
                // between elements: "[12f]" gives 4 * 12 = 48 bytes, aligned to 4.
                return {element.size * count, element.align};
            }
            case '{':
            case '(': {
                // Braces enclose a structure and parentheses a union; they share the parsing and
                // differ only in how sizes combine.
                const char close = code == '{' ? '}' : ')';
                while (pos_ < text_.size() && text_[pos_] != '=' && text_[pos_] != close) ++pos_;
                // The tag name before '=' has been skipped. A type given by name only, such as
                // "{Name}", lists no members to size and fails here.
                Expect('=');
                // Alignment starts at 1, not 0, so that the final RoundUp never divides by zero
                // when there are no members.
                Layout whole{0, 1};
                while (pos_ < text_.size() && text_[pos_] != close) {
                    if (text_[pos_] == '"') {  // a field name
                        const size_t end = text_.find('"', pos_ + 1);
                        if (end == std::string_view::npos) Fail();
                        pos_ = end + 1;
                        continue;
                    }
                    const Layout field = Type(depth + 1);
                    whole.align = std::max(whole.align, field.align);
                    // A structure member starts at the next multiple of its own alignment; union
                    // members overlap, so the largest counts. For "{?=cdc}" the size goes from 1
                    // to 8 + 8 = 16 and then to 17.
                    whole.size = code == '{' ? RoundUp(whole.size, field.align) + field.size
                                             : std::max(whole.size, field.size);
                }
                Expect(close);
                // Tail padding keeps array elements aligned: the 17 bytes of "{?=cdc}" become 24
                // at alignment 8.
                whole.size = RoundUp(whole.size, whole.align);
                return whole;
            }
            default: Fail();  // void, bit fields, function types, unknown codes
        }
    }

    bool AtEnd() const { return pos_ == text_.size(); }

private:
    // Reports the whole encoding, even when the failure lies in a nested part.
    [[noreturn]] void Fail() const { Unsized(text_); }
    void Expect(char c) {
        if (pos_ >= text_.size() || text_[pos_] != c) Fail();
        ++pos_;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

// Accepts exactly one type with a positive size. "[0i]" and "{Name=}" parse but come to 0 bytes
// and raise too, so callers can count on a result of at least 1.
int64_t ObjCTypeSize(std::string_view encoding) {
    EncodingReader reader(encoding);
    const Layout layout = reader.Type();
    // Trailing text would be a second type: the platform reads only the first.
    if (!reader.AtEnd() || layout.size <= 0) Unsized(encoding);
    return layout.size;
}

// A block of exactly `size` bytes passes, as does a larger one. The Nil test must come first
// because the size test goes through the block. The callers in these sources have dealt with Nil
// themselves and pass {} as the message.
void CheckBlockHolds(const Ref<MemoryBlock>& block, int64_t size, std::string_view nilMessage) {
    if (block.IsNil()) throw framework::NilObjectException(std::string(nilMessage));
    if (block->HasSize() && block->Size() < size) {
        throw framework::OutOfBoundsException("A block of " + std::to_string(block->Size()) +
                                              " bytes cannot hold a value of " + std::to_string(size));
    }
}

// --- NSValue ---

namespace {

// The encoding as the NUL-terminated text the platform reads, sized first.
std::string SizedEncoding(const String& objCType, int64_t* size = nullptr) {
    std::string text = objCType.ToUTF8();
    // Sizing doubles as validation: it throws before the text is handed back, so no caller can
    // send an encoding that failed to parse.
    const int64_t n = ObjCTypeSize(text);
    if (size != nullptr) *size = n;
    return text;
}

}  // namespace

// SizedEncoding runs while the arguments are evaluated, so a bad encoding throws before the
// message goes out. The temporary string lives until the end of the full expression, which keeps
// the c_str() pointer valid during the send.
NSValue::NSValue(const void* bytes, const String& objCType)
    : NSValue(SendRetainedObject<::id(const void*, const char*)>(
                  CachedClass<"NSValue">(), Sel<"valueWithBytes:objCType:">(), bytes, SizedEncoding(objCType).c_str()),
              true) {}

Ref<NSValue> NSValue::CreateWithBytes(const Ref<MemoryBlock>& block, const String& objCType) {
    // Tested before the encoding is parsed: a Nil block answers Nil even if the encoding is
    // malformed.
    if (block.IsNil()) return Ref<NSValue>();
    int64_t size = 0;
    // Held in a local because the message below receives a pointer into this text.
    const std::string type = SizedEncoding(objCType, &size);
    CheckBlockHolds(block, size, {});
    return SendWrapped<NSValue, ::id(const void*, const char*)>(CachedClass<"NSValue">(),
                                                                Sel<"valueWithBytes:objCType:">(), block->Data(),
                                                                type.c_str());
}

Ref<NSValue> NSValue::CreateWithPoint(const NSPoint& point) {
    return SendRetained<NSValue, ::id(NSPoint)>(CachedClass<"NSValue">(), Sel<"valueWithPoint:">(), point);
}

Ref<NSValue> NSValue::CreateWithRange(const NSRange& range) {
    return SendRetained<NSValue, ::id(NSRange)>(CachedClass<"NSValue">(), Sel<"valueWithRange:">(), range);
}

Ref<NSValue> NSValue::CreateWithRect(const NSRect& rect) {
    return SendRetained<NSValue, ::id(NSRect)>(CachedClass<"NSValue">(), Sel<"valueWithRect:">(), rect);
}

Ref<NSValue> NSValue::CreateWithSize(const NSSize& size) {
    return SendRetained<NSValue, ::id(NSSize)>(CachedClass<"NSValue">(), Sel<"valueWithSize:">(), size);
}

namespace {

// GNUstep's values of points, sizes, rectangles and ranges copy only their
// first 8 bytes in "getValue:"; their typed getters answer the whole value.
template <class S, class Read>
bool CopyStructure(const std::string& type, void* into, Read read) {
    // The encoding must match the platform's text for S exactly. `read` is called only on a match,
    // so the typed getter is never sent to a value of another kind.
    if (type != platform::objc::StructEncoding<S>::value) return false;
    const S value = read();
    std::memcpy(into, &value, sizeof value);
    return true;
}

}  // namespace

// The type is fetched and sized and the buffer checked before a byte is written, so a failure
// leaves the buffer as it was.
void NSValue::CopyInto(const Ref<MemoryBlock>& buffer) {
    if (buffer.IsNil()) throw framework::NilObjectException("Argument 'buffer' cannot be nil.");
    const std::string type = objCType().ToUTF8();
    CheckBlockHolds(buffer, ObjCTypeSize(type), {});
    void* const into = buffer->Data();
    // The || chain stops at the first matching structure, so at most one typed copy is made; a
    // value of another type falls through to "getValue:".
    if (CopyStructure<NSRect>(type, into, [&] { return NSRectValue(); }) ||
        CopyStructure<NSPoint>(type, into, [&] { return NSPointValue(); }) ||
        CopyStructure<NSSize>(type, into, [&] { return NSSizeValue(); }) ||
        CopyStructure<NSRange>(type, into, [&] { return NSRangeValue(); })) {
        return;
    }
    Send<void(void*)>(id(), Sel<"getValue:">(), into);
}

bool NSValue::Equals(const Ref<NSValue>& other) {
    // Only a Nil reference against a wrapper of nil ends here; Nil against a live object goes on
    // to Required, which raises.
    if (other.IsNil() && id() == nullptr) return true;
    return Send<BOOL(::id)>(id(), Sel<"isEqualToValue:">(), Required(other)) != NO;
}

NSPoint NSValue::NSPointValue() { return Send<NSPoint>(id(), Sel<"pointValue">()); }

NSRange NSValue::NSRangeValue() { return Send<NSRange>(id(), Sel<"rangeValue">()); }

NSRect NSValue::NSRectValue() { return Send<NSRect>(id(), Sel<"rectValue">()); }

NSSize NSValue::NSSizeValue() { return Send<NSSize>(id(), Sel<"sizeValue">()); }

void* NSValue::PtrValue() { return Send<void*>(id(), Sel<"pointerValue">()); }

String NSValue::objCType() {
    const char* type = Send<const char*>(id(), Sel<"objCType">());
    // A null answer becomes an empty String, since a String must not be built from a null pointer.
    return String(type != nullptr ? type : "");
}

// --- NSNumber ---

namespace {

// `Sig` spells out the C argument type the factory method declares, and the value is converted to
// T before it is sent. The retained object it returns suits the constructors, which pass true for
// ownership; NumberFactory is the counterpart that returns a finished wrapper.
template <class T, class Sig>
::id Number(SEL factory, T value) {
    return SendRetainedObject<Sig>(CachedClass<"NSNumber">(), factory, value);
}

// A number of the bytes: "initWithBytes:objCType:" to a new NSNumber, but
// "B", which GNUstep's initialiser refuses, as "numberWithBool:" of its byte.
::id NumberFromBytes(const void* bytes, const std::string& type) {
    if (type == "B") {
        // The byte is read as an integer because loading a bool from a byte other than 0 or 1 is
        // undefined; a byte of 2 gives YES.
        return Number<BOOL, ::id(BOOL)>(Sel<"numberWithBool:">(), *static_cast<const uint8_t*>(bytes) != 0 ? YES : NO);
    }
    return NewObject<::id(const void*, const char*)>(CachedClass<"NSNumber">(), Sel<"initWithBytes:objCType:">(),
                                                     bytes, type.c_str());
}

::id NumberFromBlock(const Ref<MemoryBlock>& block, const String& objCType) {
    // Raises on Nil for the constructor's sake; CreateWithBytes tests for Nil itself and never
    // gets here with one.
    if (block.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"block\" is Nil");
    int64_t size = 0;
    const std::string type = SizedEncoding(objCType, &size);
    CheckBlockHolds(block, size, {});
    return NumberFromBytes(block->Data(), type);
}

::id NumberFromPointer(const void* bytes, const String& objCType) {
    // Null is the only thing that can be checked: a bare pointer has no length, so the caller
    // answers for there being enough bytes.
    if (bytes == nullptr) throw framework::NilObjectException(framework::OperationName() + ": \"bytes\" is Nil");
    // The size is not needed here; SizedEncoding is used for its exception on an encoding that
    // cannot be sized.
    return NumberFromBytes(bytes, SizedEncoding(objCType));
}

}  // namespace

NSNumber::NSNumber(bool value) : NSValue(Number<BOOL, ::id(BOOL)>(Sel<"numberWithBool:">(), value ? YES : NO), true) {}
NSNumber::NSNumber(double value) : NSValue(Number<double, ::id(double)>(Sel<"numberWithDouble:">(), value), true) {}
NSNumber::NSNumber(int16_t value) : NSValue(Number<short, ::id(short)>(Sel<"numberWithShort:">(), value), true) {}
// Widening to long keeps the value exact; Int32Value narrows it again on the way out.
NSNumber::NSNumber(int32_t value) : NSValue(Number<long, ::id(long)>(Sel<"numberWithLong:">(), value), true) {}
NSNumber::NSNumber(int64_t value)
    : NSValue(Number<long long, ::id(long long)>(Sel<"numberWithLongLong:">(), value), true) {}
NSNumber::NSNumber(int8_t value) : NSValue(Number<char, ::id(char)>(Sel<"numberWithChar:">(), value), true) {}
NSNumber::NSNumber(uint16_t value)
    : NSValue(Number<unsigned short, ::id(unsigned short)>(Sel<"numberWithUnsignedShort:">(), value), true) {}
NSNumber::NSNumber(uint32_t value)
    : NSValue(Number<unsigned long, ::id(unsigned long)>(Sel<"numberWithUnsignedLong:">(), value), true) {}
NSNumber::NSNumber(uint64_t value)
    : NSValue(Number<unsigned long long, ::id(unsigned long long)>(Sel<"numberWithUnsignedLongLong:">(), value),
              true) {}
NSNumber::NSNumber(uint8_t value)
    : NSValue(Number<unsigned char, ::id(unsigned char)>(Sel<"numberWithUnsignedChar:">(), value), true) {}
// `Made` selects the protected NSValue constructor, which takes ownership of the finished object.
// The checks run inside NumberFromBlock, before any base object exists.
NSNumber::NSNumber(const Ref<MemoryBlock>& block, const String& objCType)
    : NSValue(Made{NumberFromBlock(block, objCType)}) {}
NSNumber::NSNumber(const void* bytes, const String& objCType) : NSValue(Made{NumberFromPointer(bytes, objCType)}) {}

namespace {

// Same pairing of T and Sig as in Number, but the answer comes back already wrapped.
template <class T, class Sig>
Ref<NSNumber> NumberFactory(SEL factory, T value) {
    return SendRetained<NSNumber, Sig>(CachedClass<"NSNumber">(), factory, value);
}

}  // namespace

Ref<NSNumber> NSNumber::CreateWithBoolean(bool value) {
    return NumberFactory<BOOL, ::id(BOOL)>(Sel<"numberWithBool:">(), value ? YES : NO);
}
Ref<NSNumber> NSNumber::CreateWithDouble(double value) {
    return NumberFactory<double, ::id(double)>(Sel<"numberWithDouble:">(), value);
}
Ref<NSNumber> NSNumber::CreateWithInt16(int16_t value) {
    return NumberFactory<short, ::id(short)>(Sel<"numberWithShort:">(), value);
}
Ref<NSNumber> NSNumber::CreateWithInt32(int32_t value) {
    return NumberFactory<long, ::id(long)>(Sel<"numberWithLong:">(), value);
}
Ref<NSNumber> NSNumber::CreateWithInt64(int64_t value) {
    return NumberFactory<long long, ::id(long long)>(Sel<"numberWithLongLong:">(), value);
}
Ref<NSNumber> NSNumber::CreateWithInt8(int8_t value) {
    return NumberFactory<char, ::id(char)>(Sel<"numberWithChar:">(), value);
}
Ref<NSNumber> NSNumber::CreateWithInteger(int64_t value) { return CreateWithInt64(value); }
Ref<NSNumber> NSNumber::CreateWithUInt16(uint16_t value) {
    return NumberFactory<unsigned short, ::id(unsigned short)>(Sel<"numberWithUnsignedShort:">(), value);
}
Ref<NSNumber> NSNumber::CreateWithUInt32(uint32_t value) {
    return NumberFactory<unsigned long, ::id(unsigned long)>(Sel<"numberWithUnsignedLong:">(), value);
}
Ref<NSNumber> NSNumber::CreateWithUInt64(uint64_t value) {
    return NumberFactory<unsigned long long, ::id(unsigned long long)>(Sel<"numberWithUnsignedLongLong:">(), value);
}
Ref<NSNumber> NSNumber::CreateWithUInt8(uint8_t value) {
    return NumberFactory<unsigned char, ::id(unsigned char)>(Sel<"numberWithUnsignedChar:">(), value);
}

Ref<NSNumber> NSNumber::CreateWithBytes(const Ref<MemoryBlock>& block, const String& objCType) {
    // Must precede NumberFromBlock, which raises on Nil where this factory is to answer Nil.
    if (block.IsNil()) return Ref<NSNumber>();
    return framework::New<NSNumber>(NumberFromBlock(block, objCType), true);
}

int64_t NSNumber::Compare(const Ref<NSNumber>& other) {
    // Present rejects an absent number, unlike Optional in Description1 below, which lets nil
    // through to the platform.
    return Send<platform::objc::NSInteger(::id)>(id(), Sel<"compare:">(), Present(other));
}

String NSNumber::Description1(const Ref<NSLocale>& locale) {
    return SendString<::id(::id)>(id(), Sel<"descriptionWithLocale:">(), Optional(locale));
}

bool NSNumber::BooleanValue() { return Send<BOOL>(id(), Sel<"boolValue">()) != NO; }
double NSNumber::DoubleValue() { return Send<double>(id(), Sel<"doubleValue">()); }
int16_t NSNumber::Int16Value() { return Send<short>(id(), Sel<"shortValue">()); }
// Keeps the low 32 bits where long has 64: 4294967298 (2^32 + 2) reads as 2.
int32_t NSNumber::Int32Value() { return static_cast<int32_t>(Send<long>(id(), Sel<"longValue">())); }
int64_t NSNumber::Int64Value() { return Send<long long>(id(), Sel<"longLongValue">()); }
// Plain char is unsigned on some platforms; the cast makes the byte 0xFF read as -1 on either
// kind.
int8_t NSNumber::Int8Value() { return static_cast<int8_t>(Send<char>(id(), Sel<"charValue">())); }
int64_t NSNumber::IntegerValue() { return Send<platform::objc::NSInteger>(id(), Sel<"integerValue">()); }
// The value passes through float, so precision is lost before it is widened: 0.1 comes back as
// about 0.100000001.
double NSNumber::SingleValue() { return Send<float>(id(), Sel<"floatValue">()); }
String NSNumber::StringValue() { return SendString<::id>(id(), Sel<"stringValue">()); }
uint16_t NSNumber::UInt16Value() { return Send<unsigned short>(id(), Sel<"unsignedShortValue">()); }
uint32_t NSNumber::UInt32Value() { return Low32(Send<unsigned long>(id(), Sel<"unsignedLongValue">())); }
uint64_t NSNumber::UInt64Value() { return Send<unsigned long long>(id(), Sel<"unsignedLongLongValue">()); }
uint8_t NSNumber::UInt8Value() { return Send<unsigned char>(id(), Sel<"unsignedCharValue">()); }

framework::Variant NSNumber::VariantValue() { return convert::NumberValue(id()); }

// --- NSNull ---

NSNull::NSNull() : NSObject(convert::NullObject().Detach(), true) {}

// --- Registration ---

namespace {

// The constant exists so that registration runs during static initialisation. The && chain goes
// left to right and stops at the first false, so a failed registration would skip those after it.
const bool kValuesRegistered = RegisterWrapper<NSValue>("NSValue") && RegisterWrapper<NSNumber>("NSNumber") &&
                         RegisterWrapper<NSNull>("NSNull") && RegisterWrapper<NSData>("NSData");

// Detach gives up the reference held by `object`, and `true` makes the new wrapper its owner, so
// the reference is handed over rather than released twice.
template <class W>
Ref<NSObject> Adopted(platform::objc::StrongId object) {
    return framework::New<W>(object.Detach(), true);
}

Ref<NSObject> FromBoolean(const framework::Variant& v) {
    return Adopted<NSNumber>(convert::BooleanObject(v.BooleanValue()));
}
Ref<NSObject> FromInteger(const framework::Variant& v) {
    // An unsigned value above the signed range keeps its value.
    if (const auto* u = v.Get<uint64_t>(); u != nullptr && *u > static_cast<uint64_t>(INT64_MAX)) {
        // Read as signed, 2^63 would turn negative, hence the unsigned factory. Unsigned values up
        // to INT64_MAX take the signed path below.
        return Adopted<NSNumber>(convert::UInt64Object(*u));
    }
    return Adopted<NSNumber>(convert::Int64Object(v.Int64Value()));
}
Ref<NSObject> FromDouble(const framework::Variant& v) { return Adopted<NSNumber>(convert::DoubleObject(v.DoubleValue())); }
Ref<NSObject> FromMemoryBlock(const framework::Variant& v) {
    return Adopted<NSData>(convert::DataObject(v.ObjectValue<MemoryBlock>(), 0));
}
// The variant's nil becomes the NSNull object, not a Nil reference, because Foundation collections
// cannot hold nil.
Ref<NSObject> FromNil(const framework::Variant&) { return Adopted<NSNull>(convert::NullObject()); }

// The lambda runs once at static initialisation; its result serves only to give the calls an
// initialiser to run in.
const bool kValuesConversions = [] {
    RegisterVariantConversion(VariantKind::Boolean, &FromBoolean);
    RegisterVariantConversion(VariantKind::Integer, &FromInteger);
    RegisterVariantConversion(VariantKind::Double, &FromDouble);
    RegisterVariantConversion(VariantKind::MemoryBlock, &FromMemoryBlock);
    RegisterVariantConversion(VariantKind::Nil, &FromNil);
    return true;
}();

}  // namespace

}  // namespace Cocoa
