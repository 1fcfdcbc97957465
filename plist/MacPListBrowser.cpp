// Nodes, values and conversion; navigation and editing.
#include "plist/MacPListBrowser.h"

#include <algorithm>
#include <unordered_set>

#include "bridge/DictionaryCaseSensitive.h"
#include "corefoundation/CFArray.h"
#include "corefoundation/CFDate.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFNumber.h"
#include "corefoundation/CFString.h"
#include "corefoundation/CFType.h"
#include "framework/core/MemoryBlock.h"
#include "plist/FolderItemAlias.h"
#include "platform/cf/CoreFoundation.h"
#include "plist/Keyed.h"

using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;
namespace Types = framework::VariantTypes;

namespace {

const char* const kNotAcceptable = "This is not an acceptable type for a plist.";
const char* const kCannotCreate =
    "You can only create a MacPListBrowser from another MacPListBrowser, CFType, FolderItem, dictionary, array, "
    "string, number, date, boolean, or MemoryBlock.";
// The limit is spelled out in this text, while the checks compare with kMaxContainerLevels;
// whoever changes one has to change the other.
const char* const kTooDeep = "A MacPListBrowser tree can't hold more than 512 levels of dictionaries and arrays.";

// The CoreFoundation kinds that a property list holds.
bool IsListKind(uint64_t id) {
    return id == CoreFoundation::CFDictionary::ClassID() || id == CoreFoundation::CFArray::ClassID() ||
           id == CoreFoundation::CFString::ClassID() || id == CoreFoundation::CFNumber::ClassID() ||
           id == CoreFoundation::CFBoolean::ClassID() || id == CoreFoundation::CFDate::ClassID() ||
           id == CoreFoundation::CFData::ClassID();
}

// The value as a CoreFoundation wrapper, or Nil for a plain value and for an object of another
// class. The stored kind is tested first, so that ObjectValue is asked of objects only.
Ref<CoreFoundation::CFType> ListWrapper(const Variant& value) {
    if (value.StoredKind() != Variant::Kind::Object) return nullptr;
    return value.ObjectValue().As<CoreFoundation::CFType>();
}

}  // namespace

// --- construction ---

MacPListBrowser::MacPListBrowser(ChildTag, bool caseSensitive) : caseSensitive_(caseSensitive) {}

MacPListBrowser::MacPListBrowser(ValueType kind, bool caseSensitive) : caseSensitive_(caseSensitive) {
    if (kind == ValueType::Dictionary) {
        // The keyed methods use dictionary_ without a null test once the type is Dictionary, so
        // even an empty dictionary needs its store from the start. An empty array needs nothing
        // but its type.
        dictionary_ = std::make_unique<Keyed>(caseSensitive);
    } else if (kind != ValueType::Array) {
        pRaiseError("If the root value is not an array or dictionary, specify the initial value to use instead.");
    }
    type_ = kind;
}

MacPListBrowser::MacPListBrowser(const Variant& value, bool caseSensitive) : caseSensitive_(caseSensitive) {
    // Depth 0 makes this node the top level of its tree. The last argument lets the value be
    // another node, whose contents are then copied rather than adopted.
    SetValue(value, 0, true);
}

// Children can outlive this node through references held elsewhere, and their link back is a plain
// pointer. It has to be cleared here, or their next call of Parent() would read a destroyed node.
MacPListBrowser::~MacPListBrowser() { DropChildren(); }

Ref<MacPListBrowser> MacPListBrowser::SelfRef() {
    // Nil as long as no shared owner exists, which is the case inside the constructor and the
    // destructor.
    return Ref<MacPListBrowser>(std::static_pointer_cast<MacPListBrowser>(weak_from_this().lock()));
}

// --- classification ---

MacPListBrowser::ValueType MacPListBrowser::pValueTypeOfVariant(const Variant& value) {
    // Folder items and CoreFoundation wrappers have no case of their own below and come out as
    // Invalid. pIsValidValue lets them through separately, and SetValue turns them into one of the
    // listed kinds before a type is stored.
    if (value.IsArray()) return ValueType::Array;
    switch (value.Type()) {
        case Types::Integer:
        case Types::Int64:
        case Types::Double: return ValueType::Number;
        case Types::String: return ValueType::String;
        case Types::Date: return ValueType::Date;
        case Types::Boolean: return ValueType::Boolean;
        case Types::Object: {
            const Ref<framework::Object> object = value.ObjectValue();
            if (object.IsA<framework::Dictionary>()) return ValueType::Dictionary;
            if (object.IsA<framework::MemoryBlock>()) return ValueType::Data;
            return ValueType::Invalid;
        }
        default: return ValueType::Invalid;
    }
}

