#include "platform/gnustep/gui/RtfdPackage.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gnustep/MethodHooks.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

// Written by hand: no library reads GNUstep's archive format, and only the
// few classes a file wrapper's archive holds are read (the wrapper, its
// dictionaries, strings, data, and the numbers and dates of the file
// attributes a wrapper made from a folder carries, which are read and
// dropped). The layout, as GNUstep's archiver writes it:
//
//   "GNUstep archive" and four fields "%08x:" (version and counts)
//   object:  0x30/0x50/0x70 then its number (1, 2 or 4 bytes, big-endian,
//            counting up from 1), its class, its contents;
//            0xb0/0xd0/0xf0 and a number: an object already read;
//            0x90: nil
//   class:   0x31/0x51/0x71, number, name (2-byte length), 4-byte version,
//            then its superclass the same way, 0x00 ending the chain at a
//            root class; 0xb1/0xd1/0xf1 and a number: a class already read
//   values:  a tag, then the value: 0x02 one byte, 0x25 and 0x26 four bytes
//            (signed, unsigned), 0x0c eight (a double); 0x15, a 4-byte
//            count, an element tag (0x02 bytes, 0x04 16-bit units) and the
//            elements
//   NSFileWrapper: kind (0x25: 0 folder, 1 file), preferred name, file
//            attributes, contents (a dictionary of wrappers, or data), icon
//   NSDictionary:  count (0x26), then key and value objects
//   NSString:      length (0x26); when not 0, encoding (0x25) and an array
//   NSData:        length (0x26); when not 0, 0x02 0x00 and a byte array
//   NSNumber:      a type text (1-byte length), a tag and the value
//   NSDate:        0x0c and the seconds
namespace platform::gnustep::gui {

namespace {

using objc::AsId;
using objc::CachedClass;
using objc::NSUInteger;
using objc::Sel;

constexpr std::string_view kArchivePrefix = "GNUstep archive";
// Folders inside folders: a package is flat, or nearly so.
constexpr int kMaxDepth = 16;

struct ArchivedObject {
    enum class Kind { String, Data, Dictionary, Wrapper, Other } kind = Kind::Other;
    // String: UTF-16 units; data: the bytes in the archive.
    std::u16string text;
    std::string_view bytes;
    // Dictionary: object numbers of keys and values (0: nil).
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    // Wrapper.
    int32_t wrapperKind = -1;
    uint32_t name = 0, contents = 0;
    bool done = false;
    bool member = false;  // a wrapper is a member of one folder only
};

class PackageReader {
public:
    explicit PackageReader(std::string_view bytes) : in_(bytes) {}

    // The root wrapper's number, or nothing.
    std::optional<uint32_t> Read() {
        if (!Header()) return std::nullopt;
        const std::optional<uint32_t> root = Object(0);
        if (!root || *root == 0 || at_ != in_.size()) return std::nullopt;
        const ArchivedObject& object = objects_[*root];
        if (object.kind != ArchivedObject::Kind::Wrapper || object.wrapperKind != 0) return std::nullopt;
        return root;
    }

    const ArchivedObject& At(uint32_t number) const { return objects_[number]; }

private:
    bool Header() {
        if (in_.substr(0, kArchivePrefix.size()) != kArchivePrefix) return false;
        at_ = kArchivePrefix.size();
        for (int field = 0; field < 4; ++field) {
            for (int digit = 0; digit < 8; ++digit) {
                if (at_ >= in_.size() || !std::isxdigit(static_cast<unsigned char>(in_[at_]))) return false;
                ++at_;
            }
            if (!Expect(':')) return false;
        }
        objects_.emplace_back();  // number 0: nil
        classes_.emplace_back();
        return true;
    }

    bool Expect(char c) {
        if (at_ >= in_.size() || in_[at_] != c) return false;
        ++at_;
        return true;
    }

    std::optional<uint8_t> Byte() {
        if (at_ >= in_.size()) return std::nullopt;
        return static_cast<uint8_t>(in_[at_++]);
    }

