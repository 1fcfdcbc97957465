// A Dictionary whose String keys keep their letter case: 'a' and 'A' are two
// keys. Each String key is stored in the base dictionary as the hexadecimal
// text of its bytes in the dictionary's encoding (UTF-8 unless another is
// given), so the base's case-blind comparison can no longer join keys that
// differ in case, while the same text given in two encodings is one key.
// Keys of every other kind are stored as they are.
//
// The three key-form members (pEncodeStringKey, pEncodeKey, pDecodeKey) are
// virtual and every member reaches them through dispatch, so a subclass
// changes the stored form of keys in one place. The base members
// (`Dictionary::Value(...)` and so on) work on the stored form.
//
// No lock is taken: a dictionary shared between threads needs its callers to
// coordinate.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/Dictionary.h"
#include "framework/core/Object.h"
#include "framework/core/Pair.h"
#include "framework/core/String.h"
#include "framework/core/Variant.h"

namespace NativeSubclass {

class DictionaryCaseSensitive : public framework::Dictionary {
public:
    // An empty dictionary storing String keys in `enc`; no encoding (the
    // framework's nil encoding) means UTF-8.
    explicit DictionaryCaseSensitive(framework::TextEncoding enc = framework::Encodings::None);
    // The same, then AssignDictionary(dict): a Nil `dict` raises
    // NilObjectException.
    DictionaryCaseSensitive(const framework::Ref<framework::Dictionary>& dict, framework::TextEncoding enc);

    [[deprecated("Constructor( dict, enc ) or AssignDictionary")]] static framework::Ref<DictionaryCaseSensitive>
    FromDictionary(const framework::Ref<framework::Dictionary>& dict, framework::TextEncoding enc);

    // The encoding in which String keys are stored; fixed for the object's life.
    framework::TextEncoding KeyEncoding() const noexcept { return zEncoding; }

    // --- keyed access: the key is encoded, then the base member runs ---
    bool HasKey(const framework::Variant& key) const override;
    framework::Variant Value(const framework::Variant& key) const override;
    void Value(const framework::Variant& key, const framework::Variant& value) override;
    framework::Variant Lookup(const framework::Variant& key, const framework::Variant& defaultValue) const override;
    void Remove(const framework::Variant& key) override;
    // The same with the key typed as a String, always encoded as text.
    bool HasKeyStringKey(const framework::String& key) const;
    framework::Variant ValueStringKey(const framework::String& key) const;
    void ValueStringKey(const framework::String& key, const framework::Variant& value);
    framework::Variant LookupStringKey(const framework::String& key, const framework::Variant& defaultValue) const;
    void RemoveStringKey(const framework::String& key);

    // --- keys, decoded, in the base order (Values() follows the same order) ---
    framework::Variant Key(int64_t index) const override;
    std::vector<framework::Variant> Keys() const override;
    // Keys that are not Strings become "".
    std::vector<framework::String> KeysAsStringArray() const;
    // The stored form, not decoded.
    framework::Variant RawKey(int64_t index) const;
    std::vector<framework::Variant> RawKeys() const;
    // The base value of a stored key, exactly as passed (no encoding).
    framework::Variant RawValue(const framework::Variant& storedKey) const;
    void RawValue(const framework::Variant& storedKey, const framework::Variant& value);

    // --- bulk assignment; entries are added or replaced, none removed ---
    // values[i] under keys[i]. Arrays of different sizes raise
    // RuntimeException "The key and value arrays must be of the same size."
    // before anything is stored.
    void AssignArrays(const std::vector<framework::String>& keys, const std::vector<framework::Variant>& values);
    void AssignArrays(const std::vector<framework::Variant>& keys, const std::vector<framework::Variant>& values);
    // Every entry of `d`. A case-sensitive `d` in the same encoding gives its
    // stored keys as they are; in another encoding its keys are decoded and
    // encoded again. A Nil `d` raises NilObjectException.
    void AssignDictionary(const framework::Ref<framework::Dictionary>& d);
    // Each pair's Right under its Left, in order; a Nil pair raises
    // NilObjectException (the pairs before it stay stored).
    void AssignPairs(const std::vector<framework::Ref<framework::Pair>>& pairs);
    template <class... P>
    void AssignPairs(const framework::Ref<framework::Pair>& first, const P&... rest) {
        AssignPairs(std::vector<framework::Ref<framework::Pair>>{first, rest...});
    }

    // --- copies ---
    // A new case-sensitive dictionary in the same encoding with the same
    // entries (stored keys copied as they are, values shared).
    framework::Ref<framework::Dictionary> Clone() const override;
    // A plain (case-blind) Dictionary of the decoded keys: keys that differ
    // only in case end in one entry holding the last of their values.
    framework::Ref<framework::Dictionary> CloneAsDictionary() const;
    // A new case-sensitive dictionary of the entries whose keys `d` (by its
    // own comparison) does not have. A Nil `d` raises NilObjectException at
    // the first key.
    framework::Ref<DictionaryCaseSensitive> ItemsNotIn(const framework::Ref<framework::Dictionary>& d) const;

    // --- key searches: String keys in the order of Keys(); an empty search
    // text (or pattern), or an empty dictionary, gives every key unfiltered.
    // Prefixes and suffixes are cut by the byte length of `find` in the
    // dictionary's encoding. ---
    std::vector<framework::Variant> KeysThatContain(const framework::String& find) const;
    std::vector<framework::Variant> KeysThatContainB(const framework::String& find) const;
    std::vector<framework::Variant> KeysThatStartWith(const framework::String& find) const;
    std::vector<framework::Variant> KeysThatStartWithB(const framework::String& find) const;
    std::vector<framework::Variant> KeysThatEndWith(const framework::String& find) const;
    std::vector<framework::Variant> KeysThatEndWithB(const framework::String& find) const;
    // Keys that the regular expression matches (each key searched from its
    // start). A pattern that does not compile raises RegExSearchPatternException.
    std::vector<framework::Variant> KeysThatMatchRegEx(const framework::String& pattern, bool caseSensitive,
                                                       bool greedy, bool matchEmpty) const;

    // Each String element's text; every other element becomes `substitute`.
    static std::vector<framework::String> VariantArrayToStringArray(const std::vector<framework::Variant>& array,
                                                                    const framework::String& substitute);

    // The String keys one per line, line feeds and carriage returns written
    // as "\n" and "\r"; keys that are not Strings are empty lines.
    framework::String DebugKeys() const;

protected:
    // The stored form of a String key: the hexadecimal text of its bytes in
    // zEncoding (upper-case digits; "" stays "").
    virtual framework::String pEncodeStringKey(const framework::String& key) const;
    // String keys through pEncodeStringKey; every other key unchanged.
    virtual framework::Variant pEncodeKey(const framework::Variant& key) const;
    // A stored String key back to its text in zEncoding; every other key
    // unchanged. A stored String that is not hexadecimal text (possible only
    // through RawValue) comes back as it is.
    virtual framework::Variant pDecodeKey(const framework::Variant& storedKey) const;

    framework::TextEncoding zEncoding;

private:
    enum class Test { Contains, StartsWith, EndsWith };
    std::vector<framework::Variant> KeysPassing(const framework::String& find, Test test, bool byteWise) const;
    void pAssignCSDictionary(const DictionaryCaseSensitive& d);
};

}  // namespace NativeSubclass
