/*
 * Turns framework text into platform strings and back, and builds the immutable, mutable and
 * attributed string wrappers on those two conversions. NewPlatformString makes a platform string
 * the caller owns, or null for text invalid in its encoding; CFStringRef holds such a string for
 * the length of a call, while the wrappers keep theirs through AdoptNoVerify. TextOf copies the
 * text out again as UTF-8. A wrapper whose text could not be converted stays empty, so methods
 * test for that before they use the handle. Lengths, indexes and ranges count UTF-16 units, not
 * bytes.
 */
#include "corefoundation/CFString.h"

#include <array>
#include <string>

#include "corefoundation/CFArray.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/Functions.h"
#include "platform/cf/CoreFoundation.h"
#include "platform/objc/Strings.h"

namespace CoreFoundation {

using framework::New;
using framework::Ref;
using framework::String;

namespace {

::CFStringRef AsString(void* p) { return static_cast<::CFStringRef>(p); }
::CFMutableStringRef AsMutableString(void* p) { return static_cast<::CFMutableStringRef>(p); }

// A new platform string (owned) from all of the String's bytes in its
// encoding; bytes without an encoding are ISO Latin 1. An encoding that
// GNUstep cannot read directly goes through the framework's conversion.
void* NewPlatformString(const String& s) {
    // ISO Latin 1 gives each of the 256 byte values a character, so bytes without an encoding
    // cannot fail as invalid text.
    const framework::TextEncoding encoding =
        s.Encoding().IsNone() ? framework::Encodings::ISOLatin1 : s.Encoding();
    const auto* bytes = reinterpret_cast<const UInt8*>(s.Data());
    const auto length = static_cast<CFIndex>(s.LenB());
    if (encoding == framework::Encodings::UTF8 && s.Bytes().starts_with("\xEF\xBB\xBF")) {
        // The platform's UTF-8 reader takes a leading U+FEFF for a
        // byte-order mark, as it should for a file's bytes; a String is
        // text, and keeps it.
        return platform::objc::MakeString(s.Bytes()).Detach();
    }
    if (::CFStringRef made = ::CFStringCreateWithBytes(nullptr, bytes, length, encoding.Code(), false)) {
        return const_cast<__CFString*>(made);
    }
    // An available encoding that still failed means bad bytes, so null is the answer. For an
    // unavailable one the bytes are checked first, so that invalid text is refused rather than
    // converted.
    if (::CFStringIsEncodingAvailable(encoding.Code()) || !s.DefineEncoding(encoding).IsValidEncoding()) {
        return nullptr;
    }
    const String utf8 = s.DefineEncoding(encoding).ConvertEncoding(framework::Encodings::UTF8);
    return const_cast<__CFString*>(::CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8.Data()),
                                                             static_cast<CFIndex>(utf8.LenB()),
                                                             kCFStringEncodingUTF8, false));
}

// The text of a platform string as UTF-8, by length.
String TextOf(void* reference) {
    if (reference == nullptr) return "";
    const CFIndex length = ::CFStringGetLength(AsString(reference));
    if (length <= 0) return "";
    const CFIndex size = ::CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8);
    if (size < 0) return "";
    // Short texts (most) are converted on the stack and copied once.
    UInt8 local[768];
    std::string heap;
    UInt8* buffer = local;
    if (size > static_cast<CFIndex>(sizeof local)) {
        heap.resize(static_cast<size_t>(size));
        buffer = reinterpret_cast<UInt8*>(heap.data());
    }
    CFIndex used = 0;
    const CFIndex converted = ::CFStringGetBytes(AsString(reference), ::CFRangeMake(0, length),
                                                 kCFStringEncodingUTF8, 0, false, buffer, size, &used);
    // The result counts UTF-16 units and used counts bytes: "é" converts 1 unit into 2 bytes. With
    // a loss byte of 0 nothing is substituted, so a lone surrogate stops the conversion short and
    // the whole text reads as "" rather than cut off.
    if (converted != length) return "";
    if (buffer == local) return String(std::string(reinterpret_cast<const char*>(local), static_cast<size_t>(used)));
    heap.resize(static_cast<size_t>(used));
    return String(std::move(heap), framework::Encodings::UTF8);
}

int64_t Sign(CFComparisonResult r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); }

}  // namespace

String PlatformStringText(void* reference) { return TextOf(reference); }

platform::objc::StrongId PlatformString(const String& text) {
    return platform::objc::StrongId::Adopt(static_cast<id>(NewPlatformString(text)));
}

// --- CFStringRef ---

CFStringRef::CFStringRef(const String& text) : ref_(PlatformString(text)) {}

// Takes over a count the caller already owns, as from a Copy or Create call.
CFStringRef CFStringRef::Adopt(void* reference) {
    CFStringRef r;
    r.ref_ = platform::objc::StrongId::Adopt(static_cast<id>(reference));
    return r;
}

