// Finds and set operations.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "PListTreeSupport.h"
#include "bridge/DictionaryCaseSensitive.h"
#include "framework/system/RegEx.h"

namespace plisttreetest {
namespace HOSTBIND_TEST_UNIT {
namespace {

using MT = Node::MatchType;
using CS = Node::CaseSensitivity;
using VT = Node::ValueType;

// Builds a tree with a single entry, so a find yields one node or none. The flag sets the node's
// own case rule, which a find consults when it is told to use the node setting.
NodeRef OneKey(const char* key, bool caseSensitive) {
    auto d = New<NativeSubclass::DictionaryCaseSensitive>();
    d->Value(Variant(key), Variant(1));
    return New<Node>(Variant(d), caseSensitive);
}

// Each row is tried under an explicit rule, under the node's setting and under a rule value
// outside the enumeration. An empty pattern matches nothing for any match type, and neither does
// an empty subject, even with a regular expression such as x* that could match it.
TEST_F(TreeTest, KeysMatchByTypeAndCaseRule) {
    // The subject becomes the key in the tree and the pattern is what the find is given. The two
    // flags say whether the row matches with case respected and with case ignored. Blind matching
    // goes beyond ASCII, as the rows with a capital and a small a-umlaut show, but the Kelvin sign
    // must not match k.
    struct Row {
        MT match;
        const char* what;
        const char* subject;
        const char* pattern;
        bool sensitiveHit;
        bool blindHit;
    } rows[] = {
        {MT::Contains, "hit", "xNamex", "Name", true, true},
        {MT::Contains, "other case", "xNAMEx", "name", false, true},
        {MT::Contains, "miss", "abc", "z", false, false},
        {MT::Contains, "empty subject", "", "a", false, false},
        {MT::Contains, "empty pattern", "abc", "", false, false},
        {MT::Contains, "shorter subject", "ab", "abc", false, false},
        {MT::Exact, "hit", "Name", "Name", true, true},
        {MT::Exact, "other case", "NAME", "name", false, true},
        {MT::Exact, "miss", "Name", "Nam", false, false},
        {MT::Exact, "empty subject", "", "a", false, false},
        {MT::Exact, "empty pattern", "abc", "", false, false},
        {MT::Exact, "shorter subject", "ab", "abc", false, false},
        {MT::StartsWith, "hit", "abc", "ab", true, true},
        {MT::StartsWith, "whole", "ab", "ab", true, true},
        {MT::StartsWith, "other case", "ABc", "ab", false, true},
        {MT::StartsWith, "miss", "abc", "b", false, false},
        {MT::StartsWith, "empty subject", "", "a", false, false},
        {MT::StartsWith, "empty pattern", "abc", "", false, false},
        {MT::StartsWith, "shorter subject", "a", "ab", false, false},
        {MT::EndsWith, "hit", "abc", "bc", true, true},
        {MT::EndsWith, "other case", "aBC", "bc", false, true},
        {MT::EndsWith, "miss", "abc", "ab", false, false},
        {MT::EndsWith, "empty subject", "", "c", false, false},
        {MT::EndsWith, "empty pattern", "abc", "", false, false},
        {MT::EndsWith, "shorter subject", "c", "bc", false, false},
        {MT::EndsWith, "non-ASCII pattern", "x\xC3\x84", "\xC3\xA4", false, true},
        {MT::EndsWith, "non-ASCII before", "\xC3\x84" "bc", "BC", false, true},
        {MT::EndsWith, "Kelvin sign is no k", "b\xE2\x84\xAA", "k", false, false},
        {MT::StartsWith, "non-ASCII after", "AB\xC3\x84", "ab", false, true},
        {MT::StartsWith, "non-ASCII pattern", "\xC3\x84x", "\xC3\xA4", false, true},
        {MT::RegEx, "hit", "abc", "^a.c$", true, true},
        {MT::RegEx, "other case", "ABC", "^a.c$", false, true},
        {MT::RegEx, "miss", "abc", "^b", false, false},
        {MT::RegEx, "empty subject", "", "x*", false, false},
        {MT::RegEx, "empty pattern", "abc", "", false, false},
        {MT::RegEx, "shorter subject", "a", "a.c", false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.what) + " " + std::to_string(static_cast<int>(r.match)));
        const NodeRef blindTree = OneKey(r.subject, false);
        const NodeRef sensitiveTree = OneKey(r.subject, true);
        // The tree itself is case-blind here, so a miss for "NAME" against "name" shows that an
        // explicit rule overrides the node's setting.
        EXPECT_EQ(blindTree->FindByKey(r.pattern, r.match, CS::Sensitive, false).size(), r.sensitiveHit ? 1u : 0u);
        EXPECT_EQ(blindTree->FindByKey(r.pattern, r.match, CS::Insensitive, false).size(), r.blindHit ? 1u : 0u);
        EXPECT_EQ(blindTree->FindByKey(r.pattern, r.match, false).size(), r.blindHit ? 1u : 0u);
        EXPECT_EQ(sensitiveTree->FindByKey(r.pattern, r.match, CS::UseNodeSetting, false).size(),
                  r.sensitiveHit ? 1u : 0u);
        // Any other rule is case-blind.
        EXPECT_EQ(sensitiveTree->FindByKey(r.pattern, r.match, static_cast<CS>(9), false).size(),
                  r.blindHit ? 1u : 0u);
    }
}

// The match type and the pattern are checked when a key is compared, not on entry. An empty
// dictionary, a leaf or an empty search key therefore gives an empty result even with a bad match
// type. Moving the check to the start of the find would break these expectations.
TEST_F(TreeTest, BadMatchTypesAndPatternsFailAtTheFirstKeyCompared) {
    const auto invalid = static_cast<MT>(7);
    EXPECT_EQ(MessageOf([] { OneKey("k", false)->FindByKey("k", static_cast<MT>(7), true); }), "Invalid match type.");
    EXPECT_TRUE(New<Node>(VT::Dictionary, false)->FindByKey("k", invalid, true).empty());
    EXPECT_TRUE(New<Node>(Variant("leaf"), false)->FindByKey("k", invalid, true).empty());
    EXPECT_TRUE(OneKey("k", false)->FindByKey("", invalid, true).empty());
    EXPECT_THROW(OneKey("k", false)->FindByKey("(", MT::RegEx, true), framework::RegExSearchPatternException);
    EXPECT_TRUE(New<Node>(VT::Dictionary, false)->FindByKey("(", MT::RegEx, true).empty());
}

// One small tree serves the key, value and type finds. Expected lists name the nodes in the order
// of the walk, so a changed order fails the test as surely as a missing node.
TEST_F(TreeTest, FindsWalkDepthFirstInKeyOrder) {
    // {"a": {"b": 1}, "b": 2, "list": [{"b": "5"}, 5]}
    const NodeRef t = New<Node>(
        Variant(Dict({{"a", Variant(Dict({{"b", 1}}))}, {"b", 2}, {"list", Arr({Variant(Dict({{"b", "5"}})), 5})}})),
        false);
    const NodeRef inner = t->Child("a")->Child("b");
    const NodeRef outer = t->Child("b");
    const NodeRef text5 = t->Child("list")->Child(0)->Child("b");
    // The b inside a comes before the outer b because the walk finishes the subtree of a first.
    // The list is entered last.
    EXPECT_EQ(t->FindByKey("b", MT::Exact, true), (Node::NodeList{inner, outer, text5}));
    EXPECT_EQ(t->FindByKey("b", MT::Exact, false), (Node::NodeList{outer}));
    // Elements of an array have no keys, so a find that stays at this level has nothing to
    // compare. The recursive find on the next line goes into the dictionary held by the array.
    EXPECT_TRUE(t->Child("list")->FindByKey("b", MT::Exact, false).empty());
    EXPECT_EQ(t->Child("list")->FindByKey("b", MT::Exact, true), (Node::NodeList{text5}));
    // The start node's rule holds below, whatever the nodes below say.
    t->Child("a")->CaseSensitive(true);
    // Searching for "B" still finds three nodes, among them the one under a, although a was just
    // made case-sensitive. A walk that consulted each node's own setting would find two.
    EXPECT_EQ(t->FindByKey("B", MT::Exact, true).size(), 3u);

    // Key and value: same type or the framework's comparison.
    EXPECT_EQ(t->FindByKeyAndValue("b", Variant(5), MT::Exact, CS::Insensitive, true, true), (Node::NodeList{}));
    EXPECT_EQ(t->FindByKeyAndValue("b", Variant(5), MT::Exact, CS::Insensitive, false, true), (Node::NodeList{text5}));
    EXPECT_EQ(t->FindByKeyAndValue("B", Variant(1), MT::Exact, CS::Insensitive, true, true), (Node::NodeList{inner}));
    EXPECT_TRUE(t->FindByKeyAndValue("b", Variant(1), MT::Exact, CS::Insensitive, true, false).empty());
    // Dictionaries and arrays never count as equal in these finds, even with matching contents. An
    // empty key and a Nil value also find nothing.
    EXPECT_TRUE(t->FindByKeyAndValue("a", Variant(Dict({{"b", 1}})), MT::Exact, CS::Insensitive, false, true).empty());
    EXPECT_TRUE(t->FindByKeyAndValue("a", Arr({1}), MT::Exact, CS::Insensitive, false, true).empty());
    EXPECT_TRUE(t->FindByKeyAndValue("", Variant(1), MT::Exact, CS::Insensitive, false, true).empty());
    EXPECT_TRUE(t->FindByKeyAndValue("b", Variant(), MT::Exact, CS::Insensitive, false, true).empty());

    // Kinds and values, the start node included.
    const Node::NodeList dictionaries = t->FindByType(VT::Dictionary, true);
    // The start node is tested too and comes before its descendants. Without recursion it is the
    // only node tested, so the array one level down is not found from the root.
    EXPECT_EQ(dictionaries, (Node::NodeList{t, t->Child("a"), t->Child("list")->Child(0)}));
    EXPECT_EQ(t->FindByType(VT::Dictionary, false), (Node::NodeList{t}));
    EXPECT_TRUE(t->FindByType(VT::Array, false).empty());
    EXPECT_EQ(t->FindByValue(Variant(2), true, true), (Node::NodeList{outer}));
    EXPECT_TRUE(t->FindByValue(Variant(2), true, false).empty());
    EXPECT_EQ(outer->FindByValue(Variant(2), true, false), (Node::NodeList{outer}));
    // The text "5" and the number 5 both match once types may differ.
    EXPECT_EQ(t->FindByValue(Variant(5), false, true).size(), 2u);
    EXPECT_TRUE(t->FindByValue(Arr({}), false, true).empty());
    EXPECT_TRUE(t->FindByValue(Variant(), false, true).empty());
}

// The set operations keep each node once and compare nodes, not their values. Difference works in
// both directions: {a, b} and {b, c} give the nodes found only in the second list, then those only
// in the first, so {c, a}. The expected lists fix that order as well.
TEST_F(TreeTest, SetsOfNodesByIdentity) {
    const NodeRef t = New<Node>(Arr({1, 2, 3}), false);
    const NodeRef a = t->Child(0), b = t->Child(1), c = t->Child(2);
    // The clone is made from a and yet is a different member: it shares no intersection with a,
    // and both appear in the difference.
    const NodeRef clone = a->Clone();
    using L = Node::NodeList;
    struct Case {
        const char* name;
        L result;
        L expected;
    } cases[] = {
        {"union", Node::Union({a, b, a}, {b, c}), {a, b, c}},
        {"union of itself", Node::Union({a, a, a}, {a}), {a}},
        {"union of empties", Node::Union({}, {}), {}},
        {"intersection", Node::Intersection({a, b, b}, {c, b}), {b}},
        {"intersection of itself", Node::Intersection({a, b}, {a, b}), {a, b}},
        {"intersection with empty", Node::Intersection({a}, {}), {}},
        {"difference", Node::Difference({a, b}, {b, c}), {c, a}},
        {"difference of itself", Node::Difference({a, b}, {a, b}), {}},
        {"difference with empty", Node::Difference({}, {b, b, c}), {b, c}},
        {"a clone is another member", Node::Intersection({a}, {clone}), {}},
        {"a clone differs", Node::Difference({a}, {clone}), {clone, a}},
        {"Nil elements are skipped", Node::Union({nullptr, a}, {nullptr}), {a}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.result, k.expected);
    }
}

// A node of a subclass whose workers, the first time a walk visits it,
// change the children of the node that holds it, then go on with the walk
// and read a member of their own.
class Reshaping : public Node {
public:
    // Kind Dictionary lets the search for dictionaries find these nodes. An empty function makes a
    // node that changes nothing and only records its tag.
    explicit Reshaping(std::function<void(Node& holder, Reshaping& self)> change)
        : Node(VT::Dictionary, false), change_(std::move(change)) {}
    // Two hundred characters do not fit the small buffer inside a typical string object, so the
    // text lies in memory of its own. Reading it after the walk step touches both the node and
    // that memory, which must still exist.
    std::string tag = std::string(200, 't');
    // Static, so the test can read the result after the node that wrote it has been removed from
    // the tree.
    static inline std::string seen;

