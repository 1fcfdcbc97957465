/*
 * Converts numbers, booleans and the platform null between platform objects and framework values.
 * A Variant enters through the CFNumber constructor, which picks a platform type of matching
 * width, and ValueOf goes the other way by asking the platform for the stored type. The special
 * numbers, the two booleans and the null are exported constants of the platform, fetched through a
 * bundle and kept in function statics. Those exports are variables holding an object reference, so
 * the symbol's address is read once to reach the object.
 */
#include "corefoundation/CFNumber.h"

#include <cstring>

#include "corefoundation/CFBundle.h"
#include "corefoundation/Conversions.h"
#include "corefoundation/Functions.h"
#include "corefoundation/Once.h"
#include "framework/core/Immortal.h"
#include "platform/cf/CoreFoundation.h"

namespace CoreFoundation {

using framework::New;
using framework::Ref;
using framework::Variant;

namespace {

::CFNumberRef AsNumber(void* p) { return static_cast<::CFNumberRef>(p); }

auto GetValue() { return detail::Carbon<"CFNumberGetValue", decltype(::CFNumberGetValue)>(); }

// A number constant of the Carbon bundle, retained by a new wrapper; Nil
// when the symbol is absent.
Ref<CFNumber> SpecialValue(const char* symbolName) {
    const Ref<CFBundle> bundle = Carbon::Bundle();
    if (bundle.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"bundle\" is Nil");
    void* const* address = static_cast<void* const*>(bundle->DataPointerNotRetained(symbolName));
    if (address == nullptr) return nullptr;
    // The constant belongs to the platform, so ownership is passed as false.
    return New<CFNumber>(CFTypeRef{*address}, false);
}

// Reduces the platform's ordering to exactly -1, 0 or 1.
int64_t SignOf(CFComparisonResult r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); }

}  // namespace

uint64_t CFNumber::ClassID() {
    static const uint64_t id = ::CFNumberGetTypeID();
    return id;
}

CFNumber::CFNumber(const Variant& v) {
    // Eight bytes hold the widest value copied here, a double or a 64-bit integer. The type set
    // beside each copy must match its width, because CFNumberCreate reads as many bytes as the
    // type implies.
    char buffer[8] = {};
    CFNumberType type = 0;
    switch (v.Type()) {
        case framework::VariantTypes::Double: {
            const double d = v.DoubleValue();
            std::memcpy(buffer, &d, sizeof d);
            type = kCFNumberFloat64Type;
            break;
        }
        case framework::VariantTypes::Integer: {
            const int32_t i = v.Int32Value();
            std::memcpy(buffer, &i, sizeof i);
            type = kCFNumberSInt32Type;
            break;
        }
        case framework::VariantTypes::Int64: {
            if (detail::IsBeyondSigned64(v)) {
                // The platform's 64-bit integer type is signed, so a larger unsigned value is
                // stored as 128 bits with a zero high half. For example, 9223372036854775808 (2 to
                // the power 63) becomes high 0 and low 9223372036854775808, where a signed 64-bit
                // read would make it negative.
                const CFSInt128Struct wide{0, v.UInt64Value()};
                AdoptNoVerify(CFTypeRef{const_cast<__CFNumber*>(::CFNumberCreate(nullptr, kCFNumberSInt128Type, &wide))},
                              true);
                return;
            }
            const int64_t i = v.Int64Value();
            std::memcpy(buffer, &i, sizeof i);
            type = kCFNumberSInt64Type;
            break;
        }
        default:
            throw framework::TypeMismatchException(framework::OperationName() + ": the value is not a number");
    }
    AdoptNoVerify(CFTypeRef{const_cast<__CFNumber*>(::CFNumberCreate(nullptr, type, buffer))}, true);
}

Ref<CFNumber> CFNumber::NaN() {
    // The flag and the slot are statics of this method, so each special value is computed
    // independently of the other two.
    static std::once_flag once;
    static framework::Immortal<Ref<CFNumber>> value;
    return detail::ComputeOnce(once, value.Get(), [] { return SpecialValue("kCFNumberNaN"); });
}