// Adds a count of its own, as a borrowed reference needs; the caller's stays with the caller.
CFStringRef CFStringRef::Retain(void* reference) {
    CFStringRef r;
    r.ref_ = platform::objc::StrongId::Retain(static_cast<id>(reference));
    return r;
}

String CFStringRef::Value() const { return TextOf(Get()); }

// --- CFString ---

uint64_t CFString::ClassID() {
    static const uint64_t id = ::CFStringGetTypeID();
    return id;
}

CFString::CFString(const String& s) { Make(s); }

void CFString::Make(const String& s) {
    // On invalid text nothing is adopted and the wrapper stays empty. The type check is skipped
    // since the object was just made as a string, and true passes on the count NewPlatformString
    // returned.
    if (void* made = NewPlatformString(s)) AdoptNoVerify(CFTypeRef{made}, true);
}

int64_t CFString::Length() const { return IsEmpty() ? 0 : ::CFStringGetLength(AsString(Reference())); }

String CFString::StringValue() const { return TextOf(Handle().p); }

int64_t CFString::Operator_Compare(const Ref<CFString>& other) const {
    // With a side missing, the base class compares addresses, an absent one as 0: two empty
    // wrappers are equal, and a filled one against Nil gives its address, not 1. Only the sign has
    // meaning then.
    if (IsEmpty() || other.IsNil() || other->IsEmpty()) return CFType::Operator_Compare(other.Get());
    return Sign(::CFStringCompare(AsString(Handle().p), AsString(other->Handle().p), kCFCompareCaseInsensitive));
}

int64_t CFString::Operator_Compare(const String& s) const {
    if (IsEmpty()) return s.IsEmpty() ? 0 : -1;
    const CFStringRef other(s);
    return Sign(::CFStringCompare(AsString(Handle().p), AsString(other.Get()), kCFCompareCaseInsensitive));
}

int64_t CFString::StringCompareWithOptions(const CFStringRef& other, int64_t compareOptions) const {
    // Null equals only null here: a platform string of length 0 still ranks after an empty
    // wrapper, unlike in the comparison with a String.
    if (IsEmpty()) return other.Get() == nullptr ? 0 : -1;
    return Sign(::CFStringCompareWithOptions(AsString(Handle().p), AsString(other.Get()),
                                             ::CFRangeMake(0, Length()), static_cast<CFOptionFlags>(compareOptions)));
}

// (0, 0) stands for the whole string, so an empty range at the start cannot be asked for.
// Otherwise the end may equal the length: for 5 units (3, 2) and (5, 0) pass, while (3, 3) raises.
// The sum is made in 64 bits so that two large fields cannot wrap past the check.
CFRange CFString::WholeOrChecked(CFRange range) const {
    if (range.location == 0 && range.length == 0) return CFRange{0, static_cast<int32_t>(Length())};
    if (range.location < 0 || range.length < 0 ||
        static_cast<int64_t>(range.location) + range.length > Length()) {
        throw framework::OutOfBoundsException(framework::OperationName() + ": the range " + std::to_string(range.location) + ", " + std::to_string(range.length) + " is out of bounds");
    }
    return range;
}

CFRange CFString::StringFindWithOptions(const CFStringRef& stringToFind, int64_t searchOptions,
                                        CFRange rangeToSearch) const {
    if (IsEmpty()) return CFRange{};
    const CFRange range = WholeOrChecked(rangeToSearch);
    ::CFRange found{0, 0};
    const auto find = detail::Carbon<"CFStringFindWithOptions", decltype(::CFStringFindWithOptions)>();
    // A match at the start has location 0 as well, so callers must test the length to tell it from
    // no match.
    if (!find(AsString(Handle().p), AsString(stringToFind.Get()), ::CFRangeMake(range.location, range.length),
              static_cast<CFOptionFlags>(searchOptions), &found)) {
        return CFRange{};
    }
    return CFRange{static_cast<int32_t>(found.location), static_cast<int32_t>(found.length)};
}

Ref<CFArray> CFString::CreateArrayWithFindResults(const CFStringRef& stringToFind, int64_t compareOptions,
                                                  CFRange rangeToSearch) const {
    if (IsEmpty()) return nullptr;
    const CFRange range = WholeOrChecked(rangeToSearch);
    const auto create =
        detail::Carbon<"CFStringCreateArrayWithFindResults", decltype(::CFStringCreateArrayWithFindResults)>();
    ::CFArrayRef found = create(nullptr, AsString(Handle().p), AsString(stringToFind.Get()),
                                ::CFRangeMake(range.location, range.length),
                                static_cast<CFOptionFlags>(compareOptions));
    if (found == nullptr) return nullptr;
    return New<CFArray>(CFTypeRef{const_cast<__CFArray*>(found)}, true);
}