bool MacPListBrowser::pIsValidValue(const Variant& value) {
    if (value.StoredKind() == Variant::Kind::Object) {
        const Ref<framework::Object> object = value.ObjectValue();
        if (object.IsA<framework::FolderItem>()) return true;
        if (auto wrapper = object.As<CoreFoundation::CFType>()) {
            // The null test has to come before TypeID, which needs a real reference. A wrapper of
            // some other kind is refused here and does not go on to the test for plain values.
            return wrapper->Handle().p != nullptr && IsListKind(wrapper->TypeID());
        }
    }
    return pValueTypeOfVariant(value) != ValueType::Invalid;
}

void MacPListBrowser::pRaiseError(const std::string& message) {
    framework::RuntimeException e;
    e.SetMessage(message);
    throw e;
}

void MacPListBrowser::pRaiseErrorIfNotArray(const char* operation) const {
    if (!IsArray()) pRaiseError(std::string(operation) + " can only be used with an array.");
}

void MacPListBrowser::pRaiseErrorIfNotDictionary(const char* operation) const {
    if (!IsDictionary()) pRaiseError(std::string(operation) + " can only be used with a dictionary.");
}

// --- depth ---

int MacPListBrowser::Depth() {
    // Counts the containers above this node, so a root gives 0 and its direct children give 1. The
    // walk uses Parent(), which checks each link, so an outdated link ends the count instead of
    // adding to it.
    int depth = 0;
    for (Ref<MacPListBrowser> p = Parent(); p; p = p->Parent()) ++depth;
    return depth;
}

// The levels of containers from this node downwards, itself included: a string gives 0, an empty
// array 1, and an array that holds a dictionary of strings 2.
int MacPListBrowser::ContainerHeight() const {
    int below = 0;
    if (dictionary_) {
        for (const auto& e : dictionary_->Entries()) below = std::max(below, e.node->ContainerHeight());
    } else {
        for (const auto& child : array_) below = std::max(below, child->ContainerHeight());
    }
    return type_ == ValueType::Dictionary || type_ == ValueType::Array ? below + 1 : 0;
}

// Finds out whether a value is a node to be moved into this container. Nil tells the caller to
// build a new child from the value instead; a node that may not go here raises before anything has
// been changed.
Ref<MacPListBrowser> MacPListBrowser::NodeToAdopt(const Variant& value) {
    if (value.StoredKind() != Variant::Kind::Object) return nullptr;
    Ref<MacPListBrowser> node = value.ObjectValue().As<MacPListBrowser>();
    if (!node) return nullptr;
    if (node.Get() == this) pRaiseError("Can't assign a MacPListBrowser as its own child.");
    // Such a link would close a ring: Depth() and Root() would climb it without end, and nodes
    // that own each other would not be freed.
    if (IsSelfOrAncestor(node.Get())) pRaiseError("Can't assign a MacPListBrowser as a child of its own descendant.");
    // Depth() + 1 is the number of levels down to and including this container, and the node adds
    // its own. Under a root, a node of height 2 gives 0 + 1 + 2 = 3 levels; a leaf adds none.
    if (Depth() + 1 + node->ContainerHeight() > kMaxContainerLevels) pRaiseError(kTooDeep);
    return node;
}

bool MacPListBrowser::IsSelfOrAncestor(const MacPListBrowser* node) {
    for (Ref<MacPListBrowser> p = SelfRef(); p; p = p->Parent()) {
        if (p.Get() == node) return true;
    }
    return false;
}

// --- setting values ---

void MacPListBrowser::SetLeaf(const Variant& value, ValueType kind) {
    DropChildren();
    leaf_ = value;
    type_ = kind;
    // Whether the bytes stand for a folder item was worked out for the old value, so IsFolderItem
    // has to find out afresh. A caller that already knows the answer sets both flags after this
    // call.
    checkedForFolderItem_ = false;
    isFolderItem_ = false;
}

void MacPListBrowser::DropChildren() {
    if (dictionary_) {
        for (const auto& e : dictionary_->Entries()) {
            // A child is unlinked only if it still names this node; one that has since been given
            // another parent keeps that link.
            if (e.node->parent_ == this) e.node->ClearLink();
        }
        dictionary_.reset();
    }
    for (const auto& child : array_) {
        if (child->parent_ == this) child->ClearLink();
    }
    array_.clear();
}

