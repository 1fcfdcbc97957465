/*
 * Keeps key and value pairs in the order they were first stored while finding them by key. The
 * entries belong to order_, whose positions serve as the public indexes, and index_ holds plain
 * pointers to the same entries for lookup. The two must hold the same set, so storing, removing
 * and clearing change both.
 */
#include "framework/core/Dictionary.h"

#include <algorithm>
#include <string>

namespace framework {

// When a key occurs twice, the later value wins but keeps the position of the first.
Dictionary::Dictionary(const std::vector<Ref<Pair>>& entries) {
    for (const auto& pair : entries) Store(pair->Left(), pair->Right());
}

Dictionary::Dictionary(std::initializer_list<Ref<Pair>> entries) {
    for (const auto& pair : entries) Store(pair->Left(), pair->Right());
}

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
    if (index < 0 || static_cast<uint64_t>(index) >= order_.size())
        throw OutOfBoundsException("Index " + std::to_string(index) + " outside a dictionary of " +
                                   std::to_string(order_.size()) + " entries");
    return static_cast<size_t>(index);
}

const Dictionary::Entry* Dictionary::Find(const Variant& key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : *found;
}

void Dictionary::Store(const Variant& key, const Variant& value) {
    // A known key keeps its position and its stored key; only the value changes.
    if (const auto found = index_.find(key); found != index_.end()) {
        (*found)->value = value;
        return;
    }
    // The entry has its own heap allocation, so its address survives when order_ grows, as the
    // pointers in index_ require.
    auto entry = std::make_unique<Entry>(Entry{key, value});
    // Room first, so that the push below cannot fail once the index holds the entry.
    if (order_.size() == order_.capacity()) order_.reserve(std::max<size_t>(8, 2 * order_.capacity()));
    // If this insert throws, the local pointer still owns the entry and frees it, and order_ has
    // not gained it.
    index_.insert(entry.get());
    order_.push_back(std::move(entry));
}

int64_t Dictionary::Count() const { return static_cast<int64_t>(order_.size()); }

bool Dictionary::HasKey(const Variant& key) const { return Find(key) != nullptr; }

Variant Dictionary::Value(const Variant& key) const {
    const Entry* e = Find(key);
    if (!e) RaiseKeyNotFound(key);
    return e->value;
}

void Dictionary::Value(const Variant& key, const Variant& value) { Store(key, value); }

Variant Dictionary::Lookup(const Variant& key, const Variant& defaultValue) const {
    const Entry* e = Find(key);
    return e ? e->value : defaultValue;
}

void Dictionary::Remove(const Variant& key) {
    const auto found = index_.find(key);
    if (found == index_.end()) RaiseKeyNotFound(key);
    const Entry* e = *found;
    // The pointer leaves index_ while its entry still exists; erasing from order_ then frees it.
    // That step searches and shifts the vector, so removal takes longer as the dictionary grows,
    // and later entries move down one index.
    index_.erase(found);
    const auto at = std::find_if(order_.begin(), order_.end(), [e](const auto& p) { return p.get() == e; });
    order_.erase(at);
}

Variant Dictionary::Key(int64_t index) const { return order_[CheckedIndex(index)]->key; }

Variant Dictionary::ValueAt(int64_t index) const { return order_[CheckedIndex(index)]->value; }

std::vector<Variant> Dictionary::Keys() const {
    std::vector<Variant> keys;
    keys.reserve(order_.size());
    for (const auto& e : order_) keys.push_back(e->key);
    return keys;
}

std::vector<Variant> Dictionary::Values() const {
    std::vector<Variant> values;
    values.reserve(order_.size());
    for (const auto& e : order_) values.push_back(e->value);
    return values;
}

void Dictionary::Clear() {
    // The pointers go before the entries they refer to.
    index_.clear();
    order_.clear();
}

void Dictionary::CopyEntriesTo(Dictionary& target) const {
    // Going through Store, this merges: keys the target already has get the new value, and its
    // other entries stay.
    for (const auto& e : order_) target.Store(e->key, e->value);
}

Ref<Dictionary> Dictionary::Clone() const {
    auto copy = New<Dictionary>();
    CopyEntriesTo(*copy);
    return copy;
}

}  // namespace framework
