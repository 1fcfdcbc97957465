// Writing: the tree is first flattened into a table of distinct objects,
// which checks every kind, key, depth and (for XML) character before a byte
// is written; the binary form is then one pass over the table (so its time
// grows with the size of the tree only), the XML form one walk from the top.
// Leaves are shared by value and containers by identity, so a container that
// appears twice is written once in binary, and a container inside itself is
// found in O(1).
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/core/LargeMemory.h"
#include "framework/core/TextCodec.h"
#include "platform/cf/PropertyListEngine.h"
#include "platform/cf/PropertyListObjects.h"
#include "platform/cf/PropertyListText.h"
#include "platform/objc/AutoreleasePool.h"

namespace platform::cf::plist {

namespace {

// Objects refer to one another by their position in the node table, not by pointer, because the
// table moves as it grows. For a string, `a` and `b` count UTF-16 units; for data, bytes; for a
// container, `a` is an offset into the reference table. A dictionary's `b` counts entries, so it
// owns 2 * b references: three entries at a = 10 fill slots 10 to 15.
struct Node {
    Kind kind;
    uint8_t sub;  // Number: NumberValue::Type; Boolean: value; String: 1 when ASCII
    uint64_t a;   // offset (strings, data, containers) or value bits
    uint64_t b;   // length or count
};

// Makes room for `extra` more elements, doubling, with huge pages advised
// for the new block: the tables of a large list run to many megabytes,
// whose 4 KiB page faults cost more here than filling them.
template <class V>
void MakeRoom(V& v, size_t extra) {
    // Reserving exactly what is asked could move the whole table on each small addition, so the
    // capacity at least doubles: 1024 full elements and one more give 2048.
    if (v.size() + extra <= v.capacity()) return;
    v.reserve(std::max(v.capacity() * 2, v.size() + extra));
    framework::AdviseHugePages(v.data(), v.capacity() * sizeof(typename V::value_type));
}

// The characters XML 1.0 allows. The gaps leave out most control characters, the surrogates D800
// to DFFF, and FFFE and FFFF.
bool IsXMLCharacter(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Walks the tree with its own stack of frames instead of recursion. A container gets its number
// before its children do, so the root is node 0, which both writers rely on. The tables may be
// read only after Run has returned true; after a failure they are incomplete.
class Flattener {
public:
    using Value = ValueSource::Value;
    Flattener(ValueSource& source, bool forXML, Failure& failure)
        : source_(source), forXML_(forXML), failure_(failure) {}

    bool Run(Value root) {
        // The nullptr overload leaves the path out, since there is no object whose place could be
        // named.
        if (root == nullptr) return Fail("no property list", nullptr);
        // A source that knows how many values it holds spares the tables
        // their doublings, each a copy into fresh pages.
        const size_t expected = source_.SizeHint(root);
        MakeRoom(nodes_, expected);
        MakeRoom(refs_, expected);
        if (!forXML_) MakeRoom(hashes_, expected);
        uint64_t index = 0;
        // A root that is a leaf opens no frame: the loop below does not run, and the table holds
        // just that one node.
        if (!Enter(root, 0, index)) return false;
        // The top container's children are the least there is to add: room
        // for them at once spares the tables their doublings.
        MakeRoom(nodes_, refs_.size());
        if (!forXML_) MakeRoom(hashes_, refs_.size());
        if (!forXML_) GrowLeafTable(refs_.size());
        while (!frames_.empty()) {
            Frame& frame = frames_.back();
            if (frame.next == frame.children.size()) {
                // From here on, meeting this container again means that it is shared, not that it
                // contains itself.
                open_[frame.node] = false;
                frames_.pop_back();
                continue;
            }
            // The position is advanced before the child is entered, and PathTo counts on this when
            // it takes `next` - 1. Everything needed from `frame` is also read now, because Enter
            // may push onto frames_ and leave the reference dangling.
            const size_t position = frame.next++;
            const Value child = frame.children[position];
            const uint64_t slot = frame.refBase + position;
            // A dictionary's children are the keys, then the values. With three entries, positions
            // 0 to 2 are keys and 3 to 5 values, so the keys have all been checked before the
            // first value is entered.
            const bool isKey = frame.isDictionary && position < frame.children.size() / 2;
            if (isKey && (child == nullptr || KindOf(child) != Kind::String)) {
                return Fail("a dictionary key of kind " + (child == nullptr ? std::string("nil") : source_.Describe(child)),
                            frames_.size());
            }
            uint64_t childIndex = 0;
            if (!Enter(child, frames_.size(), childIndex)) return false;
            // Stored by slot number, since entering a container enlarges refs_ and may move it.
            refs_[slot] = childIndex;
        }
        return true;
    }

    const std::vector<Node>& Nodes() const noexcept { return nodes_; }
    const std::u16string& Units() const noexcept { return units_; }
    const std::string& Bytes() const noexcept { return bytes_; }
    const std::vector<uint64_t>& Refs() const noexcept { return refs_; }
    // The view points into units_, so it holds only until another string is added.
    std::u16string_view StringOf(const Node& n) const { return std::u16string_view(units_).substr(n.a, n.b); }
    std::string_view DataOf(const Node& n) const { return std::string_view(bytes_).substr(n.a, n.b); }

private:
    struct Frame {
        uint64_t node;
        bool isDictionary;
        std::vector<Value> children;  // elements, or keys then values
        size_t next = 0;
        uint64_t refBase = 0;
    };

    // Each leaf's hash is computed once, when it is added, and kept.
    size_t HashOf(const Node& n) const noexcept {
        // The kind and sub-type are mixed in so that leaves with the same bits, such as a signed
        // and an unsigned 1, tend to land in different slots.
        const size_t h = (static_cast<size_t>(n.kind) << 8 | n.sub) * 0x9E3779B97F4A7C15ull;
        if (n.kind == Kind::String) return h ^ std::hash<std::u16string_view>()(StringOf(n));
        if (n.kind == Kind::Data) return h ^ std::hash<std::string_view>()(DataOf(n));
        // Numbers and dates hash the eight bytes of their bits. A boolean has `a` at 0, its value
        // being in `sub`, which is already mixed in.
        return h ^ std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(&n.a), sizeof n.a));
    }
    bool SameLeaf(uint64_t i, uint64_t j) const noexcept {
        const Node& x = nodes_[i];
        const Node& y = nodes_[j];
        // The stored hashes settle most unequal pairs without reading any text. Equal sub-types
        // are required because a signed 1 and a real 1 are written differently.
        if (hashes_[i] != hashes_[j] || x.kind != y.kind || x.sub != y.sub) return false;
        if (x.kind == Kind::String) return StringOf(x) == StringOf(y);
        if (x.kind == Kind::Data) return DataOf(x) == DataOf(y);
        // Compares bits, not numeric values: 0.0 and -0.0 stay two leaves, while two NaNs with the
        // same bits become one.
        return x.a == y.a;
    }