void MacPListBrowser::Release(const Ref<MacPListBrowser>& child) {
    if (child && child->parent_ == this) child->ClearLink();
}

void MacPListBrowser::ClearLink() noexcept {
    parent_ = nullptr;
    parentIndex_ = -1;
    parentKey_ = String();
}

// Sorts a value to the method that stores its kind. The depth is the number of containers above
// this node; it is passed along because a child under construction has no parent link yet and
// could not count them itself.
void MacPListBrowser::SetValue(const Variant& value, int depth, bool fromConstructor) {
    if (value.IsNil()) throw framework::NilObjectException("Cannot give the node a value: the value is Nil");
    Variant plain = value;
    if (fromConstructor) {
        // When building, a node inside the value is replaced by its VariantValue, so the new tree
        // shares no nodes with the given one. Without fromConstructor a node gets no such
        // treatment and is judged as it stands.
        if (value.StoredKind() == Variant::Kind::Object) {
            if (auto node = value.ObjectValue().As<MacPListBrowser>()) plain = node->VariantValue();
        }
        if (!pIsValidValue(plain)) pRaiseError(kCannotCreate);
    } else if (!pIsValidValue(plain)) {
        pRaiseError(kNotAcceptable);
    }
    // Wrappers go first, containers and leaves alike, because their contents are read straight
    // from the reference. The validity test above has already ruled out a null handle.
    if (auto wrapper = ListWrapper(plain)) {
        SetValueFromReference(wrapper->Handle().p, depth);
        return;
    }
    if (plain.StoredKind() == Variant::Kind::Object) {
        const Ref<framework::Object> object = plain.ObjectValue();
        if (auto file = object.As<framework::FolderItem>()) {
            SetValueFromFolderItem(file);
            return;
        }
        if (auto dictionary = object.As<framework::Dictionary>()) {
            SetValueFromDictionary(*dictionary, depth);
            return;
        }
    }
    if (plain.IsArray()) {
        SetValueFromArray(plain, depth);
        return;
    }
    // What is left is a string, number, date, boolean or MemoryBlock, since containers and folder
    // items returned above and invalid values have raised.
    SetLeaf(plain, pValueTypeOfVariant(plain));
}

// The child comes back without a parent link; CommitArray, CommitDictionary or Adopt sets it. It
// takes this node's case rule, and a Nil value raises in SetValue.
Ref<MacPListBrowser> MacPListBrowser::MakeChild(const Variant& value, int depth) {
    auto child = New<MacPListBrowser>(ChildTag{}, caseSensitive_);
    child->SetValue(value, depth, true);
    return child;
}

void MacPListBrowser::SetValueFromArray(const Variant& array, int depth) {
    // A container at depth d is level d + 1, so with a limit of 512 the deepest one allowed has
    // depth 511. The check also stops the recursion for a dictionary that contains itself.
    if (depth >= kMaxContainerLevels) pRaiseError(kTooDeep);
    const framework::VariantArray& elements = array.Array();
    std::vector<Ref<MacPListBrowser>> children;
    children.reserve(elements.Count());
    for (size_t i = 0; i < elements.Count(); ++i) {
        children.push_back(MakeChild(elements.Element(i), depth + 1));
    }
    // The old contents go only now, when every child has been built. If an element raises on the
    // way, this node keeps the value it had, and elements that refer to its present children were
    // read while those were still in place.
    CommitArray(std::move(children));
}

void MacPListBrowser::CommitArray(std::vector<Ref<MacPListBrowser>> children) {
    DropChildren();
    array_ = std::move(children);
    for (size_t i = 0; i < array_.size(); ++i) {
        array_[i]->parent_ = this;
        array_[i]->parentIndex_ = static_cast<int64_t>(i);
    }
    type_ = ValueType::Array;
    // An earlier leaf value would otherwise be kept alive behind the container.
    leaf_ = Variant();
    checkedForFolderItem_ = isFolderItem_ = false;
}

void MacPListBrowser::SetValueFromDictionary(const framework::Dictionary& source, int depth) {
    if (depth >= kMaxContainerLevels) pRaiseError(kTooDeep);
    // Keys and values are fetched as two lists and matched by position.
    const std::vector<Variant> keys = source.Keys();
    const std::vector<Variant> values = source.Values();
    auto keyed = std::make_unique<Keyed>(caseSensitive_, keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        String key(keys[i].StringValue().ToUTF8());
        Ref<MacPListBrowser> child = MakeChild(values[i], depth + 1);
        child->parentKey_ = key;
        // A source with "A" = 1 and "a" = 2 becomes one entry in a case-blind tree: the second Set
        // keeps the text "A", puts the node for 2 there and hands back the node for 1, which is
        // dropped. That node was not linked yet, so there is nothing to release.
        keyed->Set(std::move(key), std::move(child));
    }
    CommitDictionary(std::move(keyed));
}

