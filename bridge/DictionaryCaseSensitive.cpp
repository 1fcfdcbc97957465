/*
 * Keeps entries apart whose string keys differ only in letter case. A string key is converted to
 * one fixed encoding and stored as the hex text of its bytes, so the base Dictionary compares
 * digits instead of letters; keys of other kinds are stored unchanged. Keyed access encodes the
 * key on the way in and reading the keys decodes them on the way out, while the Raw methods work
 * on the stored form. The searches run over decoded keys, and the longer loops yield to other
 * threads at each step.
 */
#include "bridge/DictionaryCaseSensitive.h"

#include "framework/core/Exceptions.h"
#include "framework/system/RegEx.h"
#include "framework/system/Thread.h"

namespace NativeSubclass {

using framework::Dictionary;
using framework::Ref;
using framework::String;
using framework::TextEncoding;
using framework::Variant;

// With none replaced by UTF-8, converting a key has a definite target. Stored keys can be read
// back correctly only with the encoding they were stored in.
DictionaryCaseSensitive::DictionaryCaseSensitive(TextEncoding enc)
    : zEncoding(enc.IsNone() ? framework::Encodings::UTF8 : enc) {}

DictionaryCaseSensitive::DictionaryCaseSensitive(const Ref<Dictionary>& dict, TextEncoding enc)
    : DictionaryCaseSensitive(enc) {
    // The delegated constructor has set zEncoding by now, which the assignment needs to encode the
    // keys.
    AssignDictionary(dict);
}

Ref<DictionaryCaseSensitive> DictionaryCaseSensitive::FromDictionary(const Ref<Dictionary>& dict, TextEncoding enc) {
    return framework::New<DictionaryCaseSensitive>(dict, enc);
}

// --- key forms ---

String DictionaryCaseSensitive::pEncodeStringKey(const String& key) const {
    if (key.IsEmpty()) return String();
    // Converting first makes one text give one key whatever encoding it came in: é is E9 in ISO
    // Latin 1 but C3A9 in UTF-8. In UTF-8 "Ab" is stored as 4162 and "aB" as 6142.
    return framework::EncodeHex(key.ConvertEncoding(zEncoding));
}

Variant DictionaryCaseSensitive::pEncodeKey(const Variant& key) const {
    if (const String* text = key.Get<String>()) return Variant(pEncodeStringKey(*text));
    return key;
}

Variant DictionaryCaseSensitive::pDecodeKey(const Variant& storedKey) const {
    const String* stored = storedKey.Get<String>();
    if (stored == nullptr) return storedKey;
    try {
        return Variant(framework::DecodeHex(*stored).DefineEncoding(zEncoding));
    } catch (const framework::UnsupportedFormatException&) {
        // RawValue can store text that was never encoded; when DecodeHex refuses it, the key is
        // shown as stored, and one such key does not fail the whole key list.
        return storedKey;
    }
}

// --- keyed access ---

bool DictionaryCaseSensitive::HasKey(const Variant& key) const { return Dictionary::HasKey(pEncodeKey(key)); }

Variant DictionaryCaseSensitive::Value(const Variant& key) const { return Dictionary::Value(pEncodeKey(key)); }

// Setting "Apple" and then "apple" leaves two entries, since their stored forms in UTF-8 are
// 4170706C65 and 6170706C65.
void DictionaryCaseSensitive::Value(const Variant& key, const Variant& value) {
    Dictionary::Value(pEncodeKey(key), value);
}

Variant DictionaryCaseSensitive::Lookup(const Variant& key, const Variant& defaultValue) const {
    return Dictionary::Lookup(pEncodeKey(key), defaultValue);
}

void DictionaryCaseSensitive::Remove(const Variant& key) { Dictionary::Remove(pEncodeKey(key)); }

bool DictionaryCaseSensitive::HasKeyStringKey(const String& key) const {
    return Dictionary::HasKey(pEncodeStringKey(key));
}

Variant DictionaryCaseSensitive::ValueStringKey(const String& key) const {
    return Dictionary::Value(pEncodeStringKey(key));
}

void DictionaryCaseSensitive::ValueStringKey(const String& key, const Variant& value) {
    Dictionary::Value(pEncodeStringKey(key), value);
}

Variant DictionaryCaseSensitive::LookupStringKey(const String& key, const Variant& defaultValue) const {
    return Dictionary::Lookup(pEncodeStringKey(key), defaultValue);
}

void DictionaryCaseSensitive::RemoveStringKey(const String& key) { Dictionary::Remove(pEncodeStringKey(key)); }

// --- keys ---

Variant DictionaryCaseSensitive::Key(int64_t index) const { return pDecodeKey(Dictionary::Key(index)); }

// Decoding keeps the order of the stored keys; CloneAsDictionary and ItemsNotIn pair this list
// with Values() by index.
std::vector<Variant> DictionaryCaseSensitive::Keys() const {
    std::vector<Variant> keys = Dictionary::Keys();
    for (Variant& key : keys) {
        key = pDecodeKey(key);
        framework::YieldToNextThread();
    }
    return keys;
}

std::vector<String> DictionaryCaseSensitive::KeysAsStringArray() const {
    // A key that is not a String becomes an empty text, so positions still agree with Keys().
    return VariantArrayToStringArray(Keys(), String());
}

Variant DictionaryCaseSensitive::RawKey(int64_t index) const { return Dictionary::Key(index); }

std::vector<Variant> DictionaryCaseSensitive::RawKeys() const { return Dictionary::Keys(); }

Variant DictionaryCaseSensitive::RawValue(const Variant& storedKey) const { return Dictionary::Value(storedKey); }

// The key must already be in stored form. In UTF-8 the entry for "A" is kept under "41", so a
// value stored here under plain "A" is not found by Value("A").
void DictionaryCaseSensitive::RawValue(const Variant& storedKey, const Variant& value) {
    Dictionary::Value(storedKey, value);
}

// --- bulk assignment ---

namespace {

template <class K>
void CheckSameSize(const std::vector<K>& keys, const std::vector<Variant>& values) {
    if (keys.size() != values.size()) {
        throw framework::RuntimeException("The key and value arrays must be of the same size.");
    }
}

}  // namespace

void DictionaryCaseSensitive::AssignArrays(const std::vector<String>& keys, const std::vector<Variant>& values) {
    // The sizes are compared before the first write, so a mismatch leaves the dictionary as it
    // was. Nothing is cleared: other entries stay, and of two equal keys the later value wins.
    CheckSameSize(keys, values);
    for (size_t i = 0; i < keys.size(); ++i) {
        Dictionary::Value(pEncodeStringKey(keys[i]), values[i]);
        framework::YieldToNextThread();
    }
}

void DictionaryCaseSensitive::AssignArrays(const std::vector<Variant>& keys, const std::vector<Variant>& values) {
    CheckSameSize(keys, values);
    for (size_t i = 0; i < keys.size(); ++i) {
        Dictionary::Value(pEncodeKey(keys[i]), values[i]);
        framework::YieldToNextThread();
    }
}

void DictionaryCaseSensitive::AssignDictionary(const Ref<Dictionary>& d) {
    if (d.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"d\" is Nil");
    // Stored keys pass as they are only when both sides store them alike;
    // in another encoding they would be read back as the wrong text.
    if (const auto* cs = dynamic_cast<const DictionaryCaseSensitive*>(d.Get());
        cs != nullptr && cs->zEncoding == zEncoding) {
        // Stored hex goes straight across here. With unlike encodings, the C3A9 that stands for é
        // in UTF-8 would read as two characters in ISO Latin 1.
        pAssignCSDictionary(*cs);
        return;
    }
    AssignArrays(d->Keys(), d->Values());
}

void DictionaryCaseSensitive::pAssignCSDictionary(const DictionaryCaseSensitive& d) {
    // Both lists are taken before the first write, so a dictionary assigned to itself just has its
    // own entries set again.
    const std::vector<Variant> keys = d.RawKeys();
    const std::vector<Variant> values = d.Values();
    for (size_t i = 0; i < keys.size(); ++i) {
        Dictionary::Value(keys[i], values[i]);
        framework::YieldToNextThread();
    }
}

void DictionaryCaseSensitive::AssignPairs(const std::vector<Ref<framework::Pair>>& pairs) {
    for (const auto& pair : pairs) {
        // This class's Value encodes string keys; the base setter would store them as plain text
        // that the keyed look-ups could not find.
        Value(pair->Left(), pair->Right());
        framework::YieldToNextThread();
    }
}

// --- copies ---

Ref<Dictionary> DictionaryCaseSensitive::Clone() const {
    // The copy needs the same encoding, because the raw keys put into it are later decoded with
    // the copy's own zEncoding.
    auto copy = framework::New<DictionaryCaseSensitive>(zEncoding);
    const std::vector<Variant> keys = RawKeys();
    const std::vector<Variant> values = Values();
    for (size_t i = 0; i < keys.size(); ++i) {
        copy->RawValue(keys[i], values[i]);
        framework::YieldToNextThread();
    }
    return copy;
}

Ref<Dictionary> DictionaryCaseSensitive::CloneAsDictionary() const {
    auto copy = framework::New<Dictionary>();
    const std::vector<Variant> keys = Keys();
    const std::vector<Variant> values = Values();
    for (size_t i = 0; i < keys.size(); ++i) {
        // Keys go in decoded, so the copy follows the base's own comparison: keys it treats as
        // equal fall together, and the later value wins.
        copy->Value(keys[i], values[i]);
        framework::YieldToNextThread();
    }
    return copy;
}

Ref<DictionaryCaseSensitive> DictionaryCaseSensitive::ItemsNotIn(const Ref<Dictionary>& d) const {
    auto result = framework::New<DictionaryCaseSensitive>(zEncoding);
    const std::vector<Variant> keys = Keys();
    const std::vector<Variant> values = Values();
    for (size_t i = 0; i < keys.size(); ++i) {
        // The decoded key is passed, so d decides by its own comparison; the result then encodes
        // the key again for itself.
        if (!d->HasKey(keys[i])) result->Value(keys[i], values[i]);
        framework::YieldToNextThread();
    }
    return result;
}

// --- searches ---

std::vector<Variant> DictionaryCaseSensitive::KeysPassing(const String& find, Test test, bool byteWise) const {
    std::vector<Variant> keys = Keys();
    // An empty find keeps every key, those that are not strings included, whereas a real search
    // drops the latter.
    if (find.IsEmpty() || keys.empty()) return keys;
    // Decoded keys carry zEncoding, so the needle is brought to it before bytes are compared or
    // counted.
    const String needle = find.ConvertEncoding(zEncoding);
    const size_t n = needle.LenB();
    std::vector<Variant> kept;
    for (const Variant& key : keys) {
        framework::YieldToNextThread();
        const String* text = key.Get<String>();
        if (text == nullptr) continue;
        bool pass = false;
        switch (test) {
            case Test::Contains:
                pass = byteWise ? text->InStrB(needle) != 0 : text->InStr(needle) != 0;
                break;
            case Test::StartsWith:
            case Test::EndsWith: {
                // n counts bytes, so the part is cut by bytes too: for the needle "é" in UTF-8 n
                // is 2. With "ap" as needle, the key "Apple" gives the part "Ap", which passes ==
                // but not EqualsB.
                const String part = test == Test::StartsWith ? text->LeftB(n) : text->RightB(n);
                pass = byteWise ? part.EqualsB(needle) : part == needle;
                break;
            }
        }
        if (pass) kept.push_back(key);
    }
    return kept;
}

std::vector<Variant> DictionaryCaseSensitive::KeysThatContain(const String& find) const {
    return KeysPassing(find, Test::Contains, false);
}
std::vector<Variant> DictionaryCaseSensitive::KeysThatContainB(const String& find) const {
    return KeysPassing(find, Test::Contains, true);
}
std::vector<Variant> DictionaryCaseSensitive::KeysThatStartWith(const String& find) const {
    return KeysPassing(find, Test::StartsWith, false);
}
std::vector<Variant> DictionaryCaseSensitive::KeysThatStartWithB(const String& find) const {
    return KeysPassing(find, Test::StartsWith, true);
}
std::vector<Variant> DictionaryCaseSensitive::KeysThatEndWith(const String& find) const {
    return KeysPassing(find, Test::EndsWith, false);
}
std::vector<Variant> DictionaryCaseSensitive::KeysThatEndWithB(const String& find) const {
    return KeysPassing(find, Test::EndsWith, true);
}

std::vector<Variant> DictionaryCaseSensitive::KeysThatMatchRegEx(const String& pattern, bool caseSensitive,
                                                                 bool greedy, bool matchEmpty) const {
    std::vector<Variant> keys = Keys();
    if (pattern.IsEmpty() || keys.empty()) return keys;
    auto expression = framework::New<framework::RegEx>();
    // Pattern and keys are both searched as UTF-8, whatever zEncoding is; the keys returned are
    // the decoded ones, not these converted copies.
    expression->SetSearchPattern(String(pattern.ToUTF8()));
    expression->Options().CaseSensitive = caseSensitive;
    expression->Options().Greedy = greedy;
    expression->Options().MatchEmpty = matchEmpty;
    std::vector<Variant> kept;
    for (const Variant& key : keys) {
        framework::YieldToNextThread();
        const String* text = key.Get<String>();
        if (text == nullptr) continue;
        // A search moves the start to the end of its match; every key is
        // searched from its own start.
        expression->SetSearchStartPosition(0);
        const auto match = expression->Search(String(text->ToUTF8()));
        if (!match.IsNil() && match->SubExpressionCount() != 0) kept.push_back(key);
    }
    return kept;
}

std::vector<String> DictionaryCaseSensitive::VariantArrayToStringArray(const std::vector<Variant>& array,
                                                                       const String& substitute) {
    std::vector<String> texts;
    texts.reserve(array.size());
    for (const Variant& element : array) {
        const String* text = element.Get<String>();
        texts.push_back(text != nullptr ? *text : substitute);
        framework::YieldToNextThread();
    }
    return texts;
}

String DictionaryCaseSensitive::DebugKeys() const {
    std::vector<String> lines = KeysAsStringArray();
    // A key holding a line break would otherwise spread over two lines; escaped, it stays on one.
    // Keys that are not strings show as empty lines.
    for (String& line : lines) {
        // In UTF-8 a line feed is one byte whatever the key encoding was.
        line = String(line.ToUTF8()).ReplaceAllB(String("\n"), String("\\n")).ReplaceAllB(String("\r"), String("\\r"));
        framework::YieldToNextThread();
    }
    return String::Join(lines, framework::EndOfLine());
}

}  // namespace NativeSubclass