    // The change comes before the base class does its work, so the base runs on a node that may
    // already be out of its holder. The tag is read last, when the walk's own hold on the node
    // matters most. The two workers below follow the same order.
    Variant VariantValue() override {
        Change();
        Variant value = Node::VariantValue();
        seen = tag;
        return value;
    }

protected:
    void pFindByType(VT kind, bool recursive, NodeList& results) override {
        Change();
        Node::pFindByType(kind, recursive, results);
        seen = tag;
    }
    void pPrettyText(std::vector<String>& lines, int64_t depth, Node* parent) override {
        Change();
        Node::pPrettyText(lines, depth, parent);
        seen = tag;
    }

private:
    void Change() {
        // The stored function is taken out before it is called, so it runs once even if the change
        // leads back into this node. The local copy also keeps the function alive while it runs.
        // Parent must exist, so a node with a change has to be in a tree before it is walked.
        if (const auto change = std::exchange(change_, nullptr)) change(*Parent(), *this);
    }
    std::function<void(Node&, Reshaping&)> change_;
};

// Each change is combined with each walk, 18 runs in all. A walk must survive children being
// removed, added in numbers large enough to move their storage, or replaced by a leaf, while it is
// inside one of them.
TEST_F(TreeTest, AWorkerMayReshapeTheTreeItWalks) {
    struct Case {
        const char* name;
        VT holder;
        std::function<void(Node& holder, Reshaping& self)> change;
    };
    const Case cases[] = {
        {"removes itself from an array", VT::Array, [](Node& h, Reshaping& self) { h.RemoveChild(self.Index()); }},
        {"removes itself from a dictionary", VT::Dictionary, [](Node& h, Reshaping&) { h.RemoveChild("reshaping"); }},
        {"fills its array", VT::Array,
         [](Node& h, Reshaping&) {
             for (int i = 0; i < 100; ++i) h.AppendChild(Variant(Dict({{"k", Variant(i)}})));
         }},
        {"fills its dictionary", VT::Dictionary,
         [](Node& h, Reshaping&) {
             for (int i = 0; i < 100; ++i) h.Child(String("k" + std::to_string(i)), Variant(Dict({})));
         }},
        {"turns its holder into a leaf", VT::Array, [](Node& h, Reshaping&) { h.VariantValue(Variant("leaf")); }},
        {"empties its dictionary", VT::Dictionary,
         [](Node& h, Reshaping&) {
             for (const String& key : h.ChildrenKeys()) h.RemoveChild(key);
         }},
    };
    // The checks on the results are loose on purpose, because what a walk returns depends on the
    // change made under it. The real test is that the walk ends and the tag is read intact.
    const std::pair<const char*, std::function<void(Node&)>> walks[] = {
        {"FindByType", [](Node& root) { EXPECT_FALSE(root.FindByType(VT::Dictionary, true).empty()); }},
        {"VariantValue", [](Node& root) { EXPECT_TRUE(root.VariantValue().IsArray()); }},
        {"PrettyText", [](Node& root) { EXPECT_FALSE(root.PrettyText().IsEmpty()); }},
    };
    for (const Case& c : cases) {
        for (const auto& [walkName, walk] : walks) {
            SCOPED_TRACE(std::string(c.name) + ", " + walkName);
            // A fresh tree for each run, since a change is used up by its first walk and leaves
            // the holder altered.
            const NodeRef root = New<Node>(VT::Array, false);
            root->AppendChild(c.holder == VT::Array ? Arr({}) : Variant(Dict({})));
            const NodeRef holder = root->Child(0);
            for (int i = 0; i < 4; ++i) {
                // Only the second of four nodes makes a change, so the walk has a sibling behind
                // it and two still to visit when the children move. The local reference ends with
                // each pass, which leaves the node to the tree.
                const NodeRef node = New<Reshaping>(i == 1 ? c.change : nullptr);
                if (c.holder == VT::Array) {
                    holder->AppendChild(Variant(node));
                } else {
                    // The node that makes the change gets the key "reshaping", the name by which
                    // the dictionary case removes it. Its siblings are n0, n2 and n3.
                    holder->Child(i == 1 ? String("reshaping") : String("n" + std::to_string(i)), Variant(node));
                }
            }
            // Clears what an earlier run, or the building of this tree, may have recorded, so that
            // the tag found afterwards comes from this walk.
            Reshaping::seen.clear();
            // Only the tree holds its nodes while the walk runs.
            walk(*root);
            EXPECT_EQ(Reshaping::seen, std::string(200, 't'));
        }
    }
}

}  // namespace
}  // namespace HOSTBIND_TEST_UNIT
}  // namespace plisttreetest