void MacPListBrowser::CommitDictionary(std::unique_ptr<Keyed> keyed) {
    DropChildren();
    dictionary_ = std::move(keyed);
    // Each child records the key its entry kept (under a case-blind rule a
    // key that differed only in case replaced the value, not the text).
    for (const auto& e : dictionary_->Entries()) {
        e.node->parent_ = this;
        e.node->parentKey_ = e.key;
    }
    type_ = ValueType::Dictionary;
    leaf_ = Variant();
    checkedForFolderItem_ = isFolderItem_ = false;
}

// The direct road from a platform list: one pass over its objects, leaves
// read without a wrapper each.
void MacPListBrowser::SetValueFromReference(void* reference, int depth) {
    // CFGetTypeID needs a non-null reference; for a wrapper's handle pIsValidValue has made sure
    // of that.
    const uint64_t kind = ::CFGetTypeID(reference);
    if (kind == CoreFoundation::CFDictionary::ClassID()) {
        if (depth >= kMaxContainerLevels) pRaiseError(kTooDeep);
        const auto dict = static_cast<::CFDictionaryRef>(reference);
        const CFIndex n = ::CFDictionaryGetCount(dict);
        // These lists receive borrowed pointers, as CoreFoundation's Get functions do not retain
        // what they return. The dictionary must therefore stay alive until the loop has read them.
        std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
        if (n > 0) ::CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
        auto keyed = std::make_unique<Keyed>(caseSensitive_, keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            const uint64_t keyKind = ::CFGetTypeID(keys[i]);
            // String keys, the usual case, are read directly. A key of another kind, such as a
            // number, is stored under the text of its value.
            String key = keyKind == CoreFoundation::CFString::ClassID()
                             ? CoreFoundation::PlatformStringText(const_cast<void*>(keys[i]))
                             : CoreFoundation::CFType::VariantOfReference(const_cast<void*>(keys[i])).StringValue();
            if (key.Encoding() != framework::Encodings::UTF8) key = String(key.ToUTF8());
            auto child = New<MacPListBrowser>(ChildTag{}, caseSensitive_);
            // Nested values skip SetValue and its validity test, so the recursion itself checks
            // the depth of containers and the kind of leaves.
            child->SetValueFromReference(const_cast<void*>(values[i]), depth + 1);
            child->parentKey_ = key;
            keyed->Set(std::move(key), std::move(child));
        }
        CommitDictionary(std::move(keyed));
        return;
    }
    if (kind == CoreFoundation::CFArray::ClassID()) {
        if (depth >= kMaxContainerLevels) pRaiseError(kTooDeep);
        const auto array = static_cast<::CFArrayRef>(reference);
        const CFIndex n = ::CFArrayGetCount(array);
        std::vector<const void*> values(static_cast<size_t>(n));
        if (n > 0) ::CFArrayGetValues(array, ::CFRangeMake(0, n), values.data());
        std::vector<Ref<MacPListBrowser>> children;
        children.reserve(values.size());
        for (const void* value : values) {
            auto child = New<MacPListBrowser>(ChildTag{}, caseSensitive_);
            child->SetValueFromReference(const_cast<void*>(value), depth + 1);
            children.push_back(std::move(child));
        }
        CommitArray(std::move(children));
        return;
    }
    // An object inside a container arrives here unchecked, for example a CFNull in an array. The
    // raise passes through the callers before any of them commits, so the whole assignment fails
    // and the node at the top keeps its old value.
    if (!IsListKind(kind)) pRaiseError(kCannotCreate);
    const Variant plain = CoreFoundation::CFType::VariantOfReference(reference);
    if (plain.IsNil()) pRaiseError(kCannotCreate);
    SetLeaf(plain, pValueTypeOfVariant(plain));
}

void MacPListBrowser::SetValueFromFolderItem(const Ref<framework::FolderItem>& file) {
    Ref<framework::MemoryBlock> data = plist::detail::AliasDataOf(file);
    // AliasDataOf gives Nil for an item that does not exist, so a file has to be on disk to be
    // stored in the tree.
    if (data.IsNil()) pRaiseError("Could not convert this FolderItem to an alias record.");
    SetLeaf(Variant(data), ValueType::Data);
    // Both flags are set after SetLeaf, which clears them. IsFolderItem then answers without
    // resolving the bytes.
    isFolderItem_ = true;
    checkedForFolderItem_ = true;
}

