// The property-list reader and writer for values that are not platform
// objects: a reader that hands each value it finds to a maker, and a writer
// that asks a source for each value. The property-list tree reads and writes
// its nodes through these, with every check of the reader and writer and no
// platform object per node; the CFPropertyList functions are the same reader
// and writer over platform objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::cf::plist {

// The platform's format numbers.
enum class Format : long { OpenStep = 1, XML = 100, Binary = 200 };

struct Failure {
    long code = 0;
    // What went wrong and where: a byte offset, an object number, a line and
    // column, or a key path.
    std::string message;
};

// What a value is, as a property list sees it.
enum class Kind : uint8_t { Other, String, Boolean, Number, Date, Data, Array, Dictionary };

// A number's value: integers (signed or, above INT64_MAX, unsigned), floats
// and doubles.
struct NumberValue {
    enum Type : uint8_t { Signed, Unsigned, Float32, Float64 } type;
    int64_t integer;  // Signed and Unsigned (the bits of the uint64)
    double real;      // Float32 and Float64
};

// Makes the values a reader finds. A Value is the maker's own handle, never
// null for a value made; null answers a value the maker refuses. The reader
// owns each handle it is given until it hands it to a container or releases
// it.
class ValueMaker {
public:
    using Value = void*;
    virtual ~ValueMaker() = default;

    // Strings; a key (`isKey`) is made for a dictionary's key.
    virtual Value String(std::string_view utf8, bool isKey) = 0;
    virtual Value StringASCII(std::string_view ascii, bool isKey) = 0;
    virtual Value StringUTF16(const char16_t* units, size_t count, bool isKey) = 0;
    virtual Value Integer(int64_t value) = 0;
    virtual Value Unsigned(uint64_t value) = 0;
    virtual Value Real(double value) = 0;
    virtual Value Float(float value) = 0;
    virtual Value Boolean(bool value) = 0;
    virtual Value Date(double secondsSince2001) = 0;
    virtual Value Data(const uint8_t* bytes, size_t count) = 0;
    // Containers take the handles of their elements (keys and values), also
    // when they fail. A dictionary that would hold a key twice answers null
    // with `duplicateKey` set.
    virtual Value Array(Value const* elements, size_t count) = 0;
    virtual Value Dictionary(Value const* keys, Value const* values, size_t count, bool& duplicateKey) = 0;
    // A second handle to a value already made (a leaf or key used twice).
    virtual Value Share(Value value) = 0;
    virtual void Release(Value value) noexcept = 0;
};

// Answers the questions a writer asks of the values it writes. A Value is
// the source's own handle. The text and bytes answered stay valid until the
// writing ends.
class ValueSource {
public:
    using Value = const void*;
    virtual ~ValueSource() = default;

    virtual Kind KindOf(Value value) = 0;
    virtual void AppendUnits(Value string, std::u16string& out) = 0;
    virtual bool BooleanOf(Value boolean) = 0;
    virtual NumberValue NumberOf(Value number) = 0;
    virtual double DateOf(Value date) = 0;
    virtual std::string_view BytesOf(Value data) = 0;
    // Arrays: the elements, appended. Dictionaries: keys and values,
    // appended in the dictionary's order.
    virtual void AppendElements(Value array, std::vector<Value>& out) = 0;
    virtual void AppendEntries(Value dictionary, std::vector<Value>& keys, std::vector<Value>& values) = 0;
    // For messages: what a value is ("NSURL"), and a string's text.
    virtual std::string Describe(Value value) = 0;
    virtual std::string TextOf(Value string) = 0;
    // About how many values (keys included) the list at `root` holds, when
    // the source knows it cheaply; 0 when not.
    virtual size_t SizeHint(Value) { return 0; }
};

// Reads a property list in any of the three forms through `maker`, with the
// checks of the CFPropertyList functions (a binary list's leaves used twice
// are shared through the maker; containers never are). Answers the root's
// handle (owned by the caller), or null and the failure. Never throws.
__attribute__((visibility("default"))) ValueMaker::Value ReadInto(std::span<const uint8_t> bytes,
                                                                  ValueMaker& maker, Failure& failure) noexcept;

// Writes the list at `root` as XML or binary into `out` (replaced), with the
// checks of the CFPropertyList functions; on failure `out` is left empty.
// Never throws.
__attribute__((visibility("default"))) bool WriteFrom(ValueSource& source, ValueSource::Value root, Format format,
                                                      std::string& out, Failure& failure) noexcept;

}  // namespace platform::cf::plist
