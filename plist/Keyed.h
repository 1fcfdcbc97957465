// The children of a dictionary node: entries in the order keys were first
// added, found through a hash index under the node's case rule. It behaves
// as the framework's Dictionary (case-blind) or the case-sensitive one
// (UTF-8 bytes) does for keys, order and replacement, without holding each
// child in a Variant or encoding each key, so that walks and finds over
// large trees touch only the keys and nodes themselves.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "framework/core/String.h"
#include "plist/MacPListBrowser.h"

class MacPListBrowser::Keyed {
public:
    struct Entry {
        framework::String key;  // UTF-8
        framework::Ref<MacPListBrowser> node;
    };

    explicit Keyed(bool caseSensitive)
        : index_(0, Hash{caseSensitive}, Equal{caseSensitive}), caseSensitive_(caseSensitive) {}

    bool CaseSensitive() const noexcept { return caseSensitive_; }
    const std::vector<std::unique_ptr<Entry>>& Entries() const noexcept { return order_; }

    bool SameKey(const framework::String& a, const framework::String& b) const {
        return Equal{caseSensitive_}(Probe(a), Probe(b));
    }

    MacPListBrowser* Find(const framework::String& key) const {
        const auto it = index_.find(Probe(key));
        return it == index_.end() ? nullptr : (*it)->node.Get();
    }

    // Stores the node under the key: a present key keeps its text and place
    // and its node is given back; a new key goes last.
    framework::Ref<MacPListBrowser> Set(framework::String key, framework::Ref<MacPListBrowser> node) {
        if (key.Encoding() != framework::Encodings::UTF8) key = framework::String(key.ToUTF8());
        const auto it = index_.find(Probe(key));
        if (it != index_.end()) {
            std::swap((*it)->node, node);
            return node;
        }
        order_.push_back(std::make_unique<Entry>(Entry{std::move(key), std::move(node)}));
        index_.insert(order_.back().get());
        return nullptr;
    }

    // Removes the key's entry and gives its node back (Nil when absent).
    framework::Ref<MacPListBrowser> Remove(const framework::String& key) {
        const auto it = index_.find(Probe(key));
        if (it == index_.end()) return nullptr;
        Entry* entry = *it;
        index_.erase(it);
        framework::Ref<MacPListBrowser> node = std::move(entry->node);
        const auto pos = std::find_if(order_.begin(), order_.end(), [&](const auto& e) { return e.get() == entry; });
        order_.erase(pos);
        return node;
    }

private:
    // A key to look for: its text as given (case-blind) or in UTF-8 (bytes).
    struct Probe {
        explicit Probe(const framework::String& s) : text(&s) {}
        const framework::String* text;
    };
    static const framework::String& TextOf(const Entry* e) { return e->key; }
    static const framework::String& TextOf(const Probe& p) { return *p.text; }

    struct Hash {
        using is_transparent = void;
        bool caseSensitive;
        size_t Of(const framework::String& s) const {
            if (!caseSensitive) return s.CaseBlindHash();
            if (s.Encoding() == framework::Encodings::UTF8) return std::hash<std::string_view>{}(s.Bytes());
            return std::hash<std::string>{}(s.ToUTF8());
        }
        size_t operator()(const Entry* e) const { return Of(TextOf(e)); }
        size_t operator()(const Probe& p) const { return Of(TextOf(p)); }
    };
    struct Equal {
        using is_transparent = void;
        bool caseSensitive;
        bool Same(const framework::String& a, const framework::String& b) const {
            if (!caseSensitive) return a.Compare(b) == 0;
            if (a.Encoding() == b.Encoding()) return a.EqualsB(b);
            return a.ToUTF8() == b.ToUTF8();
        }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            return Same(TextOf(a), TextOf(b));
        }
    };

    std::vector<std::unique_ptr<Entry>> order_;
    std::unordered_set<Entry*, Hash, Equal> index_;
    bool caseSensitive_;
};