    std::optional<uint64_t> BigEndian(size_t size) {
        if (in_.size() - at_ < size) return std::nullopt;
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i) value = value << 8 | static_cast<uint8_t>(in_[at_ + i]);
        at_ += size;
        return value;
    }

    // The width of a number after a tag whose high bits give it.
    static size_t NumberWidth(uint8_t tag) { return (tag & 0x60) == 0x20 ? 1 : (tag & 0x60) == 0x40 ? 2 : 4; }

    std::optional<uint32_t> Tagged(uint8_t want) {
        if (Byte() != want) return std::nullopt;
        const auto value = BigEndian(4);
        if (!value) return std::nullopt;
        return static_cast<uint32_t>(*value);
    }

    std::optional<std::string_view> Take(uint64_t size) {
        if (in_.size() - at_ < size) return std::nullopt;
        const std::string_view taken = in_.substr(at_, static_cast<size_t>(size));
        at_ += static_cast<size_t>(size);
        return taken;
    }

    // A class reference (a new one with its chain of superclasses, or one
    // already read): its name.
    std::optional<std::string> Class(int chain = 0) {
        const auto tag = Byte();
        if (chain > 2) return std::nullopt;
        if (!tag) return std::nullopt;
        if ((*tag & 0x9f) == 0x91) {  // already read
            const auto number = BigEndian(NumberWidth(*tag));
            if (!number || *number == 0 || *number >= classes_.size()) return std::nullopt;
            return classes_[static_cast<size_t>(*number)];
        }
        if ((*tag & 0x9f) != 0x11 || (*tag & 0x60) == 0) return std::nullopt;
        const auto number = BigEndian(NumberWidth(*tag));
        if (!number || *number != classes_.size()) return std::nullopt;
        const auto length = BigEndian(2);
        if (!length) return std::nullopt;
        const auto name = Take(*length);
        if (!name || !BigEndian(4)) return std::nullopt;
        classes_.emplace_back(*name);
        // The superclass chain, checked for the classes read here.
        const std::string own(*name);
        if (at_ < in_.size() && in_[at_] == '\0') {
            ++at_;
            return own == "NSObject" || own == "NSDictionary" || own == "NSString" || own == "NSData" ||
                           own == "NSValue" || own == "NSDate"
                       ? std::optional<std::string>(own)
                       : std::nullopt;
        }
        const std::optional<std::string> super = Class(chain + 1);
        if (!super) return std::nullopt;
        const bool sound = (own == "NSFileWrapper" && *super == "NSObject") ||
                           (own == "NSMutableDictionary" && *super == "NSDictionary") ||
                           (own == "NSMutableData" && *super == "NSData") ||
                           (own == "NSMutableString" && *super == "NSString") ||
                           (own == "NSNumber" && *super == "NSValue");
        return sound ? std::optional<std::string>(own) : std::nullopt;
    }

    // An object: its number (0 for nil).
    std::optional<uint32_t> Object(int depth) {
        const auto tag = Byte();
        if (!tag) return std::nullopt;
        if (*tag == 0x90) return 0u;
        if ((*tag & 0x9f) == 0x90) {  // already read, and whole
            const auto number = BigEndian(NumberWidth(*tag));
            if (!number || *number == 0 || *number >= objects_.size() || !objects_[*number].done) return std::nullopt;
            return static_cast<uint32_t>(*number);
        }
        if ((*tag & 0x9f) != 0x10 || (*tag & 0x60) == 0 || depth > kMaxDepth) return std::nullopt;
        const auto number = BigEndian(NumberWidth(*tag));
        if (!number || *number != objects_.size()) return std::nullopt;
        objects_.emplace_back();
        const auto cls = Class();
        if (!cls) return std::nullopt;
        const auto own = static_cast<uint32_t>(*number);
        ArchivedObject object;
        bool read = false;
        if (*cls == "NSFileWrapper") {
            read = Wrapper(object, depth);
        } else if (*cls == "NSDictionary" || *cls == "NSMutableDictionary") {
            read = Dictionary(object, depth);
        } else if (*cls == "NSString" || *cls == "NSMutableString") {
            read = String(object);
        } else if (*cls == "NSData" || *cls == "NSMutableData") {
            read = Data(object);
        } else if (*cls == "NSNumber") {
            read = Number();
        } else if (*cls == "NSDate") {
            read = Byte() == 0x0c && Take(8).has_value();
        }
        if (!read) return std::nullopt;
        object.done = true;
        objects_[own] = std::move(object);
        return own;
    }

