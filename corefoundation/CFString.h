// Platform strings: CFString, CFMutableString, CFAttributedString, and
// CFStringRef, the owning holder of a platform string reference.
//
// A String becomes a platform string from all of its bytes, read in its
// encoding (bytes without an encoding as ISO Latin 1), so that text in
// 16- and 32-bit encodings and text holding U+0000 survive; text that is not
// valid in its encoding gives an empty wrapper. Text reads back as UTF-8, by
// length.
#pragma once

#include <cstdint>

#include "corefoundation/CFType.h"
#include "platform/objc/StrongId.h"

namespace CoreFoundation {

class CFArray;
class CFDictionary;

// Owns one reference to a platform string (nil allowed).
class CFStringRef {
public:
    CFStringRef() = default;
    // A new platform string with the String's text (nil for invalid text).
    CFStringRef(const framework::String& text);
    CFStringRef(const char* utf8) : CFStringRef(framework::String(utf8)) {}
    static CFStringRef Adopt(void* reference);
    static CFStringRef Retain(void* reference);

    void* Get() const noexcept { return ref_.Get(); }
    explicit operator bool() const noexcept { return static_cast<bool>(ref_); }
    // The text as UTF-8 ("" for nil).
    framework::String Value() const;

private:
    platform::objc::StrongId ref_;
};

// The text of a platform string as UTF-8, read by length ("" for nil).
framework::String PlatformStringText(void* reference);
// A new platform string with the String's text, as CFString makes it (nil
// for invalid text).
platform::objc::StrongId PlatformString(const framework::String& text);

class CFString : public CFType {
public:
    CFString(CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    explicit CFString(const framework::String& s);
    CFString() = default;

    static uint64_t ClassID();

    int64_t Length() const;
    framework::String StringValue() const;
    operator framework::String() const { return StringValue(); }

    // Case-blind comparison (-1, 0, 1); a wrapper without a reference
    // compares as the base comparison does (equal to Nil, and to "").
    int64_t Operator_Compare(const framework::Ref<CFString>& other) const;
    int64_t Operator_Compare(const framework::String& s) const;
    int64_t StringCompareWithOptions(const CFStringRef& other, int64_t compareOptions) const;
    // A range of (0, 0) searches the whole string; no match gives (0, 0).
    CFRange StringFindWithOptions(const CFStringRef& stringToFind, int64_t searchOptions, CFRange rangeToSearch) const;
    // Nil when nothing is found.
    framework::Ref<CFArray> CreateArrayWithFindResults(const CFStringRef& stringToFind, int64_t compareOptions,
                                                       CFRange rangeToSearch) const;

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
    framework::Variant Event_VariantValue() override { return StringValue(); }
    void Make(const framework::String& s);
    // OutOfBoundsException for a range outside the string.
    CFRange WholeOrChecked(CFRange range) const;
};

class CFMutableString : public CFString {
public:
    CFMutableString(CFTypeRef reference, bool hasOwnership) : CFString(reference, hasOwnership) {}
    explicit CFMutableString(const framework::String& s);
    explicit CFMutableString(int64_t maxLength = 0);

    void Append(const framework::String& s);
    // OutOfBoundsException outside 0 to Length.
    void InsertString(const CFStringRef& s, int64_t index);
    // "NFD", "NFKD", "NFC" or "NFKC" (any case); other names change nothing.
    void NormalizeUnicode(const framework::String& form);
    void ToLowercase();
    void ToUppercase();
    void TrimString(const CFStringRef& trimString);
    void TrimWhitespace();
};

class CFAttributedString : public CFType {
public:
    CFAttributedString(CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    CFAttributedString(const framework::String& s, const framework::Ref<CFDictionary>& attributes);

    static uint64_t ClassID();
    framework::String GetString() const;
    int64_t Length() const;

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreFoundation
