// Finds and set operations.
#include <cstring>
#include <unordered_set>

#include "plist/Keyed.h"
#include "plist/MacPListBrowser.h"

using framework::Ref;
using framework::String;
using framework::Variant;

namespace {

using MatchType = MacPListBrowser::MatchType;

// The cast to unsigned is needed because plain char may be signed: a byte such as 0xC3 would then
// be negative and pass as below 0x80. An empty text counts as ASCII.
bool IsASCII(const std::string& bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Both texts in UTF-8 and the pattern all ASCII.
bool AsciiRoad(const String& subject, const String& pattern) {
    // The subject may hold characters outside ASCII, since only the pattern decides whether a byte
    // comparison gives the right answer. Two texts in other encodings are left to the framework's
    // own comparison.
    return subject.Encoding() == framework::Encodings::UTF8 && pattern.Encoding() == framework::Encodings::UTF8 &&
           IsASCII(pattern.Bytes());
}

char FoldASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `n` bytes at `a` equal the ASCII bytes at `b` without regard to
// case. The framework folds no character outside ASCII onto ASCII, so against
// an ASCII pattern a byte of a longer character never matches.
bool SameFoldedASCII(const char* a, const char* b, size_t n) {
    // Reads n bytes from both sides without a length check, so callers first make sure that the
    // subject is at least as long as the pattern.
    for (size_t i = 0; i < n; ++i) {
        if (FoldASCII(a[i]) != FoldASCII(b[i])) return false;
    }
    return true;
}

// Bytes for the case-sensitive forms (keys are UTF-8, the pattern made so
// once per find); the framework's case-blind text rules otherwise, with a
// byte road for an ASCII pattern where the framework's would count
// characters.
bool StringMatches(const String& subject, const String& pattern, MatchType match, bool caseSensitive,
                   framework::RegEx* regex) {
    // An empty pattern matches nothing. Without this test the prefix and suffix comparisons below
    // would compare zero bytes and accept every key.
    if (subject.LenB() == 0 || pattern.LenB() == 0) return false;
    const std::string& s = subject.Bytes();
    const std::string& p = pattern.Bytes();
    switch (match) {
        case MatchType::Contains:
            // InStr gives a position counted from 1, so 0 means that the pattern does not occur.
            return caseSensitive ? s.find(p) != std::string::npos : subject.InStr(pattern) != 0;
        case MatchType::Exact:
            return caseSensitive ? s == p : subject.Compare(pattern) == 0;
        case MatchType::StartsWith:
            if (caseSensitive) return s.size() >= p.size() && std::memcmp(s.data(), p.data(), p.size()) == 0;
            if (AsciiRoad(subject, pattern)) return s.size() >= p.size() && SameFoldedASCII(s.data(), p.data(), p.size());
            return subject.BeginsWith(pattern);
        case MatchType::EndsWith:
            if (caseSensitive) {
                // The size test must come first, or the start of the comparison would lie before
                // the text. With "SPHardwareDataType" (18 bytes) and the pattern "DataType" (8
                // bytes), the comparison starts at offset 10.
                return s.size() >= p.size() && std::memcmp(s.data() + s.size() - p.size(), p.data(), p.size()) == 0;
            }
            if (AsciiRoad(subject, pattern)) {
                return s.size() >= p.size() && SameFoldedASCII(s.data() + s.size() - p.size(), p.data(), p.size());
            }
            return subject.EndsWith(pattern);
        case MatchType::RegEx: {
            if (regex == nullptr) return false;
            // One expression object serves all keys of a find, so the start position is set back
            // before each search; a position left from an earlier key must not carry over to this
            // one.
            regex->SetSearchStartPosition(0);
            const Ref<framework::RegExMatch> m = regex->Search(subject);
            return m && m->SubExpressionCount() != 0;
        }
    }
    // Reached only by a match value outside the cases above, such as a cast integer. It is raised
    // at the first comparison of two non-empty texts, so a find that meets no key returns an empty
    // list instead.
    framework::RuntimeException e;
    e.SetMessage("Invalid match type.");
    throw e;
}

// Containers are never equal to a value, whatever they hold. With sameType the variant types must
// agree before the values are compared; without it, Variant's own equality decides alone.
bool LeafEquals(const MacPListBrowser& node, const Variant& stored, const Variant& value, bool sameType) {
    if (node.IsArray() || node.IsDictionary()) return false;
    if (sameType && stored.Type() != value.Type()) return false;
    return stored == value;
}

// The case rule of a find, the pattern in the form it compares, and the
// one regular expression of the find.
struct Prepared {
    bool caseSensitive;
    String pattern;
    Ref<framework::RegEx> regex;
};

// A rule of 1 forces case-sensitive matching, 0 takes the node's setting, and any other value
// ignores case. The pattern is turned into UTF-8 only for the case-sensitive form, which compares
// raw bytes; otherwise it keeps its encoding, which AsciiRoad then tests.
Prepared Prepare(const String& key, MatchType match, MacPListBrowser::CaseSensitivity cs, bool nodeSetting) {
    Prepared p;
    const auto rule = static_cast<int64_t>(cs);
    p.caseSensitive = rule == 1 || (rule == 0 && nodeSetting);
    p.pattern = p.caseSensitive ? String(key.ToUTF8()) : key;
    // The expression is set up here, once per find, and passed down the walk as a bare pointer.
    // The Prepared value owns it and has to outlive that walk.
    if (match == MatchType::RegEx) {
        p.regex = framework::New<framework::RegEx>();
        p.regex->Options().CaseSensitive = p.caseSensitive;
        p.regex->SetSearchPattern(p.pattern);
    }
    return p;
}

}  // namespace

MacPListBrowser::NodeList MacPListBrowser::FindByKey(const String& key, MatchType match, bool recursive) {
    return FindByKey(key, match, CaseSensitivity::UseNodeSetting, recursive);
}

MacPListBrowser::NodeList MacPListBrowser::FindByKey(const String& key, MatchType match,
                                                     CaseSensitivity caseSensitivity, bool recursive) {
    NodeList results;
    if (key.LenB() == 0) return results;
    // Only dictionary children have keys to compare, so an array is worth searching only when the
    // walk may go on into its elements.
    if (!IsDictionary() && !(IsArray() && recursive)) return results;
    // The case setting is read from the node where the find starts and holds for the whole walk;
    // the settings of nodes further down are not consulted.
    const Prepared p = Prepare(key, match, caseSensitivity, CaseSensitive());
    pFindByKey(p.pattern, match, p.caseSensitive, recursive, p.regex.Get(), results);
    return results;
}

// Adds a matching child before going into it, so results come in walk order with parents ahead of
// their descendants. A match does not stop the descent: a matching dictionary can be followed by
// matches inside it. At a leaf the first test ends the recursion.
void MacPListBrowser::pFindByKey(const String& key, MatchType match, bool caseSensitive, bool recursive,
                                 framework::RegEx* regex, NodeList& results) {
    if (!IsDictionary() && !(IsArray() && recursive)) return;
    pForEachChild([&](const String* childKey, const Ref<MacPListBrowser>& child) {
        if (childKey != nullptr && StringMatches(*childKey, key, match, caseSensitive, regex)) results.push_back(child);
        if (recursive) child->pFindByKey(key, match, caseSensitive, recursive, regex, results);
    });
}

MacPListBrowser::NodeList MacPListBrowser::FindByKeyAndValue(const String& key, const Variant& value, MatchType match,
                                                             CaseSensitivity caseSensitivity, bool sameType,
                                                             bool recursive) {
    NodeList results;
    if (key.LenB() == 0 || value.IsNil()) return results;
    if (!IsDictionary() && !(IsArray() && recursive)) return results;
    const ValueType kind = pValueTypeOfVariant(value);
    // LeafEquals rejects containers anyway, so a search for one is answered here without a walk.
    if (kind == ValueType::Dictionary || kind == ValueType::Array || kind == ValueType::Invalid) return results;
    const Prepared p = Prepare(key, match, caseSensitivity, CaseSensitive());
    pFindByKeyAndValue(p.pattern, value, match, p.caseSensitive, sameType, recursive, p.regex.Get(), results);
    return results;
}

void MacPListBrowser::pFindByKeyAndValue(const String& key, const Variant& value, MatchType match,
                                         bool caseSensitive, bool sameType, bool recursive, framework::RegEx* regex,
                                         NodeList& results) {
    if (!IsDictionary() && !(IsArray() && recursive)) return;
    pForEachChild([&](const String* childKey, const Ref<MacPListBrowser>& child) {
        // Key and value must match on the same child. The value is compared only after the key has
        // matched, and the descent below happens whether or not this child was a hit.
        if (childKey != nullptr && StringMatches(*childKey, key, match, caseSensitive, regex) &&
            LeafEquals(*child, child->leaf_, value, sameType)) {
            results.push_back(child);
        }
        if (recursive) child->pFindByKeyAndValue(key, value, match, caseSensitive, sameType, recursive, regex, results);
    });
}

// Unlike the finds by key, this one tests the starting node too. Without recursion the result is
// therefore either this node alone or empty.
MacPListBrowser::NodeList MacPListBrowser::FindByType(ValueType kind, bool recursive) {
    NodeList results;
    pFindByType(kind, recursive, results);
    return results;
}

void MacPListBrowser::pFindByType(ValueType kind, bool recursive, NodeList& results) {
    if (type_ == kind) results.push_back(SelfRef());
    if (!recursive) return;
    pForEachChild([&](const String*, const Ref<MacPListBrowser>& child) {
        child->pFindByType(kind, recursive, results);
    });
}

// The starting node is a candidate here as well, so calling this on a leaf without recursion
// simply tests that leaf.
MacPListBrowser::NodeList MacPListBrowser::FindByValue(const Variant& value, bool sameType, bool recursive) {
    NodeList results;
    if (value.IsNil()) return results;
    const ValueType kind = pValueTypeOfVariant(value);
    if (kind == ValueType::Dictionary || kind == ValueType::Array || kind == ValueType::Invalid) return results;
    pFindByValue(value, sameType, recursive, results);
    return results;
}

void MacPListBrowser::pFindByValue(const Variant& value, bool sameType, bool recursive, NodeList& results) {
    if (LeafEquals(*this, leaf_, value, sameType)) results.push_back(SelfRef());
    if (!recursive) return;
    pForEachChild([&](const String*, const Ref<MacPListBrowser>& child) {
        child->pFindByValue(value, sameType, recursive, results);
    });
}

// --- sets of nodes: members by identity, each once, in the order of first
// appearance ---

namespace {

using NodeList = MacPListBrowser::NodeList;
using Members = std::unordered_set<const MacPListBrowser*>;

// The set holds bare pointers and keeps no node alive; it is valid only while the list it was
// built from still holds the nodes. Null entries are left out.
Members MembersOf(const NodeList& nodes) {
    Members m;
    m.reserve(nodes.size());
    for (const auto& n : nodes) {
        if (n) m.insert(n.Get());
    }
    return m;
}

// Appends the nodes of `nodes` that pass the test and are not yet in `out`.
template <class Test>
void Collect(const NodeList& nodes, Test test, Members& seen, NodeList& out) {
    // The order of the conditions matters: a node enters `seen` only after it has passed the test,
    // and insert reports true only the first time, which drops duplicates within a list and
    // between two calls that share `seen`.
    for (const auto& n : nodes) {
        if (n && test(n.Get()) && seen.insert(n.Get()).second) out.push_back(n);
    }
}

}  // namespace

// Sharing `seen` between both passes removes the overlap: [x, y, x] and [z, y] give [x, y, z].
NodeList MacPListBrowser::Union(const NodeList& a, const NodeList& b) {
    NodeList out;
    Members seen;
    const auto all = [](const MacPListBrowser*) { return true; };
    Collect(a, all, seen, out);
    Collect(b, all, seen, out);
    return out;
}

NodeList MacPListBrowser::Intersection(const NodeList& a, const NodeList& b) {
    NodeList out;
    if (a.empty() || b.empty()) return out;
    const Members inA = MembersOf(a);
    Members seen;
    // The walk goes over b, so the result follows b's order: a = [x, y, z] and b = [z, x, z] give
    // [z, x].
    Collect(b, [&](const MacPListBrowser* n) { return inA.count(n) != 0; }, seen, out);
    return out;
}

// Keeps the nodes found in exactly one of the two lists, those of b first: a = [x, y] and b = [y,
// z] give [z, x]. Swapping the arguments gives the same members in another order.
NodeList MacPListBrowser::Difference(const NodeList& a, const NodeList& b) {
    NodeList out;
    const Members inA = MembersOf(a);
    const Members inB = MembersOf(b);
    Members seen;
    Collect(b, [&](const MacPListBrowser* n) { return inA.count(n) == 0; }, seen, out);
    Collect(a, [&](const MacPListBrowser* n) { return inB.count(n) == 0; }, seen, out);
    return out;
}
