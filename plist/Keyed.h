// The children of a dictionary node: entries in the order keys were first
// added, found through a hash index under the node's case rule. It behaves
// as the framework's Dictionary (case-blind) or the case-sensitive one
// (UTF-8 bytes) does for keys, order and replacement, without holding each
// child in a Variant or encoding each key, so that walks and finds over
// large trees touch only the keys and nodes themselves.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/core/String.h"
#include "framework/core/TextCodec.h"
#include "plist/MacPListBrowser.h"

class MacPListBrowser::Keyed {
public:
    struct Entry {
        framework::String key;  // UTF-8
        framework::Ref<MacPListBrowser> node;
    };

    // The entries in order, without the places of removed ones.
    class Live {
    public:
        class Iterator {
        public:
            using value_type = Entry;
            using difference_type = std::ptrdiff_t;
            Iterator() = default;
            Iterator(const Entry* at, const Entry* end) : at_(at), end_(end) { Skip(); }
            const Entry& operator*() const { return *at_; }
            const Entry* operator->() const { return at_; }
            Iterator& operator++() {
                ++at_;
                Skip();
                return *this;
            }
            Iterator operator++(int) {
                Iterator before = *this;
                ++*this;
                return before;
            }
            bool operator==(const Iterator& other) const { return at_ == other.at_; }

        private:
            void Skip() {
                while (at_ != end_ && !at_->node) ++at_;
            }
            const Entry* at_ = nullptr;
            const Entry* end_ = nullptr;
        };

        Live(const std::vector<Entry>& entries, size_t count) : entries_(entries), count_(count) {}
        Iterator begin() const { return {entries_.data(), entries_.data() + entries_.size()}; }
        Iterator end() const { return {entries_.data() + entries_.size(), entries_.data() + entries_.size()}; }
        size_t size() const noexcept { return count_; }
        bool empty() const noexcept { return count_ == 0; }

    private:
        const std::vector<Entry>& entries_;
        size_t count_;
    };

    explicit Keyed(bool caseSensitive, size_t capacity = 0) : caseSensitive_(caseSensitive) {
        order_.reserve(capacity);
    }
    Keyed(const Keyed&) = delete;
    Keyed& operator=(const Keyed&) = delete;

    bool CaseSensitive() const noexcept { return caseSensitive_; }
    Live Entries() const noexcept { return Live(order_, order_.size() - removed_); }
    // The places in order, a removed entry's among them (its node Nil).
    size_t Places() const noexcept { return order_.size(); }
    const Entry& Place(size_t at) const noexcept { return order_[at]; }

    bool SameKey(const framework::String& a, const framework::String& b) const { return Same(a, b); }

    MacPListBrowser* Find(const framework::String& key) const {
        const size_t at = Position(key);
        return at == kNone ? nullptr : order_[at].node.Get();
    }

    // Stores the node under the key: a present key keeps its text and place
    // and its node is given back; a new key goes last.
    framework::Ref<MacPListBrowser> Set(framework::String key, framework::Ref<MacPListBrowser> node) {
        if (key.Encoding() != framework::Encodings::UTF8) key = framework::String(key.ToUTF8());
        const size_t at = Position(key);
        if (at != kNone) {
            std::swap(order_[at].node, node);
            return node;
        }
        order_.push_back(Entry{std::move(key), std::move(node)});
        if (index_) index_->emplace(HashOf(order_.back().key), order_.size() - 1);
        return nullptr;
    }