    // The leaves by value: an open-addressing table of node numbers (plus
    // one; 0 is free), at most half full. A list of many leaves makes a
    // table of megabytes, where a node-based set's pointer chasing (a cache
    // miss per step) cost several times this.
    // The leaf equal to node `candidate`, or `candidate` itself when it is new.
    uint64_t Unique(uint64_t candidate) {
        // Checked before probing, so there is a free slot to end the search and the first call
        // makes the table. At 1024 slots the 512th leaf still fits (1024 is not above 1024); the
        // next call grows the table to 2048.
        if ((leafCount_ + 1) * 2 > slots_.size()) GrowLeafTable(leafCount_ + 1);
        const size_t mask = slots_.size() - 1;
        // Linear probing: a taken slot sends the search to the next one, and the mask wraps it
        // round to the start. That works only because the size is a power of two.
        for (size_t i = hashes_[candidate] & mask;; i = (i + 1) & mask) {
            if (slots_[i] == 0) {
                slots_[i] = candidate + 1;
                ++leafCount_;
                return candidate;
            }
            if (SameLeaf(slots_[i] - 1, candidate)) return slots_[i] - 1;
        }
    }
    // Makes the table at least twice `leaves` (a power of two) and places
    // the leaves again.
    void GrowLeafTable(size_t leaves) {
        // Starts from twice the present size, or 1024. For 3000 leaves it goes on doubling until
        // it reaches 8192, the first size of at least 6000.
        size_t size = std::max<size_t>(slots_.size() * 2, 1024);
        while (size < leaves * 2) size *= 2;
        if (size <= slots_.size()) return;
        std::vector<uint64_t> old(size, 0);
        old.swap(slots_);
        framework::AdviseHugePages(slots_.data(), slots_.size() * sizeof(uint64_t));
        // A slot depends on the mask, so each entry has to be placed anew. The kept hashes make
        // this possible without reading the leaves again.
        for (const uint64_t entry : old) {
            if (entry != 0) Place(entry - 1);
        }
    }
    // Looks only for a free slot and compares nothing: the entries being moved are already
    // distinct. leafCount_ stays as it is, since no leaf is added.
    void Place(uint64_t index) {
        const size_t mask = slots_.size() - 1;
        size_t i = hashes_[index] & mask;
        while (slots_[i] != 0) i = (i + 1) & mask;
        slots_[i] = index + 1;
    }