Ref<CFNumber> CFNumber::NegativeInfinity() {
    static std::once_flag once;
    static framework::Immortal<Ref<CFNumber>> value;
    return detail::ComputeOnce(once, value.Get(), [] { return SpecialValue("kCFNumberNegativeInfinity"); });
}

Ref<CFNumber> CFNumber::PositiveInfinity() {
    static std::once_flag once;
    static framework::Immortal<Ref<CFNumber>> value;
    return detail::ComputeOnce(once, value.Get(), [] { return SpecialValue("kCFNumberPositiveInfinity"); });
}

double CFNumber::DoubleValue() const {
    double value = 0;
    // The platform's success flag is ignored in these three getters, so a value that does not fit
    // the type asked for yields the platform's approximation: 3.7 read as an integer gives 3.
    // ValueOf does check the flag.
    if (!IsEmpty()) GetValue()(AsNumber(Handle().p), kCFNumberDoubleType, &value);
    return value;
}

int64_t CFNumber::Int64Value() const {
    int64_t value = 0;
    if (!IsEmpty()) GetValue()(AsNumber(Handle().p), kCFNumberSInt64Type, &value);
    return value;
}

int64_t CFNumber::IntegerValue() const {
    // Only 32 bits are read, then widened with the sign; use Int64Value for larger numbers.
    int32_t value = 0;
    if (!IsEmpty()) GetValue()(AsNumber(Handle().p), kCFNumberSInt32Type, &value);
    return value;
}

bool CFNumber::IsFloat() const { return !IsEmpty() && ::CFNumberIsFloatType(AsNumber(Handle().p)) != 0; }

int64_t CFNumber::Type() const {
    // No platform number type has the value 0, so it marks an empty wrapper unmistakably.
    if (IsEmpty()) return 0;
    return detail::Carbon<"CFNumberGetType", decltype(::CFNumberGetType)>()(AsNumber(Handle().p));
}

Variant CFNumber::ValueOf(void* reference) {
    if (reference == nullptr) return nullptr;
    const int64_t type = detail::Carbon<"CFNumberGetType", decltype(::CFNumberGetType)>()(AsNumber(reference));
    char buffer[8] = {};
    // The stored types are grouped by how they are read: 32-bit float, 32-bit integer, 64-bit
    // integer, 128-bit integer, and double for the rest. A read that the platform reports as
    // failed or inexact gives a Nil Variant instead of an altered number.
    switch (type) {
        case 5:
        case 12: {
            if (!GetValue()(AsNumber(reference), kCFNumberFloat32Type, buffer)) return nullptr;
            float f;
            std::memcpy(&f, buffer, sizeof f);
            // Widening is exact, so the float nearest 0.1 appears as about 0.10000000149 and not
            // as 0.1.
            return static_cast<double>(f);
        }
        case 1: case 2: case 3: case 7: case 8: case 9: case 10: case 14: case 15: {
            if (!GetValue()(AsNumber(reference), kCFNumberSInt32Type, buffer)) return nullptr;
            int32_t i;
            std::memcpy(&i, buffer, sizeof i);
            return i;
        }
        case 4:
        case 11: {
            if (!GetValue()(AsNumber(reference), kCFNumberSInt64Type, buffer)) return nullptr;
            int64_t i;
            std::memcpy(&i, buffer, sizeof i);
            return i;
        }
        case kCFNumberSInt128Type: {
            // Above the signed range: an unsigned 64-bit integer, exact.
            CFSInt128Struct wide{};
            // A nonzero high half means a negative number or one of at least 2 to the power 64.
            // Without this test the latter, high 1 and low 0, would come back as 0.
            if (!GetValue()(AsNumber(reference), kCFNumberSInt128Type, &wide) || wide.high != 0) return nullptr;
            return wide.low;
        }
        default: {
            if (!GetValue()(AsNumber(reference), kCFNumberFloat64Type, buffer)) return nullptr;
            double d;
            std::memcpy(&d, buffer, sizeof d);
            return d;
        }
    }
}

