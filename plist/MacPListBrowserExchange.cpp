// The tree straight from the CoreFoundation layer's property-list reader and
// to its writer: the reader hands each value it has checked to a NodeMaker,
// which makes the node at once, and the writer asks a NodeSource about each
// node. Nodes come out as the walk over platform objects would make them
// (the same leaf values and kinds), with no platform object in between.
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "corefoundation/CFDate.h"
#include "framework/core/MemoryBlock.h"
#include "framework/core/TextCodec.h"
#include "platform/cf/PropertyListExchange.h"
#include "plist/Keyed.h"
#include "plist/MacPListBrowser.h"

using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;
namespace cfplist = platform::cf::plist;

// A handle is a slot number, shifted, with the low bit telling a key (a
// String) from a node; slots are reused as containers take their children,
// so the tables stay as small as the deepest open container.
class MacPListBrowser::NodeMaker final : public cfplist::ValueMaker {
public:
    explicit NodeMaker(bool caseSensitive) : caseSensitive_(caseSensitive) {}

    Ref<MacPListBrowser> TakeNode(Value handle) {
        const size_t slot = SlotOf(handle);
        Ref<MacPListBrowser> node = std::move(nodes_[slot]);
        freeNodes_.push_back(slot);
        return node;
    }

    Value String(std::string_view utf8, bool isKey) override {
        if (isKey) return PutKey(framework::String(utf8));
        return Leaf(Variant(framework::String(utf8)), ValueType::String);
    }
    Value StringASCII(std::string_view ascii, bool isKey) override { return String(ascii, isKey); }
    Value StringUTF16(const char16_t* units, size_t count, bool isKey) override {
        std::string utf8;
        utf8.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            uint32_t c = units[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00u);
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                c = 0xFFFD;  // a lone surrogate is no character
            }
            framework::textcodec::AppendUTF8(utf8, c);
        }
        return String(utf8, isKey);
    }
    // Numbers as the platform's numbers read back: 32-bit integers strictly
    // inside the 32-bit range (GNUstep keeps its two ends as 64-bit numbers,
    // measured), 64-bit otherwise, a float widened. An integer above the
    // signed range stays an unsigned integer, exact, and is written back so.
    Value Integer(int64_t value) override {
        if (value > std::numeric_limits<int32_t>::min() && value < std::numeric_limits<int32_t>::max()) {
            return Leaf(Variant(static_cast<int32_t>(value)), ValueType::Number);
        }
        return Leaf(Variant(value), ValueType::Number);
    }
    Value Unsigned(uint64_t value) override {
        if (value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return Integer(static_cast<int64_t>(value));
        }
        return Leaf(Variant(value), ValueType::Number);
    }
    Value Real(double value) override { return Leaf(Variant(value), ValueType::Number); }
    Value Float(float value) override { return Real(static_cast<double>(value)); }
    Value Boolean(bool value) override { return Leaf(Variant(value), ValueType::Boolean); }
    Value Date(double secondsSince2001) override {
        return Leaf(Variant(CoreFoundation::CFDate::DateOf(secondsSince2001)), ValueType::Date);
    }
    Value Data(const uint8_t* bytes, size_t count) override {
        auto block = New<framework::MemoryBlock>(static_cast<int64_t>(count));
        if (count > 0) std::memcpy(block->Data(), bytes, count);
        return Leaf(Variant(block), ValueType::Data);
    }

    Value Array(Value const* elements, size_t count) override {
        std::vector<Ref<MacPListBrowser>> children;
        children.reserve(count);
        for (size_t i = 0; i < count; ++i) children.push_back(TakeNode(elements[i]));
        auto node = New<MacPListBrowser>(ChildTag{}, caseSensitive_);
        node->CommitArray(std::move(children));
        return PutNode(std::move(node));
    }

    Value Dictionary(Value const* keys, Value const* values, size_t count, bool& duplicateKey) override {
        // The scratch lists serve every dictionary (a container is made only
        // once its values are, so never two at a time).
        std::vector<framework::String>& names = scratchNames_;
        std::vector<Ref<MacPListBrowser>>& children = scratchChildren_;
        names.clear();
        children.clear();
        for (size_t i = 0; i < count; ++i) {
            names.push_back(TakeKey(keys[i]));
            children.push_back(TakeNode(values[i]));
        }
        // A key twice is a fault of the list, as the platform's dictionary
        // finds it: the same characters (so the same UTF-8 bytes).
        if (HasDuplicate(names)) {
            duplicateKey = true;
            names.clear();
            children.clear();
            return nullptr;
        }
        // In document order: under a case-blind rule a later key that differs
        // only in case replaces the value and keeps the first key's text.
        auto keyed = std::make_unique<Keyed>(caseSensitive_, count);
        for (size_t i = 0; i < count; ++i) keyed->Set(std::move(names[i]), std::move(children[i]));
        names.clear();
        children.clear();
        auto node = New<MacPListBrowser>(ChildTag{}, caseSensitive_);
        node->CommitDictionary(std::move(keyed));
        return PutNode(std::move(node));
    }

    // A second use of a key or leaf of a binary list: a copy of its own
    // (dates and data are objects a caller may change).
    Value Share(Value handle) override {
        if (IsKey(handle)) return PutKey(keys_[SlotOf(handle)]);
        const MacPListBrowser& source = *nodes_[SlotOf(handle)];
        if (source.type_ == ValueType::Dictionary || source.type_ == ValueType::Array) return nullptr;
        Variant leaf = source.leaf_;
        if (source.type_ == ValueType::Date) {
            leaf = Variant(CoreFoundation::CFDate::DateOf(CoreFoundation::CFDate::AbsoluteTimeOf(leaf.DateValue())));
        }
        return Leaf(std::move(leaf), source.type_);
    }

    void Release(Value handle) noexcept override {
        const size_t slot = SlotOf(handle);
        if (IsKey(handle)) {
            keys_[slot] = framework::String();
            freeKeys_.push_back(slot);
        } else {
            nodes_[slot] = nullptr;
            freeNodes_.push_back(slot);
        }
    }