    Kind KindOf(Value object) { return source_.KindOf(object); }

    // The key path of the object being entered below frame `level` - 1.
    std::string PathTo(size_t levels) {
        // Builds a path such as ["a"][2], the third element of the array under key "a". Each open
        // frame contributes the child it is working on.
        std::string path;
        for (size_t i = 0; i < levels && i < frames_.size(); ++i) {
            const Frame& f = frames_[i];
            // Run advances `next` before entering a child, so the current child is one behind it
            // and the subtraction cannot wrap.
            const size_t position = f.next - 1;
            if (!f.isDictionary) {
                path += "[" + std::to_string(position) + "]";
                continue;
            }
            const size_t count = f.children.size() / 2;
            // Finds the key that belongs to a value: with three entries, position 4 is the value
            // of key 1. While the keys are still being read, the position is the key itself.
            const size_t keyPosition = position < count ? position : position - count;
            const Value key = f.children[keyPosition];
            // The current child may be the very key that was refused, nil or not a string; it is
            // then named by its number.
            if (key != nullptr && source_.KindOf(key) == Kind::String) {
                path += "[\"" + source_.TextOf(key) + "\"]";
            } else {
                path += "[key " + std::to_string(keyPosition) + "]";
            }
        }
        return path.empty() ? "the top object" : path;
    }

    // Returns false so that callers can report and leave in one statement. `levels` is the number
    // of open frames that lead to the object.
    bool Fail(const std::string& what, size_t levels) {
        failure_ = {kWriteStreamError, "property list: " + what + " at " + PathTo(levels)};
        return false;
    }
    bool Fail(const std::string& what, std::nullptr_t) {
        failure_ = {kWriteStreamError, "property list: " + what};
        return false;
    }

