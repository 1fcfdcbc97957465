// Reading: the form is told by the first bytes; binary lists are read here,
// XML in PropertyListXMLReader.cpp, OpenStep text by GNUstep once its nesting
// is known to be bounded.
#include <cstring>
#include <string>
#include <vector>

#include "platform/cf/PropertyListEngine.h"
#include "platform/cf/PropertyListObjects.h"
#include "platform/cf/PropertyListText.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace platform::cf::plist {

using objc::StrongId;

namespace {

// Answers the first `size` bytes as an unsigned number, so the bytes 01 02 give 258. The size may
// be at most 8; beyond that the leading bytes would be shifted out.
uint64_t ReadBigEndian(const uint8_t* p, unsigned size) noexcept {
    uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i) value = (value << 8) | p[i];
    return value;
}

// The bplist00 form: a header, the objects, a table of their offsets and a
// 32-byte trailer. Nothing is trusted: every size and reference is checked
// against the bytes first, containers may not contain themselves, and the
// recursion stops at kMaxDepth.
class BinaryReader {
public:
    using Value = ValueMaker::Value;
    // The mutability given here decides just which objects may be shared between uses; how they
    // are made is the maker's affair, so the two have to agree. The bytes, maker and failure are
    // referenced, not copied, and must outlive the reader.
    BinaryReader(std::span<const uint8_t> bytes, unsigned mutability, ValueMaker& maker, Failure& failure)
        : bytes_(bytes), mutability_(mutability), maker_(maker), failure_(failure) {}

    // The root's handle (owned by the caller), or null.
    Value Read() {
        // The trailer must pass first: the three lists below are sized by its object count, which
        // is then known to be no larger than the input.
        if (!ReadTrailer()) return nullptr;
        cache_.assign(objectCount_, nullptr);
        keyCache_.assign(objectCount_, nullptr);
        state_.assign(objectCount_, 0);
        // Objects referenced several times are made once where they may be
        // shared; where each use needs its own mutable object, the number of
        // objects made and the bytes they hold are capped, so that shared
        // references cannot make the work and the memory grow faster than
        // the input (a few KB of references to references would otherwise
        // make gigabytes of copies).
        budget_ = (uint64_t{1} << 20) + 8 * uint64_t{bytes_.size()};
        byteLimit_ = kByteFloor + kBytesPerInputByte * uint64_t{bytes_.size()};
        byteBudget_ = byteLimit_;
        const Value root = Object(topObject_, 0);
        // The root has a reference of its own, so it survives when the caches give up theirs.
        ReleaseCaches();
        return root;
    }

    // Covers a reading that ended in an exception. After a normal one the slots are already null
    // and nothing is released twice.
    ~BinaryReader() { ReleaseCaches(); }
    BinaryReader(const BinaryReader&) = delete;
    BinaryReader& operator=(const BinaryReader&) = delete;

private:
    static constexpr size_t kTrailerSize = 32;
    static constexpr size_t kHeaderSize = 8;
    // What the objects made may hold: a floor, and beyond it so many bytes
    // per byte read. An object is counted at its payload (UTF-16 units for
    // strings, element pointers for containers) plus what any object costs.
    static constexpr uint64_t kByteFloor = uint64_t{64} << 20;
    static constexpr uint64_t kBytesPerInputByte = 32;
    static constexpr uint64_t kObjectBytes = 32;

    void ReleaseCaches() noexcept {
        for (Value& o : cache_) {
            if (o != nullptr) maker_.Release(o);
            o = nullptr;
        }
        for (Value& o : keyCache_) {
            if (o != nullptr) maker_.Release(o);
            o = nullptr;
        }
    }

    // The null pointer type converts to a Value, so a failing method can record the failure and
    // return in one statement.
    std::nullptr_t Fail(const std::string& what, uint64_t object, uint64_t offset) {
        failure_.code = kReadCorruptError;
        failure_.message = "binary property list: " + what + " (object " + std::to_string(object) + " at byte " +
                           std::to_string(offset) + ")";
        return nullptr;
    }
    bool FailWith(const std::string& what, uint64_t object, uint64_t offset) {
        Fail(what, object, offset);
        return false;
    }
    bool FailTrailer(const std::string& what) {
        failure_.code = kReadCorruptError;
        // Input shorter than a trailer is reported at byte 0, which keeps the subtraction from
        // wrapping.
        failure_.message = "binary property list: " + what + " (trailer at byte " +
                           std::to_string(bytes_.size() >= kTrailerSize ? bytes_.size() - kTrailerSize : 0) + ")";
        return false;
    }