void MacPListBrowser::VariantValue(const Variant& value) {
    if (value.IsNil()) throw framework::NilObjectException("Cannot set VariantValue: the value is Nil");
    if (!pIsValidValue(value)) pRaiseError(kNotAcceptable);
    // The node may already sit inside a tree, so its real depth is passed and the containers above
    // it count towards the limit.
    SetValue(value, Depth(), false);
}

// --- reading values ---

bool MacPListBrowser::IsFolderItem() {
    if (checkedForFolderItem_) return isFolderItem_;
    // The answer is worked out once and kept until a new value is stored, as resolving alias bytes
    // goes through the file manager. A file that disappears or comes back later does not change
    // it.
    checkedForFolderItem_ = true;
    if (type_ != ValueType::Data) {
        isFolderItem_ = false;
        return false;
    }
    if (isFolderItem_) return true;
    if (auto data = leaf_.ObjectValue().As<framework::MemoryBlock>()) {
        // The bytes alone decide: data that was assigned as a plain MemoryBlock also counts as a
        // folder item if it resolves to one.
        if (plist::detail::FolderItemOfAliasData(data)) isFolderItem_ = true;
    }
    return isFolderItem_;
}

Variant MacPListBrowser::LeafVariantValue() {
    if (IsFolderItem()) {
        // Resolved again on each read, since only the yes or no is kept. If the bytes no longer
        // resolve, the caller gets the bytes themselves.
        if (auto file = plist::detail::FolderItemOfAliasData(leaf_.ObjectValue().As<framework::MemoryBlock>())) {
            return Variant(file);
        }
    }
    return leaf_;
}

Variant MacPListBrowser::VariantValue() {
    if (type_ == ValueType::Array) {
        std::vector<Variant> out;
        out.reserve(array_.size());
        // Children are converted recursively, so the result is built of plain arrays, dictionaries
        // and leaf values and holds no nodes.
        pForEachChild([&](const String*, const Ref<MacPListBrowser>& child) { out.push_back(child->VariantValue()); });
        return Variant(std::move(out));
    }
    if (type_ == ValueType::Dictionary) {
        Ref<framework::Dictionary> d;
        // The result follows the node's own case rule. In a case-blind dictionary the keys "A" and
        // "a" of a case-sensitive node would fall together and one value would be lost.
        if (caseSensitive_) {
            d = New<NativeSubclass::DictionaryCaseSensitive>();
        } else {
            d = New<framework::Dictionary>();
        }
        pForEachChild([&](const String* key, const Ref<MacPListBrowser>& child) {
            const Variant name(*key);  // before the child's value, which may change this node
            d->Value(name, child->VariantValue());
        });
        return Variant(d);
    }
    return LeafVariantValue();
}

String MacPListBrowser::StringValue() const {
    if (type_ == ValueType::Dictionary || type_ == ValueType::Array || type_ == ValueType::Invalid) return String();
    try {
        return leaf_.StringValue();
    } catch (...) {
        return String();
    }
}

// Changes the rule of this node alone. The nodes below keep theirs, though children made later
// from plain values take the new one.
void MacPListBrowser::CaseSensitive(bool value) {
    if (value != caseSensitive_ && dictionary_) {
        auto replacement = std::make_unique<Keyed>(value, dictionary_->Entries().size());
        std::vector<Ref<MacPListBrowser>> dropped;
        for (const auto& e : dictionary_->Entries()) {
            // Going from case-sensitive to case-blind can merge entries: with "A" and then "a",
            // the second Set hands back the first node, which no longer has a place. Such nodes
            // are collected and unlinked once the new store is in use.
            Ref<MacPListBrowser> replaced = replacement->Set(e.key, e.node);
            if (replaced && replaced.Get() != e.node.Get()) dropped.push_back(std::move(replaced));
        }
        dictionary_ = std::move(replacement);
        for (const auto& node : dropped) Release(node);
    }
    caseSensitive_ = value;
}

// --- copies ---

