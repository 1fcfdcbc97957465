/*
 * Converts between platform dates and byte buffers and the framework's Date and MemoryBlock. Both
 * date directions work in seconds: AbsoluteTimeOf subtracts the interval from 1904 to 2001 and
 * DateOf adds it back, so both rely on the one value fixed at first use. Constructors pass a newly
 * created platform object to AdoptNoVerify together with its ownership. Later calls test IsEmpty
 * before they use the handle, since a wrapper may hold nothing. Delete and Replace also run
 * CheckRange first, so the platform sees only ranges inside the buffer.
 */
#include "corefoundation/CFDate.h"

#include "corefoundation/CFBundle.h"
#include "corefoundation/Functions.h"
#include "platform/cf/CoreFoundation.h"

namespace CoreFoundation {

using framework::New;
using framework::Ref;

namespace {

::CFDateRef AsDate(void* p) { return static_cast<::CFDateRef>(p); }
::CFDataRef AsData(void* p) { return static_cast<::CFDataRef>(p); }
::CFMutableDataRef AsMutableData(void* p) { return static_cast<::CFMutableDataRef>(p); }

// The seconds from 1904-01-01 to 2001-01-01 GMT.
constexpr double kIntervalSince1904 = 3061152000.0;

}  // namespace

// --- CFDate ---

uint64_t CFDate::ClassID() {
    static const uint64_t id = ::CFDateGetTypeID();
    return id;
}

double CFDate::CurrentAbsoluteTime() { return ::CFAbsoluteTimeGetCurrent(); }

// Read from the platform's export once. Should that read fail, the known
// interval serves: leaving it 0 would put every date 97 years off.
double CFDate::AbsoluteTimeIntervalSince1904() {
    // The lambda runs once, under the static's initialisation. It catches everything because an
    // exception leaving it would fail the date conversion that asked, and the initialisation would
    // start again at the next call.
    static const double interval = [] {
        try {
            const Ref<CFBundle> bundle = Carbon::Bundle();
            if (bundle.IsNil()) return kIntervalSince1904;
            const auto* address =
                static_cast<const double*>(bundle->DataPointerNotRetained("kCFAbsoluteTimeIntervalSince1904"));
            // The exported symbol is the double itself, so one read through the address gives the
            // interval.
            return address != nullptr ? *address : kIntervalSince1904;
        } catch (...) {
            return kIntervalSince1904;
        }
    }();
    return interval;
}

CFDate::CFDate() : CFDate(CurrentAbsoluteTime()) {}

CFDate::CFDate(double absoluteTime) {
    // A Create function returns a reference the caller must release; passing true hands that duty
    // to the wrapper.
    AdoptNoVerify(CFTypeRef{const_cast<__CFDate*>(::CFDateCreate(nullptr, absoluteTime))}, true);
}

CFDate::CFDate(const Ref<framework::Date>& d) : CFDate(AbsoluteTimeOf(d)) {}

// The moment itself: a Date near either end of the years may stand for a
// moment that UTC cannot show as a Date.
double CFDate::AbsoluteTimeOf(const Ref<framework::Date>& d) {
    const double moment = d.IsNil() ? framework::Date().UTCSeconds() : d->UTCSeconds();
    // For a Date 3,061,152,060 seconds after the start of 1904 this gives 60, one minute past
    // midnight GMT on 2001-01-01. Earlier dates give negative values.
    return moment - AbsoluteTimeIntervalSince1904();
}

// The 0 of an empty wrapper is also the valid time 2001-01-01 00:00:00 GMT, so callers who care
// must test IsEmpty themselves.
double CFDate::AbsoluteTime() const { return IsEmpty() ? 0 : ::CFDateGetAbsoluteTime(AsDate(Handle().p)); }

Ref<framework::Date> CFDate::DateValue() const {
    if (IsEmpty()) return nullptr;
    return DateOf(AbsoluteTime());
}

// In the offset a new Date has now; a moment that the local zone would show
// past the years keeps its moment in another offset (Date::AtMoment).
Ref<framework::Date> CFDate::DateOf(double absoluteTime) {
    // The offset is today's, not the one in force at the moment converted, so a summer moment
    // converted in winter shows in winter time. The instant is unaffected.
    const double offset = framework::Date().GMTOffset();
    return New<framework::Date>(framework::Date::AtMoment(absoluteTime + AbsoluteTimeIntervalSince1904(), offset));
}

int64_t CFDate::Operator_Compare(const Ref<CFDate>& other) const {
    // The platform comparison needs two real dates, so a Nil or empty side goes to the base class
    // instead.
    if (IsEmpty() || other.IsNil() || other->IsEmpty()) return CFType::Operator_Compare(other.Get());
    return ::CFDateCompare(AsDate(Handle().p), AsDate(other->Handle().p), nullptr);
}

double CFDate::Operator_Subtract(const Ref<CFDate>& other) const {
    // A missing side gives 0, the same answer as two equal dates.
    if (IsEmpty() || other.IsNil() || other->IsEmpty()) return 0;
    return ::CFDateGetTimeIntervalSinceDate(AsDate(Handle().p), AsDate(other->Handle().p));
}

// --- CFData ---

uint64_t CFData::ClassID() {
    static const uint64_t id = ::CFDataGetTypeID();
    return id;
}

CFData::CFData(const Ref<framework::MemoryBlock>& data) {
    if (data.IsNil()) return;
    // A block without a size cannot say how many bytes to copy, so it is refused before the
    // platform call.
    if (!data->HasSize()) throw framework::TypeMismatchException(framework::OperationName() + ": the value is not of the type needed (!data->HasSize())");
    const auto create = detail::Carbon<"CFDataCreate", decltype(::CFDataCreate)>();
    AdoptNoVerify(CFTypeRef{const_cast<__CFData*>(create(nullptr, data->Data(), data->Size()))}, true);
}

int64_t CFData::Length() const {
    if (IsEmpty()) return 0;
    return detail::Carbon<"CFDataGetLength", decltype(::CFDataGetLength)>()(AsData(Handle().p));
}

Ref<framework::MemoryBlock> CFData::BytesOf(void* reference) {
    const int64_t length =
        reference == nullptr ? 0 : detail::Carbon<"CFDataGetLength", decltype(::CFDataGetLength)>()(AsData(reference));
    // The block is made even for length 0, which is why callers never get Nil. The bytes are then
    // copied into it, so later changes to the platform data do not show.
    auto block = New<framework::MemoryBlock>(length > 0 ? length : 0);
    if (length > 0) {
        detail::Carbon<"CFDataGetBytes", decltype(::CFDataGetBytes)>()(AsData(reference),
                                                                                 ::CFRangeMake(0, length), block->Data());
    }
    return block;
}

void CFData::CheckRange(int64_t offset, int64_t length) const {
    // The order of the tests matters: once offset is known to lie within 0 to Length(), the
    // subtraction cannot go negative, and offset + length, which could overflow, is never formed.
    // With 10 bytes, offset 4 and length 6 pass, length 7 raises because 7 > 6, and offset 10 with
    // length 0 passes as the empty range at the end.
    if (offset < 0 || length < 0 || offset > Length() || length > Length() - offset) {
        throw framework::OutOfBoundsException(framework::OperationName() + ": the range " + std::to_string(offset) + ", " + std::to_string(length) + " is out of bounds of " + std::to_string(Length()) + " bytes");
    }
}

// --- CFMutableData ---

CFMutableData::CFMutableData() {
    const auto create = detail::Carbon<"CFDataCreateMutable", decltype(::CFDataCreateMutable)>();
    // A capacity of 0 sets no limit on growth.
    AdoptNoVerify(CFTypeRef{create(nullptr, 0)}, true);
}

CFMutableData::CFMutableData(const Ref<CFData>& d) {
    // An empty source has no reference to copy, so a fresh buffer is made and Append works on the
    // result either way.
    if (d.IsNil() || d->IsEmpty()) {
        const auto create = detail::Carbon<"CFDataCreateMutable", decltype(::CFDataCreateMutable)>();
        AdoptNoVerify(CFTypeRef{create(nullptr, 0)}, true);
        return;
    }
    const auto copy =
        detail::Carbon<"CFDataCreateMutableCopy", decltype(::CFDataCreateMutableCopy)>();
    AdoptNoVerify(CFTypeRef{copy(nullptr, 0, AsData(d->Handle().p))}, true);
}

void CFMutableData::Append(const void* bytes, int64_t length) {
    // This test comes first, so a null pointer is ignored whatever the length, even a negative
    // one.
    if (IsEmpty() || bytes == nullptr) return;
    if (length < 0) throw framework::OutOfBoundsException(framework::OperationName() + ": out of range (length < 0)");
    detail::Carbon<"CFDataAppendBytes", decltype(::CFDataAppendBytes)>()(
        AsMutableData(Handle().p), static_cast<const UInt8*>(bytes), length);
}

void CFMutableData::Append(const framework::String& s) {
    if (s.IsEmpty()) return;
    Append(s.Data(), static_cast<int64_t>(s.LenB()));
}

void CFMutableData::Delete(int64_t offset, int64_t length) {
    if (IsEmpty()) return;
    CheckRange(offset, length);
    detail::Carbon<"CFDataDeleteBytes", decltype(::CFDataDeleteBytes)>()(AsMutableData(Handle().p),
                                                                               ::CFRangeMake(offset, length));
}

void CFMutableData::Replace(int64_t offset, int64_t length, const void* bytes, int64_t newLength) {
    if (IsEmpty()) return;
    // A null pointer leaves newLength unused; Delete does its own range check.
    if (bytes == nullptr) return Delete(offset, length);
    CheckRange(offset, length);
    if (newLength < 0) throw framework::OutOfBoundsException(framework::OperationName() + ": out of range (newLength < 0)");
    // The old and new lengths may differ, and the tail moves to fit: replacing 2 bytes at offset 1
    // of ABCDEF with xyz gives AxyzDEF. A length of 0 inserts without removing anything.
    detail::Carbon<"CFDataReplaceBytes", decltype(::CFDataReplaceBytes)>()(
        AsMutableData(Handle().p), ::CFRangeMake(offset, length), static_cast<const UInt8*>(bytes), newLength);
}

}  // namespace CoreFoundation
