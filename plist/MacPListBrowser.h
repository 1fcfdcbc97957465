// The property-list tree: one node class for dictionaries (string keys to
// child nodes), arrays (child nodes by position) and leaves (a String, a Date,
// a Boolean, a MemoryBlock or a number; a folder item is a data leaf holding
// alias bytes). Trees are built from framework values, CoreFoundation lists
// or other trees, read back as framework values or a CoreFoundation list,
// walked, edited and searched, combined as sets of nodes, read from and
// written to property-list files and texts, and listed as indented text.
//
// Nodes are framework objects: make them with New<MacPListBrowser>(...). A
// node owns its children; a child knows its parent without keeping it alive,
// and every read of its place (Parent, Key, Index, Root) checks that the
// parent still holds it there.
//
// Depth. Every walk of a tree recurses once per level, so a tree holds at
// most kMaxContainerLevels levels of dictionaries and arrays (the same bound
// as the CoreFoundation layer's reader and writer, so every tree can be
// written and every list read can be a tree). Anything that would make a
// tree deeper raises RuntimeException before it changes anything; the
// factories answer Nil for such a list.
//
// Nothing here takes a lock: a tree belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "corefoundation/CFType.h"
#include "framework/core/Dictionary.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/core/Variant.h"
#include "framework/system/FolderItem.h"
#include "framework/system/RegEx.h"

class MacPListBrowser : public framework::Object {
public:
    enum class ValueType : int64_t { Dictionary = 0, Array = 1, String = 2, Date = 3, Boolean = 4, Data = 5, Number = 6, Invalid = 7 };
    // Other values are accepted and fail at the first key compared.
    enum class MatchType : int64_t { Contains = 0, Exact = 1, StartsWith = 2, EndsWith = 3, RegEx = 4 };
    // Every value other than 0 and 1 acts as Insensitive.
    enum class CaseSensitivity : int64_t { UseNodeSetting = 0, Sensitive = 1, Insensitive = 2 };

    using NodeList = std::vector<framework::Ref<MacPListBrowser>>;

    static constexpr int kMaxContainerLevels = 512;

    // A root: an empty dictionary or array; other kinds raise RuntimeException.
    MacPListBrowser(ValueType kind, bool caseSensitive);
    // A root built from a value: a framework Dictionary, array, String,
    // number, Date, Boolean, MemoryBlock, FolderItem, a CoreFoundation list,
    // or another node (whose values are copied; it stays where it is).
    MacPListBrowser(const framework::Variant& value, bool caseSensitive);
    ~MacPListBrowser() override;

    // --- values and conversion ---
    // A new detached tree with the same values; each node keeps the case
    // setting of the node it copies.
    virtual framework::Ref<MacPListBrowser> Clone();
    // The tree as a CoreFoundation list; a folder-item leaf becomes data
    // holding its alias bytes. TypeMismatchException for a tree the platform
    // cannot hold.
    virtual framework::Ref<CoreFoundation::CFType> CFPropertyListValue();
    // Plain framework values: a new framework array or Dictionary (a
    // case-sensitive one for a case-sensitive node) of the children's values,
    // a leaf's value itself, a FolderItem for a folder-item leaf.
    virtual framework::Variant VariantValue();
    virtual void VariantValue(const framework::Variant& value);
    ValueType Type() const noexcept { return type_; }
    // "" for containers and for values without a text.
    framework::String StringValue() const;
    virtual bool IsArray() const noexcept { return type_ == ValueType::Array; }
    virtual bool IsDictionary() const noexcept { return type_ == ValueType::Dictionary; }
    virtual bool IsFolderItem();
    bool CaseSensitive() const noexcept { return caseSensitive_; }
    void CaseSensitive(bool value);

    // --- navigation and editing ---
    virtual framework::Ref<MacPListBrowser> Child(int64_t index) const;
    virtual void Child(int64_t index, const framework::Variant& value);
    virtual framework::Ref<MacPListBrowser> Child(const framework::String& key) const;
    virtual void Child(const framework::String& key, const framework::Variant& value);
    virtual void AppendChild(const framework::Variant& value);
    virtual void RemoveChild(int64_t index);
    virtual void RemoveChild(const framework::String& key);
    virtual std::vector<framework::String> ChildrenKeys() const;
    virtual int64_t Count() const;
    virtual int64_t Ubound() const;
    virtual bool IsValidIndex(int64_t index) const;
    virtual bool HasKey(const framework::String& key) const;
    virtual int64_t Index();
    virtual void Isolate();
    framework::String Key();
    void Key(const framework::String& newKey);
    framework::Ref<MacPListBrowser> Parent();
    framework::Ref<MacPListBrowser> Root();

    // --- search ---
    virtual NodeList FindByKey(const framework::String& key, MatchType match, bool recursive);
    virtual NodeList FindByKey(const framework::String& key, MatchType match, CaseSensitivity caseSensitivity,
                               bool recursive);
    virtual NodeList FindByKeyAndValue(const framework::String& key, const framework::Variant& value, MatchType match,
                                       CaseSensitivity caseSensitivity, bool sameType, bool recursive);
    virtual NodeList FindByType(ValueType kind, bool recursive);
    virtual NodeList FindByValue(const framework::Variant& value, bool sameType, bool recursive);

    // --- sets of nodes, by identity; Nil elements are skipped ---
    static NodeList Union(const NodeList& a, const NodeList& b);
    static NodeList Intersection(const NodeList& a, const NodeList& b);
    static NodeList Difference(const NodeList& a, const NodeList& b);