    // Adds the object (or finds its equal); containers open a frame.
    bool Enter(Value object, size_t levels, uint64_t& index) {
        if (object == nullptr) return Fail("a nil object", levels);
        const Kind kind = KindOf(object);
        Node node{kind, 0, 0, 0};
        switch (kind) {
            case Kind::Other:
                return Fail("an object of kind " + source_.Describe(object) + ", which a property list cannot hold",
                            levels);
            case Kind::Array:
            case Kind::Dictionary:
                return EnterContainer(object, kind, levels, index);
            case Kind::String: {
                // The text goes straight into the shared pool, and the node remembers where it
                // starts. If it proves to be a duplicate, the pool is cut back to this point.
                node.a = units_.size();
                MakeRoom(units_, 64);
                source_.AppendUnits(object, units_);
                node.b = units_.size() - node.a;
                // Decides between one and two bytes per unit in the binary form. An empty string
                // counts as ASCII.
                bool ascii = true;
                for (size_t i = node.a; i < units_.size(); ++i) {
                    const char16_t c = units_[i];
                    if (c >= 0x80) ascii = false;
                    // The binary form stores the units as they are, even an unpaired surrogate, so
                    // only XML needs the checks that follow.
                    if (!forXML_) continue;
                    uint32_t cp = c;
                    // A proper pair encodes a character from U+10000 up, all of which XML allows,
                    // so both halves are skipped. The high half has already cleared `ascii`.
                    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units_.size() && units_[i + 1] >= 0xDC00 &&
                        units_[i + 1] <= 0xDFFF) {
                        ++i;
                        continue;
                    }
                    // Also refuses a surrogate without its partner. XMLWriter::Text depends on
                    // this when it joins pairs without looking at the second unit.
                    if (!IsXMLCharacter(cp) || (c >= 0xD800 && c <= 0xDFFF)) {
                        char code[16];
                        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
                        return Fail(std::string("a string with ") + code + ", which XML cannot carry,", levels);
                    }
                }
                node.sub = ascii ? 1 : 0;
                break;
            }
            case Kind::Boolean:
                node.sub = source_.BooleanOf(object) ? 1 : 0;
                break;
            case Kind::Number: {
                const NumberValue v = source_.NumberOf(object);
                node.sub = v.type;
                // A Float32 is kept as the bits of a double too, so both writers turn real numbers
                // back in the same way; the binary writer narrows it again.
                if (v.type == NumberValue::Float32 || v.type == NumberValue::Float64) {
                    node.a = std::bit_cast<uint64_t>(v.real);
                } else {
                    // The cast keeps the two's complement bits: -1 becomes 0xFFFFFFFFFFFFFFFF, and
                    // casting back to int64_t restores it.
                    node.a = static_cast<uint64_t>(v.integer);
                }
                break;
            }
            case Kind::Date: {
                const double seconds = source_.DateOf(object);
                std::string text;
                // A trial run whose text is thrown away. It brings the failure forward to the
                // flattening, where the path is known, and lets the XML writer ignore the result
                // of the same call.
                if (forXML_ && !FormatISODate(seconds, text)) {
                    return Fail("a date outside the years 1 to 9999, which XML cannot carry,", levels);
                }
                node.a = std::bit_cast<uint64_t>(seconds);
                break;
            }
            case Kind::Data: {
                const std::string_view data = source_.BytesOf(object);
                node.a = bytes_.size();
                node.b = data.size();
                MakeRoom(bytes_, data.size());
                bytes_.append(data);
                break;
            }
        }
        MakeRoom(nodes_, 1);
        // The node is added before the search because the leaf table compares leaves by node
        // number.
        nodes_.push_back(node);
        const uint64_t candidate = nodes_.size() - 1;
        // XML has no references: only the binary form shares equal leaves
        // (and keeps their hashes).
        if (forXML_) {
            index = candidate;
            return true;
        }
        MakeRoom(hashes_, 1);
        hashes_.push_back(HashOf(node));
        // When an equal leaf is found, the candidate's number has not been put into the table, so
        // the node can be removed without leaving a stale entry.
        index = Unique(candidate);
        if (index == candidate) return true;
        // An equal leaf exists: drop the copy.
        nodes_.pop_back();
        // hashes_ must stay as long as nodes_, since both are indexed by node number.
        hashes_.pop_back();
        // The copy is the last thing in the pool, so cutting back to its start removes it and
        // nothing else.
        if (kind == Kind::String) units_.resize(node.a);
        if (kind == Kind::Data) bytes_.resize(node.a);
        return true;
    }