    bool ReadTrailer() {
        const size_t size = bytes_.size();
        // The least possible list is 42 bytes: 8 of header, one object, one table entry and 32 of
        // trailer.
        if (size < kHeaderSize + 1 + 1 + kTrailerSize) return FailTrailer("too short to hold a property list");
        const uint8_t* t = bytes_.data() + size - kTrailerSize;
        offsetSize_ = t[6];
        refSize_ = t[7];
        objectCount_ = ReadBigEndian(t + 8, 8);
        topObject_ = ReadBigEndian(t + 16, 8);
        tableOffset_ = ReadBigEndian(t + 24, 8);
        // ReadBigEndian takes these sizes later, and the checks below divide by them, so neither
        // zero nor more than 8 may pass.
        if (offsetSize_ < 1 || offsetSize_ > 8) return FailTrailer("offset size " + std::to_string(offsetSize_));
        if (refSize_ < 1 || refSize_ > 8) return FailTrailer("reference size " + std::to_string(refSize_));
        if (objectCount_ < 1) return FailTrailer("no objects");
        if (topObject_ >= objectCount_) return FailTrailer("top object " + std::to_string(topObject_) + " of " +
                                                           std::to_string(objectCount_));
        const uint64_t tableLimit = size - kTrailerSize;
        // The table must start after at least one object byte and before the trailer. From here on
        // it also marks the end of the objects.
        if (tableOffset_ < kHeaderSize + 1 || tableOffset_ >= tableLimit) {
            return FailTrailer("offset table at " + std::to_string(tableOffset_));
        }
        // Dividing the room instead of multiplying the count keeps a huge count from wrapping.
        // With 10 bytes of table and 2-byte offsets, 5 objects pass and 6 fail.
        if (objectCount_ > (tableLimit - tableOffset_) / offsetSize_) {
            return FailTrailer(std::to_string(objectCount_) + " objects do not fit the offset table");
        }
        return true;
    }

    // The bytes of object `index` start at the answer (checked).
    bool OffsetOf(uint64_t index, uint64_t& offset) {
        // The index must be below the object count, which both callers check first; the entry then
        // lies within the table that ReadTrailer measured.
        offset = ReadBigEndian(bytes_.data() + tableOffset_ + index * offsetSize_, offsetSize_);
        // An accepted offset points at a byte between the header and the table, so the caller may
        // read the marker there without another check.
        if (offset < kHeaderSize || offset >= tableOffset_) {
            return FailWith("offset " + std::to_string(offset) + " outside the objects", index,
                             tableOffset_ + index * offsetSize_);
        }
        return true;
    }

