// The framework's Dictionary: Variant keys mapped to Variant values, kept in
// the order in which keys were first added.
//
// Keys compare as `Variant::KeyEquals` says: String keys without regard to
// letter case (the String's own case-blind equality: "Key" and "KEY", or "Ä"
// and "ä", are one key), numbers by value whatever their width, objects by
// identity. Setting the value of a key that is present keeps the key as it
// was first given and its place in the order.
//
// The keyed members are virtual so that a subclass can change how keys are
// stored (a case-sensitive dictionary stores each String key in another form
// and overrides every member that takes or gives a key); a subclass reaches
// the stored form through the base members, `Dictionary::Value(...)` and so
// on. Constructors of this class never call the virtual members.
//
// No lock is taken: a dictionary shared between threads needs the callers to
// coordinate.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <unordered_set>
#include <vector>

#include "framework/core/Object.h"
#include "framework/core/Pair.h"
#include "framework/core/Variant.h"

namespace framework {

class Dictionary : public Object {
public:
    Dictionary() = default;
    // One entry per pair: the Left side as key, the Right side as value, in
    // order (a later equal key replaces the earlier value). A Nil pair raises
    // NilObjectException.
    explicit Dictionary(const std::vector<Ref<Pair>>& entries);
    Dictionary(std::initializer_list<Ref<Pair>> entries);
    ~Dictionary() override = default;

    virtual int64_t Count() const;
    virtual bool HasKey(const Variant& key) const;
    // The value of `key`; KeyNotFoundException when the key is absent.
    virtual Variant Value(const Variant& key) const;
    // Stores `value` under `key`, adding the entry or replacing its value.
    virtual void Value(const Variant& key, const Variant& value);
    // The value of `key`, or `defaultValue` when the key is absent.
    virtual Variant Lookup(const Variant& key, const Variant& defaultValue) const;
    // Removes the entry of `key`; KeyNotFoundException when the key is absent.
    virtual void Remove(const Variant& key);
    // The key and the value at `index` (0 to Count - 1, in insertion order);
    // OutOfBoundsException outside.
    virtual Variant Key(int64_t index) const;
    virtual Variant ValueAt(int64_t index) const;
    // All keys and all values, index i of one belonging to index i of the other.
    virtual std::vector<Variant> Keys() const;
    virtual std::vector<Variant> Values() const;
    virtual void Clear();
    // A new dictionary with the same entries in the same order (values are
    // shared, not copied); a subclass overrides it to give its own class.
    virtual Ref<Dictionary> Clone() const;

protected:
    // Copies this dictionary's entries into `target`, as stored.
    void CopyEntriesTo(Dictionary& target) const;

private:
    struct Entry {
        Variant key;
        Variant value;
    };
    // The index holds the entries themselves and is searched with a bare key,
    // so each key is stored once.
    struct Hash {
        using is_transparent = void;
        size_t operator()(const Variant& key) const { return key.KeyHash(); }
        size_t operator()(const Entry* e) const { return e->key.KeyHash(); }
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(const Entry* a, const Entry* b) const { return Variant::KeyEquals(a->key, b->key); }
        bool operator()(const Variant& a, const Entry* b) const { return Variant::KeyEquals(a, b->key); }
        bool operator()(const Entry* a, const Variant& b) const { return Variant::KeyEquals(a->key, b); }
    };

    size_t CheckedIndex(int64_t index) const;
    [[noreturn]] static void RaiseKeyNotFound(const Variant& key);
    const Entry* Find(const Variant& key) const;
    void Store(const Variant& key, const Variant& value);

    // Insertion order; entries live at fixed addresses so that removal only
    // moves pointers.
    std::vector<std::unique_ptr<Entry>> order_;
    std::unordered_set<Entry*, Hash, Equal> index_;
};

}  // namespace framework