private:
    static bool IsKey(Value handle) noexcept { return (reinterpret_cast<uintptr_t>(handle) & 1) != 0; }
    static size_t SlotOf(Value handle) noexcept { return (reinterpret_cast<uintptr_t>(handle) >> 1) - 1; }
    static Value HandleOf(size_t slot, bool isKey) noexcept {
        return reinterpret_cast<Value>(((slot + 1) << 1) | (isKey ? 1 : 0));
    }

    Value Leaf(Variant value, ValueType kind) {
        auto node = New<MacPListBrowser>(ChildTag{}, caseSensitive_);
        node->leaf_ = std::move(value);
        node->type_ = kind;
        return PutNode(std::move(node));
    }

    Value PutNode(Ref<MacPListBrowser> node) { return Put(nodes_, freeNodes_, std::move(node), false); }
    Value PutKey(framework::String key) { return Put(keys_, freeKeys_, std::move(key), true); }

    template <class T>
    static Value Put(std::vector<T>& slots, std::vector<size_t>& free, T item, bool isKey) {
        if (free.empty()) {
            slots.push_back(std::move(item));
            return HandleOf(slots.size() - 1, isKey);
        }
        const size_t slot = free.back();
        free.pop_back();
        slots[slot] = std::move(item);
        return HandleOf(slot, isKey);
    }

    framework::String TakeKey(Value handle) {
        const size_t slot = SlotOf(handle);
        framework::String key = std::move(keys_[slot]);
        keys_[slot] = framework::String();
        freeKeys_.push_back(slot);
        return key;
    }

    static bool HasDuplicate(const std::vector<framework::String>& names) {
        // Most dictionaries are small: a pairwise look costs less than a set.
        if (names.size() < 16) {
            for (size_t i = 1; i < names.size(); ++i) {
                for (size_t j = 0; j < i; ++j) {
                    if (names[i].Bytes() == names[j].Bytes()) return true;
                }
            }
            return false;
        }
        std::unordered_set<std::string_view> seen;
        seen.reserve(names.size());
        for (const auto& name : names) {
            if (!seen.insert(name.Bytes()).second) return true;
        }
        return false;
    }

    bool caseSensitive_;
    std::vector<Ref<MacPListBrowser>> nodes_;
    std::vector<size_t> freeNodes_;
    std::vector<framework::String> keys_;
    std::vector<size_t> freeKeys_;
    std::vector<framework::String> scratchNames_;
    std::vector<Ref<MacPListBrowser>> scratchChildren_;
};

