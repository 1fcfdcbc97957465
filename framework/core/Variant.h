// The framework's Variant: one value of any of the framework's kinds (Nil,
// Boolean, integers of every width, Single, Double, String, Color, a raw
// pointer, a framework object, or a one-dimensional array of one of them),
// with the framework's type codes and conversions.
//
// Type codes (`Type()`): 0 Nil, 2 Integer (the integers that fit 32 bits:
// Int8, Int16, Int32, UInt8, UInt16), 3 Int64 (Int64, UInt32, UInt64), 4
// Single, 5 Double, 7 Date, 8 String, 9 Object, 11 Boolean, 16 Color, 26 Ptr;
// an array is 4096 plus the type code of its elements (`ArrayElementType()`),
// where an array of Variants or of objects has the element code 9. The
// integer width stays as stored (`StoredKind()`), and conversions read it
// exactly.
//
// Conversions (the `…Value()` members and `To<T>()`):
// - to numbers: Nil is 0, a Boolean 1 or 0, a String its `Val` ("4.9" 4.9,
//   "12abc" 12), a Color its 32-bit value, a Date its TotalSeconds, a Ptr its
//   address. A result outside the target's range is saturated to it (never
//   wrapped); a Double becomes an integer by truncation toward zero, NaN as 0.
// - to Boolean: numbers are True when not 0; a String "True" or "False"
//   (letter case and surrounding blanks ignored), otherwise its Val is not 0.
// - to String: Booleans "True"/"False", numbers as `Str` writes them, a Color
//   "&hAARRGGBB", a Date its SQLDateTime.
// - to Color: a Color, Nil (black), or an integer between -2^31 and 2^32 - 1
//   taken as the 32-bit value (OutOfBoundsException outside).
// - to Date: a Date, Nil (a Nil Date), a String in SQLDateTime form, or a
//   number as TotalSeconds of a new Date in the local zone.
// - to an object: Nil gives a Nil reference; `ObjectValue<T>()` is the
//   framework's checked cast (IllegalCastException).
// - to Ptr: Nil gives a null pointer, an integer its value, and an object
//   that implements `PtrConvertible` the platform pointer it stands for.
// Every other conversion raises TypeMismatchException.
//
// Equality (`==`) compares values as the framework does: numbers by value
// whatever their width (NaN equals NaN), Strings without regard to case, a
// String and a number by the String's Val, a Boolean with a number as 1 or 0,
// Dates by moment, Colors by value, byte buffers (MemoryBlock) by their
// bytes, other objects by identity, arrays element by element; Nil equals
// only Nil; other mixtures are unequal. `Compare` orders
// the same pairs (Nil first, NaN after every number) and raises
// TypeMismatchException for kinds without an order (objects, arrays, mixed
// kinds).
//
// Arrays are held by value: a Variant keeps its own copy of the elements, and
// copies of that Variant share it read-only.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "framework/core/Color.h"
#include "framework/core/Date.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

// objc.h's `Nil` macro (an Objective-C++ program may import Foundation before
// this header) would rewrite the `Nil` names below: it is set aside while
// this header is read and is back as it was at its end.
#pragma push_macro("Nil")
#undef Nil

namespace framework {

// The framework's variant type codes.
namespace VariantTypes {
inline constexpr int Nil = 0;
inline constexpr int Integer = 2;
inline constexpr int Int64 = 3;
inline constexpr int Single = 4;
inline constexpr int Double = 5;
inline constexpr int Date = 7;
inline constexpr int String = 8;
inline constexpr int Object = 9;
inline constexpr int Boolean = 11;
inline constexpr int Color = 16;
inline constexpr int Ptr = 26;
// Added to the element type code for an array.
inline constexpr int Array = 4096;
}  // namespace VariantTypes

// Implemented by framework objects that stand for a platform object (the
// wrappers of later layers), so that a variant holding one converts to the
// platform pointer: `Variant::PtrValue()` asks `NativePtr()`. A class derives
// from Object and from this interface.
class PtrConvertible {
public:
    virtual ~PtrConvertible() = default;
    virtual void* NativePtr() const = 0;
};

class VariantArray;

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};

class Variant {
public:
    // What a variant stores, the integer width included.
    enum class Kind : uint8_t {
        Nil,
        Boolean,
        Int8,
        Int16,
        Int32,
        Int64,
        UInt8,
        UInt16,
        UInt32,
        UInt64,
        Single,
        Double,
        String,
        Color,
        Ptr,
        Object,
        Array
    };