void MacPListBrowser::CopyFrom(const MacPListBrowser& source, bool keepCaseSettings, bool caseSensitive) {
    // Expects a newly made target: the container branches add to it without dropping earlier
    // children. The depth is not checked, because the copy has exactly the shape of its source or,
    // where keys merge, less.
    caseSensitive_ = keepCaseSettings ? source.caseSensitive_ : caseSensitive;
    if (source.type_ == ValueType::Dictionary) {
        dictionary_ = std::make_unique<Keyed>(caseSensitive_, source.dictionary_->Entries().size());
        for (const auto& e : source.dictionary_->Entries()) {
            auto child = New<MacPListBrowser>(ChildTag{}, caseSensitive_);
            child->CopyFrom(*e.node, keepCaseSettings, caseSensitive);
            child->parentKey_ = e.key;
            Ref<MacPListBrowser> replaced = dictionary_->Set(e.key, child);
            child->parent_ = this;
            Release(replaced);
        }
        type_ = ValueType::Dictionary;
    } else if (source.type_ == ValueType::Array) {
        array_.reserve(source.array_.size());
        for (const auto& s : source.array_) {
            auto child = New<MacPListBrowser>(ChildTag{}, caseSensitive_);
            child->CopyFrom(*s, keepCaseSettings, caseSensitive);
            child->parent_ = this;
            // Read before the push, so the size is the position the child is about to take.
            child->parentIndex_ = static_cast<int64_t>(array_.size());
            array_.push_back(std::move(child));
        }
        type_ = ValueType::Array;
    } else {
        // A folder item is copied through the item it stands for, which
        // makes new alias bytes; bytes that no longer resolve stay data.
        const Variant value = const_cast<MacPListBrowser&>(source).LeafVariantValue();
        Ref<framework::FolderItem> file;
        if (value.StoredKind() == Variant::Kind::Object) file = value.ObjectValue().As<framework::FolderItem>();
        if (!file) {
            SetLeaf(value, source.type_);
            return;
        }
        Ref<framework::MemoryBlock> data = plist::detail::AliasDataOf(file);
        if (!data) {
            // The item is gone: its bytes, which still record its path.
            SetLeaf(source.leaf_, ValueType::Data);
            return;
        }
        SetLeaf(Variant(data), ValueType::Data);
        isFolderItem_ = checkedForFolderItem_ = true;
    }
}

Ref<MacPListBrowser> MacPListBrowser::Clone() {
    auto copy = New<MacPListBrowser>(ChildTag{}, caseSensitive_);
    // With the case settings kept, each copied node takes its source's rule and the last argument
    // has no effect. The copy is a root of its own, even when this node has a parent.
    copy->CopyFrom(*this, true, false);
    return copy;
}

// --- navigation ---

Ref<MacPListBrowser> MacPListBrowser::Parent() {
    // The stored link is treated as a claim to be checked: the parent must really hold this node
    // at the recorded key or index. If it does not, the link is cleared and the node counts as a
    // root from then on. The pointer can be followed because a parent clears its children's links
    // before it is destroyed.
    MacPListBrowser* p = parent_;
    if (p == nullptr) return nullptr;
    bool holds = false;
    if (p->dictionary_ && p->type_ == ValueType::Dictionary) {
        holds = p->dictionary_->Find(parentKey_) == this;
    } else if (p->type_ == ValueType::Array) {
        holds = parentIndex_ >= 0 && parentIndex_ < static_cast<int64_t>(p->array_.size()) &&
                p->array_[static_cast<size_t>(parentIndex_)].Get() == this;
    }
    if (!holds) {
        ClearLink();
        return nullptr;
    }
    return p->SelfRef();
}

Ref<MacPListBrowser> MacPListBrowser::Root() {
    Ref<MacPListBrowser> node = SelfRef();
    for (Ref<MacPListBrowser> p = Parent(); p; p = p->Parent()) node = p;
    return node;
}

int64_t MacPListBrowser::Index() {
    const Ref<MacPListBrowser> p = Parent();
    // Parent() has just confirmed that the recorded index is the node's real place, so it can be
    // given out as it is.
    return p && p->IsArray() ? parentIndex_ : -1;
}

String MacPListBrowser::Key() {
    const Ref<MacPListBrowser> p = Parent();
    return p && p->IsDictionary() ? parentKey_ : String();
}

void MacPListBrowser::Key(const String& newKey) {
    if (newKey.LenB() == 0) pRaiseError("Can't assign an empty key.");
    const Ref<MacPListBrowser> p = Parent();
    if (!p || !p->IsDictionary()) pRaiseError("This MacPListBrowser is not a value within a dictionary.");
    // The lookup follows the parent's case rule. In a case-blind dictionary, changing "name" to
    // "Name" is refused as well, because the search finds this very node.
    if (p->HasKey(newKey)) pRaiseError("The key \"" + newKey.ToUTF8() + "\" already exists.");
    // Keeps the node alive between leaving the dictionary and entering it again. The new key goes
    // in as a new entry, so the node moves to the end of the order.
    const Ref<MacPListBrowser> self = SelfRef();
    p->RemoveChild(parentKey_);
    p->Child(newKey, Variant(self));
}