    // The count of a data, string or container object: the marker's low
    // nibble, or an integer object after it when that nibble is 15.
    bool Count(uint8_t low, uint64_t index, uint64_t& pos, uint64_t& count) {
        // A count of 15 or more needs the longer form: the bytes 5F 10 14 are an ASCII string of
        // 20, and `pos` moves 2 bytes on to its first character. A low nibble of 3 is the count
        // itself and leaves `pos` alone.
        if (low != 0x0F) {
            count = low;
            return true;
        }
        if (pos >= tableOffset_) return FailWith("count missing", index, pos);
        const uint8_t marker = bytes_[pos];
        // Sizes of 1, 2, 4 and 8 bytes are accepted; a 16-byte integer would not fit the count.
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) {
            return FailWith("count is no integer", index, pos);
        }
        const unsigned size = 1u << (marker & 0x0F);
        // The marker is known to lie before the table, so this subtraction cannot wrap.
        if (size > tableOffset_ - pos - 1) return FailWith("count runs past the objects", index, pos);
        // The count is still just a claim here; each caller compares it with the bytes left before
        // using it.
        count = ReadBigEndian(bytes_.data() + pos + 1, size);
        pos += 1 + size;
        return true;
    }

    // Paid once for each object made. A value answered from a cache costs nothing, since it adds
    // no object.
    bool Spend(uint64_t index, uint64_t offset) {
        if (budget_ == 0) return FailWith("too many objects made from shared references", index, offset);
        --budget_;
        return SpendBytes(kObjectBytes, index, offset);
    }

    // `count` elements of `unit` bytes each (checked not to wrap).
    bool SpendBytes(uint64_t count, uint64_t unit, uint64_t index, uint64_t offset) {
        // With 10 bytes left and 2 bytes a unit, a count of 5 passes and 6 fails. The product
        // below is then at most the budget, so it neither wraps nor takes the budget below zero.
        if (count > byteBudget_ / unit) {
            return FailWith("the objects made from shared references pass the limit of " +
                                std::to_string(byteLimit_) + " bytes for " + std::to_string(bytes_.size()) +
                                " bytes of input",
                            index, offset);
        }
        byteBudget_ -= count * unit;
        return true;
    }
    bool SpendBytes(uint64_t bytes, uint64_t index, uint64_t offset) { return SpendBytes(bytes, 1, index, offset); }

    // A new reference to object `index` (owned by the caller), or nullptr
    // with the failure set.
    // Keys (`asKey`) are made immutable and kept apart from the values.
    Value Object(uint64_t index, int depth, bool asKey = false) {
        if (index >= objectCount_) return Fail("reference out of range", index, 0);
        // Keys pass this cache by, as a value found here may have been made differently from a
        // key; Key keeps its own cache.
        if (!asKey && cache_[index] != nullptr) return maker_.Share(cache_[index]);
        // The state is set while Container walks an object's references, so meeting it again means
        // a loop, as when array 5 lists object 5. A container used twice side by side is no loop,
        // because its state is cleared in between.
        if (state_[index] != 0) return Fail("container contains itself", index, 0);
        uint64_t offset = 0;
        if (!OffsetOf(index, offset)) return nullptr;
        const uint8_t marker = bytes_[offset];
        const uint8_t low = marker & 0x0F;
        uint64_t pos = offset + 1;
        // The objects end where the table starts. The marker lies before that point, so `pos` is
        // at most `end` and the subtractions below cannot wrap.
        const uint64_t end = tableOffset_;
        const bool mutableLeaves = !asKey && mutability_ == kMutableContainersAndLeaves;
        const bool mutableContainers = mutability_ != kImmutable;
        // Charged before anything is made, so the limit stops the work and not just its result.
        if (!Spend(index, offset)) return nullptr;
        Value made = nullptr;
        // Booleans, numbers and dates stay shareable under each option, as they have no mutable
        // form; strings, data and containers set this below.
        bool shareable = true;
        switch (marker >> 4) {
            case 0x0:
                if (marker != 0x08 && marker != 0x09) return Fail("unknown object marker", index, offset);
                made = maker_.Boolean(marker == 0x09);
                break;
            case 0x1: {
                if (low > 4) return Fail("integer of unknown size", index, offset);
                const unsigned size = 1u << low;
                if (size > end - pos) return Fail("integer runs past the objects", index, offset);
                // Shorter integers are unsigned and 8-byte ones signed: the single byte FF reads
                // as 255, while eight bytes FF read as -1.
                if (size < 8) {
                    made = maker_.Integer(static_cast<int64_t>(ReadBigEndian(bytes_.data() + pos, size)));
                } else if (size == 8) {
                    made = maker_.Integer(static_cast<int64_t>(ReadBigEndian(bytes_.data() + pos, 8)));
                } else {
                    const uint64_t high = ReadBigEndian(bytes_.data() + pos, 8);
                    const uint64_t lowWord = ReadBigEndian(bytes_.data() + pos + 8, 8);
                    // A 16-byte integer is accepted when its value fits 64 bits. A high word of
                    // zero leaves a value from 0 to 2^64 - 1, and 2^63 or more goes to Unsigned.
                    if (high == 0) {
                        made = lowWord > static_cast<uint64_t>(INT64_MAX)
                                   ? maker_.Unsigned(lowWord)
                                   : maker_.Integer(static_cast<int64_t>(lowWord));
                    } else if (high == ~uint64_t{0} && (lowWord >> 63) != 0) {
                        made = maker_.Integer(static_cast<int64_t>(lowWord));
                    } else {
                        return Fail("integer out of range", index, offset);
                    }
                }
                break;
            }
            case 0x2: {
                // These give sizes of 4 and 8 bytes, the single and double forms.
                if (low != 2 && low != 3) return Fail("real of unknown size", index, offset);
                const unsigned size = 1u << low;
                if (size > end - pos) return Fail("real runs past the objects", index, offset);
                const uint64_t bits = ReadBigEndian(bytes_.data() + pos, size);
                if (size == 4) {
                    float value;
                    // Narrowed before the copy, so that the four bytes copied are the value's own
                    // whatever the byte order of the machine.
                    const auto bits32 = static_cast<uint32_t>(bits);
                    std::memcpy(&value, &bits32, 4);
                    made = maker_.Float(value);
                } else {
                    double value;
                    std::memcpy(&value, &bits, 8);
                    made = maker_.Real(value);
                }
                break;
            }
            case 0x3: {
                // Dates have one form, an 8-byte double, so the whole marker is compared.
                if (marker != 0x33) return Fail("unknown object marker", index, offset);
                if (8 > end - pos) return Fail("date runs past the objects", index, offset);
                const uint64_t bits = ReadBigEndian(bytes_.data() + pos, 8);
                double value;
                std::memcpy(&value, &bits, 8);
                made = maker_.Date(value);
                break;
            }
            case 0x4:
            case 0x5:
            case 0x6: {
                uint64_t count = 0;
                if (!Count(low, index, pos, count)) return nullptr;
                // The count of a UTF-16 string is in units, so a count of 3 needs 6 bytes.
                const uint64_t unit = (marker >> 4) == 0x6 ? 2 : 1;
                // Checked before the budget and before the unit buffer is allocated, so a false
                // count cannot ask for memory.
                if (count > (end - pos) / unit) return Fail("length runs past the objects", index, offset);
                // Strings are counted as UTF-16, whatever GNUstep keeps.
                if (!SpendBytes(count, (marker >> 4) == 0x4 ? 1 : 2, index, offset)) return nullptr;
                const uint8_t* p = bytes_.data() + pos;
                // A mutable string or data object used twice must be two objects, or a change to
                // one would show in the other.
                shareable = !mutableLeaves;
                if ((marker >> 4) == 0x4) {
                    made = maker_.Data(p, count);
                } else if ((marker >> 4) == 0x5) {
                    // The maker is promised ASCII, so one byte of 0x80 or more refuses the list,
                    // and the failure names that byte's position.
                    for (uint64_t i = 0; i < count; ++i) {
                        if (p[i] >= 0x80) return Fail("non-ASCII byte in an ASCII string", index, pos + i);
                    }
                    made = maker_.StringASCII({reinterpret_cast<const char*>(p), count}, asKey);
                } else {
                    // The file holds the units high byte first and perhaps at an odd address, so
                    // they are assembled one by one into a buffer of the machine's own units.
                    std::u16string units(count, u'\0');
                    for (uint64_t i = 0; i < count; ++i) {
                        units[i] = static_cast<char16_t>((p[2 * i] << 8) | p[2 * i + 1]);
                    }
                    made = maker_.StringUTF16(units.data(), count, asKey);
                }
                break;
            }
            case 0xA:
            case 0xD: {
                // The root is at depth 0, so 512 levels of recursion are allowed and the next one
                // is refused.
                if (depth >= kMaxDepth) return Fail("nested deeper than " + std::to_string(kMaxDepth), index, offset);
                uint64_t count = 0;
                if (!Count(low, index, pos, count)) return nullptr;
                const bool isDictionary = (marker >> 4) == 0xD;
                const uint64_t refs = (end - pos) / refSize_;
                // A dictionary entry takes two references. With 12 bytes left and 2-byte
                // references there is room for 6 array elements or 3 entries.
                if (count > (isDictionary ? refs / 2 : refs)) {
                    return Fail("references run past the objects", index, offset);
                }
                // The element pointers are charged before the elements are read, at one handle for
                // an array element and two for a dictionary entry.
                if (!SpendBytes(count, isDictionary ? 2 * sizeof(Value) : sizeof(Value), index, offset)) return nullptr;
                made = Container(index, offset, pos, count, isDictionary, depth);
                if (made == nullptr) return nullptr;
                // Mutable containers are built again for each use. Those uses multiply when
                // containers refer to containers, which is where the budgets matter.
                shareable = !mutableContainers;
                break;
            }
            default:
                return Fail("unknown object marker", index, offset);
        }
        if (made == nullptr) return Fail("the platform refused the value", index, offset);
        // The cache takes a reference of its own, while the one in `made` goes to the caller. Keys
        // are left out here because Key stores them itself.
        if (shareable && !asKey) {
            cache_[index] = maker_.Share(made);
            if (cache_[index] == nullptr) {
                maker_.Release(made);
                return Fail("the platform refused the value", index, offset);
            }
        }
        return made;
    }

    Value Container(uint64_t index, uint64_t offset, uint64_t pos, uint64_t count, bool isDictionary, int depth) {
        // Marks the container as being read, for the loop check in Object. An early return leaves
        // the mark set, which does no harm because a failure ends the whole reading.
        state_[index] = 1;
        // These lists own the elements made so far, so a return halfway through releases them.
        OwnedValues keys(maker_);
        OwnedValues values(maker_);
        const uint8_t* refs = bytes_.data() + pos;
        for (uint64_t i = 0; i < count; ++i) {
            if (isDictionary) {
                // The key is read before its value, so when both are bad the failure names the
                // key.
                const Value key = Key(ReadBigEndian(refs + i * refSize_, refSize_), index, offset);
                if (key == nullptr) return nullptr;
                keys.Push(key);
            }
            // All key references come first and the value references follow. With 3 entries and
            // 1-byte references, entry 1 has its key at byte 1 and its value at byte 4.
            const uint8_t* ref = refs + (isDictionary ? (count + i) : i) * refSize_;
            const Value value = Object(ReadBigEndian(ref, refSize_), depth + 1);
            if (value == nullptr) return nullptr;
            values.Push(value);
        }
        state_[index] = 0;
        if (!isDictionary) {
            const Value array = maker_.Array(values.Data(), values.Size());
            // The maker took the handles even if it answered null, so they are dropped here and
            // not released a second time.
            values.DropFrom(0);
            return array;
        }
        bool duplicateKey = false;
        const Value dictionary = maker_.Dictionary(keys.Data(), values.Data(), values.Size(), duplicateKey);
        keys.DropFrom(0);
        values.DropFrom(0);
        // Told apart from other refusals, so that the failure names the container and the reason.
        if (duplicateKey) return Fail("dictionary holds a key twice", index, offset);
        return dictionary;
    }

    // Keys are strings, kept immutable (dictionaries copy their keys).
    Value Key(uint64_t index, uint64_t container, uint64_t containerOffset) {
        if (index >= objectCount_) return Fail("key reference out of range", container, containerOffset);
        // The first use makes the key and later ones share it, so a key repeated in a thousand
        // dictionaries is made and charged once.
        if (keyCache_[index] == nullptr) {
            uint64_t offset = 0;
            if (!OffsetOf(index, offset)) return nullptr;
            const uint8_t kind = bytes_[offset] >> 4;
            // Checked before Object is called: the call below starts again at depth 0, which would
            // lift the nesting limit if a container could come through here.
            if (kind != 0x5 && kind != 0x6) return Fail("dictionary key is no string", index, offset);
            const Value key = Object(index, 0, true);
            if (key == nullptr) return nullptr;
            // The cache keeps the reference that Object gave, and each dictionary gets one more
            // through Share. ReleaseCaches gives the cache's own back.
            keyCache_[index] = key;
        }
        const Value shared = maker_.Share(keyCache_[index]);
        if (shared == nullptr) return Fail("the platform refused a key", index, containerOffset);
        return shared;
    }

    // A view of the caller's bytes, which have to stay in place while the reader runs.
    std::span<const uint8_t> bytes_;
    unsigned mutability_;
    ValueMaker& maker_;
    Failure& failure_;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    uint64_t objectCount_ = 0;
    uint64_t topObject_ = 0;
    uint64_t tableOffset_ = 0;
    uint64_t budget_ = 0;
    uint64_t byteLimit_ = 0;
    uint64_t byteBudget_ = 0;
    std::vector<Value> cache_;
    std::vector<Value> keyCache_;
    // One entry per object: 1 while its container is being read, otherwise 0.
    std::vector<uint8_t> state_;
};

