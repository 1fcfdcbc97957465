/*
 * Converts between platform arrays and framework vectors, Strings and Variants. The constructors
 * gather bare references in a vector and pass them to the platform with callbacks that retain each
 * element, so temporary owners need to live only until that call returns. Reading goes through
 * Count, which is 0 for an empty wrapper and so keeps a null array away from the platform.
 * CreateFromObjectsArray fills a CFMutableArray through Append, which silently skips a Nil value
 * where the constructors of CFArray throw.
 */
#include "corefoundation/CFArray.h"

#include <mutex>

#include "bridge/PointerSizes.h"
#include "corefoundation/CFBundle.h"
#include "corefoundation/CFDate.h"
#include "corefoundation/CFNumber.h"
#include "corefoundation/Conversions.h"
#include "corefoundation/Once.h"
#include "framework/core/Immortal.h"
#include "platform/cf/CoreFoundation.h"

namespace CoreFoundation {

using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;

namespace {

::CFArrayRef AsArray(void* p) { return static_cast<::CFArrayRef>(p); }

[[noreturn]] void ThrowNil() { throw framework::NilObjectException("CFArray: the array or a value is Nil"); }

// The reference an element stands for: the null object's wrapper stands
// for the platform null. A Nil element, or another without a reference,
// is refused.
void* ElementReference(const Ref<CFType>& value) {
    // Tested first because the next line goes through the reference.
    if (value.IsNil()) ThrowNil();
    void* reference = value->Reference();
    if (reference == nullptr) ThrowNil();
    return reference;
}

}  // namespace

uint64_t CFArray::ClassID() {
    // The platform assigns type IDs at run time, so the number is asked for rather than written
    // down; it stays the same for the life of the process.
    static const uint64_t id = ::CFArrayGetTypeID();
    return id;
}

const void* CFArray::DefaultCallbacks() {
    static std::once_flag once;
    // Holds on to the bundle because callbacks points into its data.
    static framework::Immortal<Ref<CFBundle>> bundle;
    static const void* callbacks = nullptr;
    std::call_once(once, [] {
        Ref<CFBundle> found = CFBundle::NewCFBundleFromID("com.apple.CoreFoundation");
        // An exception leaves the once_flag unset, so the next call tries again instead of
        // returning a null pointer.
        if (found.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"found\" is Nil");
        // This symbol is a structure, not a pointer to one, so its address is already what
        // CFArrayCreate expects and nothing is dereferenced.
        callbacks = found->DataPointerNotRetained("kCFTypeArrayCallBacks");
        bundle.Get() = found;
    });
    return callbacks;
}

CFArray::CFArray(const std::vector<Ref<CFType>>& values) {
    std::vector<const void*> references;
    references.reserve(values.size());
    // A refused element throws here, before the platform array exists, so there is nothing to
    // release.
    for (const auto& value : values) references.push_back(ElementReference(value));
    ::CFArrayRef made =
        ::CFArrayCreate(nullptr, references.data(), static_cast<CFIndex>(references.size()),
                        static_cast<const CFArrayCallBacks*>(DefaultCallbacks()));
    // A Create function hands its caller one reference; true passes that reference on to the
    // wrapper, which then has to release it.
    AdoptNoVerify(CFTypeRef{const_cast<__CFArray*>(made)}, true);
}

// The platform strings go straight into the array: a wrapper per element
// would cost more than the string itself.
CFArray::CFArray(const std::vector<String>& values) {
    // Owns the platform strings while references holds only their bare pointers. It must last
    // until CFArrayCreate has retained them, or the array would be built from freed strings.
    std::vector<CFStringRef> strings;
    strings.reserve(values.size());
    std::vector<const void*> references;
    references.reserve(values.size());
    for (const auto& value : values) {
        strings.emplace_back(value);
        if (strings.back().Get() == nullptr) ThrowNil();
        references.push_back(strings.back().Get());
    }
    ::CFArrayRef made =
        ::CFArrayCreate(nullptr, references.data(), static_cast<CFIndex>(references.size()),
                        static_cast<const CFArrayCallBacks*>(DefaultCallbacks()));
    AdoptNoVerify(CFTypeRef{const_cast<__CFArray*>(made)}, true);
}

int64_t CFArray::Count() const { return IsEmpty() ? 0 : ::CFArrayGetCount(AsArray(Handle().p)); }

void* CFArray::Value(int64_t index) const {
    if (IsEmpty()) return nullptr;
    // With three elements 0 to 2 pass, while -1 and 3 throw. An empty wrapper has already returned
    // null, whatever the index.
    if (index < 0 || index >= Count()) throw framework::OutOfBoundsException(framework::OperationName() + ": index " + std::to_string(index) + " is out of range");
    // The pointer is borrowed from the array: a caller that keeps it longer than the array must
    // retain it.
    return const_cast<void*>(::CFArrayGetValueAtIndex(AsArray(Handle().p), index));
}

Ref<CFType> CFArray::CFValue(int64_t index) const {
    if (IsEmpty()) return New<CFType>();
    // False because the array has handed over no reference of its own.
    return CFType::NewObject(CFTypeRef{Value(index)}, false, 0);
}

CFStringRef CFArray::CFStringRefValue(int64_t index) const {
    // Value would answer null for an empty wrapper, and CFGetTypeID cannot take null, so this
    // member throws where CFValue returns an empty CFType.
    if (IsEmpty()) throw framework::OutOfBoundsException(framework::OperationName() + ": out of range (IsEmpty())");
    void* v = Value(index);
    const uint64_t type = ::CFGetTypeID(v);
    if (type != CFString::ClassID()) {
        throw framework::TypeMismatchException(
            ("Value &h" + framework::Hex(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v))) + " at index " +
             framework::Str(index) + " has unexpected type " + CFType::TypeDescription(static_cast<uint32_t>(type)) +
             ".")
                .ToUTF8());
    }
    // Retained, so the string remains valid after the array is gone.
    return CFStringRef::Retain(v);
}