    bool EnterContainer(Value object, Kind kind, size_t levels, uint64_t& index) {
        // Containers are compared by handle, not content: two separate arrays with equal elements
        // become two nodes.
        const auto known = containers_.find(object);
        if (known != containers_.end()) {
            // A container still open is an ancestor of the object being entered, so going on would
            // never end. A closed one is complete, and its number is used again.
            if (open_[known->second]) return Fail("a container inside itself", levels);
            index = known->second;
            return true;
        }
        // The frames on the stack are this container's ancestors, so it lies one level below them.
        // The root is level 1, and level kMaxDepth is still accepted.
        if (frames_.size() + 1 > static_cast<size_t>(kMaxDepth)) {
            return Fail("containers nested deeper than " + std::to_string(kMaxDepth), levels);
        }
        // The frame records the next node number and the next free reference slot, so nothing may
        // be added to either table before this container takes its own place below.
        Frame frame{nodes_.size(), kind == Kind::Dictionary, {}, 0, refs_.size()};
        if (frame.isDictionary) {
            std::vector<Value> values;
            // Key i and value i must match, and there must be as many values as keys: Run, PathTo
            // and the writers find a value by adding the entry count to the key's position.
            source_.AppendEntries(object, frame.children, values);
            frame.children.insert(frame.children.end(), values.begin(), values.end());
        } else {
            source_.AppendElements(object, frame.children);
        }
        const uint64_t count = frame.isDictionary ? frame.children.size() / 2 : frame.children.size();
        MakeRoom(nodes_, 1);
        MakeRoom(refs_, frame.children.size());
        nodes_.push_back({kind, 0, refs_.size(), count});
        if (!forXML_) {
            MakeRoom(hashes_, 1);
            // A placeholder that keeps hashes_ in step with nodes_. Containers do not enter the
            // leaf table, so it is not compared.
            hashes_.push_back(0);
        }
        // All the children's slots are taken at once, filled with zeros, and Run fills them in one
        // by one. Nested containers add theirs behind, so each container's references stay in one
        // unbroken run.
        refs_.resize(refs_.size() + frame.children.size());
        index = frame.node;
        containers_.emplace(object, index);
        // Also covers the leaves added since the last container; their flags are false.
        open_.resize(nodes_.size());
        open_[index] = true;
        frames_.push_back(std::move(frame));
        return true;
    }

    ValueSource& source_;
    bool forXML_;
    Failure& failure_;
    std::vector<Node> nodes_;
    std::vector<size_t> hashes_;
    std::u16string units_;
    std::string bytes_;
    // Child node numbers, one run per container; a dictionary's run holds its keys, then its
    // values.
    std::vector<uint64_t> refs_;
    std::vector<Frame> frames_;
    std::vector<bool> open_;
    std::vector<uint64_t> slots_;
    size_t leafCount_ = 0;
    // Entries stay after a container is closed, which is how a second appearance is recognized.
    std::unordered_map<Value, uint64_t> containers_;
};

// ---------------------------------------------------------------- binary

unsigned SizeFor(uint64_t value) {
    // The smallest of the four widths used that holds the value: 255 takes one byte, 256 two and
    // 65536 four.
    if (value <= 0xFF) return 1;
    if (value <= 0xFFFF) return 2;
    if (value <= 0xFFFFFFFF) return 4;
    return 8;
}

void PutBigEndian(std::string& out, uint64_t value, unsigned size) {
    // Highest byte first: 0x0102 in two bytes gives 01 02. Bytes above `size` are dropped without
    // notice, so the caller must pick a width that fits.
    for (unsigned i = size; i-- > 0;) out += static_cast<char>(value >> (8 * i));
}

// The marker's low half holds the power of two of the width: 300 needs two bytes and becomes 11 01
// 2C.
void PutInteger(std::string& out, uint64_t value) {
    const unsigned size = SizeFor(value);
    out += static_cast<char>(0x10 | std::countr_zero(size));
    PutBigEndian(out, value, size);
}

void PutMarker(std::string& out, uint8_t kind, uint64_t count) {
    // The low half of the marker holds counts up to 14; 15 there says that an integer object with
    // the count follows. An array of 14 starts with AE, one of 20 with AF 10 14.
    if (count < 15) {
        out += static_cast<char>((kind << 4) | count);
    } else {
        out += static_cast<char>((kind << 4) | 0x0F);
        PutInteger(out, count);
    }
}