// GNUstep's OpenStep parser recurses once per array and dictionary; this
// scan follows its lexical rules (quoted strings with backslash escapes,
// <data>, comments) to find the deepest nesting before it runs. A comment
// starts only where the parser skips white space, between tokens: inside an
// unquoted string "//" and "/*" are characters of the string (measured), so
// "(a//," hides nothing that follows it. It also refuses control characters
// outside quoted strings: bytes starting with 0 or 1 would send GNUstep to
// its own serialized-object reader instead (measured), and OpenStep text has
// none there.
bool CheckOpenStepNesting(std::string_view text, Failure& failure) {
    int depth = 0;
    size_t line = 1;
    size_t lineStart = 0;
    // Inside an unquoted string: its characters run up to white space, a
    // quote or a delimiter.
    bool inWord = false;
    // The column is counted in bytes from the start of the line, beginning at 1.
    auto fail = [&](const std::string& what, size_t at) {
        failure.code = kReadCorruptError;
        failure.message = "OpenStep property list: " + what + " (line " + std::to_string(line) + ", column " +
                          std::to_string(at - lineStart + 1) + ")";
        return false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The range from tab to carriage return is white space and passes. The cast keeps bytes of
        // 0x80 and above, which are negative where char is signed, from counting as control
        // characters.
        if (static_cast<unsigned char>(c) < 0x20 && (c < '\t' || c > '\r')) {
            return fail("control character " + std::to_string(static_cast<int>(c)) + " in text", i);
        }
        // The flag is cleared for each character and set again just by those that belong to a
        // word, so white space, quotes and delimiters end a word without code of their own.
        const bool wasInWord = inWord;
        inWord = false;
        switch (c) {
            case '\n':
                ++line;
                lineStart = i + 1;
                break;
            case '\t':
            case '\v':
            case '\f':
            case '\r':
            case ' ':
            case '=':
            case ';':
            case ',':
                break;
            case '"': {
                const size_t start = i;
                for (++i; i < text.size() && text[i] != '"'; ++i) {
                    // Skips the escaped character, so that \" does not end the string. The bounds
                    // test after it covers a backslash as the last byte.
                    if (text[i] == '\\') ++i;
                    if (i < text.size() && text[i] == '\n') {
                        ++line;
                        lineStart = i + 1;
                    }
                }
                // Reported at the opening quote, since the end of the text would say little about
                // the cause.
                if (i >= text.size()) return fail("unterminated string", start);
                break;
            }
            case '<': {
                const size_t close = text.find('>', i);
                if (close == std::string_view::npos) return fail("unterminated data", i);
                // Brackets inside data are not nesting, so the scan goes on after the closing
                // sign.
                i = close;
                break;
            }
            case '/':
                if (!wasInWord && i + 1 < text.size() && text[i + 1] == '/') {
                    const size_t eol = text.find('\n', i);
                    // Stops one short of the line's end, so that the loop's own step lands on the
                    // newline and its case counts the line. Without a newline the scan is over.
                    i = eol == std::string_view::npos ? text.size() : eol - 1;
                } else if (!wasInWord && i + 1 < text.size() && text[i + 1] == '*') {
                    const size_t close = text.find("*/", i + 2);
                    if (close == std::string_view::npos) return fail("unterminated comment", i);
                    for (size_t j = i; j < close; ++j) {
                        if (text[j] == '\n') {
                            ++line;
                            lineStart = j + 1;
                        }
                    }
                    // Lands on the closing slash, and the loop's step moves past it.
                    i = close + 1;
                } else {
                    inWord = true;
                }
                break;
            case '(':
            case '{':
                // 512 open brackets pass and the next one is refused, as in the binary form.
                if (++depth > kMaxDepth) return fail("nested deeper than " + std::to_string(kMaxDepth), i);
                break;
            case ')':
            case '}':
                // A closing bracket too many is left for the parser to judge. The depth stays at
                // zero, because a negative one would let that many more levels through uncounted.
                if (depth > 0) --depth;
                break;
            default:
                inWord = true;
                break;
        }
    }
    return true;
}