void MacPListBrowser::Isolate() {
    const Ref<MacPListBrowser> p = Parent();
    if (!p) return;
    const Ref<MacPListBrowser> self = SelfRef();
    if (p->IsDictionary()) {
        p->RemoveChild(parentKey_);
    } else {
        p->RemoveChild(parentIndex_);
    }
}

Ref<MacPListBrowser> MacPListBrowser::Child(int64_t index) const {
    pRaiseErrorIfNotArray("Child with index");
    if (index < 0 || index >= static_cast<int64_t>(array_.size())) {
        throw framework::OutOfBoundsException("Index " + std::to_string(index) + " outside an array of " +
                                              std::to_string(array_.size()) + " elements");
    }
    return array_[static_cast<size_t>(index)];
}

Ref<MacPListBrowser> MacPListBrowser::Child(const String& key) const {
    pRaiseErrorIfNotDictionary("Child with key");
    MacPListBrowser* child = dictionary_->Find(key);
    if (child == nullptr) throw framework::KeyNotFoundException("The dictionary has no key \"" + key.ToUTF8() + "\"");
    return const_cast<MacPListBrowser*>(child)->SelfRef();
}

std::vector<String> MacPListBrowser::ChildrenKeys() const {
    pRaiseErrorIfNotDictionary("ChildrenKeys");
    std::vector<String> keys;
    keys.reserve(dictionary_->Entries().size());
    for (const auto& e : dictionary_->Entries()) keys.push_back(e.key);
    return keys;
}

int64_t MacPListBrowser::Count() const {
    if (type_ == ValueType::Array) return static_cast<int64_t>(array_.size());
    if (type_ == ValueType::Dictionary) return static_cast<int64_t>(dictionary_->Entries().size());
    // A leaf gives -1, which tells it apart from an empty container with its 0.
    return -1;
}

int64_t MacPListBrowser::Ubound() const {
    pRaiseErrorIfNotArray("Ubound");
    return static_cast<int64_t>(array_.size()) - 1;
}

bool MacPListBrowser::IsValidIndex(int64_t index) const {
    pRaiseErrorIfNotArray("IsValidIndex");
    return index >= 0 && index < static_cast<int64_t>(array_.size());
}

bool MacPListBrowser::HasKey(const String& key) const {
    // A node that is no dictionary simply has no keys, so this answers false where Child with a
    // key would raise.
    return IsDictionary() && dictionary_->Find(key) != nullptr;
}

// --- editing ---

void MacPListBrowser::Adopt(const Ref<MacPListBrowser>& node, int64_t index) {
    node->parent_ = this;
    node->parentIndex_ = index;
    node->parentKey_ = String();
    // An index equal to the size appends; a smaller one replaces what stands there. AssignAt has
    // checked the range.
    if (index == static_cast<int64_t>(array_.size())) {
        array_.push_back(node);
        return;
    }
    Ref<MacPListBrowser> old = std::move(array_[static_cast<size_t>(index)]);
    array_[static_cast<size_t>(index)] = node;
    // The node may be assigned to the place it already holds. Releasing it then would clear the
    // link that was set a few lines above.
    if (old.Get() != node.Get()) Release(old);
}

void MacPListBrowser::Adopt(const Ref<MacPListBrowser>& node, const String& key) {
    node->parent_ = this;
    node->parentKey_ = key;
    node->parentIndex_ = -1;
    Ref<MacPListBrowser> old = dictionary_->Set(key, node);
    if (old && old.Get() != node.Get()) Release(old);
}