void WriteBinary(const Flattener& f, std::string& out) {
    const auto& nodes = f.Nodes();
    const auto& refs = f.Refs();
    // References hold node numbers, the highest being one less than the count, so 256 nodes still
    // fit in one byte. The table is not empty here, as Run has entered at least the root.
    const unsigned refSize = SizeFor(nodes.size() - 1);
    std::vector<uint64_t> offsets;
    offsets.reserve(nodes.size());
    // An estimate that spares most of the copying; the string still grows if more is needed.
    framework::ReserveLarge(out, 64 + nodes.size() * 18 + refs.size() * refSize + f.Bytes().size() +
                                     f.Units().size() * 2);
    out.assign("bplist00");
    for (const Node& n : nodes) {
        // Offsets count from the start of the output, header included, so the root's is 8.
        offsets.push_back(out.size());
        switch (n.kind) {
            case Kind::Boolean:
                out += static_cast<char>(n.sub != 0 ? 0x09 : 0x08);
                break;
            case Kind::Number:
                switch (n.sub) {
                    case NumberValue::Signed:
                        // Readers take integers of one, two and four bytes as unsigned, so a
                        // negative number needs the full eight: -1 is 13 followed by eight FF
                        // bytes.
                        if (static_cast<int64_t>(n.a) < 0) {
                            out += '\x13';
                            PutBigEndian(out, n.a, 8);
                        } else {
                            PutInteger(out, n.a);
                        }
                        break;
                    case NumberValue::Unsigned:
                        // Sixteen bytes with a zero upper half. Eight-byte integers are read as
                        // signed, so a value above 2^63 - 1 would otherwise come back negative.
                        out += '\x14';
                        PutBigEndian(out, 0, 8);
                        PutBigEndian(out, n.a, 8);
                        break;
                    case NumberValue::Float32: {
                        out += '\x22';
                        // The stored bits are those of a double; they must become a number again
                        // before being narrowed to the 32-bit form.
                        PutBigEndian(out, std::bit_cast<uint32_t>(static_cast<float>(std::bit_cast<double>(n.a))), 4);
                        break;
                    }
                    default:
                        out += '\x23';
                        PutBigEndian(out, n.a, 8);
                        break;
                }
                break;
            case Kind::Date:
                out += '\x33';
                PutBigEndian(out, n.a, 8);
                break;
            case Kind::Data:
                PutMarker(out, 0x4, n.b);
                out.append(f.DataOf(n));
                break;
            case Kind::String: {
                const std::u16string_view units = f.StringOf(n);
                if (n.sub != 0) {
                    PutMarker(out, 0x5, n.b);
                    for (const char16_t c : units) out += static_cast<char>(c);
                } else {
                    // The count is in UTF-16 units, not bytes or characters: a character outside
                    // the basic plane counts as two.
                    PutMarker(out, 0x6, n.b);
                    for (const char16_t c : units) {
                        out += static_cast<char>(c >> 8);
                        out += static_cast<char>(c & 0xFF);
                    }
                }
                break;
            }
            case Kind::Array:
            case Kind::Dictionary: {
                const bool isDictionary = n.kind == Kind::Dictionary;
                PutMarker(out, isDictionary ? 0xD : 0xA, n.b);
                // The marker counts entries, yet two references follow for each: a dictionary with
                // one entry is D1, its key's reference, then its value's.
                const uint64_t total = isDictionary ? 2 * n.b : n.b;
                for (uint64_t i = 0; i < total; ++i) PutBigEndian(out, refs[n.a + i], refSize);
                break;
            }
            case Kind::Other:
                break;
        }
    }
    const uint64_t tableOffset = out.size();
    // Objects are written in ascending order, so the last offset is the largest and sets the width
    // for the whole table.
    const unsigned offsetSize = SizeFor(offsets.back());
    for (const uint64_t o : offsets) PutBigEndian(out, o, offsetSize);
    // The trailer is 32 bytes: six zeros, the two widths, the object count, the top object's
    // number (0, the root) and the offset table's position. Readers find it from the end of the
    // file, so nothing may follow it.
    out.append(6, '\0');
    out += static_cast<char>(offsetSize);
    out += static_cast<char>(refSize);
    PutBigEndian(out, nodes.size(), 8);
    PutBigEndian(out, 0, 8);
    PutBigEndian(out, tableOffset, 8);
}

// ---------------------------------------------------------------- XML

class XMLWriter {
public:
    // Needs a Flattener that ran with `forXML` set, since characters and dates are not checked
    // again here.
    XMLWriter(const Flattener& f, std::string& out, Failure& failure) : f_(f), out_(out), failure_(failure) {}