    bool Wrapper(ArchivedObject& object, int depth) {
        const auto kind = Tagged(0x25);
        if (!kind || (*kind != 0 && *kind != 1)) return false;
        object.kind = ArchivedObject::Kind::Wrapper;
        object.wrapperKind = static_cast<int32_t>(*kind);
        const auto name = Object(depth + 1);
        const auto attributes = Object(depth + 1);
        const auto contents = Object(depth + 1);
        const auto icon = Object(depth + 1);
        if (!name || !attributes || !contents || !icon) return false;
        if (*name != 0 && objects_[*name].kind != ArchivedObject::Kind::String) return false;
        if (*attributes != 0 && objects_[*attributes].kind != ArchivedObject::Kind::Dictionary) return false;
        const auto want = *kind == 0 ? ArchivedObject::Kind::Dictionary : ArchivedObject::Kind::Data;
        if (*contents == 0 || objects_[*contents].kind != want) return false;
        object.name = *name;
        object.contents = *contents;
        return true;
    }

    bool Dictionary(ArchivedObject& object, int depth) {
        const auto count = Tagged(0x26);
        // Each entry takes two bytes at least.
        if (!count || *count > (in_.size() - at_) / 2) return false;
        object.kind = ArchivedObject::Kind::Dictionary;
        object.entries.reserve(*count);
        for (uint32_t i = 0; i < *count; ++i) {
            const auto key = Object(depth + 1);
            if (!key || *key == 0) return false;
            const auto value = Object(depth + 1);
            if (!value || *value == 0) return false;
            ArchivedObject& member = objects_[*value];
            if (member.kind == ArchivedObject::Kind::Wrapper) {
                // Shared members would make a package grow with each folder
                // that names them again.
                if (member.member) return false;
                member.member = true;
            }
            object.entries.emplace_back(*key, *value);
        }
        return true;
    }

    bool String(ArchivedObject& object) {
        object.kind = ArchivedObject::Kind::String;
        const auto length = Tagged(0x26);
        if (!length) return false;
        if (*length == 0) return true;
        const auto encoding = Tagged(0x25);
        const auto count = Tagged(0x15);
        const auto element = Byte();
        if (!encoding || count != length || !element) return false;
        if (*element == 0x04 && *encoding == 10) {  // UTF-16, big-endian
            const auto units = Take(uint64_t{*length} * 2);
            if (!units) return false;
            object.text.reserve(*length);
            for (size_t i = 0; i < units->size(); i += 2) {
                object.text.push_back(static_cast<char16_t>(static_cast<uint8_t>((*units)[i]) << 8 |
                                                            static_cast<uint8_t>((*units)[i + 1])));
            }
            return true;
        }
        // ASCII or Latin-1: each byte its own code point.
        if (*element != 0x02 || (*encoding != 1 && *encoding != 5)) return false;
        const auto bytes = Take(*length);
        if (!bytes) return false;
        for (const char c : *bytes) {
            if (*encoding == 1 && static_cast<uint8_t>(c) >= 0x80) return false;
            object.text.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
        }
        return true;
    }

    bool Data(ArchivedObject& object) {
        object.kind = ArchivedObject::Kind::Data;
        const auto length = Tagged(0x26);
        if (!length) return false;
        if (*length == 0) return true;
        if (Byte() != 0x02 || Byte() != 0x00) return false;
        const auto count = Tagged(0x15);
        if (count != length || Byte() != 0x02) return false;
        const auto bytes = Take(*length);
        if (!bytes) return false;
        object.bytes = *bytes;
        return true;
    }

