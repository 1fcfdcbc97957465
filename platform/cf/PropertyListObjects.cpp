/*
 * Turns plain C++ values into GNUstep objects and back by message sends. The New functions hand
 * back one reference each, and the free functions after them ask an object for its class, units,
 * number or elements. PlatformMaker offers the first group to a reader and PlatformSource the
 * second to a writer, both passing objects as untyped handles. A handle from the maker is owned
 * until it is released or given to a container, while the elements the source lists are borrowed
 * from their collection. The source's one piece of state is its list of kinds by class.
 */
#include "platform/cf/PropertyListObjects.h"

#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace platform::cf::plist {

using objc::CachedClass;
using objc::NSUInteger;
using objc::Sel;
using objc::Send;

namespace {

// NSStringEncoding is a 4-byte enumeration in GNUstep.
constexpr unsigned kASCIIEncoding = 1;

// The init message that follows takes over this reference and may answer another object, so
// callers keep the init's result and not this one.
id Alloc(Class cls) { return Send<id>(cls, Sel<"alloc">()); }

// The length goes along with the bytes, so the text needs no terminator.
id NewStringWithEncoding(std::string_view bytes, unsigned encoding, bool isMutable) {
    const Class cls = isMutable ? CachedClass<"NSMutableString">() : CachedClass<"NSString">();
    return Send<id(const void*, NSUInteger, unsigned)>(Alloc(cls), Sel<"initWithBytes:length:encoding:">(),
                                                         bytes.data(), bytes.size(), encoding);
}

}  // namespace

id NewStringUTF8(std::string_view utf8, bool isMutable) {
    return objc::NewStringOfUTF8(isMutable ? CachedClass<"NSMutableString">() : CachedClass<"NSString">(), utf8);
}

// The bytes must be below 0x80; BinaryReader checks each one before it asks for such a string.
id NewStringASCII(std::string_view ascii, bool isMutable) {
    return NewStringWithEncoding(ascii, kASCIIEncoding, isMutable);
}

// The count is in UTF-16 units, so a character stored as a surrogate pair counts as two.
id NewStringUTF16(const char16_t* units, size_t count, bool isMutable) {
    const Class cls = isMutable ? CachedClass<"NSMutableString">() : CachedClass<"NSString">();
    return objc::NewStringOfUnits(cls, units, count);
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

// Kept apart from NewReal so that the number can carry its single precision type, which NumberOf
// looks for as 'f'.
id NewFloat(float value) {
    return Send<id(float)>(Alloc(CachedClass<"NSNumber">()), Sel<"initWithFloat:">(), value);
}

id NewBoolean(bool value) {
    // GNUstep's two boolean singletons (BOOL is an unsigned char in GCC's
    // runtime).
    const id shared = Send<id(unsigned char)>(CachedClass<"NSNumber">(), Sel<"numberWithBool:">(), value ? 1 : 0);
    // The class method's answer is not the caller's to release; the retain supplies the one
    // reference the caller expects to own.
    return Send<id>(shared, Sel<"retain">());
}

id NewDate(double secondsSince2001) {
    return Send<id(double)>(Alloc(CachedClass<"NSDate">()), Sel<"initWithTimeIntervalSinceReferenceDate:">(),
                            secondsSince2001);
}

// The object copies the bytes, so the input buffer may go afterwards.
id NewData(const uint8_t* bytes, size_t count, bool isMutable) {
    const Class cls = isMutable ? CachedClass<"NSMutableData">() : CachedClass<"NSData">();
    return Send<id(const void*, NSUInteger)>(Alloc(cls), Sel<"initWithBytes:length:">(), bytes, count);
}

// The array retains its elements itself and leaves the caller's references alone, which is why
// PlatformMaker::Array releases them afterwards.
id NewArray(id const* objects, size_t count, bool isMutable) {
    const Class cls = isMutable ? CachedClass<"NSMutableArray">() : CachedClass<"NSArray">();
    return Send<id(id const*, NSUInteger)>(Alloc(cls), Sel<"initWithObjects:count:">(), objects, count);
}

id NewDictionary(id const* keys, id const* values, size_t count, bool isMutable) {
    const Class cls = isMutable ? CachedClass<"NSMutableDictionary">() : CachedClass<"NSDictionary">();
    // The selector wants the values before the keys, the reverse of this function's parameters.
    // Equal keys collapse into one entry, which PlatformMaker::Dictionary notices by the count.
    return Send<id(id const*, id const*, NSUInteger)>(Alloc(cls), Sel<"initWithObjects:forKeys:count:">(), values,
                                                      keys, count);
}

size_t Count(id collection) { return Send<NSUInteger>(collection, Sel<"count">()); }

void Release(id object) noexcept {
    // This runs inside destructors such as ReleaseAfter's, where an escaping exception would end
    // the process.
    try {
        Send<void>(object, Sel<"release">());
    } catch (...) {
        // A release that raises leaves the object as it was; nothing to undo.
    }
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
        // The walk goes from the class up through its ancestors, so a private subclass of NSString
        // still answers String.
        for (Class c = cls; c != nullptr; c = class_getSuperclass(c)) {
            if (c == entry.cls) return entry.kind;
        }
    }
    // Reached by classes outside the table and by a null class, for which the walk never starts.
    return Kind::Other;
}

