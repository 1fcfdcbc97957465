// NSNetService's TXT records as RFC 6763 section 6 writes them. GNUstep's
// own conversions raise on malformed data and on values they cannot encode,
// silently cut an entry longer than 255 bytes and corrupt keys that hold
// "=" (measured), so both class methods are replaced by this codec:
//   +dataFromTXTRecordDictionary: keys are non-empty printable ASCII
//     without "="; values are strings (UTF-8), data or numbers (their
//     text); entries (key=value) of at most 255 bytes, in key order. Any
//     other key or value, or a longer entry, gives nil.
//   +dictionaryFromTXTRecordData: length-prefixed entries; an entry that
//     runs past the end, or a key that is empty or not printable ASCII,
//     makes the record malformed (nil). A bare key is empty data, the first
//     of two equal keys wins (keys compare without letter case, as the RFC
//     asks), empty entries are skipped. Values are data.
//   -setTXTRecordData: answers NO to malformed data and takes nothing; nil
//     clears the record (-TXTRecordData then answers nil).
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gnustep/Completions.h"
#include "platform/gnustep/Replacing.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace platform::gnustep::completions {

namespace {

using objc::NSUInteger;
using objc::Send;
using objc::Sel;

constexpr size_t kMaxEntry = 255;

bool IsKey(std::string_view key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c <= 0x7E && c != '='; });
}

bool IsKindNamed(id object, const char* className) {
    return Send<BOOL(Class)>(object, Sel<"isKindOfClass:">(), objc::ClassNamed(className)) != NO;
}

std::string BytesOf(id data) {
    const auto length = Send<NSUInteger>(data, Sel<"length">());
    const auto* bytes = static_cast<const char*>(Send<const void*>(data, Sel<"bytes">()));
    return length == 0 ? std::string() : std::string(bytes, length);
}

// The bytes of a value; nullopt for a kind the record cannot hold.
std::optional<std::string> ValueBytes(id value) {
    if (IsKindNamed(value, "NSString")) return objc::StringToUTF8(value);
    if (IsKindNamed(value, "NSData")) return BytesOf(value);
    if (IsKindNamed(value, "NSNumber")) return objc::StringToUTF8(Send<id>(value, Sel<"stringValue">()));
    return std::nullopt;
}

id DataWith(const std::string& bytes) {
    return Send<id(const void*, NSUInteger)>(objc::CachedClass<"NSData">(), Sel<"dataWithBytes:length:">(),
                                             bytes.data(), static_cast<NSUInteger>(bytes.size()));
}

id DataFromDictionary(id, SEL, id dictionary) {
    if (dictionary == nullptr || !IsKindNamed(dictionary, "NSDictionary")) return nullptr;
    const id keys = Send<id>(dictionary, Sel<"allKeys">());
    const auto count = Send<NSUInteger>(keys, Sel<"count">());
    std::vector<std::pair<std::string, std::string>> entries;
    for (NSUInteger i = 0; i < count; ++i) {
        const id key = Send<id(NSUInteger)>(keys, Sel<"objectAtIndex:">(), i);
        if (!IsKindNamed(key, "NSString")) return nullptr;
        const std::string name = objc::StringToUTF8(key);
        if (!IsKey(name)) return nullptr;
        const std::optional<std::string> value = ValueBytes(Send<id(id)>(dictionary, Sel<"objectForKey:">(), key));
        if (!value || name.size() + 1 + value->size() > kMaxEntry) return nullptr;
        entries.emplace_back(name, *value);
    }
    std::sort(entries.begin(), entries.end());
    std::string record;
    for (const auto& [name, value] : entries) {
        record += static_cast<char>(name.size() + 1 + value.size());
        record += name;
        record += '=';
        record += value;
    }
    return DataWith(record);
}