    // Removes the key's entry and gives its node back (Nil when absent).
    // A large dictionary leaves the entry's place empty and drops the one
    // key from its index, so that a removal costs a lookup: erasing the
    // place moved every later entry, and the index of positions was then
    // made again over all keys at the next keyed call (a second a removal
    // at a million keys). The places are closed up once they outnumber the
    // entries, which keeps that work to a constant share of the removals.
    framework::Ref<MacPListBrowser> Remove(const framework::String& key) {
        const size_t at = Position(key);
        if (at == kNone) return nullptr;
        framework::Ref<MacPListBrowser> node = std::move(order_[at].node);
        if (!index_) {
            order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(at));
            return node;
        }
        const auto [first, last] = index_->equal_range(HashOf(order_[at].key));
        for (auto it = first; it != last; ++it) {
            if (it->second == at) {
                index_->erase(it);
                break;
            }
        }
        order_[at].key = framework::String();
        ++removed_;
        if (removed_ * 2 > order_.size()) CloseUp();
        return node;
    }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    // Small dictionaries (most of a list's) are searched in order; an index
    // of hashes to positions is made for larger ones when first needed.
    // Removed places exist only beside an index.
    static constexpr size_t kIndexFrom = 8;

    bool Same(const framework::String& a, const framework::String& b) const {
        if (!caseSensitive_) {
            // ASCII keys (most) compare folded bytes: no other character
            // folds onto ASCII, and the general comparison reads characters
            // through a decoder each time.
            if (a.Encoding() == framework::Encodings::UTF8 && b.Encoding() == framework::Encodings::UTF8 &&
                framework::textcodec::IsAscii(a.Bytes()) && framework::textcodec::IsAscii(b.Bytes())) {
                return std::ranges::equal(a.Bytes(), b.Bytes(), [](char x, char y) {
                    return framework::textcodec::FoldAscii(static_cast<uint8_t>(x)) ==
                           framework::textcodec::FoldAscii(static_cast<uint8_t>(y));
                });
            }
            return a.Compare(b) == 0;
        }
        if (a.Encoding() == b.Encoding()) return a.EqualsB(b);
        return a.ToUTF8() == b.ToUTF8();
    }
    size_t HashOf(const framework::String& s) const {
        if (!caseSensitive_) return s.CaseBlindHash();
        if (s.Encoding() == framework::Encodings::UTF8) return std::hash<std::string_view>{}(s.Bytes());
        return std::hash<std::string>{}(s.ToUTF8());
    }

    size_t Position(const framework::String& key) const {
        if (order_.size() < kIndexFrom) {
            for (size_t i = 0; i < order_.size(); ++i) {
                if (Same(order_[i].key, key)) return i;
            }
            return kNone;
        }
        if (!index_) MakeIndex();
        const auto [first, last] = index_->equal_range(HashOf(key));
        for (auto it = first; it != last; ++it) {
            if (Same(order_[it->second].key, key)) return it->second;
        }
        return kNone;
    }

    void MakeIndex() const {
        index_ = std::make_unique<std::unordered_multimap<size_t, size_t>>(order_.size() * 2);
        for (size_t i = 0; i < order_.size(); ++i) {
            if (order_[i].node) index_->emplace(HashOf(order_[i].key), i);
        }
    }

    // Drops the removed places; the index is made again for the new
    // positions, or not at all for a dictionary now small.
    void CloseUp() {
        std::erase_if(order_, [](const Entry& e) { return !e.node; });
        removed_ = 0;
        index_.reset();
        if (order_.size() >= kIndexFrom) MakeIndex();
    }

    std::vector<Entry> order_;
    size_t removed_ = 0;  // places of removed entries in order_
    mutable std::unique_ptr<std::unordered_multimap<size_t, size_t>> index_;
    bool caseSensitive_;
};

template <class Visit>
void MacPListBrowser::pForEachChild(Visit&& visit) {
    if (type_ == ValueType::Dictionary) {
        for (size_t at = 0; type_ == ValueType::Dictionary && at < dictionary_->Places(); ++at) {
            const Keyed::Entry& entry = dictionary_->Place(at);
            if (!entry.node) continue;
            const framework::Ref<MacPListBrowser> child = entry.node;
            visit(&entry.key, child);
        }
    } else if (type_ == ValueType::Array) {
        for (size_t at = 0; type_ == ValueType::Array && at < array_.size(); ++at) {
            const framework::Ref<MacPListBrowser> child = array_[at];
            visit(nullptr, child);
        }
    }
}
