// The CoreFoundation collections through a small language of calls: each
// input is a program of one-byte operations on eight registers of values
// (numbers, NaN and the infinities, booleans, null, strings, dates, data,
// arrays, dictionaries), with their arguments taken from the bytes that
// follow: indexes and ranges at and past every limit, collections put into
// themselves and shared many times over. Every call must come back (the
// fuzzer's time-out stands for a hang), and what it answers must agree
// with what was done: a value set under a key is found under it, an
// element inserted stands where it went, a refused index or range changes
// nothing and writes nothing past the caller's buffer, copies keep every
// entry, equal values hash alike and equality is symmetric.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "platform/cf/CoreFoundation.h"
#include "platform/objc/AutoreleasePool.h"

namespace {

// Interprets the input as a program and runs it on CoreFoundation values. Program hands out the
// bytes in order; Machine decodes an operation from them, reads its operands and makes the call.
// Values live in registers that each own one reference, while mutable arrays and dictionaries are
// also listed apart: the list tells whether an edit should take, and lets rings be broken at the
// end. Editing steps note the state before a call and compare it with the state after, so operands
// and old counts have to be read first.
class Program {
public:
    Program(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    // Past the end this gives 0, so an operation begun on the last byte still gets all its
    // operands. An input of the single byte 7 is an insert into register 0 at Index() -1 of
    // register 0.
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    template <class T>
    T Value() {
        // Takes bytes in memory order, so any bit pattern can come out, for floating point also
        // NaN. The copy by memcpy avoids reading through a misaligned or wrongly typed pointer.
        T v{};
        uint8_t bytes[sizeof(T)] = {};
        for (auto& b : bytes) b = Byte();
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
    // Small values mostly, and the limits and a few past them now and then.
    CFIndex Index() {
        // Remainders 5 to 7 use the rest of the same byte and give 0 to 31: choice 45 has
        // remainder 5 and yields 45 / 8 = 5. Case 4 gives -128 to 127 from one more byte, case 3
        // takes eight more.
        const uint8_t choice = Byte();
        switch (choice % 8) {
            case 0: return -1;
            case 1: return INT64_MAX;
            case 2: return INT64_MIN;
            case 3: return Value<int64_t>();
            case 4: return static_cast<CFIndex>(Byte()) - 128;
            default: return choice / 8;
        }
    }
    CFRange Range() {
        // The location is read in a statement of its own because C++ leaves the order of
        // evaluating arguments open. With two Index() calls in one argument list, the same input
        // could mean different ranges under different compilers.
        const CFIndex location = Index();
        return CFRangeMake(location, Index());
    }

private:
    // Borrowed from the caller of the target, not copied: a Program must not outlive that call.
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

constexpr int kRegisters = 8;
// Caps the work one long input can ask for. Mutable() walks a list that grows with each container
// made, so the cost of a step rises as a program goes on.
constexpr size_t kMostOperations = 4096;

class Machine {
public:
    // The order matters. An array in a register that was appended to itself has three references:
    // the register's, the one in containers_ and its own. Emptying takes it to two, the registers
    // to one, the last loop to none; without emptying, one would remain. Only mutable containers
    // need this, since an immutable one holds just values that existed before it and cannot close
    // a ring by itself.
    ~Machine() {
        // Collections may hold each other in a ring; emptied, every one goes.
        for (CFTypeRef c : containers_) {
            // While this loop runs containers_ still owns a reference to each entry, so emptying
            // one container cannot free another that is yet to be visited.
            if (CFGetTypeID(c) == CFArrayGetTypeID()) CFArrayRemoveAllValues((CFMutableArrayRef)c);
            if (CFGetTypeID(c) == CFDictionaryGetTypeID()) CFDictionaryRemoveAllValues((CFMutableDictionaryRef)c);
        }
        for (CFTypeRef r : registers_) Release(r);
        for (CFTypeRef c : containers_) CFRelease(c);
    }

    void Run(Program& p) {
        for (size_t n = 0; n < kMostOperations && p.More(); ++n) Step(p);
    }

private:
    // CFRelease does not take null, and registers start out empty or become so when a create call
    // fails.
    static void Release(CFTypeRef r) {
        if (r != nullptr) CFRelease(r);
    }
    // Null is tested first because CFGetTypeID needs an object. Mutable and immutable arrays share
    // one type ID, so this says nothing about whether an edit will take; Mutable() answers that.
    static bool IsArray(CFTypeRef r) { return r != nullptr && CFGetTypeID(r) == CFArrayGetTypeID(); }
    static bool IsDictionary(CFTypeRef r) { return r != nullptr && CFGetTypeID(r) == CFDictionaryGetTypeID(); }
    static bool IsData(CFTypeRef r) { return r != nullptr && CFGetTypeID(r) == CFDataGetTypeID(); }
    // Keys are values, not collections: collections as keys are copied and
    // hashed by their contents, which no property list has.
    static bool IsLeaf(CFTypeRef r) { return r != nullptr && !IsArray(r) && !IsDictionary(r); }

    // Costs one byte; 13 picks register 5. Callers that store a result keep the reference to the
    // slot, the others copy the pointer without retaining it, so it is good only until that
    // register is overwritten.
    CFTypeRef& Reg(Program& p) { return registers_[p.Byte() % kRegisters]; }
    // Takes over the caller's reference to the value, so a borrowed object has to be retained
    // before it is passed in. Null is allowed and empties the slot. The old value is released
    // first, which is why a result made from it must be complete by now.
    void Put(CFTypeRef& slot, CFTypeRef value) {
        Release(slot);
        slot = value;
    }
    // A new mutable container, kept for the ring-breaking at the end.
    void PutContainer(CFTypeRef& slot, CFTypeRef value) {
        // This second reference keeps the container alive after its register is overwritten. Its
        // address can then not be reused by a later object, which the pointer comparison in
        // Mutable() depends on.
        if (value != nullptr) containers_.push_back(CFRetain(value));
        Put(slot, value);
    }
    // Compares identity, not equality: an immutable copy equal to a listed array must still answer
    // false. Only arrays and dictionaries are listed, so for mutable data the answer is false as
    // well.
    bool Mutable(CFTypeRef r) {
        for (CFTypeRef c : containers_) {
            if (c == r) return true;
        }
        return false;
    }

    void NewNumber(Program& p, CFTypeRef& slot) {
        switch (p.Byte() % 6) {
            case 0: {
                const auto v = p.Value<int32_t>();
                Put(slot, CFNumberCreate(nullptr, kCFNumberSInt32Type, &v));
                break;
            }
            case 1: {
                const auto v = p.Value<int64_t>();
                Put(slot, CFNumberCreate(nullptr, kCFNumberSInt64Type, &v));
                break;
            }
            case 2: {
                const auto v = p.Value<double>();
                Put(slot, CFNumberCreate(nullptr, kCFNumberFloat64Type, &v));
                break;
            }
            case 3: {
                const auto v = p.Value<float>();
                Put(slot, CFNumberCreate(nullptr, kCFNumberFloat32Type, &v));
                break;
            }
            case 4: {
                const CFTypeRef constants[] = {kCFNumberNaN, kCFNumberPositiveInfinity, kCFNumberNegativeInfinity,
                                               kCFBooleanTrue, kCFBooleanFalse, kCFNull};
                // The constants are not ours, so they are retained to balance the release when the
                // slot is next overwritten.
                Put(slot, CFRetain(constants[p.Byte() % 6]));
                break;
            }
            default: {
                // Negative zero compares equal to 0.0 though its bits differ, and a NaN is unequal
                // even to itself under ==. Such values put the rule in Compare(), that equal
                // values hash alike, to the test.
                const double v = p.Byte() % 2 ? -0.0 : -std::nan("7");
                Put(slot, CFNumberCreate(nullptr, kCFNumberFloat64Type, &v));
            }
        }
    }

    void NewString(Program& p, CFTypeRef& slot) {
        const CFStringEncoding encodings[] = {kCFStringEncodingUTF8, kCFStringEncodingISOLatin1,
                                              kCFStringEncodingUTF16LE};
        const CFStringEncoding encoding = encodings[p.Byte() % 3];
        uint8_t bytes[32];
        // Gives 0 to 31 bytes, which need not be valid in the chosen encoding, and UTF-16 may get
        // an odd number. If no string can be made the result is null and the register ends up
        // empty.
        const size_t n = p.Byte() % sizeof bytes;
        for (size_t i = 0; i < n; ++i) bytes[i] = p.Byte();
        Put(slot, CFStringCreateWithBytes(nullptr, bytes, static_cast<CFIndex>(n), encoding, false));
    }

    void NewData(Program& p, CFTypeRef& slot) {
        uint8_t bytes[64];
        // Gives 0 to 63 bytes. The data made here is immutable; mutable data comes from Copy().
        const size_t n = p.Byte() % sizeof bytes;
        for (size_t i = 0; i < n; ++i) bytes[i] = p.Byte();
        Put(slot, CFDataCreate(nullptr, bytes, static_cast<CFIndex>(n)));
    }

    void Insert(Program& p, bool replace) {
        // All three operands are read before the type is tested, so a register of the wrong type
        // does not shift the meaning of the bytes that follow.
        const CFTypeRef array = Reg(p);
        const CFIndex index = p.Index();
        const CFTypeRef value = Reg(p);
        if (!IsArray(array)) return;
        const CFIndex before = CFArrayGetCount((CFArrayRef)array);
        if (replace) {
            CFArraySetValueAtIndex((CFMutableArrayRef)array, index, value);
        } else {
            CFArrayInsertValueAtIndex((CFMutableArrayRef)array, index, value);
        }
        const CFIndex after = CFArrayGetCount((CFArrayRef)array);
        // An insert may go at the end, a replacement needs an element that is there. With three
        // elements, index 3 inserts and makes four, but as a replacement it must be refused and
        // leave three. An immutable array or a null value must leave the count alone too.
        const bool takes = Mutable(array) && value != nullptr && index >= 0 &&
                           (replace ? index < before : index <= before);
        HOSTBIND_FUZZ_CHECK(after == before + (takes && !replace ? 1 : 0));
        if (takes) HOSTBIND_FUZZ_CHECK(CFArrayGetValueAtIndex((CFArrayRef)array, index) == value);
    }

    void GetValues(Program& p) {
        const CFTypeRef array = Reg(p);
        const CFRange range = p.Range();
        if (!IsArray(array)) return;
        const CFIndex count = CFArrayGetCount((CFArrayRef)array);
        // The length is compared with what is left after the location, since adding the two could
        // overflow. With 5 elements, location 3 and length INT64_MAX, the test is against 5 - 3 =
        // 2 and fails. Location 5 with length 0 counts as inside.
        const bool inside = range.location >= 0 && range.length >= 0 && range.location <= count &&
                            range.length <= count - range.location;
        // A range past the array gets a buffer of one slot: nothing may be
        // written to it, let alone past it.
        std::vector<const void*> buffer(inside ? static_cast<size_t>(range.length) + 1 : 1, nullptr);
        CFArrayGetValues((CFArrayRef)array, range, buffer.data());
        if (!inside) HOSTBIND_FUZZ_CHECK(buffer[0] == nullptr);
        // The test of inside has to stay in the loop condition: a refused range may carry a huge
        // length, while its buffer has one slot.
        for (CFIndex i = 0; inside && i < range.length; ++i) {
            HOSTBIND_FUZZ_CHECK(buffer[static_cast<size_t>(i)] ==
                                CFArrayGetValueAtIndex((CFArrayRef)array, range.location + i));
        }
        // The range goes in unchecked and the answer is dropped; the call only has to return, also
        // when register 0 is empty.
        CFArrayContainsValue((CFArrayRef)array, range, registers_[0]);
    }

    void SetEntry(Program& p, bool add) {
        const CFTypeRef dictionary = Reg(p);
        const CFTypeRef key = Reg(p);
        const CFTypeRef value = Reg(p);
        if (!IsDictionary(dictionary) || !IsLeaf(key)) return;
        // Read before the call because adding keeps an existing entry while setting replaces it.
        // If the key stands for A, adding B must still find A, and setting B must find B.
        const bool had = CFDictionaryContainsKey((CFDictionaryRef)dictionary, key);
        const void* old = CFDictionaryGetValue((CFDictionaryRef)dictionary, key);
        if (add) {
            CFDictionaryAddValue((CFMutableDictionaryRef)dictionary, key, value);
        } else {
            CFDictionarySetValue((CFMutableDictionaryRef)dictionary, key, value);
        }
        // With an immutable dictionary or a null value the call has only to return; no result is
        // compared.
        if (!Mutable(dictionary) || value == nullptr) return;
        // The key is found under the object it was set with.
        HOSTBIND_FUZZ_CHECK(CFDictionaryGetValue((CFDictionaryRef)dictionary, key) == (add && had ? old : value));
    }

    void RemoveEntry(Program& p) {
        const CFTypeRef dictionary = Reg(p);
        const CFTypeRef key = Reg(p);
        if (!IsDictionary(dictionary) || !IsLeaf(key)) return;
        const CFIndex before = CFDictionaryGetCount((CFDictionaryRef)dictionary);
        // Whether the key was present decides the expected count: removing an absent key must
        // leave it as it was.
        const bool had = CFDictionaryContainsKey((CFDictionaryRef)dictionary, key);
        CFDictionaryRemoveValue((CFMutableDictionaryRef)dictionary, key);
        if (!Mutable(dictionary)) return;
        HOSTBIND_FUZZ_CHECK(!CFDictionaryContainsKey((CFDictionaryRef)dictionary, key));
        HOSTBIND_FUZZ_CHECK(CFDictionaryGetCount((CFDictionaryRef)dictionary) == before - (had ? 1 : 0));
    }

    // Every key read back finds its own value; a copy holds each entry.
    static void CheckEntries(CFDictionaryRef dictionary, CFDictionaryRef copy) {
        const CFIndex n = CFDictionaryGetCount(dictionary);
        // One slot more than needed, so that an empty dictionary still gives vectors with storage
        // behind data().
        std::vector<const void*> keys(static_cast<size_t>(n) + 1), values(static_cast<size_t>(n) + 1);
        CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
        for (CFIndex i = 0; i < n; ++i) {
            // Values are compared as pointers, as the dictionary retains them and does not copy
            // them. A NaN used as a key has to be found again as well.
            HOSTBIND_FUZZ_CHECK(CFDictionaryGetValue(dictionary, keys[static_cast<size_t>(i)]) == values[static_cast<size_t>(i)]);
            if (copy != nullptr) {
                HOSTBIND_FUZZ_CHECK(CFDictionaryGetValue(copy, keys[static_cast<size_t>(i)]) == values[static_cast<size_t>(i)]);
            }
        }
        // Each entry was found in the copy above, so an equal count means the copy holds nothing
        // besides them.
        if (copy != nullptr) HOSTBIND_FUZZ_CHECK(CFDictionaryGetCount(copy) == n);
    }

    void Copy(Program& p, bool mutableCopy) {
        const CFTypeRef source = Reg(p);
        // Source and slot may be the same register. The copy is therefore made and checked before
        // it is stored, and the source is not touched after that, since storing may have freed it.
        CFTypeRef& slot = Reg(p);
        if (IsArray(source)) {
            // A capacity of 0 sets no limit on how far the copy may grow.
            const CFTypeRef copy = mutableCopy ? CFArrayCreateMutableCopy(nullptr, 0, (CFArrayRef)source)
                                               : CFArrayCreateCopy(nullptr, (CFArrayRef)source);
            HOSTBIND_FUZZ_CHECK(copy != nullptr);
            HOSTBIND_FUZZ_CHECK(CFArrayGetCount((CFArrayRef)copy) == CFArrayGetCount((CFArrayRef)source));
            if (mutableCopy) {
                PutContainer(slot, copy);
            } else {
                // Left out of containers_, so Mutable() answers false for it and later edits are
                // expected to change nothing.
                Put(slot, copy);
            }
        } else if (IsDictionary(source)) {
            const CFTypeRef copy = mutableCopy ? CFDictionaryCreateMutableCopy(nullptr, 0, (CFDictionaryRef)source)
                                               : CFDictionaryCreateCopy(nullptr, (CFDictionaryRef)source);
            HOSTBIND_FUZZ_CHECK(copy != nullptr);
            CheckEntries((CFDictionaryRef)source, (CFDictionaryRef)copy);
            if (mutableCopy) {
                PutContainer(slot, copy);
            } else {
                Put(slot, copy);
            }
        } else if (IsData(source)) {
            // Data is copied as mutable whichever kind of copy was asked for; this is where
            // DataEdit() gets data it can change.
            Put(slot, CFDataCreateMutableCopy(nullptr, 0, (CFDataRef)source));
        }
    }

    void Compare(Program& p) {
        const CFTypeRef a = Reg(p);
        const CFTypeRef b = Reg(p);
        const bool ab = CFEqual(a, b);
        // The cast turns Boolean, an integer type, into a bool, so that two different non-zero
        // answers would still count as agreeing.
        HOSTBIND_FUZZ_CHECK(ab == static_cast<bool>(CFEqual(b, a)));
        // Holds for NaN too: unlike == on doubles, CFEqual must find an object equal to itself.
        if (a != nullptr) HOSTBIND_FUZZ_CHECK(CFEqual(a, a));
        if (ab) HOSTBIND_FUZZ_CHECK(CFHash(a) == CFHash(b));
    }

    void Make(Program& p, bool dictionary) {
        CFTypeRef& slot = Reg(p);
        // The remainder by 9 gives 0 to 8, which just fits the two arrays of eight.
        const size_t n = p.Byte() % 9;
        const void* keys[8];
        const void* values[8];
        for (size_t i = 0; i < n; ++i) {
            // Keys are read even when an array is made and does not use them, so an element costs
            // two bytes in either case.
            keys[i] = registers_[p.Byte() % kRegisters];
            values[i] = registers_[p.Byte() % kRegisters];
        }
        if (!dictionary) {
            Put(slot, CFArrayCreate(nullptr, values, static_cast<CFIndex>(n), &kCFTypeArrayCallBacks));
            return;
        }
        for (size_t i = 0; i < n; ++i) {
            // One collection or empty register among the keys drops the whole operation, and the
            // slot keeps its old value.
            if (!IsLeaf(keys[i])) return;
        }
        // Values are not tested, so they may be null, and the same key may come twice. The result
        // is not listed as mutable.
        Put(slot, CFDictionaryCreate(nullptr, keys, values, static_cast<CFIndex>(n), &kCFTypeDictionaryKeyCallBacks,
                                     &kCFTypeDictionaryValueCallBacks));
    }

    void DataEdit(Program& p) {
        const CFTypeRef data = Reg(p);
        const uint8_t what = p.Byte() % 4;
        const CFRange range = p.Range();
        if (!IsData(data)) return;
        const CFIndex length = CFDataGetLength((CFDataRef)data);
        const bool inside = range.location >= 0 && range.length >= 0 && range.location <= length &&
                            range.length <= length - range.location;
        switch (what) {
            case 0: {
                // The filler is not zero, so that a zero written for a refused range would show in
                // the first byte.
                std::vector<UInt8> buffer(inside ? static_cast<size_t>(range.length) + 1 : 1, 0xAB);
                CFDataGetBytes((CFDataRef)data, range, buffer.data());
                if (!inside) HOSTBIND_FUZZ_CHECK(buffer[0] == 0xAB);
                break;
            }
            case 1: {
                const UInt8 bytes[16] = {1, 2, 3};
                const CFIndex n = p.Byte() % 17;
                CFDataReplaceBytes((CFMutableDataRef)data, range, bytes, n);
                // Only a refused range has a fixed outcome. For one inside, the length depends on
                // whether the data is mutable, which is not recorded for data.
                if (!inside) HOSTBIND_FUZZ_CHECK(CFDataGetLength((CFDataRef)data) == length);
                break;
            }
            case 2:
                CFDataDeleteBytes((CFMutableDataRef)data, range);
                if (!inside) HOSTBIND_FUZZ_CHECK(CFDataGetLength((CFDataRef)data) == length);
                break;
            default: {
                // Small lengths, or ones no memory holds (refused whole).
                const CFIndex lengths[] = {-1, INT64_MAX, CFIndex{1} << 50, range.location & 4095};
                // The low two bits of the length choose, and the unsigned cast keeps negative ones
                // in bounds: 6 picks entry 2, which is 1 << 50, and -1 picks entry 3. There the
                // mask brings any location into 0 to 4095, -1 becoming 4095.
                const CFIndex asked = lengths[static_cast<size_t>(range.length) & 3];
                CFDataSetLength((CFMutableDataRef)data, asked);
                if (asked < 0 || asked > 4095) HOSTBIND_FUZZ_CHECK(CFDataGetLength((CFDataRef)data) == length);
            }
        }
    }

    void Step(Program& p) {
        // The remainder picks the operation, so byte 30 is an append, 30 - 24 = 6; 23 falls to the
        // default, which empties a container. Renumbering the cases changes what existing inputs
        // do.
        switch (p.Byte() % 24) {
            case 0: {
                CFTypeRef& slot = Reg(p);
                NewNumber(p, slot);
                break;
            }
            case 1: {
                CFTypeRef& slot = Reg(p);
                NewString(p, slot);
                break;
            }
            case 2: {
                // The slot is fetched in its own statement so that its byte is read before the
                // value's, whatever order the compiler evaluates arguments in.
                CFTypeRef& slot = Reg(p);
                Put(slot, CFDateCreate(nullptr, p.Value<double>()));
                break;
            }
            case 3: {
                CFTypeRef& slot = Reg(p);
                NewData(p, slot);
                break;
            }
            case 4: {
                CFTypeRef& slot = Reg(p);
                // The capacity may be negative or INT64_MAX. If the call answers null, the slot is
                // emptied and nothing is listed.
                PutContainer(slot, CFArrayCreateMutable(nullptr, p.Index(), &kCFTypeArrayCallBacks));
                break;
            }
            case 5: {
                CFTypeRef& slot = Reg(p);
                PutContainer(slot, CFDictionaryCreateMutable(nullptr, p.Index(), &kCFTypeDictionaryKeyCallBacks,
                                                             &kCFTypeDictionaryValueCallBacks));
                break;
            }
            case 6: {
                const CFTypeRef array = Reg(p);
                const CFTypeRef value = Reg(p);
                if (!IsArray(array)) break;
                const CFIndex before = CFArrayGetCount((CFArrayRef)array);
                CFArrayAppendValue((CFMutableArrayRef)array, value);
                if (Mutable(array) && value != nullptr) {
                    HOSTBIND_FUZZ_CHECK(CFArrayGetCount((CFArrayRef)array) == before + 1);
                    HOSTBIND_FUZZ_CHECK(CFArrayGetValueAtIndex((CFArrayRef)array, before) == value);
                }
                break;
            }
            case 7: Insert(p, false); break;
            case 8: Insert(p, true); break;
            case 9: {
                const CFTypeRef array = Reg(p);
                const CFIndex index = p.Index();
                if (!IsArray(array)) break;
                const CFIndex before = CFArrayGetCount((CFArrayRef)array);
                CFArrayRemoveValueAtIndex((CFMutableArrayRef)array, index);
                // Removal needs an index below the count, where an insert may also use the count
                // itself.
                const bool takes = Mutable(array) && index >= 0 && index < before;
                HOSTBIND_FUZZ_CHECK(CFArrayGetCount((CFArrayRef)array) == before - (takes ? 1 : 0));
                break;
            }
            case 10: {
                const CFTypeRef array = Reg(p);
                const CFIndex index = p.Index();
                if (!IsArray(array)) break;
                const bool inside = index >= 0 && index < CFArrayGetCount((CFArrayRef)array);
                // Tests both ways: an index inside must give an element, one outside must give
                // null.
                HOSTBIND_FUZZ_CHECK((CFArrayGetValueAtIndex((CFArrayRef)array, index) != nullptr) == inside);
                break;
            }
            case 11: GetValues(p); break;
            case 12: SetEntry(p, false); break;
            case 13: SetEntry(p, true); break;
            case 14: RemoveEntry(p); break;
            case 15: {
                const CFTypeRef dictionary = Reg(p);
                if (IsDictionary(dictionary)) CheckEntries((CFDictionaryRef)dictionary, nullptr);
                if (IsDictionary(dictionary)) CFDictionaryContainsValue((CFDictionaryRef)dictionary, registers_[1]);
                break;
            }
            case 16: Copy(p, false); break;
            case 17: Copy(p, true); break;
            case 18: Compare(p); break;
            case 19: {
                // A description of shared collections may take a second (they
                // are refused past that): a few to a program, so that only a
                // call that does not come back reaches the time-out.
                const CFTypeRef value = Reg(p);
                // The counter belongs to the Machine, so the limit is per input; from the third
                // time on only the hash is taken. The description may be null, which Release()
                // accepts.
                if (descriptions_++ < kMostDescriptions) Release(CFCopyDescription(value));
                CFHash(value);
                break;
            }
            case 20: Make(p, false); break;
            case 21: Make(p, true); break;
            case 22: DataEdit(p); break;
            default: {
                const CFTypeRef container = Reg(p);
                if (IsArray(container)) {
                    CFArrayRemoveAllValues((CFMutableArrayRef)container);
                    if (Mutable(container)) HOSTBIND_FUZZ_CHECK(CFArrayGetCount((CFArrayRef)container) == 0);
                }
                if (IsDictionary(container)) {
                    CFDictionaryRemoveAllValues((CFMutableDictionaryRef)container);
                    if (Mutable(container)) HOSTBIND_FUZZ_CHECK(CFDictionaryGetCount((CFDictionaryRef)container) == 0);
                }
            }
        }
    }

    static constexpr int kMostDescriptions = 2;
    // Each entry is null or owns one reference. Null is a valid operand, so operations have to
    // cope with empty registers.
    CFTypeRef registers_[kRegisters] = {};
    // Owns one reference to each entry. Entries are added but not removed before the destructor,
    // even when no register holds them any more.
    std::vector<CFTypeRef> containers_;
    int descriptions_ = 0;
};

}  // namespace

HOSTBIND_FUZZ_TARGET(cf_collections) {
    // Declared first so that it is destroyed last: the Machine's destructor still releases its
    // values inside the pool.
    platform::objc::AutoreleasePool pool;
    Program program(data, size);
    Machine machine;
    machine.Run(program);
}
