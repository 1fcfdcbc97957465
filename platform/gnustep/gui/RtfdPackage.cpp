#include "platform/gnustep/gui/RtfdPackage.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/gui/ImageCodecs.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

extern "C" {
extern id NSAttachmentAttributeName;
}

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
//   NSFileWrapper: kind (0x25: 0 folder, 1 file, 2 symbolic link),
//            preferred name, file attributes, contents (a dictionary of
//            wrappers, data, or the link's destination), icon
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
        if (!kind || *kind > 2) return false;
        object.kind = ArchivedObject::Kind::Wrapper;
        object.wrapperKind = static_cast<int32_t>(*kind);
        const auto name = Object(depth + 1);
        const auto attributes = Object(depth + 1);
        const auto contents = Object(depth + 1);
        const auto icon = Object(depth + 1);
        if (!name || !attributes || !contents || !icon) return false;
        if (*name != 0 && objects_[*name].kind != ArchivedObject::Kind::String) return false;
        if (*attributes != 0 && objects_[*attributes].kind != ArchivedObject::Kind::Dictionary) return false;
        const auto want = *kind == 0   ? ArchivedObject::Kind::Dictionary
                          : *kind == 1 ? ArchivedObject::Kind::Data
                                       : ArchivedObject::Kind::String;  // a link's destination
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
    } else if (object.wrapperKind == 2) {
        made = Msg<id, id>(alloc, Sel<"initSymbolicLinkWithDestination:">(), NewString(contents.text));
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

namespace {

// The text's file in a package, as GNUstep names it.
constexpr std::string_view kPackageText = "TXT.rtf";
// The longest file name Linux's file systems hold, in bytes.
constexpr size_t kMaxName = 255;
// The fewest bytes of an attachment's file GNUstep's reader takes: it reads
// the first four for a picture's signature, and past the end of a shorter
// file it raised and lost all the text after the attachment.
constexpr NSUInteger kLeastFile = 4;

// A character GNUstep's RTF reference to the file carries as it is: ASCII
// that is no control, brace or backslash (nor a "/", which no file name
// holds).
bool Carried(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F && c != '{' && c != '}' && c != '\\' && c != '/';
}

bool Stands(std::string_view name) {
    return !name.empty() && name.size() <= kMaxName && name != "." && name != ".." && name != kPackageText &&
           name.front() != ' ' && name.back() != ' ' && std::all_of(name.begin(), name.end(), Carried);
}

// The name with each character the reference cannot carry a "_" (one for
// each character, however many bytes its UTF-8 takes) and blanks at its
// ends left out; empty when nothing is left, or only "." or "..".
std::string Carrying(std::string_view name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (Carried(name[i])) out += name[i];
        else if ((byte & 0xC0) != 0x80) out += '_';  // a character's first byte
    }
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    return out == "." || out == ".." ? "" : out;
}

}  // namespace

std::vector<std::string> PackageNames(const std::vector<std::optional<std::string>>& given,
                                      const std::vector<std::string>& kinds) {
    std::vector<std::string> names(given.size());
    std::set<std::string> taken{std::string(kPackageText)};
    std::vector<bool> stands(given.size(), false);
    // The names that stand first, so that a name made unique never takes
    // one that a later attachment was given.
    for (size_t i = 0; i < given.size(); ++i) {
        if (given[i] && Stands(*given[i]) && taken.insert(*given[i]).second) {
            names[i] = *given[i];
            stands[i] = true;
        }
    }
    for (size_t i = 0; i < given.size(); ++i) {
        if (stands[i]) continue;
        std::string base = given[i] ? Carrying(*given[i]) : "";
        if (base.empty()) base = "Attachment" + (i < kinds.size() && !kinds[i].empty() ? "." + kinds[i] : "");
        const size_t dot = base.rfind('.');
        const bool hasExtension = dot != std::string::npos && dot > 0 && base.size() - dot <= 16;
        const std::string extension = hasExtension ? base.substr(dot) : "";
        const std::string stem = hasExtension ? base.substr(0, dot) : base;
        for (unsigned n = 1;; ++n) {
            const std::string suffix = n == 1 ? "" : " " + std::to_string(n);
            std::string shortened = stem.substr(0, std::min(stem.size(), kMaxName - suffix.size() - extension.size()));
            // Never an end cut inside a character, nor a blank left at it.
            while (!shortened.empty() && (static_cast<unsigned char>(shortened.back()) & 0x80) != 0) shortened.pop_back();
            while (!shortened.empty() && shortened.back() == ' ') shortened.pop_back();
            if (shortened.empty()) shortened = "Attachment";
            const std::string candidate = shortened + suffix + extension;
            if (Stands(candidate) && taken.insert(candidate).second) {
                names[i] = candidate;
                break;
            }
        }
    }
    return names;
}