    Variant() noexcept = default;
    Variant(std::nullptr_t) noexcept {}
    // Exactly bool: a pointer or a number never turns into a Boolean here.
    template <class B>
        requires std::same_as<B, bool>
    Variant(B value) noexcept : v_(std::in_place_type<bool>, value) {}
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    Variant(I value) noexcept : v_(std::in_place_type<FixedInt<I>>, value) {}
    Variant(float value) noexcept : v_(std::in_place_type<float>, value) {}
    Variant(double value) noexcept : v_(std::in_place_type<double>, value) {}
    Variant(const String& value) : v_(std::in_place_type<String>, value) {}
    Variant(String&& value) noexcept : v_(std::in_place_type<String>, std::move(value)) {}
    // Text in UTF-8.
    Variant(const char* utf8) : v_(std::in_place_type<String>, utf8) {}
    Variant(const std::string& utf8) : v_(std::in_place_type<String>, utf8) {}
    Variant(std::string_view utf8) : v_(std::in_place_type<String>, utf8) {}
    Variant(Color value) noexcept : v_(std::in_place_type<Color>, value) {}
    // A raw pointer; a null pointer gives Nil.
    Variant(void* pointer) noexcept {
        if (pointer) v_.emplace<void*>(pointer);
    }
    // A framework object; a Nil reference gives Nil.
    template <class T>
        requires std::derived_from<T, Object>
    Variant(const Ref<T>& object) {
        if (!object.IsNil()) v_.emplace<Ref<Object>>(object);
    }
    // A one-dimensional array (a copy of the elements).
    template <class T>
    Variant(std::vector<T> elements);

    // --- kind and type codes ---
    Kind StoredKind() const noexcept { return static_cast<Kind>(v_.index()); }
    int Type() const;
    bool IsNil() const noexcept { return v_.index() == 0; }
    bool IsArray() const noexcept { return StoredKind() == Kind::Array; }
    // Integers, Single and Double.
    bool IsNumeric() const noexcept;
    // The type code of an array's elements; TypeMismatchException when the
    // variant holds no array.
    int ArrayElementType() const;
    // The array itself (TypeMismatchException when there is none).
    const VariantArray& Array() const;

    // --- conversions (rules above) ---
    bool BooleanValue() const;
    int32_t Int32Value() const;
    int64_t Int64Value() const;
    // The framework's Integer is 64-bit.
    int64_t IntegerValue() const { return Int64Value(); }
    uint32_t UInt32Value() const;
    uint64_t UInt64Value() const;
    float SingleValue() const;
    double DoubleValue() const;
    String StringValue() const;
    Color ColorValue() const;
    Ref<Date> DateValue() const;
    Ref<Object> ObjectValue() const;
    template <class T>
    Ref<T> ObjectValue() const {
        return ObjectValue().template Cast<T>();
    }
    void* PtrValue() const;

    // The value as T: any type a Variant can be made from.
    template <class T>
    T To() const;
    // The array's elements as T, each converted as `To<T>()` does; Nil gives
    // an empty array, any other non-array TypeMismatchException.
    template <class T>
    std::vector<T> ToArray() const;

    // The stored value when it is exactly a T, else nullptr.
    template <class T>
    const T* Get() const noexcept {
        return std::get_if<T>(&v_);
    }

    // --- comparison ---
    bool Equals(const Variant& other) const;
    friend bool operator==(const Variant& a, const Variant& b) { return a.Equals(b); }
    // -1, 0 or 1.
    int Compare(const Variant& other) const;

    // Equality of dictionary keys: Strings without regard to case, numbers by
    // value whatever their width (NaN equals NaN), Booleans, Colors, Ptrs and
    // Nil by value, objects (Dates too) by identity, arrays element by
    // element. Values of different kinds (the text "5" and the number 5,
    // True and 1) are different keys. `KeyHash` agrees with it.
    static bool KeyEquals(const Variant& a, const Variant& b);
    size_t KeyHash() const;

private:
    template <class I>
    using FixedInt = std::conditional_t<
        std::is_signed_v<I>,
        std::conditional_t<sizeof(I) == 1, int8_t,
                           std::conditional_t<sizeof(I) == 2, int16_t,
                                              std::conditional_t<sizeof(I) == 4, int32_t, int64_t>>>,
        std::conditional_t<sizeof(I) == 1, uint8_t,
                           std::conditional_t<sizeof(I) == 2, uint16_t,
                                              std::conditional_t<sizeof(I) == 4, uint32_t, uint64_t>>>>;

    // Alternatives in the order of Kind.
    using Storage = std::variant<std::monostate, bool, int8_t, int16_t, int32_t, int64_t, uint8_t, uint16_t,
                                 uint32_t, uint64_t, float, double, String, Color, void*, Ref<Object>,
                                 std::shared_ptr<const VariantArray>>;

    [[noreturn]] void Mismatch(const char* target) const;

    Storage v_;
};