void MacPListBrowser::AssignAt(int64_t index, const Variant& value, bool append) {
    // An array of 3 takes indexes 0 to 2 for assignment; appending raises the limit to 4, so that
    // index 3, the place after the last child, is let through.
    const int64_t limit = static_cast<int64_t>(array_.size()) + (append ? 1 : 0);
    if (index < 0 || index >= limit)
        throw framework::OutOfBoundsException("Cannot assign at index " + std::to_string(index) + ": outside an array of " +
                                              std::to_string(array_.size()) + " children");
    if (const Ref<MacPListBrowser> node = NodeToAdopt(value)) {
        const Ref<MacPListBrowser> p = node->Parent();
        if (!p) {
            Adopt(node, index);
        } else if (p.Get() == this) {
            const int64_t b = node->parentIndex_;
            // Assigning A of [A, B, C] to index 2 gives [copy of A, B, A] and releases C;
            // appending it gives [copy of A, B, C, A]. No child changes its position, so no other
            // index has to be corrected.
            if (b != index) {
                // The old place keeps an equal copy; the node itself moves.
                Ref<MacPListBrowser> copy = MakeChild(node->VariantValue(), Depth() + 1);
                copy->parent_ = this;
                copy->parentIndex_ = b;
                array_[static_cast<size_t>(b)] = copy;
            }
            Adopt(node, index);
        } else {
            // A node has room for one parent link, so it leaves its old container first. That
            // container is a different one, and the index into this array stays valid.
            node->Isolate();
            Adopt(node, index);
        }
        return;
    }
    if (!pIsValidValue(value)) {
        pRaiseError(
            "Only a valid type (FolderItem, CFType, dictionary, array, string, number, boolean, date, or data) can be "
            "assigned to an array.");
    }
    // The child is complete before Adopt touches the array, so a value that raises leaves the old
    // child in its place.
    Adopt(MakeChild(value, Depth() + 1), index);
}

void MacPListBrowser::Child(int64_t index, const Variant& value) {
    if (value.IsNil()) throw framework::NilObjectException("Cannot assign the child at index " + std::to_string(index) + ": the value is Nil");
    pRaiseErrorIfNotArray("Child with index");
    AssignAt(index, value, false);
}

void MacPListBrowser::AppendChild(const Variant& value) {
    pRaiseErrorIfNotArray("AppendChild");
    if (value.IsNil()) throw framework::NilObjectException("Cannot append a child: the value is Nil");
    AssignAt(static_cast<int64_t>(array_.size()), value, true);
}

void MacPListBrowser::Child(const String& key, const Variant& value) {
    if (value.IsNil()) throw framework::NilObjectException("Cannot assign the child \"" + key.ToUTF8() + "\": the value is Nil");
    pRaiseErrorIfNotDictionary("Child with key");
    if (key.LenB() == 0) pRaiseError("Can't assign an empty key.");
    // Converted once, so that the entry and the node's own record of its key hold the same UTF-8
    // bytes.
    const String utf8(key.ToUTF8());
    if (const Ref<MacPListBrowser> node = NodeToAdopt(value)) {
        const Ref<MacPListBrowser> p = node->Parent();
        if (p && p.Get() == this) {
            // A rename: the old entry goes unless both keys are one under
            // this dictionary's rule, so the node never stands twice.
            if (!dictionary_->SameKey(node->parentKey_, utf8)) dictionary_->Remove(node->parentKey_);
        } else if (p) {
            node->Isolate();
        }
        // A node already under the key is replaced and released. Assigning X of {a: X, b: Y} to
        // "b" leaves {b: X}; unlike in an array, no copy stays at the old place.
        Adopt(node, utf8);
        return;
    }
    if (!pIsValidValue(value)) {
        pRaiseError(
            "Only a valid type (FolderItem, CFType, dictionary, array, string, number, boolean, date, or data) can be "
            "assigned to a dictionary.");
    }
    Adopt(MakeChild(value, Depth() + 1), utf8);
}

void MacPListBrowser::RemoveChild(int64_t index) {
    pRaiseErrorIfNotArray("RemoveChild with index");
    // Child raises for an index outside the array, before anything is changed, and the reference
    // keeps the node alive through the erase.
    const Ref<MacPListBrowser> child = Child(index);
    Release(child);
    array_.erase(array_.begin() + index);
    for (size_t i = static_cast<size_t>(index); i < array_.size(); ++i) {
        // Later children have moved down by one: after B leaves [A, B, C], C must record 1 instead
        // of 2. With the old index, its next Parent() would not find it there and would cut it off
        // from the tree.
        if (array_[i]->parent_ == this) array_[i]->parentIndex_ = static_cast<int64_t>(i);
    }
}

void MacPListBrowser::RemoveChild(const String& key) {
    pRaiseErrorIfNotDictionary("RemoveChild with key");
    if (key.LenB() == 0) pRaiseError("No key specified.");
    // A copy: the key may be the child's own record of its place, which
    // the release clears.
    const String k = key;
    // Raises when the key is absent and otherwise holds the node until its link is cleared. The
    // remaining children record keys, not positions, so they need no correction.
    const Ref<MacPListBrowser> child = Child(k);
    dictionary_->Remove(k);
    Release(child);
}