namespace {

// The picture type of a file's contents (data), as an extension; empty for
// no picture.
std::string PictureKind(id data) {
    const auto length = data != nullptr ? Msg<NSUInteger>(data, Sel<"length">()) : 0;
    const auto* bytes = length > 0 ? static_cast<const uint8_t*>(Msg<const void*>(data, Sel<"bytes">())) : nullptr;
    const std::span<const uint8_t> file(bytes, bytes != nullptr ? length : 0);
    if (LooksLikePNG(file)) return "png";
    if (LooksLikeJPEG(file)) return "jpeg";
    if (LooksLikeGIF(file)) return "gif";
    if (LooksLikeTIFF(file)) return "tiff";
    if (LooksLikeBMP(file)) return "bmp";
    return "";
}

id AttachmentImage(id attachment) {
    const id cell = Msg<id>(attachment, Sel<"attachmentCell">());
    return cell != nullptr && Msg<BOOL, SEL>(cell, Sel<"respondsToSelector:">(), Sel<"image">()) != NO
               ? Msg<id>(cell, Sel<"image">())
               : nullptr;
}

// A new wrapper (owned) of the same file as `wrapper`, or of the image's
// TIFF when there is none; nil when there is neither.
id CopyOfFile(id wrapper, id image) {
    const id alloc = Msg<id>(AsId(CachedClass<"NSFileWrapper">()), Sel<"alloc">());
    if (wrapper == nullptr) {
        const id tiff = image != nullptr ? Msg<id>(image, Sel<"TIFFRepresentation">()) : nullptr;
        if (tiff != nullptr) return Msg<id, id>(alloc, Sel<"initRegularFileWithContents:">(), tiff);
    } else if (Msg<BOOL>(wrapper, Sel<"isDirectory">()) != NO) {
        return Msg<id, id>(alloc, Sel<"initDirectoryWithFileWrappers:">(), Msg<id>(wrapper, Sel<"fileWrappers">()));
    } else if (Msg<BOOL>(wrapper, Sel<"isSymbolicLink">()) != NO) {
        return Msg<id, id>(alloc, Sel<"initSymbolicLinkWithDestination:">(),
                           Msg<id>(wrapper, Sel<"symbolicLinkDestination">()));
    } else {
        return Msg<id, id>(alloc, Sel<"initRegularFileWithContents:">(), Msg<id>(wrapper, Sel<"regularFileContents">()));
    }
    Msg<void>(alloc, Sel<"release">());
    return nullptr;
}

}  // namespace

id ForGnustepsReader(id package, id* others) {
    *others = nullptr;
    if (package == nullptr || Msg<BOOL>(package, Sel<"isDirectory">()) == NO) return package;
    const id members = Msg<id>(package, Sel<"fileWrappers">());
    const objc::StrongId text = objc::MakeString(kPackageText);
    // No picture's first bytes, as many as GNUstep reads.
    const id filler = Msg<id, const void*, NSUInteger>(AsId(CachedClass<"NSData">()), Sel<"dataWithBytes:length:">(),
                                                       "none", kLeastFile);
    id regular = nullptr;
    ForEachElement(members, [&](id name) {
        const id member = Msg<id, id>(members, Sel<"objectForKey:">(), name);
        if (Msg<BOOL>(member, Sel<"isRegularFile">()) != NO &&
            (Msg<NSUInteger>(Msg<id>(member, Sel<"regularFileContents">()), Sel<"length">()) >= kLeastFile ||
             Msg<BOOL, id>(name, Sel<"isEqualToString:">(), text.Get()) != NO)) {
            return;
        }
        if (regular == nullptr) {
            regular = Msg<id>(Msg<id>(members, Sel<"mutableCopy">()), Sel<"autorelease">());
            *others = Msg<id>(AsId(CachedClass<"NSMutableDictionary">()), Sel<"dictionary">());
        }
        Msg<void, id, id>(*others, Sel<"setObject:forKey:">(), member, name);
        const id standIn = Msg<id, id>(Msg<id>(AsId(CachedClass<"NSFileWrapper">()), Sel<"alloc">()),
                                       Sel<"initRegularFileWithContents:">(), filler);
        Msg<void, id>(standIn, Sel<"setPreferredFilename:">(), name);
        Msg<void, id, id>(regular, Sel<"setObject:forKey:">(), standIn, name);
        Msg<void>(standIn, Sel<"release">());
    });
    if (regular == nullptr) return package;
    const id copy = Msg<id, id>(Msg<id>(AsId(CachedClass<"NSFileWrapper">()), Sel<"alloc">()),
                                Sel<"initDirectoryWithFileWrappers:">(), regular);
    return Msg<id>(copy, Sel<"autorelease">());
}

