/*
 * Carries values between the framework and the platform's objects, in both directions. On the way
 * out a value goes into a new platform object whose reference the returned StrongId takes over;
 * the shared null object is retained instead. On the way back a number's type code picks the
 * accessor and the framework kind, with the codes of GNUstep's own number classes remembered per
 * thread. Dates cross as seconds measured from one cached epoch value, and blocks as copied bytes
 * once ResolveLength has settled the count.
 */
#include "bridge/Convert.h"

#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/Members.h"
#include "bridge/PlatformStrings.h"
#include "platform/gnustep/Startup.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace Cocoa::convert {

using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Sel;
using platform::objc::Send;
using platform::objc::StrongId;

StrongId StringObject(const framework::String& text) {
    if (text.Encoding().IsNone()) {
        throw framework::UnsupportedFormatException("Unable to convert string with nil encoding.");
    }
    // UTF-8 text goes as it is stored, without a converted copy.
    if (text.Encoding() == framework::Encodings::UTF8) return platform::objc::MakeString(text.Bytes());
    return MakePlatformString(text);
}

framework::String StringOf(::id string) { return StringFromPlatform(string); }

StrongId BooleanObject(bool value) {
    // An init method answers a reference the caller already owns, so Adopt takes it over; a
    // further retain here would keep the number alive for good.
    return StrongId::Adopt(NewObject<::id(BOOL)>(CachedClass<"NSNumber">(), Sel<"initWithBool:">(), value ? YES : NO));
}

StrongId Int64Object(int64_t value) {
    return StrongId::Adopt(NewObject<::id(long long)>(CachedClass<"NSNumber">(), Sel<"initWithLongLong:">(), value));
}

StrongId UInt64Object(uint64_t value) {
    // The unsigned initialiser keeps values above the signed range: 18446744073709551615 would
    // become -1 through initWithLongLong.
    return StrongId::Adopt(
        NewObject<::id(unsigned long long)>(CachedClass<"NSNumber">(), Sel<"initWithUnsignedLongLong:">(), value));
}

StrongId DoubleObject(double value) {
    return StrongId::Adopt(NewObject<::id(double)>(CachedClass<"NSNumber">(), Sel<"initWithDouble:">(), value));
}

namespace {

// The one-letter type code of a number; '\0' for anything longer.
char AskedCode(::id number) {
    const char* type = Send<const char*>(number, Sel<"objCType">());
    // A message to nil answers a null pointer, hence the first test. "i" gives 'i'; an empty or
    // longer code gives '\0', which NumberValue sends to its default.
    return type != nullptr && type[0] != '\0' && type[1] == '\0' ? type[0] : '\0';
}

// GNUstep's concrete number classes each hold one C type and answer its
// code for every instance, so their code is asked once per class: a number
// then crosses in one send (its value). Any other class (a subclass of the
// caller's, NSDecimalNumber) is asked each time.
bool HasFixedCode(Class cls) {
    static constexpr std::string_view kFixed[] = {
        "NSBoolNumber",    "NSCharNumber",      "NSUCharNumber",  "NSShortNumber",  "NSUShortNumber",
        "NSIntNumber",     "NSUIntNumber",      "NSLongNumber",   "NSULongNumber",  "NSLongLongNumber",
        "NSULongLongNumber", "NSFloatNumber",   "NSDoubleNumber",
    };
    const char* name = class_getName(cls);
    if (name == nullptr) return false;
    for (const std::string_view fixed : kFixed) {
        if (fixed == name) return true;
    }
    return false;
}

char CodeOf(::id number) {
    // Classes live as long as the process; each thread keeps its answers,
    // the last one first (collections mostly hold one class of number).
    thread_local Class lastClass = nullptr;
    // lastCode belongs to lastClass and the two change together. The start values also fit nil:
    // its class is nullptr, so a fresh thread answers '\0' at once.
    thread_local char lastCode = '\0';
    thread_local std::unordered_map<Class, char> fixedCodes;
    const Class cls = object_getClass(number);
    if (cls == lastClass) return lastCode;
    if (const auto found = fixedCodes.find(cls); found != fixedCodes.end()) {
        lastClass = cls;
        lastCode = found->second;
        return lastCode;
    }
    const char code = AskedCode(number);
    // In a run of NSIntNumber objects the first is sent objCType and stores 'i', and the next ones
    // return at the lastClass test. A class without a fixed code leaves the remembered pair alone.
    if (HasFixedCode(cls)) {
        fixedCodes.emplace(cls, code);
        lastClass = cls;
        lastCode = code;
    }
    return code;
}

}  // namespace