    // --- files and text ---
    // Nil for a Nil or missing file and for contents that hold no list.
    static framework::Ref<MacPListBrowser> CreateFromPListFile(const framework::Ref<framework::FolderItem>& file,
                                                               bool caseSensitive);
    // Text before "<?xml version=" and after the first "</plist>" is left out.
    static framework::Ref<MacPListBrowser> CreateFromPListString(const framework::String& text, bool caseSensitive);
    // False for a Nil file or a failed write (an earlier file stays as it was).
    virtual bool SaveToFile(const framework::Ref<framework::FolderItem>& file, bool binary);
    // The XML text; "" on any failure.
    virtual framework::String PListStringValue();
    framework::String XMLValue() { return PListStringValue(); }
    framework::String PrettyText();

    // Public for New<>: a node built under a parent (see the protected members).
    struct ChildTag {};
    MacPListBrowser(ChildTag, bool caseSensitive);

protected:
    // The search workers, run on the start node and each child in turn.
    virtual void pFindByKey(const framework::String& key, MatchType match, bool caseSensitive, bool recursive,
                            framework::RegEx* regex, NodeList& results);
    virtual void pFindByKeyAndValue(const framework::String& key, const framework::Variant& value, MatchType match,
                                    bool caseSensitive, bool sameType, bool recursive, framework::RegEx* regex,
                                    NodeList& results);
    virtual void pFindByType(ValueType kind, bool recursive, NodeList& results);
    virtual void pFindByValue(const framework::Variant& value, bool sameType, bool recursive, NodeList& results);
    virtual void pPrettyText(std::vector<framework::String>& lines, int64_t depth, MacPListBrowser* parent);

private:
    class Keyed;

    // The kind of a plain value, and whether a value may stand in a tree.
    static ValueType pValueTypeOfVariant(const framework::Variant& value);
    static bool pIsValidValue(const framework::Variant& value);
    [[noreturn]] static void pRaiseError(const std::string& message);
    void pRaiseErrorIfNotArray(const char* operation) const;
    void pRaiseErrorIfNotDictionary(const char* operation) const;

    framework::Ref<MacPListBrowser> SelfRef();
    // Calls visit(key, child) for each child in order (key: the entry's key
    // in a dictionary, valid until the visit changes this node's children;
    // nullptr in an array). A subclass's worker may change the tree that a
    // walk visits, so the walk goes by position and holds each child for its
    // visit: a child added meanwhile is visited, a removed one is not, and a
    // node that stops being a container ends its walk.
    template <class Visit>
    void pForEachChild(Visit&& visit);
    // The number of ancestors, and the levels of containers in the subtree.
    int Depth();
    int ContainerHeight() const;
    // The node a value holds, when it may become a child of this node
    // (raises when it is this node, an ancestor, or too deep); else Nil.
    framework::Ref<MacPListBrowser> NodeToAdopt(const framework::Variant& value);
    bool IsSelfOrAncestor(const MacPListBrowser* node);

    // Sets the value of this node at `depth` from a value (the setting rules),
    // replacing what it held only once everything is built.
    void SetValue(const framework::Variant& value, int depth, bool fromConstructor);
    // A new child of this node built from a value (a node's values are copied).
    framework::Ref<MacPListBrowser> MakeChild(const framework::Variant& value, int depth);
    void SetValueFromReference(void* reference, int depth);
    void SetValueFromDictionary(const framework::Dictionary& source, int depth);
    void SetValueFromArray(const framework::Variant& array, int depth);
    void SetValueFromFolderItem(const framework::Ref<framework::FolderItem>& file);
    void SetLeaf(const framework::Variant& value, ValueType kind);
    // Takes built children as this node's value.
    void CommitArray(std::vector<framework::Ref<MacPListBrowser>> children);
    void CommitDictionary(std::unique_ptr<Keyed> keyed);
    void CopyFrom(const MacPListBrowser& source, bool keepCaseSettings, bool caseSensitive);
    // Drops the children, telling them they have no parent any more.
    void DropChildren();
    void Release(const framework::Ref<MacPListBrowser>& child);
    void Adopt(const framework::Ref<MacPListBrowser>& node, int64_t index);
    void Adopt(const framework::Ref<MacPListBrowser>& node, const framework::String& key);
    void AssignAt(int64_t index, const framework::Variant& value, bool append);
    void ClearLink() noexcept;

    // Creates the platform object of the subtree (owned by the caller); the
    // platform strings of keys made so far are shared by equal keys.
    struct KeyStrings;
    void* NewReference(KeyStrings& keys);
    framework::Variant LeafVariantValue();
    // Lists are read into nodes and written from them by the CoreFoundation
    // layer's reader and writer, with no platform object per node.
    class NodeMaker;
    class NodeSource;
    static framework::Ref<MacPListBrowser> FromBytes(std::string_view bytes, bool caseSensitive);

    ValueType type_ = ValueType::Invalid;
    bool caseSensitive_ = false;
    bool checkedForFolderItem_ = false;
    bool isFolderItem_ = false;
    // A leaf's value (a folder item's alias bytes as a MemoryBlock).
    framework::Variant leaf_;
    std::unique_ptr<Keyed> dictionary_;
    std::vector<framework::Ref<MacPListBrowser>> array_;
    // The parent, which clears this link before it lets go of the node or
    // goes away itself; where the node stands in it.
    MacPListBrowser* parent_ = nullptr;
    framework::String parentKey_;
    int64_t parentIndex_ = -1;
};