void AppendUnits(id string, std::u16string& out) {
    // Laid out like NSRange, which the selector takes by value.
    struct Range {
        NSUInteger location, length;
    };
    const NSUInteger length = Send<NSUInteger>(string, Sel<"length">());
    const size_t start = out.size();
    // The units are written straight into the string, so it grows first. Its data pointer is taken
    // after that, because growing may move the buffer.
    out.resize(start + length);
    Send<void(char16_t*, Range)>(string, Sel<"getCharacters:range:">(), out.data() + start, Range{0, length});
}

NumberValue NumberOf(id number) {
    const char* type = Send<const char*>(number, Sel<"objCType">());
    // A number without a type code is read as a signed 64-bit integer, as are the codes that have
    // no case below.
    const char code = type != nullptr ? type[0] : 'q';
    switch (code) {
        case 'f':
            return {NumberValue::Float32, 0, Send<double>(number, Sel<"doubleValue">())};
        case 'd':
            return {NumberValue::Float64, 0, Send<double>(number, Sel<"doubleValue">())};
        case 'Q':
        case 'L': {
            const auto value = Send<unsigned long long>(number, Sel<"unsignedLongLongValue">());
            // Unsigned is kept for what an int64 cannot hold: 5 in an unsigned long long answers
            // Signed, while 2^63 answers Unsigned with its bits stored in the integer field.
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

// The view points into the object's own buffer, so it must not be used once the object is gone or
// changed.
std::string_view BytesOf(id data) {
    const NSUInteger length = Send<NSUInteger>(data, Sel<"length">());
    if (length == 0) return {};
    return {static_cast<const char*>(Send<const void*>(data, Sel<"bytes">())), length};
}

void AppendElements(id array, std::vector<id>& out) {
    const size_t count = Count(array);
    const size_t start = out.size();
    // getObjects: writes as many pointers as the array holds without checking the room, so the
    // space is made first. The pointers are borrowed, not retained.
    out.resize(start + count);
    Send<void(id*)>(array, Sel<"getObjects:">(), out.data() + start);
}

void AppendEntries(id dictionary, std::vector<id>& keys, std::vector<id>& values) {
    const size_t count = Count(dictionary);
    // The fill position comes from `keys` and serves both lists, so they must be equally long on
    // entry; keys[i] then belongs to values[i].
    const size_t start = keys.size();
    keys.resize(start + count);
    values.resize(start + count);
    Send<void(id*, id*)>(dictionary, Sel<"getObjects:andKeys:">(), values.data() + start, keys.data() + start);
}

std::string ClassNameOf(id object) {
    const char* name = object != nullptr ? object_getClassName(object) : nullptr;
    return name != nullptr ? name : "nil";
}

// ---------------------------------------------------------------- the maker

namespace {
id Obj(const void* value) { return static_cast<id>(const_cast<void*>(value)); }
}  // namespace

// Strings become mutable under option 2 alone, and never as keys.
ValueMaker::Value PlatformMaker::String(std::string_view utf8, bool isKey) {
    return NewStringUTF8(utf8, MutableLeaf(isKey));
}
ValueMaker::Value PlatformMaker::StringASCII(std::string_view ascii, bool isKey) {
    return NewStringASCII(ascii, MutableLeaf(isKey));
}
ValueMaker::Value PlatformMaker::StringUTF16(const char16_t* units, size_t count, bool isKey) {
    return NewStringUTF16(units, count, MutableLeaf(isKey));
}
ValueMaker::Value PlatformMaker::Integer(int64_t value) { return NewInteger(value); }
ValueMaker::Value PlatformMaker::Unsigned(uint64_t value) { return NewUnsigned(value); }
ValueMaker::Value PlatformMaker::Real(double value) { return NewReal(value); }
ValueMaker::Value PlatformMaker::Float(float value) { return NewFloat(value); }
ValueMaker::Value PlatformMaker::Boolean(bool value) { return NewBoolean(value); }
ValueMaker::Value PlatformMaker::Date(double secondsSince2001) { return NewDate(secondsSince2001); }
ValueMaker::Value PlatformMaker::Data(const uint8_t* bytes, size_t count) {
    return NewData(bytes, count, MutableLeaf(false));
}

namespace {
// Releases the handles a container was given, once it holds its own
// references (or failed).
struct ReleaseAfter {
    id const* values;
    size_t count;
    // Runs after the return value is made, and also when making the container throws, so the
    // elements are given up either way.
    ~ReleaseAfter() {
        for (size_t i = 0; i < count; ++i) Release(values[i]);
    }
};
}  // namespace

ValueMaker::Value PlatformMaker::Array(Value const* elements, size_t count) {
    const auto objects = reinterpret_cast<id const*>(elements);
    const ReleaseAfter release{objects, count};
    // Options 1 and 2 both make containers mutable; they differ in the leaves.
    return NewArray(objects, count, mutability_ != 0);
}

ValueMaker::Value PlatformMaker::Dictionary(Value const* keys, Value const* values, size_t count,
                                            bool& duplicateKey) {
    const auto keyObjects = reinterpret_cast<id const*>(keys);
    const auto valueObjects = reinterpret_cast<id const*>(values);
    const ReleaseAfter releaseKeys{keyObjects, count};
    const ReleaseAfter releaseValues{valueObjects, count};
    const id made = NewDictionary(keyObjects, valueObjects, count, mutability_ != 0);
    // A smaller count means that equal keys collapsed: the keys "a" and "a" go in as 2 and count
    // as 1. The object is then released, and the flag tells the reader why it got null.
    if (made != nullptr && plist::Count(made) != count) {
        plist::Release(made);
        duplicateKey = true;
        return nullptr;
    }
    return made;
}

// The second handle is the same object with one more reference, so a mutable object shared this
// way would change for both holders.
ValueMaker::Value PlatformMaker::Share(Value value) { return Send<id>(Obj(value), Sel<"retain">()); }

void PlatformMaker::Release(Value value) noexcept { plist::Release(Obj(value)); }

// ---------------------------------------------------------------- the source

Kind PlatformSource::KindOf(Value value) {
    const Class cls = object_getClass(Obj(value));
    // A linear search is enough, since a list's objects come from few classes; each new class is
    // classified once and remembered.
    for (const auto& [known, kind] : kinds_) {
        if (known == cls) return kind;
    }
    const Kind kind = KindOfClass(cls);
    kinds_.emplace_back(cls, kind);
    return kind;
}
void PlatformSource::AppendUnits(Value string, std::u16string& out) { plist::AppendUnits(Obj(string), out); }
bool PlatformSource::BooleanOf(Value boolean) { return plist::BooleanOf(Obj(boolean)); }
NumberValue PlatformSource::NumberOf(Value number) { return plist::NumberOf(Obj(number)); }
double PlatformSource::DateOf(Value date) { return plist::DateOf(Obj(date)); }
std::string_view PlatformSource::BytesOf(Value data) { return plist::BytesOf(Obj(data)); }

void PlatformSource::AppendElements(Value array, std::vector<Value>& out) {
    // The two vector types differ (id against const void*), so the pointers pass through a list of
    // objects first.
    std::vector<id> elements;
    plist::AppendElements(Obj(array), elements);
    out.insert(out.end(), elements.begin(), elements.end());
}

void PlatformSource::AppendEntries(Value dictionary, std::vector<Value>& keys, std::vector<Value>& values) {
    std::vector<id> k;
    std::vector<id> v;
    plist::AppendEntries(Obj(dictionary), k, v);
    keys.insert(keys.end(), k.begin(), k.end());
    values.insert(values.end(), v.begin(), v.end());
}

std::string PlatformSource::Describe(Value value) { return ClassNameOf(Obj(value)); }

std::string PlatformSource::TextOf(Value string) { return objc::StringToUTF8(Obj(string)); }

}  // namespace platform::cf::plist