// A Value is a node, or (low bit set) a dictionary key: the String of its
// entry.
class MacPListBrowser::NodeSource final : public cfplist::ValueSource {
public:
    static Value Of(const MacPListBrowser* node) noexcept { return node; }

    cfplist::Kind KindOf(Value value) override {
        if (IsKey(value)) return cfplist::Kind::String;
        const MacPListBrowser& node = NodeOf(value);
        switch (node.type_) {
            case ValueType::Dictionary: return cfplist::Kind::Dictionary;
            case ValueType::Array: return cfplist::Kind::Array;
            case ValueType::String:
                return node.leaf_.Type() == framework::VariantTypes::String ? cfplist::Kind::String
                                                                            : cfplist::Kind::Other;
            case ValueType::Boolean:
                return node.leaf_.Type() == framework::VariantTypes::Boolean ? cfplist::Kind::Boolean
                                                                             : cfplist::Kind::Other;
            case ValueType::Date:
                return node.leaf_.Type() == framework::VariantTypes::Date && node.leaf_.DateValue()
                           ? cfplist::Kind::Date
                           : cfplist::Kind::Other;
            case ValueType::Number:
                switch (node.leaf_.Type()) {
                    case framework::VariantTypes::Integer:
                    case framework::VariantTypes::Int64:
                    case framework::VariantTypes::Double: return cfplist::Kind::Number;
                    default: return cfplist::Kind::Other;
                }
            case ValueType::Data: {
                const Ref<framework::MemoryBlock> block = BlockOf(node);
                return block && block->HasSize() ? cfplist::Kind::Data : cfplist::Kind::Other;
            }
            default: return cfplist::Kind::Other;
        }
    }

    void AppendUnits(Value string, std::u16string& out) override {
        framework::String held;
        const std::string_view utf8 = UTF8Of(string, held);
        size_t at = 0;
        while (at < utf8.size() && static_cast<unsigned char>(utf8[at]) < 0x80) out += static_cast<char16_t>(utf8[at++]);
        if (at == utf8.size()) return;
        framework::textcodec::CharReader reader(utf8, framework::Encodings::UTF8);
        while (at < utf8.size()) {
            const framework::textcodec::DecodedChar c = reader.At(at);
            if (!c.valid) throw framework::TypeMismatchException("a string that is not valid text");
            if (c.unit >= 0x10000) {
                out += static_cast<char16_t>(0xD800 + ((c.unit - 0x10000) >> 10));
                out += static_cast<char16_t>(0xDC00 + ((c.unit - 0x10000) & 0x3FF));
            } else {
                out += static_cast<char16_t>(c.unit);
            }
            at += c.length;
        }
    }

    bool BooleanOf(Value boolean) override { return NodeOf(boolean).leaf_.BooleanValue(); }

