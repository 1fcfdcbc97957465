// Wrappers of Foundation's strings: the bridge between platform strings and
// the framework's String. Positions and lengths count UTF-16 code units.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/String.h"

namespace Cocoa {

class NSCharacterSet;
class NSDictionary;
class NSLocale;

// The platform's comparison result: -1, 0 or 1.
using NSComparisonResult = int64_t;

class NSString : public NSObject {
public:
    // The platform's encoding numbers (GNUstep keeps them in 32 bits).
    using NSStringEncoding = int64_t;

    NSString(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // An empty string.
    NSString();
    // A copy of another platform string; an absent one raises
    // NilObjectException (the platform cannot copy nil).
    explicit NSString(const framework::Ref<NSString>& s);
    // A platform string of the text. A String without an encoding raises
    // UnsupportedFormatException "Unable to convert string with nil encoding."
    explicit NSString(const framework::String& text);
    // The String's bytes read in `encoding` (its own encoding is ignored); a
    // wrapper of nil when they are not valid there.
    NSString(const framework::String& bytes, NSStringEncoding encoding);

    static framework::Ref<NSString> Create();
    // Nil for an absent `s`.
    static framework::Ref<NSString> CreateWithString(const framework::Ref<NSString>& s);
    static framework::Ref<NSString> CreateWithString(const framework::String& text);

    // The text ("" for a wrapper of nil).
    framework::String StringValue() const;
    // The text, as a String.
    framework::Variant VariantValue() override;
    // "propertyList": the object parsed from the text, neither wrapped nor
    // retained.
    virtual void* PropertyList();

    // The UTF-16 code unit at `index` / the units of `range`, as UTF-16
    // Strings. An index or range outside the text raises
    // OutOfBoundsException before anything is sent.
    virtual framework::String Char(uint32_t index);
    virtual framework::String Chars(const NSRange& range);
    virtual uint32_t Len();
    int64_t Length() const;
    virtual uint32_t LenB(NSStringEncoding encoding);
    virtual uint32_t MaxLenB(NSStringEncoding encoding);
    virtual uint32_t Hash();

    virtual bool BooleanValue();
    double DoubleValue();
    int64_t IntegerValue();
    int64_t Int64Value();
    double SingleValue();

    // The platform's encodings, in its order.
    static std::vector<NSStringEncoding> AvailableStringEncodings();
    static framework::String LocalizedNameOfStringEncoding(NSStringEncoding encoding);
    virtual bool CanBeConverted(NSStringEncoding encoding);
    virtual NSStringEncoding FastestEncoding();
    virtual NSStringEncoding SmallestEncoding();

    // "isEqualToString:"; false for an absent `s`.
    virtual bool IsEqual(const framework::Ref<NSString>& s);
    // "compare:" (-1, 0, 1); with an absent `rhs`, the identity comparison
    // with Nil (0 only for a wrapper of nil).
    virtual int64_t Operator_Compare(const framework::Ref<NSString>& rhs);
    using NSObject::Operator_Compare;
    // The two texts joined; this wrapper itself for an absent `rhs`.
    virtual framework::Ref<NSString> Operator_Add(const framework::Ref<NSString>& rhs);

    // --- Paths ---
    virtual framework::String AbbreviatedPath();
    bool AbsolutePath();
    virtual framework::String AppendPathComponent(const framework::String& component);
    virtual framework::String AppendPathExtension(const framework::String& extension);
    virtual framework::String ExpandedPath();
    // The platform's C string of the path, read as UTF-8.
    virtual framework::String FileSystemRepresentation();
    virtual framework::String LastPathComponent();
    virtual std::vector<framework::String> PathComponents();
    // Always a wrapper (of nil when the platform answers nil).
    virtual framework::Ref<NSString> pathExtension();
    virtual framework::String RemoveExtension();
    virtual framework::String ResolvePath();
    virtual framework::String StandardizePath();

    // --- Comparison ---
    // The compared string is required: an absent one raises
    // NilObjectException before anything is sent (the platform refuses nil).
    // Options are the platform's comparison options; 128 (diacritics) and 256
    // (width) are honoured in every form.
    virtual NSComparisonResult Compare(const framework::Ref<NSString>& s);
    virtual NSComparisonResult Compare(const framework::Ref<NSString>& s, uint32_t options);
    // The receiver's `range` against all of `s`; an absent locale is sent as
    // nil. A range outside the text raises OutOfBoundsException.
    virtual NSComparisonResult Compare(const framework::Ref<NSString>& s, uint32_t options, const NSRange& range,
                                       const framework::Ref<NSLocale>& locale);
    virtual NSComparisonResult CompareCaseInsensitive(const framework::Ref<NSString>& s);
    virtual NSComparisonResult CompareLocalized(const framework::Ref<NSString>& s);
    virtual NSComparisonResult CompareLocalizedCaseInsensitive(const framework::Ref<NSString>& s);
    // The order of file names in a listing: numbers by value, case and width
    // ignored first; 0 only for identical texts.
    virtual NSComparisonResult CompareLocalizedStandard(const framework::Ref<NSString>& s);
    virtual bool HasPrefix(const framework::Ref<NSString>& s);
    virtual bool HasSuffix(const framework::Ref<NSString>& s);

    // --- Search and pieces ---
    // The range of the first character of the set, as the platform answers;
    // an absent set raises NilObjectException (the platform crashes on nil).
    virtual NSRange Instr(const framework::Ref<NSCharacterSet>& set);
    virtual NSRange Instr(const framework::Ref<NSCharacterSet>& set, uint32_t options);
    // The location of the first occurrence; 4294967295 when there is none.
    virtual uint32_t Instr(const framework::String& s);
    virtual uint32_t Instr(const framework::String& s, uint32_t options);
    // Indexes and ranges outside the text raise OutOfBoundsException before
    // anything is sent.
    virtual framework::Ref<NSString> Left(uint32_t count);
    virtual framework::Ref<NSString> Mid(const NSRange& range);
    virtual framework::Ref<NSString> Mid(uint32_t start);
    virtual framework::String ReplaceAll(const framework::String& target, const framework::String& replacement);
    virtual framework::String ReplaceAll(const framework::String& target, const framework::String& replacement,
                                         uint32_t options, const NSRange& range);
    // An absent set gives the empty array, and nothing is sent.
    virtual std::vector<framework::String> Split(const framework::Ref<NSCharacterSet>& set);
    virtual std::vector<framework::String> Split(const framework::String& separator);
    // Nil for an absent set (nothing sent) and for a nil answer.
    virtual framework::Ref<NSString> Trim(const framework::Ref<NSCharacterSet>& set);

    // --- URL escaping ---
    // Text that the encoding cannot hold, or escapes that do not decode in
    // it, raise UnsupportedFormatException (the platform answers nil).
    virtual framework::String EscapedURL(NSStringEncoding encoding);
    virtual framework::String UnescapedURL(NSStringEncoding encoding);

    // --- Unicode normal forms (always a wrapper) ---
    virtual framework::Ref<NSString> decomposedStringWithCanonicalMapping();
    virtual framework::Ref<NSString> decomposedStringWithCompatibilityMapping();
    virtual framework::Ref<NSString> precomposedStringWithCanonicalMapping();
    virtual framework::Ref<NSString> precomposedStringWithCompatibilityMapping();

    // --- Measuring and drawing (AppKit's string drawing, sent by name: the
    // application's graphics must be running). Absent attributes are sent as
    // nil. ---
    virtual NSRect BoundingRect(const NSSize& size, int64_t options, const framework::Ref<NSDictionary>& attributes);
    virtual NSSize BoundingSize(const framework::Ref<NSDictionary>& attributes);
    virtual void Draw(const NSPoint& at, const framework::Ref<NSDictionary>& attributes);
    virtual void Draw(const NSRect& rect, int64_t options, const framework::Ref<NSDictionary>& attributes);
    virtual void Draw(const NSRect& rect, const framework::Ref<NSDictionary>& attributes);
};

// The mutable subclass; it takes no constructor of NSString's, each of which
// makes an immutable string.
class NSMutableString : public NSString {
public:
    NSMutableString(::id object, bool hasOwnership) : NSString(object, hasOwnership) {}
    // An empty mutable string.
    NSMutableString();
    // A mutable copy of `s`; an absent `s` raises NilObjectException.
    explicit NSMutableString(const framework::Ref<NSString>& s);
    // The text, whole (characters above U+FFFF included). A String without
    // an encoding is read as UTF-8; invalid bytes become "?".
    explicit NSMutableString(const framework::String& text);
    // The String's bytes read in `encoding`; a wrapper of nil when they are
    // not valid there.
    NSMutableString(const framework::String& bytes, NSStringEncoding encoding);
    explicit NSMutableString(uint32_t capacity);

    static framework::Ref<NSMutableString> Create();
    static framework::Ref<NSMutableString> CreateWithCapacity(uint32_t capacity);
    // An absent `s` raises NilObjectException.
    static framework::Ref<NSMutableString> CreateWithString(const framework::Ref<NSString>& s);
    static framework::Ref<NSMutableString> CreateWithString(const framework::String& text);

    // An absent `s` changes nothing.
    virtual void Append(const framework::Ref<NSString>& s);
    virtual void Append(const framework::String& s);
    // Positions and ranges outside the text raise OutOfBoundsException and
    // leave the text as it was.
    virtual void Insert(const framework::String& s, uint32_t index);
    virtual void Delete(const NSRange& range);
    virtual void Replace(const NSRange& range, const framework::String& s);
    // Appends `rhs` in place and answers this wrapper.
    framework::Ref<NSString> Operator_Add(const framework::Ref<NSString>& rhs) override;
};

}  // namespace Cocoa