StrongId ReadOpenStep(std::string_view text, unsigned mutability, Failure& failure) {
    // This has to come before the parser is called, as the parser itself recurses with the
    // nesting.
    if (!CheckOpenStepNesting(text, failure)) return {};
    // Catches the temporary objects of the parse. The error's text is copied and the result
    // retained before the pool drains.
    objc::AutoreleasePool pool;
    const StrongId data = StrongId::Adopt(NewData(reinterpret_cast<const uint8_t*>(text.data()), text.size(), false));
    id error = nullptr;
    objc::NSUInteger format = 0;
    const id result = objc::Send<id(id, objc::NSUInteger, objc::NSUInteger*, id*)>(
        objc::CachedClass<"NSPropertyListSerialization">(), objc::Sel<"propertyListWithData:options:format:error:">(),
        data.Get(), mutability, &format, &error);
    // An answer in another form is refused too, since this path is for OpenStep text alone.
    if (result == nullptr || format != static_cast<objc::NSUInteger>(Format::OpenStep)) {
        failure.code = kReadCorruptError;
        std::string reason;
        if (error != nullptr) {
            reason = objc::StringToUTF8(objc::Send<id>(error, objc::Sel<"localizedDescription">()));
        }
        failure.message = "OpenStep property list: " + (reason.empty() ? std::string("not a property list") : reason);
        return {};
    }
    // The result is not owned yet and would go with the pool, so it is retained for the caller.
    return StrongId::Retain(result);
}