    cfplist::NumberValue NumberOf(Value number) override {
        const Variant& leaf = NodeOf(number).leaf_;
        if (leaf.Type() == framework::VariantTypes::Double) {
            return {cfplist::NumberValue::Float64, 0, leaf.DoubleValue()};
        }
        if (leaf.StoredKind() == Variant::Kind::UInt64) {
            const uint64_t value = leaf.UInt64Value();
            if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                return {cfplist::NumberValue::Unsigned, static_cast<int64_t>(value), 0};
            }
        }
        return {cfplist::NumberValue::Signed, leaf.Int64Value(), 0};
    }

    double DateOf(Value date) override {
        return CoreFoundation::CFDate::AbsoluteTimeOf(NodeOf(date).leaf_.DateValue());
    }

    std::string_view BytesOf(Value data) override {
        const Ref<framework::MemoryBlock> block = BlockOf(NodeOf(data));
        return {reinterpret_cast<const char*>(block->Data()), static_cast<size_t>(block->Size())};
    }

    void AppendElements(Value array, std::vector<Value>& out) override {
        for (const auto& child : NodeOf(array).array_) out.push_back(child.Get());
    }

    void AppendEntries(Value dictionary, std::vector<Value>& keys, std::vector<Value>& values) override {
        for (const auto& e : NodeOf(dictionary).dictionary_->Entries()) {
            keys.push_back(KeyHandle(e.key));
            values.push_back(e.node.Get());
        }
    }

    // The nodes and keys of the subtree, counted in one walk.
    size_t SizeHint(Value root) override {
        const MacPListBrowser& node = NodeOf(root);
        size_t count = 1;
        if (node.type_ == ValueType::Array) {
            for (const auto& child : node.array_) count += SizeHint(child.Get());
        } else if (node.type_ == ValueType::Dictionary) {
            for (const auto& e : node.dictionary_->Entries()) count += 1 + SizeHint(e.node.Get());
        }
        return count;
    }

    std::string Describe(Value value) override {
        if (IsKey(value)) return "String";
        return "Variant type " + std::to_string(NodeOf(value).leaf_.Type());
    }

    std::string TextOf(Value string) override {
        framework::String held;
        return std::string(UTF8Of(string, held));
    }

private:
    static bool IsKey(Value value) noexcept { return (reinterpret_cast<uintptr_t>(value) & 1) != 0; }
    static Value KeyHandle(const framework::String& key) noexcept {
        return reinterpret_cast<Value>(reinterpret_cast<uintptr_t>(&key) | 1);
    }
    static const framework::String& KeyOf(Value value) noexcept {
        return *reinterpret_cast<const framework::String*>(reinterpret_cast<uintptr_t>(value) & ~uintptr_t{1});
    }
    static const MacPListBrowser& NodeOf(Value value) noexcept { return *static_cast<const MacPListBrowser*>(value); }
    // The text of a key or string leaf as UTF-8, held in `held`.
    static std::string_view UTF8Of(Value string, framework::String& held) {
        if (IsKey(string) && KeyOf(string).Encoding() == framework::Encodings::UTF8) return KeyOf(string).Bytes();
        held = IsKey(string) ? KeyOf(string) : NodeOf(string).leaf_.StringValue();
        if (held.Encoding() != framework::Encodings::UTF8) held = framework::String(held.ToUTF8());
        return held.Bytes();
    }
    static Ref<framework::MemoryBlock> BlockOf(const MacPListBrowser& node) {
        if (node.leaf_.StoredKind() != Variant::Kind::Object) return nullptr;
        return node.leaf_.ObjectValue().As<framework::MemoryBlock>();
    }
};

Ref<MacPListBrowser> MacPListBrowser::FromBytes(std::string_view bytes, bool caseSensitive) {
    NodeMaker maker(caseSensitive);
    cfplist::Failure failure;
    const auto root =
        cfplist::ReadInto({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, maker, failure);
    if (root == nullptr) return nullptr;
    return maker.TakeNode(root);
}

String MacPListBrowser::PListStringValue() {
    try {
        NodeSource source;
        std::string out;
        cfplist::Failure failure;
        if (!cfplist::WriteFrom(source, NodeSource::Of(this), cfplist::Format::XML, out, failure)) return String();
        return String(std::move(out));
    } catch (...) {
        return String();
    }
}
