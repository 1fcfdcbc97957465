/*
 * Answers what an application bundle holds: the text entries of its Info.plist, its resource files
 * and its translations. The constructor parses Info.plist once into a map that the name-value
 * lookups read from then on. Translations are read per language at the first lookup and kept in a
 * table cache guarded by a mutex. A lookup goes through the requested language, or else those of
 * the locale environment variables, and takes the first table that has the key. The main bundle is
 * found once from the path of the running executable.
 */
#include "framework/gui/Bundle.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "framework/core/Immortal.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/core/Exceptions.h"
#include "platform/gnustep/Startup.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/PlatformException.h"

namespace framework {

using appkit::NSUInteger;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;

namespace {

constexpr unsigned kUTF8Encoding = 4;     // NSUTF8StringEncoding
constexpr unsigned kUnicodeEncoding = 10; // NSUnicodeStringEncoding: UTF-16 after its byte-order mark

// ORing 0x20 folds ASCII capitals to small letters ('A' 0x41 becomes 0x61), so "Foo.APP" matches
// as well. A name that is just ".app" matches too.
bool EndsWithApp(std::string_view name) {
    if (name.size() < 4) return false;
    const std::string_view tail = name.substr(name.size() - 4);
    return tail.size() == 4 && tail[0] == '.' && (tail[1] | 0x20) == 'a' && (tail[2] | 0x20) == 'p' &&
           (tail[3] | 0x20) == 'p';
}

// Every key and text value of a dictionary, as UTF-8.
template <class Map>
void CopyTextEntries(id dictionary, Map& out) {
    id keys = Send<id>(dictionary, Sel<"allKeys">());
    const NSUInteger count = Send<NSUInteger>(keys, Sel<"count">());
    id stringClass = platform::objc::AsId(CachedClass<"NSString">());
    for (NSUInteger i = 0; i < count; ++i) {
        id key = Send<id(NSUInteger)>(keys, Sel<"objectAtIndex:">(), i);
        id value = Send<id(id)>(dictionary, Sel<"objectForKey:">(), key);
        // Entries whose key or value is no string (numbers, arrays, nested dictionaries) are left
        // out, so a later lookup treats them like absent keys.
        if (!Send<BOOL(id)>(key, Sel<"isKindOfClass:">(), stringClass)) continue;
        if (!Send<BOOL(id)>(value, Sel<"isKindOfClass:">(), stringClass)) continue;
        out[appkit::FromNSString(key).ToUTF8()] = appkit::FromNSString(value).ToUTF8();
    }
}

// The data object is autoreleased, so callers open a pool first and finish with its bytes before
// that pool ends. Nil means that the file could not be read.
id DataOfFile(const std::string& path) {
    const auto name = appkit::ToNSString(std::string_view(path));
    return Send<id(id)>(CachedClass<"NSData">(), Sel<"dataWithContentsOfFile:">(), name.Get());
}

// "de_DE.UTF-8@euro" gives "de_DE"; "C" and "POSIX" give "".
std::string LanguageOfLocale(std::string_view locale) {
    // With neither separator present, find_first_of answers npos and the whole name stays. The cut
    // comes before the comparison, so "C.UTF-8" gives "" as well.
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale == "C" || locale == "POSIX") return {};
    return std::string(locale);
}

// Adds the language and, when it has a region, the language alone.
void AddWithFallback(std::vector<std::string>& out, std::string language) {
    // Both spellings end up as one: "pt-BR" adds "pt_BR", then "pt". Entries already in the list
    // keep their earlier place, so "de_DE" followed by "de_AT" gives de_DE, de, de_AT.
    std::replace(language.begin(), language.end(), '-', '_');
    if (language.empty()) return;
    auto add = [&](const std::string& l) {
        if (std::find(out.begin(), out.end(), l) == out.end()) out.push_back(l);
    };
    add(language);
    if (const auto cut = language.find('_'); cut != std::string::npos && cut > 0) add(language.substr(0, cut));
}

// A language given by the caller replaces the user's preferences altogether: when it and its
// region-less form lack a key, no other language is tried.
std::vector<std::string> LanguagesToTry(const String& language) {
    std::vector<std::string> languages;
    if (!language.IsEmpty()) {
        AddWithFallback(languages, language.ToUTF8());
    } else {
        for (const String& l : PreferredLanguages()) AddWithFallback(languages, l.ToUTF8());
    }
    return languages;
}

}  // namespace

