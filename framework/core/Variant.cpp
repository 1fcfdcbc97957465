/*
 * Converts, compares and hashes values whose kind is known only at run time. Conversions switch on
 * the stored kind and end in Mismatch, which throws, when there is no sensible reading. Comparison
 * first reduces the kinds to a few classes through ClassOf, so that numbers of different widths
 * meet as long double. Equals and Compare share CompareValues and let some classes mix, while
 * KeyEquals and KeyHash form a stricter pair for use as keys and must be changed together: keys
 * that are equal have to hash alike. VariantArray reports its element type in the same codes as
 * Variant::Type and hands out its elements as variants.
 */
#include "framework/core/Variant.h"

#include <cmath>
#include <cstdio>
#include <functional>

#include "framework/core/MemoryBlock.h"

namespace framework {

namespace {

// Every integer of 64 bits and every double is exact as a long double on the
// platforms we build for (x86-64: 64-bit mantissa; AArch64: binary128), so
// numbers of different kinds compare exactly, without rounding.
static_assert(std::numeric_limits<long double>::digits >= 64, "numbers compare exactly");

// The broad classes that comparison works on.
enum class Class { Nil, Boolean, Number, String, Color, Ptr, Date, Object, Array };

// Truncates toward zero and clamps at the ends, since converting an out-of-range double to an
// integer is undefined. NaN becomes 0.
int64_t SaturateToInt64(double d) {
    if (std::isnan(d)) return 0;
    // The bound is 2^63, one above the largest int64_t, because that largest value has no exact
    // double. The lower bound -2^63 is exact and fits, so the test below is a strict one.
    if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (d < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

uint64_t SaturateToUInt64(double d) {
    // Values between -1 and 0 may go on to the cast, which truncates them to 0; from -1 down the
    // cast would be undefined.
    if (std::isnan(d) || d <= -1.0) return 0;
    if (d >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(d);
}

// Compares two numbers; NaN equals NaN and sorts after every other number.
int CompareNumbers(long double a, long double b) {
    const bool na = std::isnan(a), nb = std::isnan(b);
    // NaN has to be settled before the < and > below, which are both false for it and would make
    // it equal to every number. NaN against 5 gives 1, 5 against NaN gives -1.
    if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
    return a < b ? -1 : a > b ? 1 : 0;
}

// Reduces a comparison result of any size to -1, 0 or 1, the values the other comparisons here
// give.
int Sign(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

// Names for the messages of the exceptions. The switch has no default, so that a compiler can warn
// about a kind without a name.
const char* KindName(Variant::Kind k) {
    switch (k) {
        case Variant::Kind::Nil: return "Nil";
        case Variant::Kind::Boolean: return "Boolean";
        case Variant::Kind::Int8: return "Int8";
        case Variant::Kind::Int16: return "Int16";
        case Variant::Kind::Int32: return "Int32";
        case Variant::Kind::Int64: return "Int64";
        case Variant::Kind::UInt8: return "UInt8";
        case Variant::Kind::UInt16: return "UInt16";
        case Variant::Kind::UInt32: return "UInt32";
        case Variant::Kind::UInt64: return "UInt64";
        case Variant::Kind::Single: return "Single";
        case Variant::Kind::Double: return "Double";
        case Variant::Kind::String: return "String";
        case Variant::Kind::Color: return "Color";
        case Variant::Kind::Ptr: return "Ptr";
        case Variant::Kind::Object: return "Object";
        case Variant::Kind::Array: return "Array";
    }
    return "?";
}

// The type code for an array's element type. It must agree with Variant::Type, so that an element
// read as a variant has the code its array reports.
template <class T>
constexpr int ElementCode() {
    // bool is tested before std::integral, which holds for bool too and would make it an Integer.
    // The wide integers come before it for the same reason.
    if constexpr (std::same_as<T, bool>)
        return VariantTypes::Boolean;
    else if constexpr (std::same_as<T, int64_t> || std::same_as<T, uint32_t> || std::same_as<T, uint64_t>)
        return VariantTypes::Int64;
    else if constexpr (std::integral<T>)
        return VariantTypes::Integer;
    else if constexpr (std::same_as<T, float>)
        return VariantTypes::Single;
    else if constexpr (std::same_as<T, double>)
        return VariantTypes::Double;
    else if constexpr (std::same_as<T, String>)
        return VariantTypes::String;
    else if constexpr (std::same_as<T, Color>)
        return VariantTypes::Color;
    else if constexpr (std::same_as<T, void*>)
        return VariantTypes::Ptr;
    else if constexpr (std::same_as<T, Ref<Date>>)
        return VariantTypes::Date;
    else
        return VariantTypes::Object;
}

// Recognises the two words after trimming. The result tells whether the text was one of them;
// `value` is written only then.
bool IsTrueText(const String& s, bool& value) {
    const String t = s.Trim();
    if (t == String("True")) {
        value = true;
        return true;
    }
    if (t == String("False")) {
        value = false;
        return true;
    }
    return false;
}

}  // namespace

// --- kind and type codes ---

namespace {

// Every kind without a case of its own counts as a number, so a new kind that is not numeric needs
// a case here, or NumberOf would read it as 0.
Class ClassOf(const Variant& v) {
    switch (v.StoredKind()) {
        case Variant::Kind::Nil: return Class::Nil;
        case Variant::Kind::Boolean: return Class::Boolean;
        case Variant::Kind::String: return Class::String;
        case Variant::Kind::Color: return Class::Color;
        case Variant::Kind::Ptr: return Class::Ptr;
        case Variant::Kind::Array: return Class::Array;
        case Variant::Kind::Object:
            // Dates are stored as plain objects and are told apart only by their dynamic type. A
            // null reference fails the cast and counts as Object.
            return dynamic_cast<const Date*>(v.Get<Ref<Object>>()->Get()) ? Class::Date : Class::Object;
        default: return Class::Number;
    }
}

// The value of a numeric variant (integers, Single, Double).
long double NumberOf(const Variant& v) {
    switch (v.StoredKind()) {
        case Variant::Kind::Int8: return *v.Get<int8_t>();
        case Variant::Kind::Int16: return *v.Get<int16_t>();
        case Variant::Kind::Int32: return *v.Get<int32_t>();
        case Variant::Kind::Int64: return static_cast<long double>(*v.Get<int64_t>());
        case Variant::Kind::UInt8: return *v.Get<uint8_t>();
        case Variant::Kind::UInt16: return *v.Get<uint16_t>();
        case Variant::Kind::UInt32: return *v.Get<uint32_t>();
        case Variant::Kind::UInt64: return static_cast<long double>(*v.Get<uint64_t>());
        case Variant::Kind::Single: return *v.Get<float>();
        case Variant::Kind::Double: return *v.Get<double>();
        default: return 0;
    }
}

// The cast is unchecked: call this only after ClassOf has given Class::Date.
const Date& DateOf(const Variant& v) { return static_cast<const Date&>(**v.Get<Ref<Object>>()); }

}  // namespace

// Boolean and Color do not count, though both convert to numbers. The list has to match the cases
// of NumberOf, which BooleanValue relies on.
bool Variant::IsNumeric() const noexcept {
    switch (StoredKind()) {
        case Kind::Int8:
        case Kind::Int16:
        case Kind::Int32:
        case Kind::Int64:
        case Kind::UInt8:
        case Kind::UInt16:
        case Kind::UInt32:
        case Kind::UInt64:
        case Kind::Single:
        case Kind::Double: return true;
        default: return false;
    }
}

// Several kinds share a code. UInt32 is reported as Int64 because its upper half, from 2147483648
// on, does not fit a signed 32-bit integer.
int Variant::Type() const {
    switch (StoredKind()) {
        case Kind::Nil: return VariantTypes::Nil;
        case Kind::Boolean: return VariantTypes::Boolean;
        case Kind::Int8:
        case Kind::Int16:
        case Kind::Int32:
        case Kind::UInt8:
        case Kind::UInt16: return VariantTypes::Integer;
        case Kind::Int64:
        case Kind::UInt32:
        case Kind::UInt64: return VariantTypes::Int64;
        case Kind::Single: return VariantTypes::Single;
        case Kind::Double: return VariantTypes::Double;
        case Kind::String: return VariantTypes::String;
        case Kind::Color: return VariantTypes::Color;
        case Kind::Ptr: return VariantTypes::Ptr;
        case Kind::Object: return ClassOf(*this) == Class::Date ? VariantTypes::Date : VariantTypes::Object;
        // An array's code is the array base plus the code of its elements, so an array of Int16
        // gives Array + Integer.
        case Kind::Array: return VariantTypes::Array + Array().ElementType();
    }
    return VariantTypes::Nil;
}

// The reference is to the array that the variant's shared pointer owns, so it must not outlive the
// last variant holding that array.
const VariantArray& Variant::Array() const {
    const auto* a = std::get_if<std::shared_ptr<const VariantArray>>(&v_);
    if (!a) throw TypeMismatchException(std::string("A variant holding ") + KindName(StoredKind()) + " is not an array");
    return **a;
}

int Variant::ArrayElementType() const { return Array().ElementType(); }

// Throws in every case. The conversions depend on this: their branches that call it return no
// value, and some would otherwise run on into the next case. The target is worded with its
// article, as in "A variant holding Ptr cannot be read as a Date".
void Variant::Mismatch(const char* target) const {
    throw TypeMismatchException(std::string("A variant holding ") + KindName(StoredKind()) + " cannot be read as " +
                                target);
}

// --- conversions ---

bool Variant::BooleanValue() const {
    switch (StoredKind()) {
        case Kind::Nil: return false;
        case Kind::Boolean: return *Get<bool>();
        case Kind::String: {
            bool b = false;
            if (IsTrueText(*Get<String>(), b)) return b;
            // Text that is neither word is judged by its number, so "2" reads as true.
            return Get<String>()->Val() != 0;
        }
        default:
            // NaN reads as true, since it differs from 0.
            if (IsNumeric()) return NumberOf(*this) != 0;
            Mismatch("Boolean");
    }
}

int64_t Variant::Int64Value() const {
    switch (StoredKind()) {
        case Kind::Nil: return 0;
        case Kind::Boolean: return *Get<bool>() ? 1 : 0;
        case Kind::Int8: return *Get<int8_t>();
        case Kind::Int16: return *Get<int16_t>();
        case Kind::Int32: return *Get<int32_t>();
        case Kind::Int64: return *Get<int64_t>();
        case Kind::UInt8: return *Get<uint8_t>();
        case Kind::UInt16: return *Get<uint16_t>();
        case Kind::UInt32: return *Get<uint32_t>();
        case Kind::UInt64: {
            const uint64_t u = *Get<uint64_t>();
            // Clamped, because a plain cast would turn 9223372036854775808 into a negative number;
            // it gives 9223372036854775807 instead.
            return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                                   : static_cast<int64_t>(u);
        }
        case Kind::Single: return SaturateToInt64(*Get<float>());
        case Kind::Double: return SaturateToInt64(*Get<double>());
        case Kind::String: return Get<String>()->ValInteger();
        case Kind::Color: return Get<Color>()->Value();
        case Kind::Ptr: return static_cast<int64_t>(reinterpret_cast<uintptr_t>(*Get<void*>()));
        case Kind::Object:
            // A date reads as its total seconds with the fraction dropped. Other objects leave the
            // switch and raise.
            if (ClassOf(*this) == Class::Date) return SaturateToInt64(DateOf(*this).TotalSeconds());
            break;
        case Kind::Array: break;
    }
    Mismatch("an integer");
}

uint64_t Variant::UInt64Value() const {
    switch (StoredKind()) {
        case Kind::Int8:
        case Kind::Int16:
        case Kind::Int32:
        case Kind::Int64: {
            const int64_t v = Int64Value();
            // Negative integers clamp to 0 rather than wrap: -1 would otherwise become
            // 18446744073709551615.
            return v < 0 ? 0 : static_cast<uint64_t>(v);
        }
        // Read directly, because Int64Value would cut the upper half of the range down to the
        // int64_t maximum.
        case Kind::UInt64: return *Get<uint64_t>();
        case Kind::Single: return SaturateToUInt64(*Get<float>());
        case Kind::Double: return SaturateToUInt64(*Get<double>());
        case Kind::String: return SaturateToUInt64(Get<String>()->Val());
        case Kind::Ptr: return reinterpret_cast<uintptr_t>(*Get<void*>());
        case Kind::Object:
            if (ClassOf(*this) == Class::Date) return SaturateToUInt64(DateOf(*this).TotalSeconds());
            Mismatch("an integer");
        default: return static_cast<uint64_t>(Int64Value());  // Nil, Boolean, small unsigned, Color; others raise
    }
}

int32_t Variant::Int32Value() const { return To<int32_t>(); }
uint32_t Variant::UInt32Value() const { return To<uint32_t>(); }

// Integers beyond 2^53 may be rounded, since a double has a 53-bit mantissa. This is why
// comparison goes through NumberOf and not through here.
double Variant::DoubleValue() const {
    switch (StoredKind()) {
        case Kind::Nil: return 0;
        case Kind::Boolean: return *Get<bool>() ? 1 : 0;
        case Kind::Int64: return static_cast<double>(*Get<int64_t>());
        case Kind::UInt64: return static_cast<double>(*Get<uint64_t>());
        case Kind::Single: return *Get<float>();
        case Kind::Double: return *Get<double>();
        case Kind::String: return Get<String>()->Val();
        case Kind::Color: return Get<Color>()->Value();
        case Kind::Ptr: return static_cast<double>(reinterpret_cast<uintptr_t>(*Get<void*>()));
        case Kind::Object:
            if (ClassOf(*this) == Class::Date) return DateOf(*this).TotalSeconds();
            Mismatch("a number");
        case Kind::Array: Mismatch("a number");
        default: return static_cast<double>(NumberOf(*this));  // the narrower integers
    }
}

float Variant::SingleValue() const {
    const double d = DoubleValue();
    // A finite double beyond Single's range becomes the infinity that rounding
    // would give, without the undefined conversion.
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
        return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// Signed and unsigned integers take separate paths so that a large UInt64 keeps its full value.
// Ptr, Array and objects other than dates raise.
String Variant::StringValue() const {
    switch (StoredKind()) {
        case Kind::Nil: return String();
        case Kind::Boolean: return String(*Get<bool>() ? "True" : "False");
        case Kind::Int8:
        case Kind::Int16:
        case Kind::Int32:
        case Kind::Int64: return Str(Int64Value());
        case Kind::UInt8:
        case Kind::UInt16:
        case Kind::UInt32:
        case Kind::UInt64: return Str(UInt64Value());
        case Kind::Single: return Str(static_cast<double>(*Get<float>()));
        case Kind::Double: return Str(*Get<double>());
        case Kind::String: return *Get<String>();
        case Kind::Color: {
            char buf[16];
            // Eight digits with leading zeros: the value 0xFF8000 gives "&h00FF8000". These 10
            // characters and the terminator fit the buffer.
            std::snprintf(buf, sizeof buf, "&h%08X", static_cast<unsigned>(Get<Color>()->Value()));
            return String(buf);
        }
        case Kind::Object:
            if (ClassOf(*this) == Class::Date) return DateOf(*this).SQLDateTime();
            break;
        case Kind::Ptr:
        case Kind::Array: break;
    }
    Mismatch("a String");
}

// Integers and text are taken as a colour's 32 bits; Single, Double and Boolean are refused.
Color Variant::ColorValue() const {
    switch (StoredKind()) {
        case Kind::Nil: return Color();
        case Kind::Color: return *Get<Color>();
        case Kind::Int8:
        case Kind::Int16:
        case Kind::Int32:
        case Kind::Int64:
        case Kind::UInt8:
        case Kind::UInt16:
        case Kind::UInt32:
        case Kind::UInt64:
        case Kind::String: {
            if (StoredKind() == Kind::UInt64 && *Get<uint64_t>() > 0xFFFFFFFFu)
                throw OutOfBoundsException("A colour value has 32 bits");
            const int64_t v = Int64Value();
            // Both signed and unsigned spellings of 32 bits are accepted, so -1 and 4294967295
            // give the same colour, while 4294967296 raises.
            if (v < std::numeric_limits<int32_t>::min() || v > int64_t{0xFFFFFFFF})
                throw OutOfBoundsException("A colour value has 32 bits");
            return Color(static_cast<uint32_t>(v));
        }
        default: Mismatch("a Color");
    }
}

// Text and numbers make a new Date, reading them in the forms that StringValue and DoubleValue
// give for a date: SQL date-time text and total seconds. Nil gives a null reference.
Ref<Date> Variant::DateValue() const {
    switch (StoredKind()) {
        case Kind::Nil: return Ref<Date>();
        case Kind::Object:
            if (ClassOf(*this) == Class::Date) return Get<Ref<Object>>()->Cast<Date>();
            break;
        case Kind::String: {
            auto d = New<Date>();
            d->SetSQLDateTime(*Get<String>());
            return d;
        }
        default:
            if (IsNumeric()) {
                auto d = New<Date>();
                d->SetTotalSeconds(DoubleValue());
                return d;
            }
            break;
    }
    Mismatch("a Date");
}

Ref<Object> Variant::ObjectValue() const {
    if (IsNil()) return Ref<Object>();
    // Get gives null when another kind is stored, so this test also selects the kind. Dates pass
    // as well, being stored as objects.
    if (const auto* o = Get<Ref<Object>>()) return *o;
    Mismatch("an Object");
}

void* Variant::PtrValue() const {
    switch (StoredKind()) {
        case Kind::Nil: return nullptr;
        case Kind::Ptr: return *Get<void*>();
        case Kind::Object:
            // Only objects that implement PtrConvertible have a pointer to offer; the others go on
            // to Mismatch.
            if (const auto* p = dynamic_cast<const PtrConvertible*>(Get<Ref<Object>>()->Get())) return p->NativePtr();
            break;
        case Kind::Int8:
        case Kind::Int16:
        case Kind::Int32:
        // Signed values are widened to 64 bits before the cast, so an Int32 of -1 gives a pointer
        // with all bits set.
        case Kind::Int64: return reinterpret_cast<void*>(static_cast<uintptr_t>(Int64Value()));
        case Kind::UInt8:
        case Kind::UInt16:
        case Kind::UInt32:
        case Kind::UInt64: return reinterpret_cast<void*>(static_cast<uintptr_t>(UInt64Value()));
        default: break;
    }
    Mismatch("a Ptr");
}

// --- comparison ---

namespace {

// The order of two variants; `comparable` is false for pairs of kinds that
// have none.
struct Comparison {
    bool comparable = false;
    int order = 0;
};

// Finds the first rule that fits the two classes. Rules for mixed pairs come in both orders,
// keeping a on the left, so that swapping the arguments reverses the sign of the result.
Comparison CompareValues(const Variant& a, const Variant& b) {
    const Class ca = ClassOf(a), cb = ClassOf(b);
    auto result = [](int order) { return Comparison{true, order}; };
    // Nil sorts before every other value, arrays and objects included, and equals only Nil.
    // Settling it first means that the rules below need not consider it.
    if (ca == Class::Nil || cb == Class::Nil) return result(ca == cb ? 0 : (ca == Class::Nil ? -1 : 1));
    if (ca == Class::Number && cb == Class::Number) return result(CompareNumbers(NumberOf(a), NumberOf(b)));
    if (ca == Class::String && cb == Class::String) return result(Sign(a.Get<String>()->Compare(*b.Get<String>())));
    if (ca == Class::String && cb == Class::Number) return result(CompareNumbers(a.Get<String>()->Val(), NumberOf(b)));
    if (ca == Class::Number && cb == Class::String) return result(CompareNumbers(NumberOf(a), b.Get<String>()->Val()));
    if (ca == Class::Boolean && (cb == Class::Boolean || cb == Class::Number || cb == Class::String)) {
        // A number keeps its value but text is first reduced to true or false. True is therefore
        // below the number 5 (1 against 5) yet equal to the text "5" (1 against 1).
        const long double other = cb == Class::Number ? NumberOf(b) : (b.BooleanValue() ? 1 : 0);
        return result(CompareNumbers(*a.Get<bool>() ? 1 : 0, other));
    }
    if (cb == Class::Boolean && (ca == Class::Number || ca == Class::String)) {
        const long double mine = ca == Class::Number ? NumberOf(a) : (a.BooleanValue() ? 1 : 0);
        return result(CompareNumbers(mine, *b.Get<bool>() ? 1 : 0));
    }
    if (ca == Class::Color && cb == Class::Color)
        return result(CompareNumbers(a.Get<Color>()->Value(), b.Get<Color>()->Value()));
    if (ca == Class::Color && cb == Class::Number) return result(CompareNumbers(a.Get<Color>()->Value(), NumberOf(b)));
    if (ca == Class::Number && cb == Class::Color) return result(CompareNumbers(NumberOf(a), b.Get<Color>()->Value()));
    if (ca == Class::Ptr && cb == Class::Ptr) {
        // std::less gives a total order even for pointers into unrelated objects, which the
        // built-in < does not promise.
        const std::less<void*> less;
        void* pa = *a.Get<void*>();
        void* pb = *b.Get<void*>();
        return result(less(pa, pb) ? -1 : less(pb, pa) ? 1 : 0);
    }
    if (ca == Class::Date && cb == Class::Date) return result(DateOf(a).Compare(DateOf(b)));
    // What is left has no order, for instance a date against a number, a colour against text, or
    // two objects that are not dates.
    return Comparison{};
}

// Objects are equal when they are one object; byte buffers also when they
// hold the same bytes, so that two values of the same kind and content
// compare equal.
bool SameObjectOrContent(const Ref<Object>& x, const Ref<Object>& y) {
    if (x == y) return true;
    // Two separate classes are called MemoryBlock, one in this namespace and one in core. Blocks
    // of different classes do not match each other, whatever their bytes.
    if (const auto* a = dynamic_cast<const MemoryBlock*>(x.Get()))
        if (const auto* b = dynamic_cast<const MemoryBlock*>(y.Get())) return a->Equals(*b);
    if (const auto* a = dynamic_cast<const core::MemoryBlock*>(x.Get()))
        if (const auto* b = dynamic_cast<const core::MemoryBlock*>(y.Get())) return a->Equals(*b);
    return false;
}

}  // namespace

// Objects and arrays are handled here because CompareValues has no order for them. Pairs that
// cannot be compared are unequal and raise nothing, unlike in Compare.
bool Variant::Equals(const Variant& other) const {
    const Class ca = ClassOf(*this), cb = ClassOf(other);
    if (ca == Class::Object && cb == Class::Object) return SameObjectOrContent(*Get<Ref<Object>>(), *other.Get<Ref<Object>>());
    if (ca == Class::Array && cb == Class::Array) {
        const VariantArray& x = Array();
        const VariantArray& y = other.Array();
        if (&x == &y) return true;
        // Element types must match by code, so arrays of Int16 and Int32 can be equal, but arrays
        // of Int32 and Int64 are not, even where their elements would be equal one by one.
        if (x.ElementType() != y.ElementType() || x.Count() != y.Count()) return false;
        for (size_t i = 0; i < x.Count(); ++i)
            if (!x.Element(i).Equals(y.Element(i))) return false;
        return true;
    }
    const Comparison c = CompareValues(*this, other);
    return c.comparable && c.order == 0;
}

// Raises for pairs without an order. An object that is not a date raises even against itself,
// although Equals gives true there, so sorting code cannot take such values.
int Variant::Compare(const Variant& other) const {
    const Comparison c = CompareValues(*this, other);
    if (!c.comparable)
        throw TypeMismatchException(std::string("A variant holding ") + KindName(StoredKind()) +
                                    " cannot be ordered against one holding " + KindName(other.StoredKind()));
    return c.order;
}

bool Variant::KeyEquals(const Variant& a, const Variant& b) {
    const Class ca = ClassOf(a), cb = ClassOf(b);
    // No mixing of classes, unlike Equals: True and the number 1 are equal values but different
    // keys. Numbers of different widths are still one class, so Int32 3 and Double 3.0 are the
    // same key.
    if (ca != cb) return false;
    switch (ca) {
        case Class::Nil: return true;
        case Class::Boolean: return *a.Get<bool>() == *b.Get<bool>();
        // NaN equals NaN here, so a value stored under a NaN key can be found again.
        case Class::Number: return CompareNumbers(NumberOf(a), NumberOf(b)) == 0;
        case Class::String: return *a.Get<String>() == *b.Get<String>();
        case Class::Color: return *a.Get<Color>() == *b.Get<Color>();
        case Class::Ptr: return *a.Get<void*>() == *b.Get<void*>();
        case Class::Date:
        // Identity, not content: two dates of the same moment are equal values but separate keys.
        // An object can thus change while it serves as a key without its hash changing.
        case Class::Object: return a.Get<Ref<Object>>()->Get() == b.Get<Ref<Object>>()->Get();
        case Class::Array: {
            const VariantArray& x = a.Array();
            const VariantArray& y = b.Array();
            if (&x == &y) return true;
            if (x.ElementType() != y.ElementType() || x.Count() != y.Count()) return false;
            for (size_t i = 0; i < x.Count(); ++i)
                if (!KeyEquals(x.Element(i), y.Element(i))) return false;
            return true;
        }
    }
    return false;
}

// Keeps the promise that keys equal under KeyEquals have equal hashes. Unequal keys may share a
// hash and are then told apart by KeyEquals.
size_t Variant::KeyHash() const {
    // Distinct salts keep, say, True, the colour 1 and the number 1 apart.
    constexpr size_t kBoolean = 0x51ed270b, kColor = 0x2545f491, kNil = 0x9e3779b9, kNaN = 0x7f4a7c15;
    switch (ClassOf(*this)) {
        case Class::Nil: return kNil;
        case Class::Boolean: return kBoolean + (*Get<bool>() ? 1 : 0);
        case Class::Number: {
            // Equal numbers of different widths hash alike: integral values
            // through their integer, others through their double.
            const long double v = NumberOf(*this);
            // NaN is caught first, because its different bit patterns are one key but could hash
            // differently as doubles.
            if (std::isnan(v)) return kNaN;
            if (v == std::floor(v)) {
                // Int32 3, UInt64 3 and Double 3.0 all hash as the int64_t 3, and -0.0 hashes as
                // 0. The bounds keep the cast defined: -2^63 is included, 2^63 is not.
                if (v >= -9223372036854775808.0L && v < 9223372036854775808.0L)
                    return std::hash<int64_t>{}(static_cast<int64_t>(v));
                // Takes the numbers from 2^63 up to 2^64, which a UInt64 and a Double can both
                // hold.
                if (v >= 0 && v < 18446744073709551616.0L) return std::hash<uint64_t>{}(static_cast<uint64_t>(v));
            }
            // Fractions, infinities and whole numbers outside the 64-bit ranges end here. Those
            // can only come from a Single or Double, so the cast back to double loses nothing.
            return std::hash<double>{}(static_cast<double>(v));
        }
        // Strings that compare equal as keys must hash alike, so this hash has to ignore every
        // difference that String's == ignores.
        case Class::String: return Get<String>()->CaseBlindHash();
        case Class::Color: return kColor ^ std::hash<uint32_t>{}(Get<Color>()->Value());
        case Class::Ptr: return std::hash<void*>{}(*Get<void*>());
        case Class::Date:
        case Class::Object: return std::hash<const Object*>{}(Get<Ref<Object>>()->Get());
        // Uses only what KeyEquals requires to be the same. Arrays of equal type and length all
        // collide, which costs time in a lookup but does not change its result.
        case Class::Array: return static_cast<size_t>(Array().ElementType()) * 31 + Array().Count();
    }
    return 0;
}

// --- arrays ---

int VariantArray::ElementType() const noexcept {
    // The code comes from the static element type of the stored container, so an empty array still
    // has one.
    return std::visit([](const auto& v) { return ElementCode<typename std::decay_t<decltype(v)>::value_type>(); },
                      elements_);
}

size_t VariantArray::Count() const noexcept {
    return std::visit([](const auto& v) { return v.size(); }, elements_);
}

Variant VariantArray::Element(size_t index) const {
    return std::visit(
        [index](const auto& v) -> Variant {
            // The index is unsigned, so this one test covers both ends; a negative number
            // converted to size_t is far too large and raises too.
            if (index >= v.size())
                throw OutOfBoundsException("Index " + std::to_string(index) + " outside an array of " +
                                           std::to_string(v.size()));
            using T = typename std::decay_t<decltype(v)>::value_type;
            // A container that packs its bools, as std::vector<bool> does, may give a proxy object
            // when indexed; the cast makes it a real bool so that the Boolean constructor is
            // chosen.
            if constexpr (std::same_as<T, bool>)
                return Variant(static_cast<bool>(v[index]));
            else
                return Variant(v[index]);
        },
        elements_);
}

}  // namespace framework