int64_t CFNumber::Operator_Compare(const Ref<CFNumber>& other) const {
    if (IsEmpty() || other.IsNil() || other->IsEmpty()) return CFType::Operator_Compare(other.Get());
    // The platform compares by numeric value across types, so an integer 2 and a double 2.0 are
    // equal.
    return SignOf(::CFNumberCompare(AsNumber(Handle().p), AsNumber(other->Handle().p), nullptr));
}

// --- CFBoolean ---

namespace {

// Index 0 is false and index 1 is true. The flag tells a completed cache from a default one, whose
// two references are Nil.
struct BooleanCache {
    Ref<CFBoolean> values[2];
    bool made = false;
};

BooleanCache MakeCache() {
    BooleanCache cache;
    // The order must match the indexes that Get uses.
    const char* const names[2] = {"kCFBooleanFalse", "kCFBooleanTrue"};
    for (int b = 0; b < 2; ++b) {
        const Ref<CFBundle> bundle = Bundle();
        if (bundle.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"bundle\" is Nil");
        void* const* address = static_cast<void* const*>(bundle->DataPointerNotRetained(names[b]));
        // An absent symbol gives an empty wrapper rather than Nil, and BooleanValue reads that as
        // false.
        cache.values[b] = New<CFBoolean>(CFTypeRef{address ? *address : nullptr}, false);
    }
    cache.made = true;
    return cache;
}

}  // namespace

uint64_t CFBoolean::ClassID() {
    static const uint64_t id = ::CFBooleanGetTypeID();
    return id;
}

Ref<CFBoolean> CFBoolean::Get(bool b) {
    static std::once_flag once;
    static framework::Immortal<BooleanCache> cache;
    const BooleanCache& made = detail::ComputeOnce(once, cache.Get(), MakeCache);
    // A slot still at its default value raises here instead of handing out a Nil boolean.
    if (!made.made) throw framework::NilObjectException(framework::OperationName() + ": an argument is Nil");
    return made.values[b ? 1 : 0];
}

Ref<CFBoolean> CFBoolean::Get(CFTypeRef reference) {
    // The reference must be a platform boolean. Its value selects the shared wrapper, so no new
    // one is made.
    return Get(::CFBooleanGetValue(static_cast<::CFBooleanRef>(reference.p)) != 0);
}

// Borrows the handle of the shared wrapper, hence no ownership.
CFBoolean::CFBoolean(bool b) : CFType(Get(b)->Handle(), false, ClassID()) {}

bool CFBoolean::BooleanValue() const {
    return !IsEmpty() && ::CFBooleanGetValue(static_cast<::CFBooleanRef>(Handle().p)) != 0;
}

int64_t CFBoolean::Operator_Compare(bool b) const {
    const bool mine = BooleanValue();
    if (mine == b) return 0;
    // False sorts before true: false against true gives -1, and true against false gives 1.
    return b ? -1 : 1;
}

int64_t CFBoolean::Operator_Compare(const Ref<CFBoolean>& other) const {
    // Nil sorts before both values, whereas an empty wrapper compares as false.
    if (other.IsNil()) return 1;
    return Operator_Compare(other->BooleanValue());
}

// --- CFNull ---

uint64_t CFNull::ClassID() {
    static const uint64_t id = ::CFNullGetTypeID();
    return id;
}

void* CFNull::Reference() const {
    static std::once_flag once;
    static void* null = nullptr;
    // The null is a single shared object, so its bare pointer can be kept without a wrapper. If
    // the symbol is absent the answer is nullptr, which the dictionary's list constructor refuses
    // as an entry.
    return detail::ComputeOnce(once, null, []() -> void* {
        const Ref<CFBundle> bundle = Carbon::Bundle();
        if (bundle.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"bundle\" is Nil");
        void* const* address = static_cast<void* const*>(bundle->DataPointerNotRetained("kCFNull"));
        return address ? *address : nullptr;
    });
}

}  // namespace CoreFoundation