    bool Run() {
        // Counted before a byte is written: the count was met only part way,
        // after gigabytes of text (40 levels of arrays that hold the next
        // level twice: 2^28 values written, minutes, before the refusal).
        expanded_.assign(f_.Nodes().size(), 0);
        if (Expanded(0) > kMaxWritten) {
            failure_ = {kWriteStreamError, "property list: shared containers expand beyond what XML can hold"};
            return false;
        }
        framework::ReserveLarge(out_, 256 + f_.Nodes().size() * 32 + f_.Bytes().size() * 3 / 2 + f_.Units().size() * 2);
        out_.assign(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n");
        if (!Value(0, 0)) return false;
        out_.append("</plist>\n");
        return true;
    }

private:
    // Shared containers are written out in full each time they appear; this
    // bounds what a small tree of shared containers can expand to.
    static constexpr uint64_t kMaxWritten = uint64_t{1} << 28;

    void Indent(int level) { out_.append(static_cast<size_t>(level), '\t'); }

    // The values written for the node, its shared containers counted each
    // time they appear (kMaxWritten + 1 at most). Recursive: the table
    // holds no cycle and at most 512 levels.
    uint64_t Expanded(uint64_t index) {
        uint64_t& known = expanded_[index];
        // Zero means not counted yet, which is unambiguous because a node counts at least itself.
        // Remembering the result keeps the work in step with the table, not with the expanded
        // tree.
        if (known != 0) return known;
        const Node& n = f_.Nodes()[index];
        uint64_t count = 1;
        if (n.kind == Kind::Array || n.kind == Kind::Dictionary) {
            // Skips a dictionary's keys, because Value is called for its values only. An array
            // holding the same three-string array twice counts 1 + 2 * 4 = 9.
            const uint64_t first = n.kind == Kind::Dictionary ? n.a + n.b : n.a;
            for (uint64_t i = 0; i < n.b && count <= kMaxWritten; ++i) count += Expanded(f_.Refs()[first + i]);
        }
        // With each child's count capped and the loop stopping past the limit, the sum cannot
        // overflow.
        known = std::min(count, kMaxWritten + 1);
        return known;
    }

    void Text(std::u16string_view units) {
        for (size_t i = 0; i < units.size(); ++i) {
            const char16_t c = units[i];
            switch (c) {
                // In the escaped cases `continue` moves on to the next unit; other units leave the
                // switch by `break` and are encoded below it.
                case u'&':
                    out_.append("&amp;");
                    continue;
                case u'<':
                    out_.append("&lt;");
                    continue;
                case u'>':
                    out_.append("&gt;");
                    continue;
                case u'\r':
                    // A raw CR would come back as LF.
                    out_.append("&#13;");
                    continue;
                default:
                    break;
            }
            if (c < 0x80) {
                out_ += static_cast<char>(c);
                continue;
            }
            uint32_t cp = c;
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size()) {
                // Joins the pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                // 0x1F600. Encoding the halves separately would not be valid UTF-8.
                cp = 0x10000 + ((c - 0xD800u) << 10) + (units[++i] - 0xDC00u);
            }
            framework::textcodec::AppendUTF8(out_, cp);
        }
    }

    void Real(double value) {
        if (std::isnan(value)) {
            out_.append("nan");
        } else if (std::isinf(value)) {
            out_.append(value > 0 ? "+infinity" : "-infinity");
        } else {
            char buffer[32];
            // Writes the shortest text that reads back as the same double, 24 characters at the
            // longest, so the buffer suffices. NaN and the infinities are spelled out above, as
            // to_chars would write "inf".
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
            out_.append(buffer, result.ptr);
        }
    }

