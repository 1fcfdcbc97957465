/*
 * Keeps entries in insertion order in entries_, while index_ maps each key to its position there.
 * Additions and replacements go through Store, and Remove and Clear change both containers, so the
 * two must stay in step: one index for each entry. Access by key goes through index_, access by
 * number through CheckedIndex.
 */
#include "framework/Dictionary.h"

#include <string>

namespace framework {

// A repeated key keeps its first place and takes the last value: a=1, b=2, a=3 gives a=3, b=2.
Dictionary::Dictionary(const std::vector<Ref<Pair>>& entries) {
    for (const auto& pair : entries) Store(pair->Left(), pair->Right());
}

Dictionary::Dictionary(std::initializer_list<Ref<Pair>> entries) {
    for (const auto& pair : entries) Store(pair->Left(), pair->Right());
}

// Always throws, so callers may use their iterator after it without a further test. Only strings,
// numbers and booleans are quoted in the message; other keys are named by their type number.
void Dictionary::RaiseKeyNotFound(const Variant& key) {
    std::string text;
    const int type = key.Type();
    if (type == VariantTypes::String || key.IsNumeric() || type == VariantTypes::Boolean)
        text = "\"" + key.StringValue().ToUTF8() + "\"";
    else
        text = "of type " + std::to_string(type);
    throw KeyNotFoundException("The dictionary has no key " + text);
}

size_t Dictionary::CheckedIndex(int64_t index) const {
    // With 3 entries, 0 to 2 pass, while -1 and 3 throw.
    if (index < 0 || static_cast<uint64_t>(index) >= entries_.size())
        throw OutOfBoundsException("Index " + std::to_string(index) + " outside a dictionary of " +
                                   std::to_string(entries_.size()) + " entries");
    return static_cast<size_t>(index);
}

void Dictionary::Store(const Variant& key, const Variant& value) {
    const auto found = index_.find(key);
    if (found != index_.end()) {
        entries_[found->second].value = value;
        return;
    }
    entries_.push_back(Entry{key, value});
    // If the index cannot take the key, the entry just appended is removed again, so a failed
    // Store leaves no entry that look-ups by key would miss.
    try {
        index_.emplace(key, entries_.size() - 1);
    } catch (...) {
        entries_.pop_back();
        throw;
    }
}

int64_t Dictionary::Count() const { return static_cast<int64_t>(entries_.size()); }

bool Dictionary::HasKey(const Variant& key) const { return index_.find(key) != index_.end(); }

Variant Dictionary::Value(const Variant& key) const {
    const auto found = index_.find(key);
    if (found == index_.end()) RaiseKeyNotFound(key);
    return entries_[found->second].value;
}

void Dictionary::Value(const Variant& key, const Variant& value) { Store(key, value); }

Variant Dictionary::Lookup(const Variant& key, const Variant& defaultValue) const {
    const auto found = index_.find(key);
    return found == index_.end() ? defaultValue : entries_[found->second].value;
}

void Dictionary::Remove(const Variant& key) {
    const auto found = index_.find(key);
    if (found == index_.end()) RaiseKeyNotFound(key);
    // The position is read first, as erasing invalidates the iterator. Removing position 1 of 4
    // then turns indexes 2 and 3 into 1 and 2, at a cost that grows with the dictionary's size.
    const size_t position = found->second;
    index_.erase(found);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    // Entries after the removed one move up by one.
    for (auto& [k, i] : index_)
        if (i > position) --i;
}

Variant Dictionary::Key(int64_t index) const { return entries_[CheckedIndex(index)].key; }

Variant Dictionary::ValueAt(int64_t index) const { return entries_[CheckedIndex(index)].value; }

std::vector<Variant> Dictionary::Keys() const {
    std::vector<Variant> keys;
    keys.reserve(entries_.size());
    for (const auto& e : entries_) keys.push_back(e.key);
    return keys;
}

std::vector<Variant> Dictionary::Values() const {
    std::vector<Variant> values;
    values.reserve(entries_.size());
    for (const auto& e : entries_) values.push_back(e.value);
    return values;
}

void Dictionary::Clear() {
    index_.clear();
    entries_.clear();
}

// The target keeps its other entries: shared keys are overwritten in place and new ones are
// appended in this dictionary's order.
void Dictionary::CopyEntriesTo(Dictionary& target) const {
    for (const auto& e : entries_) target.Store(e.key, e.value);
}

Ref<Dictionary> Dictionary::Clone() const {
    auto copy = New<Dictionary>();
    CopyEntriesTo(*copy);
    return copy;
}

}  // namespace framework