    // Read and dropped: its type text and its value.
    bool Number() {
        const auto length = Byte();
        if (!length || *length != 1) return false;
        const auto type = Byte();
        if (!type || !Byte()) return false;  // the value's tag
        size_t size = 0;
        switch (*type) {
            case 'c': case 'C': case 'B': size = 1; break;
            case 's': case 'S': size = 2; break;
            case 'i': case 'I': case 'f': size = 4; break;
            case 'l': case 'L': case 'q': case 'Q': case 'd': size = 8; break;
            default: return false;
        }
        return Take(size).has_value();
    }

    std::string_view in_;
    size_t at_ = 0;
    std::vector<ArchivedObject> objects_;
    std::vector<std::string> classes_;
};

// A name of a member of the folder: no path.
bool IsMemberName(const std::u16string& text) {
    return !text.empty() && text != u"." && text != u".." && text.find(u'/') == std::u16string::npos &&
           text.find(u'\0') == std::u16string::npos;
}

id NewString(const std::u16string& text) {
    return Msg<id, const char16_t*, NSUInteger>(AsId(CachedClass<"NSString">()), Sel<"stringWithCharacters:length:">(),
                                                text.data(), text.size());
}

// The wrapper numbered `number`, made (autoreleased); nil when a member
// cannot be.
id BuildWrapper(const PackageReader& reader, uint32_t number, id key) {
    const ArchivedObject& object = reader.At(number);
    const id alloc = Msg<id>(AsId(CachedClass<"NSFileWrapper">()), Sel<"alloc">());
    id made = nullptr;
    const ArchivedObject& contents = reader.At(object.contents);
    if (object.wrapperKind == 1) {
        const id data = Msg<id, const void*, NSUInteger>(AsId(CachedClass<"NSData">()), Sel<"dataWithBytes:length:">(),
                                                         contents.bytes.data(), contents.bytes.size());
        made = Msg<id, id>(alloc, Sel<"initRegularFileWithContents:">(), data);
    } else {
        const id members = Msg<id>(AsId(CachedClass<"NSMutableDictionary">()), Sel<"dictionary">());
        for (const auto& [keyNumber, valueNumber] : contents.entries) {
            const ArchivedObject& memberKey = reader.At(keyNumber);
            const ArchivedObject& member = reader.At(valueNumber);
            if (memberKey.kind != ArchivedObject::Kind::String || member.kind != ArchivedObject::Kind::Wrapper ||
                !IsMemberName(memberKey.text) || (member.name != 0 && !IsMemberName(reader.At(member.name).text))) {
                Msg<void>(alloc, Sel<"release">());
                return nullptr;
            }
            const id name = NewString(memberKey.text);
            const id wrapper = BuildWrapper(reader, valueNumber, name);
            if (wrapper == nullptr) {
                Msg<void>(alloc, Sel<"release">());
                return nullptr;
            }
            Msg<void, id, id>(members, Sel<"setObject:forKey:">(), wrapper, name);
        }
        made = Msg<id, id>(alloc, Sel<"initDirectoryWithFileWrappers:">(), members);
    }
    if (made == nullptr) return nullptr;
    const id name = object.name != 0 ? NewString(reader.At(object.name).text) : key;
    if (name != nullptr && Msg<NSUInteger>(name, Sel<"length">()) > 0) {
        Msg<void, id>(made, Sel<"setPreferredFilename:">(), name);
    }
    return Msg<id>(made, Sel<"autorelease">());
}

}  // namespace

id ReadSerializedPackage(std::string_view bytes) {
    PackageReader reader(bytes);
    const std::optional<uint32_t> root = reader.Read();
    return root ? BuildWrapper(reader, *root, nullptr) : nullptr;
}

}  // namespace platform::gnustep::gui