std::string Folded(std::string key) {
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

id DictionaryFromData(id, SEL, id data) {
    if (data == nullptr || !IsKindNamed(data, "NSData")) return nullptr;
    const std::string record = BytesOf(data);
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::string> seen;
    for (size_t at = 0; at < record.size();) {
        const size_t length = static_cast<unsigned char>(record[at++]);
        if (length > record.size() - at) return nullptr;
        const std::string_view entry(record.data() + at, length);
        at += length;
        if (entry.empty()) continue;
        const size_t equals = entry.find('=');
        const std::string_view key = entry.substr(0, equals);
        if (!IsKey(key)) return nullptr;
        const std::string folded = Folded(std::string(key));
        if (std::find(seen.begin(), seen.end(), folded) != seen.end()) continue;
        seen.push_back(folded);
        entries.emplace_back(std::string(key),
                             equals == std::string_view::npos ? std::string() : std::string(entry.substr(equals + 1)));
    }
    const id result = Send<id>(objc::CachedClass<"NSMutableDictionary">(), Sel<"dictionary">());
    for (const auto& [key, value] : entries) {
        const objc::StrongId name = objc::MakeString(key);
        Send<void(id, id)>(result, Sel<"setObject:forKey:">(), DataWith(value), name.Get());
    }
    return result;
}

IMP gSetRecord = nullptr;
IMP gRecord = nullptr;

// The RFC's record without entries: one empty string.
constexpr std::string_view kEmptyRecord("\0", 1);

// GNUstep answers YES to malformed data without taking it and to nil
// without clearing, and avahi aborts the process on data without bytes
// (measured): malformed data is refused here, and nil or empty data goes on
// as the record without entries, which reads back as no record.
BOOL SetRecordData(id self, SEL cmd, id data) {
    if (data != nullptr && DictionaryFromData(nullptr, nullptr, data) == nullptr) return NO;
    const bool empty = data == nullptr || Send<NSUInteger>(data, Sel<"length">()) == 0;
    return Original<BOOL (*)(id, SEL, id)>(gSetRecord)(self, cmd, empty ? DataWith(std::string(kEmptyRecord)) : data);
}

id RecordData(id self, SEL cmd) {
    const id record = Original<id (*)(id, SEL)>(gRecord)(self, cmd);
    if (record == nullptr) return nullptr;
    const std::string bytes = BytesOf(record);
    return bytes.empty() || bytes == kEmptyRecord ? nullptr : record;
}

}  // namespace

void TXTRecords() {
    using namespace platform::objc;
    const Class service = CachedClass<"NSNetService">();
    if (service == nullptr) return;
    const Class meta = object_getClass(AsId(service));
    if (!FirstToComplete(meta, "hostbindTXTRecords")) return;
    // Set up first: the runtime puts a replacement for a class not set up
    // yet into the method table that all such classes share.
    Send<Class>(AsId(service), Sel<"class">());
    if (const Class avahi = ClassNamed("GSAvahiNetService")) Send<Class>(AsId(avahi), Sel<"class">());
    ReplaceGuarded<&DataFromDictionary>(meta, Sel<"dataFromTXTRecordDictionary:">());
    ReplaceGuarded<&DictionaryFromData>(meta, Sel<"dictionaryFromTXTRecordData:">());
    // Services are instances of the avahi subclass, which has the record
    // methods of its own.
    const Class concrete = ClassNamed("GSAvahiNetService") != nullptr ? ClassNamed("GSAvahiNetService") : service;
    const IMP setRecord = ReplaceGuarded<&SetRecordData>(concrete, Sel<"setTXTRecordData:">());
    gSetRecord = setRecord != nullptr ? setRecord : SuperImplementation(concrete, Sel<"setTXTRecordData:">());
    const IMP record = ReplaceGuarded<&RecordData>(concrete, Sel<"TXTRecordData">());
    gRecord = record != nullptr ? record : SuperImplementation(concrete, Sel<"TXTRecordData">());
}

}  // namespace platform::gnustep::completions