Bundle::Bundle(const Ref<FolderItem>& folder) : folder_(folder) {
    if (!folder_) throw NilObjectException("A bundle needs its folder");
    platform::gnustep::EnsureStarted();
    platform::objc::AutoreleasePool pool;
    const std::string path = folder_->Path() + "/Contents/Info.plist";
    // A folder without Info.plist is still a valid bundle, with no info entries. Only a file that
    // exists but cannot be read or parsed raises.
    if (::access(path.c_str(), F_OK) != 0) return;
    id data = DataOfFile(path);
    if (data == nullptr) throw IOException("The bundle's Info.plist could not be read: " + path);
    id plist = nullptr;
    try {
        plist = Send<id(id, NSUInteger, void*, id*)>(CachedClass<"NSPropertyListSerialization">(),
                                                     Sel<"propertyListWithData:options:format:error:">(), data, 0,
                                                     nullptr, nullptr);
    } catch (const platform::objc::PlatformException& e) {
        throw UnsupportedFormatException("The bundle's Info.plist is malformed: " + path + " (" + e.Reason() + ")");
    }
    id dictionaryClass = platform::objc::AsId(CachedClass<"NSDictionary">());
    if (plist == nullptr || !Send<BOOL(id)>(plist, Sel<"isKindOfClass:">(), dictionaryClass)) {
        throw UnsupportedFormatException("The bundle's Info.plist is no property-list dictionary: " + path);
    }
    // The entries are copied into C++ strings here, while the pool still holds the property list.
    CopyTextEntries(plist, info_);
}

// Climbs from the executable, as in Foo.app/Contents/MacOS/foo, and answers nullptr as soon as a
// level does not fit. The result, nullptr included, is kept for the life of the process. When the
// Bundle constructor throws, the static stays uninitialised and the next call tries again.
Ref<Bundle> Bundle::Main() {
    static const Immortal<Ref<Bundle>> main([]() -> Ref<Bundle> {
        char buffer[4096];
        const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (n <= 0) return nullptr;
        // readlink writes no terminating zero, so the string is built from the returned length.
        Ref<FolderItem> macOS = New<FolderItem>(std::string(buffer, static_cast<size_t>(n)))->Parent();
        if (!macOS || macOS->Name().Bytes() != "MacOS") return nullptr;
        Ref<FolderItem> contents = macOS->Parent();
        if (!contents || contents->Name().Bytes() != "Contents") return nullptr;
        Ref<FolderItem> folder = contents->Parent();
        if (!folder || !EndsWithApp(folder->Name().Bytes())) return nullptr;
        return New<Bundle>(folder);
    }());
    return main.Get();
}

String Bundle::Name() const {
    const std::string name = folder_->Name().Bytes();
    return String(EndsWithApp(name) ? name.substr(0, name.size() - 4) : name);
}

String Bundle::InfoString(const String& key) const {
    const auto it = info_.find(key.ToUTF8());
    return it == info_.end() ? String() : String(it->second);
}

String Bundle::Version() const {
    String version = InfoString("CFBundleShortVersionString");
    return version.IsEmpty() ? InfoString("CFBundleVersion") : version;
}

Ref<FolderItem> Bundle::ResourcesFolder() const { return New<FolderItem>(folder_->Path() + "/Contents/Resources"); }

Ref<FolderItem> Bundle::Resource(const String& name) const {
    Ref<FolderItem> item = ResourcesFolder()->Child(name);
    return item && item->Exists() ? item : nullptr;
}

std::vector<String> Bundle::Localizations() const {
    std::vector<String> languages;
    const Ref<FolderItem> resources = ResourcesFolder();
    const int64_t count = resources->Count();
    for (int64_t i = 1; i <= count; ++i) {
        const Ref<FolderItem> item = resources->TrueItem(i);
        const std::string name = item ? item->Name().Bytes() : std::string();
        // "de.lproj" gives "de"; the size test drops a folder named only ".lproj". An item that is
        // null has an empty name here, so Directory() is not reached for it.
        if (name.size() > 6 && name.ends_with(".lproj") && item->Directory()) {
            languages.emplace_back(name.substr(0, name.size() - 6));
        }
    }
    std::sort(languages.begin(), languages.end(),
              [](const String& a, const String& b) { return a.CompareB(b) < 0; });
    return languages;
}

