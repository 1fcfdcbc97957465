// The GNUstep objects of property lists, made and taken apart for the
// property-list reader and writer: one send per question, classes and
// selectors looked up once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Objects made but not yet handed to a container: released when the list
// goes, unless taken.
class OwnedObjects {
public:
    OwnedObjects() = default;
    OwnedObjects(const OwnedObjects&) = delete;
    OwnedObjects& operator=(const OwnedObjects&) = delete;
    ~OwnedObjects() { ReleaseFrom(0); }
    void Push(id object) { objects_.push_back(object); }
    size_t Size() const noexcept { return objects_.size(); }
    id const* Data() const noexcept { return objects_.data(); }
    id& operator[](size_t i) noexcept { return objects_[i]; }
    // Releases the objects from `start` on and drops them from the list.
    void ReleaseFrom(size_t start) noexcept;
    id TakeLast() noexcept {
        const id last = objects_.back();
        objects_.pop_back();
        return last;
    }

private:
    std::vector<id> objects_;
};

// What a platform object is, as a property list sees it.
enum class Kind : uint8_t { Other, String, Boolean, Number, Date, Data, Array, Dictionary };
// The kind of an object by its class (cached per class for the caller).
Kind KindOfClass(Class cls);

// The UTF-16 units of a string, appended to `out`.
void AppendUnits(id string, std::u16string& out);
// A number's value: integers (signed or, above INT64_MAX, unsigned), floats
// and doubles.
struct NumberValue {
    enum Type : uint8_t { Signed, Unsigned, Float32, Float64 } type;
    int64_t integer;  // Signed and Unsigned (the bits of the uint64)
    double real;      // Float32 and Float64
};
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