// --- CFMutableString ---

CFMutableString::CFMutableString(const String& s) {
    // Goes through an immutable string, since the mutable one is made as a copy of it; text is
    // released on return and only the copy is kept. The 0 sets no maximum length.
    const CFStringRef text(s);
    if (text.Get() == nullptr) return;
    if (::CFMutableStringRef made = ::CFStringCreateMutableCopy(nullptr, 0, AsString(text.Get()))) {
        AdoptNoVerify(CFTypeRef{made}, true);
    }
}

CFMutableString::CFMutableString(int64_t maxLength) {
    if (maxLength < 0) throw framework::OutOfBoundsException(framework::OperationName() + ": out of range (maxLength < 0)");
    if (::CFMutableStringRef made = ::CFStringCreateMutable(nullptr, maxLength)) AdoptNoVerify(CFTypeRef{made}, true);
}

void CFMutableString::Append(const String& s) {
    if (IsEmpty()) return;
    const CFStringRef text(s);
    ::CFStringAppend(AsMutableString(Handle().p), AsString(text.Get()));
}

void CFMutableString::InsertString(const CFStringRef& s, int64_t index) {
    if (IsEmpty()) return;
    // An index equal to Length is allowed and appends: with 3 units, 0 to 3 pass and 4 raises.
    if (index < 0 || index > Length()) throw framework::OutOfBoundsException(framework::OperationName() + ": index " + std::to_string(index) + " is out of range");
    detail::Carbon<"CFStringInsert", decltype(::CFStringInsert)>()(AsMutableString(Handle().p),
                                                                                           index, AsString(s.Get()));
}

void CFMutableString::NormalizeUnicode(const String& form) {
    // The order is the platform's numbering of the forms, since the index itself is cast to the
    // enum: "NFC" is found at index 2, the value of kCFStringNormalizationFormC. Reordering the
    // names would silently select another form.
    static constexpr std::array<const char*, 4> kForms = {"NFD", "NFKD", "NFC", "NFKC"};
    if (IsEmpty()) return;
    for (size_t i = 0; i < kForms.size(); ++i) {
        if (String(kForms[i]) == form) {
            ::CFStringNormalize(AsMutableString(Handle().p), static_cast<CFStringNormalizationForm>(i));
            return;
        }
    }
}

void CFMutableString::ToLowercase() {
    // The system locale keeps the mapping independent of the user's settings, so "I" becomes "i"
    // under a Turkish locale too.
    if (!IsEmpty()) ::CFStringLowercase(AsMutableString(Handle().p), ::CFLocaleGetSystem());
}

void CFMutableString::ToUppercase() {
    if (!IsEmpty()) ::CFStringUppercase(AsMutableString(Handle().p), ::CFLocaleGetSystem());
}

void CFMutableString::TrimString(const CFStringRef& trimString) {
    if (IsEmpty()) return;
    // Works in place, so other holders of the same platform string see the trimmed text.
    detail::Carbon<"CFStringTrim", decltype(::CFStringTrim)>()(AsMutableString(Handle().p),
                                                                                AsString(trimString.Get()));
}

void CFMutableString::TrimWhitespace() {
    if (IsEmpty()) return;
    detail::Carbon<"CFStringTrimWhitespace", decltype(::CFStringTrimWhitespace)>()(AsMutableString(Handle().p));
}

// --- CFAttributedString ---

uint64_t CFAttributedString::ClassID() {
    static const uint64_t id = ::CFAttributedStringGetTypeID();
    return id;
}

CFAttributedString::CFAttributedString(const String& s, const Ref<CFDictionary>& attributes) {
    const CFStringRef text(s);
    if (text.Get() == nullptr) return;
    // Nil attributes reach the platform as a null dictionary, and so does a wrapper that holds
    // none.
    void* dictionary = attributes.IsNil() ? nullptr : attributes->Handle().p;
    if (::CFAttributedStringRef made = ::CFAttributedStringCreate(nullptr, AsString(text.Get()),
                                                                  static_cast<::CFDictionaryRef>(dictionary))) {
        AdoptNoVerify(CFTypeRef{const_cast<__CFAttributedString*>(made)}, true);
    }
}

String CFAttributedString::GetString() const {
    if (IsEmpty()) return "";
    // The string is borrowed from the attributed string, so it is not released here; TextOf copies
    // its characters while the wrapper still holds the owner.
    return TextOf(const_cast<__CFString*>(
        ::CFAttributedStringGetString(static_cast<::CFAttributedStringRef>(Handle().p))));
}

int64_t CFAttributedString::Length() const {
    return IsEmpty() ? 0 : ::CFAttributedStringGetLength(static_cast<::CFAttributedStringRef>(Handle().p));
}

}  // namespace CoreFoundation