    bool Value(uint64_t index, int level) {
        // Counts as Expanded does, one for each value and none for keys; the two must stay in
        // agreement.
        if (++written_ > kMaxWritten) {
            failure_ = {kWriteStreamError, "property list: shared containers expand beyond what XML can hold"};
            return false;
        }
        const Node& n = f_.Nodes()[index];
        Indent(level);
        switch (n.kind) {
            case Kind::String:
                out_.append("<string>");
                Text(f_.StringOf(n));
                out_.append("</string>\n");
                break;
            case Kind::Boolean:
                out_.append(n.sub != 0 ? "<true/>\n" : "<false/>\n");
                break;
            case Kind::Number: {
                char buffer[32];
                if (n.sub == NumberValue::Signed || n.sub == NumberValue::Unsigned) {
                    out_.append("<integer>");
                    // The sign lives only in the sub-type: without the cast, a signed -1 would be
                    // written as 18446744073709551615.
                    const auto r = n.sub == NumberValue::Signed
                                       ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(n.a))
                                       : std::to_chars(buffer, buffer + sizeof buffer, n.a);
                    out_.append(buffer, r.ptr);
                    out_.append("</integer>\n");
                } else {
                    out_.append("<real>");
                    Real(std::bit_cast<double>(n.a));
                    out_.append("</real>\n");
                }
                break;
            }
            case Kind::Date:
                out_.append("<date>");
                // The result can be ignored because Enter has already formatted this date once.
                // The call relies on the text being appended to what out_ holds.
                FormatISODate(std::bit_cast<double>(n.a), out_);
                out_.append("</date>\n");
                break;
            case Kind::Data: {
                out_.append("<data>\n");
                const std::string indent(static_cast<size_t>(level), '\t');
                EncodeBase64(f_.DataOf(n), out_, 68, indent);
                Indent(level);
                out_.append("</data>\n");
                break;
            }
            case Kind::Array: {
                if (n.b == 0) {
                    out_.append("<array/>\n");
                    break;
                }
                out_.append("<array>\n");
                for (uint64_t i = 0; i < n.b; ++i) {
                    // A shared container is walked again here and written out in full at its own
                    // indentation.
                    if (!Value(f_.Refs()[n.a + i], level + 1)) return false;
                }
                Indent(level);
                out_.append("</array>\n");
                break;
            }
            case Kind::Dictionary: {
                if (n.b == 0) {
                    out_.append("<dict/>\n");
                    break;
                }
                out_.append("<dict>\n");
                // Keys in the dictionary's own order, as in the binary form
                // (sorting them cost a fifth of the writing time).
                const auto& refs = f_.Refs();
                for (uint64_t i = 0; i < n.b; ++i) {
                    Indent(level + 1);
                    out_.append("<key>");
                    // The node can be read as a string without a check, since Run refuses keys of
                    // other kinds.
                    Text(f_.StringOf(f_.Nodes()[refs[n.a + i]]));
                    out_.append("</key>\n");
                    // The value's reference lies one entry count beyond its key's: with a = 10 and
                    // three entries, key 1 is in slot 11 and its value in slot 14.
                    if (!Value(refs[n.a + n.b + i], level + 1)) return false;
                }
                Indent(level);
                out_.append("</dict>\n");
                break;
            }
            case Kind::Other:
                break;
        }
        return true;
    }

    const Flattener& f_;
    std::string& out_;
    Failure& failure_;
    uint64_t written_ = 0;
    std::vector<uint64_t> expanded_;
};

}  // namespace

bool WriteFrom(ValueSource& source, ValueSource::Value root, Format format, std::string& out,
               Failure& failure) noexcept {
    // Both results are reset first, so nothing from an earlier call survives. On failure the
    // caller gets an empty `out`, not part of a list.
    out.clear();
    failure = {};
    try {
        if (format != Format::XML && format != Format::Binary) {
            failure = {kWriteStreamError, "property list: format " + std::to_string(static_cast<long>(format)) +
                                              " cannot be written"};
            return false;
        }
        Flattener flat(source, format == Format::XML, failure);
        // Nothing has been written to `out` yet, so this return needs no clearing.
        if (!flat.Run(root)) return false;
        if (format == Format::Binary) {
            WriteBinary(flat, out);
            return true;
        }
        // A refusal falls through to the clearing at the end, as do the exceptions caught below,
        // for instance when memory runs out halfway through the output.
        if (XMLWriter(flat, out, failure).Run()) return true;
    } catch (const std::exception& e) {
        failure = {kWriteStreamError, std::string("property list: ") + e.what()};
    } catch (...) {
        failure = {kWriteStreamError, "property list: cannot be written"};
    }
    out.clear();
    return false;
}

bool Write(id root, Format format, std::string& out, Failure& failure) noexcept {
    try {
        // Declared before the source and so destroyed after it: objects autoreleased during the
        // walk stay alive until the writing is done.
        objc::AutoreleasePool pool;
        PlatformSource source;
        return WriteFrom(source, root, format, out, failure);
    } catch (...) {
        // Only the pool or the source can raise here, before anything is written.
        out.clear();
        failure = {kWriteStreamError, "property list: cannot be written"};
        return false;
    }
}

}  // namespace platform::cf::plist