framework::Variant NumberValue(::id number) {
    // Each code gets an accessor and a kind wide enough for it. An unsigned char of 200 stays 200
    // in an Int32, but an unsigned int of 4294967295 exceeds Int32 and so becomes a UInt32.
    switch (CodeOf(number)) {
        case 'c':
        case 's':
        case 'i':
        case 'B': return framework::Variant(static_cast<int32_t>(Send<int>(number, Sel<"intValue">())));
        case 'C': return framework::Variant(static_cast<int32_t>(Send<unsigned char>(number, Sel<"unsignedCharValue">())));
        case 'S':
            return framework::Variant(static_cast<int32_t>(Send<unsigned short>(number, Sel<"unsignedShortValue">())));
        case 'I': return framework::Variant(static_cast<uint32_t>(Send<unsigned>(number, Sel<"unsignedIntValue">())));
        case 'l':
        case 'q': return framework::Variant(static_cast<int64_t>(Send<long long>(number, Sel<"longLongValue">())));
        case 'L':
        case 'Q':
            return framework::Variant(
                static_cast<uint64_t>(Send<unsigned long long>(number, Sel<"unsignedLongLongValue">())));
        case 'f': return framework::Variant(static_cast<double>(Send<float>(number, Sel<"floatValue">())));
        case 'd': return framework::Variant(Send<double>(number, Sel<"doubleValue">()));
        default: return framework::Variant(int64_t{0});
    }
}

namespace {

// Date's TotalSeconds of 1970-01-01 00:00:00: the Unix epoch on its
// wall-clock scale, the same in every zone.
double EpochSeconds() {
    static const double seconds = framework::Date(1970, 1, 1).TotalSeconds();
    return seconds;
}

}  // namespace

double SecondsSince1970(const framework::Ref<framework::Date>& date) {
    if (date.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"date\" is Nil");
    // Both terms count from the same starting point, so it cancels out. A Date reading 01:00 on 1
    // January 1970 at an offset of one hour gives 0.
    return date->UTCSeconds() - EpochSeconds();
}

framework::Ref<framework::Date> DateFromSeconds1970(double seconds) {
    // The moment is fixed first because the local offset depends on it, for instance through
    // summer time.
    const double utc = seconds + EpochSeconds();
    return framework::New<framework::Date>(framework::Date::AtMoment(utc, framework::Date::LocalGMTOffsetAt(utc)));
}

StrongId DateObject(const framework::Ref<framework::Date>& date) {
    const double seconds = SecondsSince1970(date);
    return StrongId::Adopt(NewObject<::id(double)>(CachedClass<"NSDate">(), Sel<"initWithTimeIntervalSince1970:">(), seconds));
}

framework::Ref<framework::Date> DateOf(::id date) {
    return DateFromSeconds1970(Send<double>(date, Sel<"timeIntervalSince1970">()));
}

int64_t ResolveLength(bool hasSize, int64_t size, int64_t length) {
    // For a block of 10 bytes a length of 0 gives 10, 4 gives 4 and 11 raises. Without a size, 4
    // gives 4 and 0 raises, and the size argument is not looked at.
    if (length < 0) throw framework::OutOfBoundsException("A negative length: " + std::to_string(length));
    if (!hasSize) {
        if (length == 0) throw framework::OutOfBoundsException("A block without a size needs a length");
        return length;
    }
    if (length == 0) return size;
    if (length > size) {
        throw framework::OutOfBoundsException("Length " + std::to_string(length) + " outside a block of " +
                                              std::to_string(size) + " bytes");
    }
    return length;
}

StrongId DataObject(const framework::Ref<framework::MemoryBlock>& block, int64_t length) {
    if (block.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"block\" is Nil");
    const int64_t count = ResolveLength(block->HasSize(), block->Size(), length);
    // NSData copies the bytes, so the block may change or go afterwards. A block without a size
    // cannot bound the count, so the caller must make sure that many bytes are readable at Data().
    return StrongId::Adopt(NewObject<::id(const void*, NSUInteger)>(CachedClass<"NSData">(), Sel<"initWithBytes:length:">(),
                                                               block->Data(), static_cast<NSUInteger>(count)));
}

framework::Ref<framework::MemoryBlock> BlockOf(::id data) {
    const auto length = static_cast<int64_t>(Send<NSUInteger>(data, Sel<"length">()));
    auto block = framework::New<framework::MemoryBlock>(length);
    if (length > 0) {
        Send<void(void*, NSUInteger)>(data, Sel<"getBytes:length:">(), block->Data(), static_cast<NSUInteger>(length));
    }
    return block;
}

StrongId NullObject() {
    platform::gnustep::EnsureStarted();
    // The null method hands out a shared object the caller does not own, so Retain adds the
    // reference that StrongId later releases; Adopt would release one too many.
    return StrongId::Retain(Send<::id>(CachedClass<"NSNull">(), Sel<"null">()));
}

}  // namespace Cocoa::convert