// Answers the language's table, or nullptr when it has no strings file; that nullptr is cached
// too, so the disk is not asked again. The file is read without the lock, so two threads may load
// the same language at once. A load that throws caches nothing, and the next lookup repeats it.
std::shared_ptr<const Bundle::Table> Bundle::TableFor(const std::string& language) const {
    {
        std::lock_guard lock(mutex_);
        if (const auto it = tables_.find(language); it != tables_.end()) return it->second;
    }
    std::shared_ptr<Table> table;
    const std::string path = folder_->Path() + "/Contents/Resources/" + language + ".lproj/Localizable.strings";
    // A slash would make the path lead elsewhere than to a folder directly in Resources, so such a
    // name counts as a language without translations.
    if (language.find('/') == std::string::npos && ::access(path.c_str(), F_OK) == 0) {
        platform::gnustep::EnsureStarted();
        platform::objc::AutoreleasePool pool;
        id data = DataOfFile(path);
        if (data == nullptr) throw IOException("The translations could not be read: " + path);
        // Strings files are UTF-16 with a byte-order mark, or UTF-8.
        const auto* bytes = static_cast<const unsigned char*>(Send<const void*>(data, Sel<"bytes">()));
        const NSUInteger length = Send<NSUInteger>(data, Sel<"length">());
        // The length test comes first because a file may hold fewer than two bytes. Either byte
        // order of the mark selects UTF-16; everything else is decoded as UTF-8.
        const bool utf16 = length >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
        id text = Send<id(id, NSUInteger)>(Send<id>(CachedClass<"NSString">(), Sel<"alloc">()),
                                           Sel<"initWithData:encoding:">(), data,
                                           utf16 ? kUnicodeEncoding : kUTF8Encoding);
        // Takes over the reference that alloc and init gave, so the string is released on every
        // way out, the exceptions included.
        platform::objc::StrongId owned = platform::objc::StrongId::Adopt(text);
        if (!owned) throw UnsupportedFormatException("The translations are not UTF-8 or UTF-16 text: " + path);
        id dictionary = nullptr;
        try {
            dictionary = Send<id>(owned.Get(), Sel<"propertyListFromStringsFileFormat">());
        } catch (const platform::objc::PlatformException& e) {
            throw UnsupportedFormatException("The translations are malformed: " + path + " (" + e.Reason() + ")");
        }
        // An empty file may yield no dictionary and then counts as an empty table; nil from a file
        // with content is an error.
        if (dictionary == nullptr && length > 0) {
            throw UnsupportedFormatException("The translations are malformed: " + path);
        }
        table = std::make_shared<Table>();
        if (dictionary != nullptr) CopyTextEntries(dictionary, *table);
    }
    std::lock_guard lock(mutex_);
    // When another thread stored the language first, try_emplace keeps that entry and both callers
    // get the same table.
    return tables_.try_emplace(language, std::move(table)).first->second;
}

// A key missing from one table is looked for in the next, so de_DE needs to hold only what differs
// from de. A translation that is present but empty counts as found.
String Bundle::LocalizedString(const String& key, const String& defaultText, const String& language) const {
    const std::string wanted = key.ToUTF8();
    for (const std::string& l : LanguagesToTry(language)) {
        const auto table = TableFor(l);
        if (!table) continue;
        if (const auto it = table->find(wanted); it != table->end()) return String(it->second);
    }
    return defaultText;
}

std::vector<String> PreferredLanguages() {
    auto variable = [](const char* name) -> std::string_view {
        const char* value = std::getenv(name);
        return value != nullptr ? value : "";
    };
    std::string_view locale = variable("LC_ALL");
    if (locale.empty()) locale = variable("LC_MESSAGES");
    if (locale.empty()) locale = variable("LANG");
    const std::string localeLanguage = LanguageOfLocale(locale);

    std::vector<std::string> languages;
    const std::string_view list = variable("LANGUAGE");
    // LANGUAGE counts only when the locale names a language, not for C, POSIX or none. With
    // LANG=de_DE.UTF-8, the other locale variables unset and LANGUAGE=fr:en_GB, the result is fr,
    // en_GB, en, de_DE, de.
    if (!localeLanguage.empty() && !list.empty()) {
        size_t start = 0;
        // The last part ends at list.size(), which moves start one past it and ends the loop.
        // Empty parts, as in "fr::en", are dropped by AddWithFallback.
        while (start <= list.size()) {
            const size_t end = std::min(list.find(':', start), list.size());
            AddWithFallback(languages, LanguageOfLocale(list.substr(start, end - start)));
            start = end + 1;
        }
    }
    AddWithFallback(languages, localeLanguage);
    return std::vector<String>(languages.begin(), languages.end());
}

// Errors are not turned into the default text: a malformed Info.plist or strings file raises
// through this call.
String LocalizedString(const String& key, const String& defaultText, const String& language) {
    const Ref<Bundle> main = Bundle::Main();
    return main ? main->LocalizedString(key, defaultText, language) : defaultText;
}

}  // namespace framework