std::vector<String> CFArray::StringValues() const {
    std::vector<String> out;
    const int64_t count = Count();
    if (count <= 0) return out;
    // CFArrayGetValues writes one pointer for each element of the range, so the buffer needs its
    // full size beforehand. The pointers are borrowed and not to be released.
    std::vector<const void*> values(static_cast<size_t>(count));
    ::CFArrayGetValues(AsArray(Handle().p), ::CFRangeMake(0, count), values.data());
    const uint64_t stringType = CFString::ClassID();
    // All the types are checked before any text is converted: a list of two strings and a number
    // throws without converting either string.
    for (const void* value : values) {
        if (::CFGetTypeID(value) != stringType) {
            throw framework::TypeMismatchException("At least one value is not a string");
        }
    }
    out.reserve(values.size());
    for (const void* value : values) out.push_back(PlatformStringText(const_cast<void*>(value)));
    return out;
}

Ref<CFArray> CFArray::Clone() const {
    if (IsEmpty()) return New<CFArray>();
    ::CFArrayRef copy = ::CFArrayCreateCopy(nullptr, AsArray(Handle().p));
    // The copy is shallow: both arrays refer to the same elements. It is also immutable, even when
    // the source is a CFMutableArray.
    return New<CFArray>(CFTypeRef{const_cast<__CFArray*>(copy)}, true);
}

Variant CFArray::Event_VariantValue() { return Variant(Operator_Convert()); }

std::vector<Variant> CFArray::Operator_Convert() const {
    std::vector<Variant> out;
    const int64_t count = Count();
    if (count <= 0) return out;
    std::vector<const void*> values(static_cast<size_t>(count));
    ::CFArrayGetValues(AsArray(Handle().p), ::CFRangeMake(0, count), values.data());
    out.reserve(values.size());
    for (const void* value : values) out.push_back(CFType::VariantOfReference(const_cast<void*>(value)));
    return out;
}

namespace {

// T has to be the element type the storage really holds, since std::get throws on another one; the
// switch in CreateFromObjectsArray makes that match. The callable make turns one element into its
// wrapper.
template <class T, class Make>
void AppendEach(CFMutableArray& array, const framework::VariantArray& source, Make make) {
    for (const auto& element : std::get<std::vector<T>>(source.Storage())) array.Append(make(element));
}

}  // namespace