// The elements of an array variant: a std::vector of one element type.
class VariantArray {
public:
    using Elements = std::variant<std::vector<bool>, std::vector<int8_t>, std::vector<int16_t>, std::vector<int32_t>,
                                  std::vector<int64_t>, std::vector<uint8_t>, std::vector<uint16_t>,
                                  std::vector<uint32_t>, std::vector<uint64_t>, std::vector<float>,
                                  std::vector<double>, std::vector<String>, std::vector<Color>,
                                  std::vector<void*>, std::vector<Ref<Date>>, std::vector<Ref<Object>>,
                                  std::vector<Variant>>;

    template <class V>
    explicit VariantArray(V elements) : elements_(std::move(elements)) {}

    // The type code of the elements (see Variant).
    int ElementType() const noexcept;
    size_t Count() const noexcept;
    // The element at `index` as a Variant; OutOfBoundsException outside.
    Variant Element(size_t index) const;
    const Elements& Storage() const noexcept { return elements_; }

    template <class T>
    std::vector<T> To() const {
        if constexpr (HoldsAlternative<std::vector<T>>()) {
            if (const auto* same = std::get_if<std::vector<T>>(&elements_)) return *same;
        }
        const size_t n = Count();
        std::vector<T> out;
        out.reserve(n);
        for (size_t i = 0; i < n; ++i) out.push_back(Element(i).template To<T>());
        return out;
    }

private:
    template <class V, size_t I = 0>
    static constexpr bool HoldsAlternative() {
        if constexpr (I == std::variant_size_v<Elements>)
            return false;
        else
            return std::is_same_v<V, std::variant_alternative_t<I, Elements>> || HoldsAlternative<V, I + 1>();
    }

    Elements elements_;
};

template <class T>
Variant::Variant(std::vector<T> elements) {
    if constexpr (std::same_as<T, bool>) {
        v_ = std::make_shared<const VariantArray>(std::move(elements));
    } else if constexpr (std::integral<T>) {
        using F = FixedInt<T>;
        if constexpr (std::same_as<F, T>)
            v_ = std::make_shared<const VariantArray>(std::move(elements));
        else
            v_ = std::make_shared<const VariantArray>(std::vector<F>(elements.begin(), elements.end()));
    } else if constexpr (std::same_as<T, float> || std::same_as<T, double> || std::same_as<T, String> ||
                         std::same_as<T, Color> || std::same_as<T, void*> || std::same_as<T, Variant> ||
                         std::same_as<T, Ref<Date>> || std::same_as<T, Ref<Object>>) {
        v_ = std::make_shared<const VariantArray>(std::move(elements));
    } else if constexpr (std::same_as<T, std::string> || std::same_as<T, const char*>) {
        v_ = std::make_shared<const VariantArray>(std::vector<String>(elements.begin(), elements.end()));
    } else if constexpr (IsRef<T>::value) {
        using U = typename IsRef<T>::Target;
        static_assert(std::derived_from<U, Object>, "arrays hold framework objects");
        if constexpr (std::derived_from<U, Date>)
            v_ = std::make_shared<const VariantArray>(std::vector<Ref<Date>>(elements.begin(), elements.end()));
        else
            v_ = std::make_shared<const VariantArray>(std::vector<Ref<Object>>(elements.begin(), elements.end()));
    } else {
        static_assert(sizeof(T) == 0, "no framework array of this element type");
    }
}

template <class T>
T Variant::To() const {
    if constexpr (std::same_as<T, Variant>) {
        return *this;
    } else if constexpr (std::same_as<T, bool>) {
        return BooleanValue();
    } else if constexpr (std::integral<T>) {
        if constexpr (std::is_signed_v<T>) {
            const int64_t v = Int64Value();
            if (v < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
            if (v > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
            return static_cast<T>(v);
        } else {
            const uint64_t v = UInt64Value();
            return v > std::numeric_limits<T>::max() ? std::numeric_limits<T>::max() : static_cast<T>(v);
        }
    } else if constexpr (std::same_as<T, float>) {
        return SingleValue();
    } else if constexpr (std::same_as<T, double>) {
        return DoubleValue();
    } else if constexpr (std::same_as<T, String>) {
        return StringValue();
    } else if constexpr (std::same_as<T, Color>) {
        return ColorValue();
    } else if constexpr (std::same_as<T, void*>) {
        return PtrValue();
    } else if constexpr (std::same_as<T, Ref<Date>>) {
        return DateValue();
    } else if constexpr (IsRef<T>::value) {
        return ObjectValue<typename IsRef<T>::Target>();
    } else {
        static_assert(sizeof(T) == 0, "no conversion of a Variant to this type");
    }
}

template <class T>
std::vector<T> Variant::ToArray() const {
    if (IsNil()) return {};
    return Array().template To<T>();
}

}  // namespace framework

#pragma pop_macro("Nil")