// OpenStep text is GNUstep's to parse: its objects are then made again
// through another maker, one walk (the nesting is bounded by the scan).
class Remaker {
public:
    using Value = ValueMaker::Value;
    Remaker(ValueMaker& maker, Failure& failure) : maker_(maker), failure_(failure) {}

    // Answers a handle the caller owns, or null with the failure set. Containers are made after
    // their elements, by recursion.
    Value Make(id object) {
        switch (source_.KindOf(object)) {
            case Kind::String: {
                std::u16string units;
                source_.AppendUnits(object, units);
                return Made(maker_.StringUTF16(units.data(), units.size(), false));
            }
            case Kind::Boolean:
                return Made(maker_.Boolean(source_.BooleanOf(object)));
            case Kind::Number: {
                const NumberValue v = source_.NumberOf(object);
                switch (v.type) {
                    case NumberValue::Signed: return Made(maker_.Integer(v.integer));
                    // The bits come back from the signed field, so 2^63 is handed on as itself and
                    // not as a negative number.
                    case NumberValue::Unsigned: return Made(maker_.Unsigned(static_cast<uint64_t>(v.integer)));
                    // The double was widened from a float, so narrowing it again loses nothing.
                    case NumberValue::Float32: return Made(maker_.Float(static_cast<float>(v.real)));
                    default: return Made(maker_.Real(v.real));
                }
            }
            case Kind::Date:
                return Made(maker_.Date(source_.DateOf(object)));
            case Kind::Data: {
                const std::string_view bytes = source_.BytesOf(object);
                return Made(maker_.Data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
            }
            case Kind::Array: {
                // These elements are borrowed from the array, which the caller's reference to the
                // root keeps alive during the walk.
                std::vector<ValueSource::Value> elements;
                source_.AppendElements(object, elements);
                OwnedValues made(maker_);
                for (const auto element : elements) {
                    const Value value = Make(static_cast<id>(const_cast<void*>(element)));
                    // The inner call has already recorded the failure, and `made` releases the
                    // elements before it.
                    if (value == nullptr) return nullptr;
                    made.Push(value);
                }
                const Value array = maker_.Array(made.Data(), made.Size());
                // The maker has taken the elements, whether or not it made the array.
                made.DropFrom(0);
                return Made(array);
            }
            case Kind::Dictionary: {
                std::vector<ValueSource::Value> keys;
                std::vector<ValueSource::Value> values;
                source_.AppendEntries(object, keys, values);
                OwnedValues madeKeys(maker_);
                OwnedValues madeValues(maker_);
                for (size_t i = 0; i < keys.size(); ++i) {
                    const id key = static_cast<id>(const_cast<void*>(keys[i]));
                    // GNUstep dictionaries accept other objects as keys, but a property list's
                    // keys are strings.
                    if (source_.KindOf(key) != Kind::String) return Refuse();
                    std::u16string units;
                    source_.AppendUnits(key, units);
                    // Made directly and not through Make, because the maker must be told that this
                    // string is a key.
                    const Value k = maker_.StringUTF16(units.data(), units.size(), true);
                    if (k == nullptr) return Refuse();
                    madeKeys.Push(k);
                    const Value v = Make(static_cast<id>(const_cast<void*>(values[i])));
                    if (v == nullptr) return nullptr;
                    madeValues.Push(v);
                }
                bool duplicateKey = false;
                const Value dictionary =
                    maker_.Dictionary(madeKeys.Data(), madeValues.Data(), madeValues.Size(), duplicateKey);
                madeKeys.DropFrom(0);
                madeValues.DropFrom(0);
                // Null also covers a key held twice; it is reported in the same words as other
                // refusals.
                return Made(dictionary);
            }
            case Kind::Other:
                break;
        }
        return Refuse();
    }

private:
    Value Made(Value value) { return value != nullptr ? value : Refuse(); }
    std::nullptr_t Refuse() {
        // The first failure is kept, so a message set further down is not replaced on the way up.
        if (failure_.code == 0) failure_ = {kReadCorruptError, "OpenStep property list: the platform refused a value"};
        return nullptr;
    }

    ValueMaker& maker_;
    Failure& failure_;
    PlatformSource source_;
};

// The form is told by the first bytes; `maker` is null for platform objects
// (OpenStep text is then GNUstep's answer itself).
StrongId ReadPlatform(std::span<const uint8_t> bytes, unsigned mutability, Format* format, Failure& failure) {
    failure = {};
    // Options above 2 are treated as 2, so the comparisons in the reader and the maker agree on
    // them.
    if (mutability > kMutableContainersAndLeaves) mutability = kMutableContainersAndLeaves;
    PlatformMaker maker(mutability);
    // At most 8 bytes, and fewer for short input, which then simply fails to match.
    const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min<size_t>(bytes.size(), 8));
    if (head.starts_with("bplist")) {
        // The form is reported before the reading starts, so the caller learns it even when the
        // reading fails.
        if (format != nullptr) *format = Format::Binary;
        // "bplist01" gets here and is refused with version "01", under a code of its own and not
        // as corrupt.
        if (head != "bplist00") {
            failure = {kReadUnknownVersionError,
                       "binary property list: unknown version \"" + std::string(head.substr(6)) + "\" (byte 6)"};
            return {};
        }
        objc::AutoreleasePool pool;
        // Read answers an owned reference, which Adopt takes over without another retain. It
        // therefore outlives the pool.
        return StrongId::Adopt(static_cast<id>(BinaryReader(bytes, mutability, maker, failure).Read()));
    }
    // Without the binary signature the bytes are text; what cannot be classified ends here.
    TextForm text = ClassifyText(bytes, failure);
    if (text.kind == TextForm::Invalid) return {};
    if (text.kind == TextForm::XML) {
        if (format != nullptr) *format = Format::XML;
        objc::AutoreleasePool pool;
        return StrongId::Adopt(static_cast<id>(ReadXML(text, maker, failure)));
    }
    if (format != nullptr) *format = Format::OpenStep;
    return ReadOpenStep(text.bytes, mutability, failure);
}

}  // namespace