void PutMembersBack(id text, id others) {
    if (others == nullptr) return;
    const NSUInteger length = Msg<NSUInteger>(text, Sel<"length">());
    Msg<void>(text, Sel<"beginEditing">());
    for (NSUInteger at = 0; at < length;) {
        TextRange run{};
        const id attachment = Msg<id, id, NSUInteger, TextRange*>(text, Sel<"attribute:atIndex:effectiveRange:">(),
                                                                  NSAttachmentAttributeName, at, &run);
        const id file = attachment != nullptr ? Msg<id>(attachment, Sel<"fileWrapper">()) : nullptr;
        const id name = file != nullptr ? Msg<id>(file, Sel<"preferredFilename">()) : nullptr;
        const id member = name != nullptr ? Msg<id, id>(others, Sel<"objectForKey:">(), name) : nullptr;
        if (member != nullptr) {
            const id restored = Msg<id, id>(Msg<id>(AsId(CachedClass<"NSTextAttachment">()), Sel<"alloc">()),
                                            Sel<"initWithFileWrapper:">(), member);
            Msg<void, id, id, TextRange>(text, Sel<"addAttribute:value:range:">(), NSAttachmentAttributeName, restored, run);
            Msg<void>(restored, Sel<"release">());
        }
        at = std::max(run.location + run.length, at + 1);
    }
    Msg<void>(text, Sel<"endEditing">());
}

id WithPackageNames(id attributedString, TextRange range) {
    const NSUInteger length = Msg<NSUInteger>(attributedString, Sel<"length">());
    if (range.location > length || range.length > length - range.location || range.length == 0) return attributedString;
    std::u16string units(range.length, u'\0');
    Msg<void, char16_t*, TextRange>(Msg<id>(attributedString, Sel<"string">()), Sel<"getCharacters:range:">(),
                                    units.data(), range);
    struct Found {
        NSUInteger at;
        id attachment;
        id wrapper;
    };
    std::vector<Found> found;
    std::vector<std::optional<std::string>> given;
    std::vector<std::string> kinds;
    for (NSUInteger i = 0; i < units.size(); ++i) {
        if (units[i] != 0xFFFC) continue;
        const id attachment = Msg<id, id, NSUInteger, TextRange*>(attributedString, Sel<"attribute:atIndex:effectiveRange:">(),
                                                                  NSAttachmentAttributeName, range.location + i, nullptr);
        if (attachment == nullptr) continue;
        const id wrapper = Msg<id>(attachment, Sel<"fileWrapper">());
        // GNUstep's writer names the file by its file name, else by its
        // preferred one.
        id name = wrapper != nullptr ? Msg<id>(wrapper, Sel<"filename">()) : nullptr;
        if (wrapper != nullptr && (name == nullptr || Msg<NSUInteger>(name, Sel<"length">()) == 0)) {
            name = Msg<id>(wrapper, Sel<"preferredFilename">());
        }
        const bool named = name != nullptr && Msg<NSUInteger>(name, Sel<"length">()) > 0;
        found.push_back(Found{range.location + i, attachment, wrapper});
        given.push_back(named ? std::optional<std::string>(objc::StringToUTF8(name)) : std::nullopt);
        // An unnamed one's extension: its picture's type.
        const bool file = wrapper != nullptr && Msg<BOOL>(wrapper, Sel<"isRegularFile">()) != NO;
        kinds.push_back(named ? "" : wrapper == nullptr ? "tiff" : file ? PictureKind(Msg<id>(wrapper, Sel<"regularFileContents">())) : "");
    }
    const std::vector<std::string> names = PackageNames(given, kinds);
    id copy = nullptr;
    for (size_t i = 0; i < found.size(); ++i) {
        if (found[i].wrapper != nullptr && given[i] == names[i]) continue;
        const id file = CopyOfFile(found[i].wrapper, found[i].wrapper == nullptr ? AttachmentImage(found[i].attachment) : nullptr);
        if (file == nullptr) continue;  // nothing to write: GNUstep writes a reference alone, as before
        const objc::StrongId name = objc::MakeString(names[i]);
        Msg<void, id>(file, Sel<"setPreferredFilename:">(), name.Get());
        const id attachment = Msg<id, id>(Msg<id>(AsId(CachedClass<"NSTextAttachment">()), Sel<"alloc">()),
                                          Sel<"initWithFileWrapper:">(), file);
        Msg<void>(file, Sel<"release">());
        if (copy == nullptr) {
            copy = Msg<id>(Msg<id>(attributedString, Sel<"mutableCopy">()), Sel<"autorelease">());
            Msg<void>(copy, Sel<"beginEditing">());
        }
        Msg<void, id, id, TextRange>(copy, Sel<"addAttribute:value:range:">(), NSAttachmentAttributeName, attachment,
                                     TextRange{found[i].at, 1});
        Msg<void>(attachment, Sel<"release">());
    }
    if (copy == nullptr) return attributedString;
    Msg<void>(copy, Sel<"endEditing">());
    return copy;
}

}  // namespace platform::gnustep::gui
