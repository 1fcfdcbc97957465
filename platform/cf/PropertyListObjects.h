// The GNUstep objects of property lists, made and taken apart for the
// property-list reader and writer: one send per question, classes and
// selectors looked up once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cf/PropertyListExchange.h"
#include "platform/objc/Runtime.h"

namespace platform::cf::plist {

// Each New* answers an object the caller owns (one reference); nullptr when
// GNUstep refuses the value (a platform exception passes as
// PlatformException).
id NewStringUTF8(std::string_view utf8, bool isMutable);
id NewStringASCII(std::string_view ascii, bool isMutable);
id NewStringUTF16(const char16_t* units, size_t count, bool isMutable);
id NewInteger(int64_t value);
id NewUnsigned(uint64_t value);
id NewReal(double value);
id NewFloat(float value);
id NewBoolean(bool value);
id NewDate(double secondsSince2001);
id NewData(const uint8_t* bytes, size_t count, bool isMutable);
id NewArray(id const* objects, size_t count, bool isMutable);
id NewDictionary(id const* keys, id const* values, size_t count, bool isMutable);
// The number of entries of a dictionary (fewer than made when keys repeat).
size_t Count(id collection);
void Release(id object) noexcept;

// Values made but not yet handed to a container: released through their
// maker when the list goes, unless taken or dropped.
class OwnedValues {
public:
    using Value = ValueMaker::Value;
    explicit OwnedValues(ValueMaker& maker) : maker_(maker) {}
    OwnedValues(const OwnedValues&) = delete;
    OwnedValues& operator=(const OwnedValues&) = delete;
    ~OwnedValues() { ReleaseFrom(0); }
    void Push(Value value) { values_.push_back(value); }
    size_t Size() const noexcept { return values_.size(); }
    Value const* Data() const noexcept { return values_.data(); }
    // Releases the values from `start` on and drops them from the list.
    void ReleaseFrom(size_t start) noexcept {
        for (size_t i = start; i < values_.size(); ++i) maker_.Release(values_[i]);
        values_.resize(start);
    }
    // Drops the values from `start` on, which a container took.
    void DropFrom(size_t start) noexcept { values_.resize(start); }
    Value TakeLast() noexcept {
        const Value last = values_.back();
        values_.pop_back();
        return last;
    }

private:
    ValueMaker& maker_;
    std::vector<Value> values_;
};

// The maker of GNUstep objects, of the asked mutability (keys are always
// immutable). A Value is an object the holder owns one reference to.
class PlatformMaker final : public ValueMaker {
public:
    explicit PlatformMaker(unsigned mutability) : mutability_(mutability) {}
    Value String(std::string_view utf8, bool isKey) override;
    Value StringASCII(std::string_view ascii, bool isKey) override;
    Value StringUTF16(const char16_t* units, size_t count, bool isKey) override;
    Value Integer(int64_t value) override;
    Value Unsigned(uint64_t value) override;
    Value Real(double value) override;
    Value Float(float value) override;
    Value Boolean(bool value) override;
    Value Date(double secondsSince2001) override;
    Value Data(const uint8_t* bytes, size_t count) override;
    Value Array(Value const* elements, size_t count) override;
    Value Dictionary(Value const* keys, Value const* values, size_t count, bool& duplicateKey) override;
    Value Share(Value value) override;
    void Release(Value value) noexcept override;

private:
    bool MutableLeaf(bool isKey) const noexcept { return !isKey && mutability_ >= 2; }
    unsigned mutability_;
};

// The source of GNUstep objects for the writer (kinds cached per class).
class PlatformSource final : public ValueSource {
public:
    Kind KindOf(Value value) override;
    void AppendUnits(Value string, std::u16string& out) override;
    bool BooleanOf(Value boolean) override;
    NumberValue NumberOf(Value number) override;
    double DateOf(Value date) override;
    std::string_view BytesOf(Value data) override;
    void AppendElements(Value array, std::vector<Value>& out) override;
    void AppendEntries(Value dictionary, std::vector<Value>& keys, std::vector<Value>& values) override;
    std::string Describe(Value value) override;
    std::string TextOf(Value string) override;

private:
    std::vector<std::pair<Class, Kind>> kinds_;
};

// The kind of an object by its class (cached per class for the caller).
Kind KindOfClass(Class cls);

// The UTF-16 units of a string, appended to `out`.
void AppendUnits(id string, std::u16string& out);
NumberValue NumberOf(id number);
bool BooleanOf(id boolean);
double DateOf(id date);
std::string_view BytesOf(id data);
// Arrays: the elements, appended. Dictionaries: keys and values, appended
// in the dictionary's order.
void AppendElements(id array, std::vector<id>& out);
void AppendEntries(id dictionary, std::vector<id>& keys, std::vector<id>& values);
// The name of an object's class, for messages.
std::string ClassNameOf(id object);

}  // namespace platform::cf::plist
