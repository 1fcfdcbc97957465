// Nodes, values, conversion, navigation and editing.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "PListTreeSupport.h"
#include "bridge/DictionaryCaseSensitive.h"
#include "framework/core/Color.h"
#include "support/TempFolder.h"

namespace plisttreetest {
namespace HOSTBIND_TEST_UNIT {
namespace {

using VT = Node::ValueType;

// Makes a detached root from a value; case-blind unless told otherwise.
NodeRef Tree(const Variant& v, bool cs = false) { return New<Node>(v, cs); }

// --- values ---

TEST_F(TreeTest, ValuesAreClassifiedAndComeBackWithTheirOwnType) {
    // Date and block are held by name so that their addresses can be compared with what the nodes
    // give back.
    const auto date = New<framework::Date>(2020, 5, 6, 7, 8, 9);
    const auto block = Bytes("ab");
    struct Case {
        const char* name;
        Variant value;
        VT type;
        int variantType;
    } cases[] = {
        {"Integer", Variant(int32_t{1}), VT::Number, framework::VariantTypes::Integer},
        {"Int64", Variant(int64_t{1} << 40), VT::Number, framework::VariantTypes::Int64},
        {"Double", Variant(1.0), VT::Number, framework::VariantTypes::Double},
        {"String", Variant("x"), VT::String, framework::VariantTypes::String},
        {"Date", Variant(date), VT::Date, framework::VariantTypes::Date},
        {"Boolean", Variant(true), VT::Boolean, framework::VariantTypes::Boolean},
        {"Data", Variant(block), VT::Data, framework::VariantTypes::Object},
        {"Dictionary", Variant(Dict({{"a", 1}})), VT::Dictionary, framework::VariantTypes::Object},
        {"Array", Arr({1, "b"}), VT::Array, framework::VariantTypes::Array + framework::VariantTypes::Object},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NodeRef n = Tree(c.value);
        EXPECT_EQ(n->Type(), c.type);
        // The type must survive the node: an Integer does not come back as Int64 or Double,
        // although all three are classed as Number.
        EXPECT_EQ(n->VariantValue().Type(), c.variantType);
        EXPECT_EQ(n->IsArray(), c.type == VT::Array);
        EXPECT_EQ(n->IsDictionary(), c.type == VT::Dictionary);
        EXPECT_FALSE(n->IsFolderItem());
    }
    // Leaf objects are shared, not copied.
    EXPECT_EQ(Tree(Variant(date))->VariantValue().ObjectValue().Get(), date.Get());
    EXPECT_EQ(Tree(Variant(block))->VariantValue().ObjectValue().Get(), block.Get());
    EXPECT_EQ(Tree(Variant(1.5))->StringValue(), String("1.5"));
    // Containers and data have no text form here and give an empty string, not an exception.
    EXPECT_EQ(Tree(Arr({1}))->StringValue(), String(""));
    EXPECT_EQ(Tree(Variant(block))->StringValue(), String(""));
}

TEST_F(TreeTest, ValuesThatCannotStandInAListAreRefused) {
    const std::string create =
        "You can only create a MacPListBrowser from another MacPListBrowser, CFType, FolderItem, dictionary, "
        "array, string, number, date, boolean, or MemoryBlock.";
    // A Single is refused although a Double is taken. One bad value inside an array or dictionary
    // refuses the whole container, with the same message as at the top, since its elements are
    // made into nodes in the same way.
    const Variant refused[] = {Variant(framework::Color(0xFF0000)), Variant(1.5f), Variant(reinterpret_cast<void*>(8)),
                               Arr({Variant(1), Variant(framework::Color(1))}),
                               Variant(Dict({{"a", Variant(framework::Color(1))}}))};
    for (const auto& v : refused) EXPECT_EQ(MessageOf([&] { Tree(v); }), create);
    // A nil value is told apart from a wrong type by its own exception.
    EXPECT_THROW(Tree(Variant()), framework::NilObjectException);

    const NodeRef n = Tree(Arr({1, 2}));
    // Replacing the value of an existing node has its own message for a bad value at the top.
    // Another node is refused here too, although the constructor accepts one.
    EXPECT_EQ(MessageOf([&] { n->VariantValue(Variant(framework::Color(1))); }),
              "This is not an acceptable type for a plist.");
    EXPECT_EQ(MessageOf([&] { n->VariantValue(Variant(Tree("x"))); }), "This is not an acceptable type for a plist.");
    // A failure inside a container leaves the node as it was.
    EXPECT_EQ(MessageOf([&] { n->VariantValue(Arr({Variant("a"), Variant(framework::Color(1))})); }), create);
    EXPECT_EQ(Canonical(*n), "[i1,i2]");
    EXPECT_THROW(n->VariantValue(Variant()), framework::NilObjectException);
    // A kind alone is enough only for arrays and dictionaries, which can start out empty; a leaf
    // needs its value.
    EXPECT_EQ(MessageOf([] { New<Node>(VT::String, false); }),
              "If the root value is not an array or dictionary, specify the initial value to use instead.");
}

TEST_F(TreeTest, RootsOfAKindAndCopiesOfOtherNodes) {
    const NodeRef d = New<Node>(VT::Dictionary, true);
    EXPECT_EQ(d->Type(), VT::Dictionary);
    EXPECT_TRUE(d->CaseSensitive());
    EXPECT_EQ(d->Count(), 0);
    // The value handed out has a dictionary class that matches the setting, so keys that differ in
    // case stay apart outside the tree as well.
    EXPECT_TRUE(d->VariantValue().ObjectValue().IsA<NativeSubclass::DictionaryCaseSensitive>());
    EXPECT_EQ(New<Node>(VT::Array, false)->Count(), 0);

    const NodeRef tree = Tree(Dict({{"list", Arr({"x", "y"})}}));
    const NodeRef inner = tree->Child("list");
    // Building from a node copies it: the result is a new root, and inner stays where it was.
    // Assigning a node as a child of a different parent moves it instead.
    const NodeRef copy = Tree(Variant(inner));
    EXPECT_EQ(Canonical(*copy), Canonical(*inner));
    EXPECT_NE(copy.Get(), inner.Get());
    EXPECT_EQ(inner->Parent().Get(), tree.Get());
}

TEST_F(TreeTest, KeysFollowTheCaseSetting) {
    const auto source = Dict({{"Name", 1}});
    // A dictionary may hold keys that are not text. The number 5 added here is found in the tree
    // as the key "5".
    source->Value(Variant(5), Variant("five"));
    // Two entries that differ only in case. A case-blind tree built from them merges them, a
    // case-sensitive one keeps both.
    auto cs = New<NativeSubclass::DictionaryCaseSensitive>();
    cs->Value(Variant("Name"), Variant(1));
    cs->Value(Variant("name"), Variant(2));
    EXPECT_EQ(Tree(Variant(cs), false)->Count(), 1);
    EXPECT_EQ(Tree(Variant(cs), false)->Child("NAME")->VariantValue().Int64Value(), 2);  // the last stays
    const NodeRef both = Tree(Variant(cs), true);
    EXPECT_EQ(both->Count(), 2);
    EXPECT_TRUE(both->HasKey("name"));
    EXPECT_FALSE(both->HasKey("NAME"));
    const NodeRef numbered = Tree(Variant(source));
    const NodeRef five = numbered->Child("5");
    EXPECT_EQ(five->Key(), String("5"));
    EXPECT_EQ(five->VariantValue().StringValue(), String("five"));

    // To case-blind: one entry stays, the other child loses its parent;
    // back to case-sensitive does not bring it back.
    const NodeRef lower = both->Child("name");
    const NodeRef upper = both->Child("Name");
    both->CaseSensitive(false);
    EXPECT_EQ(both->Count(), 1);
    // On two bools, != is true when exactly one of the parents is nil, so the check holds
    // whichever child was kept.
    EXPECT_TRUE(upper->Parent().IsNil() != lower->Parent().IsNil());
    both->CaseSensitive(true);
    EXPECT_EQ(both->Count(), 1);
}

TEST_F(TreeTest, CloneKeepsEachNodesCaseSetting) {
    auto cs = New<NativeSubclass::DictionaryCaseSensitive>();
    cs->Value(Variant("A"), Variant(1));
    // The inner dictionary is an ordinary one; its node is case-sensitive because the setting
    // given to the root passes down while the tree is built.
    cs->Value(Variant("a"), Variant(Dict({{"x", 1}})));
    const NodeRef tree = Tree(Variant(cs), true);
    const NodeRef clone = tree->Clone();
    // A case-blind clone would have merged "A" and "a", so the count shows that the setting was
    // there before the children were copied.
    EXPECT_EQ(clone->Count(), 2);
    EXPECT_TRUE(clone->CaseSensitive());
    EXPECT_TRUE(clone->Child("a")->CaseSensitive());
    EXPECT_EQ(Canonical(*clone), Canonical(*tree));
    EXPECT_TRUE(clone->Parent().IsNil());
    // A clone of a case-blind tree is case-blind throughout.
    const NodeRef blind = Tree(Variant(Dict({{"k", Variant(Dict({{"x", 1}}))}})))->Clone();
    EXPECT_FALSE(blind->CaseSensitive());
    EXPECT_FALSE(blind->Child("K")->CaseSensitive());
    // A clone of a subtree is a detached root.
    EXPECT_TRUE(tree->Child("a")->Clone()->Parent().IsNil());
}

TEST_F(TreeTest, FolderItemsAreDataLeaves) {
    testsupport::TempFolder folder;
    // The file has to exist: making a node from a missing one fails, as the check further down
    // shows.
    const auto file = New<framework::FolderItem>(folder.Write("f.txt", "x"));
    const NodeRef leaf = Tree(Variant(file));
    EXPECT_EQ(leaf->Type(), VT::Data);
    EXPECT_TRUE(leaf->IsFolderItem());
    EXPECT_EQ(leaf->VariantValue().ObjectValue<framework::FolderItem>()->NativePath(), file->NativePath());
    EXPECT_EQ(MessageOf([&] { Tree(Variant(New<framework::FolderItem>(folder / "missing"))); }),
              "Could not convert this FolderItem to an alias record.");
    // A data leaf whose bytes are alias data counts as a folder item once asked.
    const auto bytes = Tree(Arr({Variant(file)}))->Child(0)->CFPropertyListValue()->VariantValue();
    const NodeRef data = Tree(bytes);
    // Order matters here: this question looks into the bytes, and after it the value is read as a
    // FolderItem.
    EXPECT_TRUE(data->IsFolderItem());
    EXPECT_EQ(data->VariantValue().ObjectValue<framework::FolderItem>()->NativePath(), file->NativePath());
    // Its clone is a folder item of the same file.
    EXPECT_EQ(leaf->Clone()->VariantValue().ObjectValue<framework::FolderItem>()->NativePath(), file->NativePath());
}

// --- navigation and editing ---

// A fresh tree for each editing case: {"a": [0, 1, 2], "b": {"x": "X"}}.
NodeRef EditingTree() {
    // The root is case-blind, which the cases that ask for "B" or "A" depend on.
    return Tree(Variant(Dict({{"a", Arr({0, 1, 2})}, {"b", Variant(Dict({{"x", "X"}}))}})));
}

TEST_F(TreeTest, EditingByIndexAndByKey) {
    // In the canonical text i stands before a whole number, s before the bytes of a string in hex,
    // and T is true. "one" is s6f6e65, "x" is s78 and "X" is s58. Within one array, assigning a
    // child to another place leaves a copy behind; within one dictionary it renames the entry;
    // between parents it moves the node.
    struct Case {
        const char* name;
        std::function<void(const NodeRef&)> edit;
        const char* after;  // canonical text
    } cases[] = {
        {"assign by index", [](const NodeRef& t) { t->Child("a")->Child(1, Variant("one")); },
         "{s61:[i0,s6f6e65,i2],s62:{s78:s58}}"},
        {"append", [](const NodeRef& t) { t->Child("a")->AppendChild(Variant(3)); },
         "{s61:[i0,i1,i2,i3],s62:{s78:s58}}"},
        {"move within the array leaves a copy",
         [](const NodeRef& t) { t->Child("a")->Child(2, Variant(t->Child("a")->Child(0))); },
         "{s61:[i0,i1,i0],s62:{s78:s58}}"},
        {"append a child of the same array",
         [](const NodeRef& t) { t->Child("a")->AppendChild(Variant(t->Child("a")->Child(1))); },
         "{s61:[i0,i1,i2,i1],s62:{s78:s58}}"},
        {"assign by key", [](const NodeRef& t) { t->Child("c", Variant(true)); },
         "{s61:[i0,i1,i2],s62:{s78:s58},s63:T}"},
        {"rename by assignment", [](const NodeRef& t) { t->Child("c", Variant(t->Child("b"))); },
         "{s61:[i0,i1,i2],s63:{s78:s58}}"},
        {"rename by Key", [](const NodeRef& t) { t->Child("b")->Key("z"); }, "{s61:[i0,i1,i2],s7a:{s78:s58}}"},
        {"move across trees",
         [](const NodeRef& t) {
             // The other tree is gone when the lambda returns, and the moved node has to live on
             // in its new place.
             const NodeRef other = Tree(Arr({"o"}));
             t->Child("a")->Child(0, Variant(other->Child(0)));
         },
         "{s61:[s6f,i1,i2],s62:{s78:s58}}"},
        {"move from a dictionary into an array",
         [](const NodeRef& t) { t->Child("a")->AppendChild(Variant(t->Child("b")->Child("x"))); },
         "{s61:[i0,i1,i2,s58],s62:{}}"},
        {"remove by index", [](const NodeRef& t) { t->Child("a")->RemoveChild(0); }, "{s61:[i1,i2],s62:{s78:s58}}"},
        {"remove by key", [](const NodeRef& t) { t->RemoveChild("B"); }, "{s61:[i0,i1,i2]}"},
        {"isolate", [](const NodeRef& t) { t->Child("b")->Isolate(); }, "{s61:[i0,i1,i2]}"},
        {"replace a container by a leaf", [](const NodeRef& t) { t->Child("a")->VariantValue(Variant("s")); },
         "{s61:s73,s62:{s78:s58}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits its own tree, so no result depends on the cases before it.
        const NodeRef t = EditingTree();
        c.edit(t);
        EXPECT_EQ(Canonical(*t), c.after);
        // Every child knows its place.
        for (const String& key : t->ChildrenKeys()) {
            const NodeRef child = t->Child(key);
            EXPECT_EQ(child->Parent().Get(), t.Get());
            EXPECT_TRUE(child->Key().Compare(key) == 0);
            if (child->IsArray()) {
                for (int64_t i = 0; i < child->Count(); ++i) {
                    // After a removal at 0 the elements behind it move down by one, and their
                    // index has to follow.
                    EXPECT_EQ(child->Child(i)->Index(), i);
                    EXPECT_EQ(child->Child(i)->Parent().Get(), child.Get());
                    EXPECT_EQ(child->Child(i)->Root().Get(), t.Get());
                }
            }
        }
    }
}

TEST_F(TreeTest, MovedAndRemovedNodesKnowTheirNewPlace) {
    const NodeRef t = EditingTree();
    const NodeRef a = t->Child("a");
    const NodeRef first = a->Child(0);
    const NodeRef second = a->Child(1);
    // The node itself goes to place 1, and a new copy fills place 0. The node that stood at 1 is
    // pushed out and left without a parent, with index -1.
    a->Child(1, Variant(first));
    EXPECT_EQ(a->Child(1).Get(), first.Get());
    EXPECT_EQ(first->Index(), 1);
    EXPECT_NE(a->Child(0).Get(), first.Get());
    EXPECT_EQ(a->Child(0)->Index(), 0);
    EXPECT_TRUE(second->Parent().IsNil());
    EXPECT_EQ(second->Index(), -1);

    const NodeRef removed = a->Child(0);
    a->RemoveChild(0);
    EXPECT_TRUE(removed->Parent().IsNil());
    // A node without a parent is its own root.
    EXPECT_EQ(removed->Root().Get(), removed.Get());
    // Removing the copy at 0 moves this node down from 1 to 0.
    EXPECT_EQ(first->Index(), 0);

    const NodeRef other = Tree(Arr({"o", "p"}));
    const NodeRef moving = other->Child(1);
    // Taking the node into this tree takes it out of the other, whose count falls from 2 to 1, and
    // gives it a key in place of an index.
    t->Child("m", Variant(moving));
    EXPECT_EQ(other->Count(), 1);
    EXPECT_EQ(moving->Root().Get(), t.Get());
    EXPECT_EQ(moving->Key(), String("m"));
}

TEST_F(TreeTest, EditsThatAreRefusedChangeNothing) {
    const std::string refusedByArray =
        "Only a valid type (FolderItem, CFType, dictionary, array, string, number, boolean, date, or data) can be "
        "assigned to an array.";
    // An empty message means that any exception will do; the index past the end is checked by its
    // type after the loop. Assigning a node below itself is refused because the tree would become
    // a cycle. "A" counts as taken since the tree is case-blind, and even a node's own key can't
    // be set again.
    struct Case {
        const char* name;
        std::function<void(const NodeRef&)> edit;
        std::string message;
    } cases[] = {
        {"index past the end", [](const NodeRef& t) { t->Child("a")->Child(3, Variant(1)); }, ""},
        {"own child", [](const NodeRef& t) { t->Child("a")->AppendChild(Variant(t->Child("a"))); },
         "Can't assign a MacPListBrowser as its own child."},
        {"ancestor as child", [](const NodeRef& t) { t->Child("b")->Child("y", Variant(t)); },
         "Can't assign a MacPListBrowser as a child of its own descendant."},
        {"invalid value appended",
         [](const NodeRef& t) { t->Child("a")->AppendChild(Variant(framework::Color(1))); }, refusedByArray},
        {"empty key", [](const NodeRef& t) { t->Child("", Variant(1)); }, "Can't assign an empty key."},
        {"remove empty key", [](const NodeRef& t) { t->RemoveChild(""); }, "No key specified."},
        {"key taken", [](const NodeRef& t) { t->Child("b")->Key("A"); }, "The key \"A\" already exists."},
        {"own key", [](const NodeRef& t) { t->Child("b")->Key("b"); }, "The key \"b\" already exists."},
        {"key of a root", [](const NodeRef& t) { t->Key("x"); },
         "This MacPListBrowser is not a value within a dictionary."},
        {"key of an array element", [](const NodeRef& t) { t->Child("a")->Child(0)->Key("x"); },
         "This MacPListBrowser is not a value within a dictionary."},
        {"wrong kind: Ubound", [](const NodeRef& t) { t->Ubound(); }, "Ubound can only be used with an array."},
        {"wrong kind: append", [](const NodeRef& t) { t->AppendChild(Variant(1)); },
         "AppendChild can only be used with an array."},
        {"wrong kind: child by key", [](const NodeRef& t) { t->Child("a")->Child("k"); },
         "Child with key can only be used with a dictionary."},
        {"wrong kind: keys", [](const NodeRef& t) { t->Child("a")->ChildrenKeys(); },
         "ChildrenKeys can only be used with a dictionary."},
        {"wrong kind: remove by index", [](const NodeRef& t) { t->RemoveChild(0); },
         "RemoveChild with index can only be used with an array."},
        {"wrong kind: valid index", [](const NodeRef& t) { t->IsValidIndex(0); },
         "IsValidIndex can only be used with an array."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NodeRef t = EditingTree();
        const std::string before = Canonical(*t);
        const std::string message = MessageOf([&] { c.edit(t); });
        if (!c.message.empty()) {
            EXPECT_EQ(message, c.message);
        }
        // Needed for the case without a message, which would otherwise pass without any exception.
        EXPECT_NE(message, "<none>");
        // The refusal has to come before the first change, so the text of the tree is the same as
        // before the edit.
        EXPECT_EQ(Canonical(*t), before);
    }
    const NodeRef t = EditingTree();
    // Place 3 is one past the end of three elements. Assigning there does not append; AppendChild
    // is the way to do that.
    EXPECT_THROW(t->Child("a")->Child(3, Variant(1)), framework::OutOfBoundsException);
    EXPECT_THROW(t->Child("a")->Child(-1), framework::OutOfBoundsException);
    EXPECT_THROW(t->Child("missing"), framework::KeyNotFoundException);
    EXPECT_THROW(t->RemoveChild("missing"), framework::KeyNotFoundException);
    EXPECT_THROW(t->Child("a")->AppendChild(Variant()), framework::NilObjectException);
    EXPECT_EQ(t->Child("a")->Count(), 3);
    // A leaf has no children to count and answers -1, so 0 is left to mean an empty container.
    EXPECT_EQ(t->Child("a")->Child(0)->Count(), -1);
    // HasKey on an array simply says no, whereas IsValidIndex on a dictionary throws, as the cases
    // above show.
    EXPECT_FALSE(t->Child("a")->HasKey("x"));
    EXPECT_FALSE(t->Child("a")->IsValidIndex(3));
    EXPECT_TRUE(t->Child("a")->IsValidIndex(2));
}

TEST_F(TreeTest, ARenameInACaseSensitiveDictionaryNeverLeavesTwoKeys) {
    const NodeRef t = New<Node>(VT::Dictionary, true);
    t->Child("name", Variant(1));
    // To this dictionary the two spellings are different keys, so the old entry has to be removed
    // on purpose. If it stayed, one node would stand under two keys.
    t->Child("Name", Variant(t->Child("name")));
    EXPECT_EQ(t->ChildrenKeys().size(), 1u);
    EXPECT_TRUE(t->HasKey("Name"));
    EXPECT_FALSE(t->HasKey("name"));
}

TEST_F(TreeTest, StaleParentsReadNil) {
    struct Case {
        const char* name;
        // Takes the reference itself and not a copy, so that the last case can let go of the only
        // one and free the parent.
        std::function<void(NodeRef&)> staleMaker;
        // The child whose place is lost differs by case: when "key" and "Key" merge, the node of
        // the later "Key" stays and the one of "key" goes stale.
        const char* key;  // of the child that goes stale
    } cases[] = {
        {"parent's value replaced", [](NodeRef& t) { t->VariantValue(Variant("leaf")); }, "Key"},
        {"place given to another node", [](NodeRef& t) { t->Child("Key", Variant(2)); }, "Key"},
        // Merged keys keep the first key's place and the last key's node.
        {"parent made case-blind", [](NodeRef& t) { t->CaseSensitive(false); }, "key"},
        {"parent freed", [](NodeRef& t) { t = nullptr; }, "Key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Case-sensitive at first, so that both spellings can stand side by side until the
        // case-blind edit merges them.
        NodeRef t = New<Node>(VT::Dictionary, true);
        t->Child("key", Variant(0));
        t->Child("Key", Variant(1));
        // Holding the child must not keep its parent alive, or the case that frees the parent
        // would still find one here.
        const NodeRef child = t->Child(c.key);
        c.staleMaker(t);
        EXPECT_TRUE(child->Parent().IsNil());
        // A child that lost its place gives the answers of a detached root: no index, no key, and
        // itself as root. None of these calls throws.
        EXPECT_EQ(child->Index(), -1);
        EXPECT_EQ(child->Key(), String(""));
        EXPECT_EQ(child->Root().Get(), child.Get());
        child->Isolate();  // nothing to do
    }
}

TEST_F(TreeTest, LargeDictionariesKeepKeysOrderAndCaseRules) {
    for (const bool caseSensitive : {false, true}) {
        SCOPED_TRACE(caseSensitive ? "case-sensitive" : "case-blind");
        const NodeRef t = New<Node>(VT::Dictionary, caseSensitive);
        // A hundred entries are enough for the tree to keep an index of the keys, so lookups here
        // go another way than in the small trees above.
        for (int i = 0; i < 100; ++i) t->Child("Key" + std::to_string(i), Variant(i));
        EXPECT_EQ(t->Count(), 100);
        EXPECT_EQ(t->HasKey("KEY42"), !caseSensitive);
        EXPECT_EQ(t->Child("Key42")->VariantValue().Int64Value(), 42);
        // The case-blind tree overwrites the value of Key7 with -7 and stays at 100 entries. The
        // case-sensitive one gains a 101st, and Key7 keeps its 7.
        t->Child("key7", Variant(-7));  // a new key only when case counts
        EXPECT_EQ(t->Count(), caseSensitive ? 101 : 100);
        t->RemoveChild("Key0");
        EXPECT_FALSE(t->HasKey("Key0"));
        EXPECT_EQ(t->Child("Key99")->Key(), String("Key99"));
        // A renamed entry goes to the end of the order and keeps its value. It lands behind "key7"
        // as well where that is an entry of its own.
        t->Child("Key50")->Key("Renamed");
        EXPECT_EQ(t->ChildrenKeys().back(), String("Renamed"));
        // Key0 was removed above, so the first key is now Key1.
        EXPECT_EQ(t->ChildrenKeys().front(), String("Key1"));
        EXPECT_EQ(t->Child("Renamed")->VariantValue().Int64Value(), 50);
        EXPECT_EQ(t->Child("Key7")->VariantValue().Int64Value(), caseSensitive ? 7 : -7);
        for (const String& key : t->ChildrenKeys()) EXPECT_EQ(t->Child(key)->Parent().Get(), t.Get());
    }
}

// Removals leave the places of large dictionaries empty and close them up
// later; every keyed call must see the entries a plain ordered list holds
// after the same edits: removals in a scattered order down to below the
// size that has an index, keys added again (they go last), and a key that
// differs only in case.
TEST_F(TreeTest, RemovalsKeepKeysOrderAndLookupsCurrent) {
    for (const bool caseSensitive : {false, true}) {
        SCOPED_TRACE(caseSensitive ? "case-sensitive" : "case-blind");
        const NodeRef t = New<Node>(VT::Dictionary, caseSensitive);
        std::vector<std::pair<std::string, int>> model;
        auto set = [&](const std::string& key, int value) {
            t->Child(String(key), Variant(value));
            // Mirrors the tree's rule: a known key keeps its place and its first spelling and gets
            // the new value, a new key goes last. Comparing as String ignores case, comparing as
            // std::string does not.
            const auto same = std::find_if(model.begin(), model.end(), [&](const auto& e) {
                return caseSensitive ? e.first == key : String(e.first) == String(key);
            });
            if (same != model.end()) {
                same->second = value;
            } else {
                model.emplace_back(key, value);
            }
        };
        auto remove = [&](const std::string& key) {
            t->RemoveChild(String(key));
            // The model compares the exact spelling here, so callers have to pass the key as it
            // was first set.
            std::erase_if(model, [&](const auto& e) { return e.first == key; });
        };
        auto matches = [&](const std::string& step) {
            SCOPED_TRACE(step);
            // ASSERT leaves only this lambda, not the test. Together with the size check below it
            // keeps the loop from reading past the end of keys.
            ASSERT_EQ(t->Count(), static_cast<int64_t>(model.size()));
            const std::vector<String> keys = t->ChildrenKeys();
            ASSERT_EQ(keys.size(), model.size());
            for (size_t i = 0; i < model.size(); ++i) {
                EXPECT_EQ(keys[i], String(model[i].first));
                // The lookup by key and the order of the keys are checked against the same entry,
                // so an index that points to a stale place shows up as a wrong value or key.
                const NodeRef child = t->Child(String(model[i].first));
                EXPECT_EQ(child->VariantValue().Int64Value(), model[i].second);
                EXPECT_EQ(child->Key(), String(model[i].first));
                EXPECT_EQ(child->Parent().Get(), t.Get());
            }
        };
        for (int i = 0; i < 60; ++i) set("k" + std::to_string(i), i);
        matches("filled");
        // 7 is prime to 60: every key once, scattered.
        for (int n = 0, i = 0; n < 56; ++n, i = (i + 7) % 60) {
            remove("k" + std::to_string(i));
            // Checked after every removal, because a key whose place was only emptied must no
            // longer be found. The full comparison runs at every ninth step, from n = 0 to n = 54.
            EXPECT_FALSE(t->HasKey(String("k" + std::to_string(i))));
            if (n % 9 == 0) matches("after removing k" + std::to_string(i));
        }
        matches("four left");
        set("k0", 100);  // removed before, now last
        set("K0", 101);  // the same key unless case counts
        // Brings the dictionary back to 20 entries, or 21 where K0 counts as its own key, after it
        // had shrunk to four.
        for (int i = 60; i < 75; ++i) set("k" + std::to_string(i), i);
        matches("grown again");
        remove("k39");  // one of the four the scattered removals left
        remove("k70");
        set("k39", 39);
        matches("one key removed and set again");
    }
}

// --- depth ---

TEST_F(TreeTest, TreesHoldAtMost512LevelsOfContainers) {
    const std::string tooDeep = "A MacPListBrowser tree can't hold more than 512 levels of dictionaries and arrays.";
    const NodeRef root = New<Node>(VT::Array, false);
    NodeRef deepest = root;
    // The root is level 1, so the loop starts at 2, and deepest ends up as the empty array at
    // level 512.
    for (int level = 2; level <= Node::kMaxContainerLevels; ++level) {
        deepest->AppendChild(Arr({}));
        deepest = deepest->Child(0);
    }
    // Leaves do not count as levels: the deepest array takes a string but not another array.
    deepest->AppendChild(Variant("leaf"));
    EXPECT_EQ(MessageOf([&] { deepest->AppendChild(Arr({})); }), tooDeep);
    // Turning the leaf into an array would make a level 513 without adding a child, so replacing a
    // value needs the same check as appending.
    EXPECT_EQ(MessageOf([&] { deepest->Child(0)->VariantValue(Arr({})); }), tooDeep);
    EXPECT_EQ(deepest->Count(), 1);
    // A subtree moved under it counts with its own height.
    const NodeRef two = Tree(Arr({Arr({})}));
    EXPECT_EQ(MessageOf([&] { deepest->Child(0, Variant(two)); }), tooDeep);
    EXPECT_EQ(two->Count(), 1);

    // Every walk of the deepest tree works.
    EXPECT_EQ(root->FindByType(VT::String, true).size(), 1u);
    // The search counts the node it starts from: the root and the 511 arrays below it make 512.
    EXPECT_EQ(root->Clone()->FindByType(VT::Array, true).size(), 512u);
    // Building a tree from a value and reading one from text go through the same limit, and
    // exactly 512 levels still have to pass in both.
    EXPECT_EQ(Tree(root->VariantValue())->FindByType(VT::Array, true).size(), 512u);
    EXPECT_FALSE(root->PListStringValue().IsEmpty());
    EXPECT_EQ(Node::CreateFromPListString(root->PListStringValue(), false)->FindByType(VT::Array, true).size(), 512u);
    EXPECT_FALSE(root->PrettyText().IsEmpty());
}

}  // namespace
}  // namespace HOSTBIND_TEST_UNIT
}  // namespace plisttreetest