// Each element by the array's element kind. 64-bit integer arrays convert
// as 32-bit ones do; a kind that has no platform counterpart raises
// TypeMismatchException, but an empty array of any kind is the empty array.
Ref<CFArray> CFArray::CreateFromObjectsArray(const Variant& v) {
    // To the platform a capacity of 0 means no fixed limit, not an array without room.
    auto result = New<CFMutableArray>(0);
    const framework::VariantArray& source = v.Array();
    if (source.Count() == 0) return result;
    CFMutableArray& array = *result;
    switch (source.ElementType()) {
        case framework::VariantTypes::Boolean:
            AppendEach<bool>(array, source, [](bool b) -> Ref<CFType> { return CFBoolean::Get(b); });
            break;
        case framework::VariantTypes::Integer:
        case framework::VariantTypes::Int64:
        case framework::VariantTypes::Double:
        case framework::VariantTypes::String:
            // These four kinds share one loop that reads each element as a Variant and picks the
            // wrapper by that element's own type.
            for (size_t i = 0; i < source.Count(); ++i) {
                const Variant element = source.Element(i);
                if (element.Type() == framework::VariantTypes::String) {
                    array.Append(New<CFString>(element.StringValue()));
                } else if (element.Type() == framework::VariantTypes::Double) {
                    array.Append(New<CFNumber>(Variant(element.DoubleValue())));
                } else {
                    // Whatever is neither String nor Double lands here, so a 32-bit 7 and a 64-bit
                    // 7 both become a CFNumber made from a 64-bit 7.
                    array.Append(New<CFNumber>(Variant(element.Int64Value())));
                }
            }
            break;
        case framework::VariantTypes::Date:
            AppendEach<Ref<framework::Date>>(array, source,
                                             [](const Ref<framework::Date>& d) -> Ref<CFType> { return New<CFDate>(d); });
            break;
        case framework::VariantTypes::Object:
            // Append drops an element for which CFTypeFromVariant gives Nil, so the result can be
            // shorter than the source.
            for (size_t i = 0; i < source.Count(); ++i) array.Append(CFTypeFromVariant(source.Element(i)));
            break;
        default:
            throw framework::TypeMismatchException(framework::OperationName() + ": the value is neither an array nor an object");
    }
    return result;
}

// --- CFMutableArray ---

CFMutableArray::CFMutableArray(int64_t capacity) {
    if (capacity < 0) throw framework::OutOfBoundsException(framework::OperationName() + ": out of range (capacity < 0)");
    ::CFMutableArrayRef made =
        ::CFArrayCreateMutable(nullptr, capacity, static_cast<const CFArrayCallBacks*>(DefaultCallbacks()));
    AdoptNoVerify(CFTypeRef{made}, true);
}

// The delegated constructor makes the array first. As it has completed by then, an exception from
// a later conversion still runs the destructor.
CFMutableArray::CFMutableArray(const std::vector<Variant>& values) : CFMutableArray(0) {
    for (const auto& value : values) Append(CFTypeFromVariant(value));
}

void CFMutableArray::Append(const Ref<CFType>& value) {
    if (IsEmpty() || value.IsNil() || value->IsEmpty()) return;
    ::CFArrayAppendValue(static_cast<::CFMutableArrayRef>(Handle().p), value->Handle().p);
}

void CFMutableArray::Value(int64_t index, const Ref<CFType>& value) {
    // The index is checked before the value, so a bad one throws even for a Nil value. An index
    // equal to Count is refused too: with three elements, 3 throws, although the platform function
    // would append there.
    if (index < 0 || index >= Count()) throw framework::OutOfBoundsException(framework::OperationName() + ": index " + std::to_string(index) + " is out of range");
    // A Nil or empty value leaves the old element in place.
    if (IsEmpty() || value.IsNil() || value->IsEmpty()) return;
    ::CFArraySetValueAtIndex(static_cast<::CFMutableArrayRef>(Handle().p), index, value->Handle().p);
}

}  // namespace CoreFoundation