StrongId Read(std::span<const uint8_t> bytes, unsigned mutability, Format* format, Failure& failure) noexcept {
    // The function is noexcept, so an exception passing out of it would end the process. Both
    // kinds of handler turn it into a failure.
    try {
        return ReadPlatform(bytes, mutability, format, failure);
    } catch (const std::exception& e) {
        failure = {kReadCorruptError, std::string("property list: ") + e.what()};
    } catch (...) {
        failure = {kReadCorruptError, "property list: unreadable"};
    }
    return {};
}

ValueMaker::Value ReadInto(std::span<const uint8_t> bytes, ValueMaker& maker, Failure& failure) noexcept {
    try {
        // Cleared first, because Remaker records its own failure just when the code is still 0.
        failure = {};
        const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min<size_t>(bytes.size(), 8));
        if (head.starts_with("bplist")) {
            if (head != "bplist00") {
                failure = {kReadUnknownVersionError,
                           "binary property list: unknown version \"" + std::string(head.substr(6)) + "\" (byte 6)"};
                return nullptr;
            }
            // Every use of a container or string gets its own value, as
            // with mutable platform objects (and within the same limits).
            return BinaryReader(bytes, kMutableContainersAndLeaves, maker, failure).Read();
        }
        TextForm text = ClassifyText(bytes, failure);
        if (text.kind == TextForm::Invalid) return nullptr;
        if (text.kind == TextForm::XML) return ReadXML(text, maker, failure);
        objc::AutoreleasePool pool;
        // Immutable objects are enough, since they are read once by the Remaker and then released.
        const StrongId list = ReadOpenStep(text.bytes, kImmutable, failure);
        if (!list) return nullptr;
        // `list` holds the whole tree until Make returns, which keeps the borrowed elements and
        // bytes valid during the walk.
        return Remaker(maker, failure).Make(list.Get());
    } catch (const std::exception& e) {
        failure = {kReadCorruptError, std::string("property list: ") + e.what()};
    } catch (...) {
        failure = {kReadCorruptError, "property list: unreadable"};
    }
    return nullptr;
}

}  // namespace platform::cf::plist
