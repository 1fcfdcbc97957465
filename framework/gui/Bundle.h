// The application bundle: a folder Name.app holding the executable
// (Contents/MacOS/Name), its description (Contents/Info.plist: name,
// identifier, version) and its resources (Contents/Resources: pictures, and a
// folder per language, "de.lproj", with the translations in
// Localizable.strings). cmake/Bundle.cmake lays it out.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/system/FolderItem.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace framework {

class Bundle : public Object {
public:
    // The bundle in the folder (Name.app). Its description is read now; a
    // missing Info.plist leaves every value empty, a malformed one raises
    // UnsupportedFormatException.
    explicit Bundle(const Ref<FolderItem>& folder);

    // The bundle that the running executable lies in, Nil when the
    // executable does not lie in a Name.app/Contents/MacOS folder.
    static Ref<Bundle> Main();

    const Ref<FolderItem>& Folder() const noexcept { return folder_; }
    // The folder's name without its ".app".
    String Name() const;
    // A text value of Info.plist ("" when it has none).
    String InfoString(const String& key) const;
    // CFBundleShortVersionString, else CFBundleVersion.
    String Version() const;

    Ref<FolderItem> ResourcesFolder() const;
    // The resource of that name in Contents/Resources; Nil when absent.
    Ref<FolderItem> Resource(const String& name) const;
    // The languages that the bundle has translations for ("de", "fr"), sorted.
    std::vector<String> Localizations() const;

    // The translation of `key` in the language ("de", "de_DE", "pt-BR"; a
    // language with a region falls back to the language alone); for ""
    // the user's languages in their order (PreferredLanguages). The default
    // text when no translation has the key. A malformed Localizable.strings
    // raises UnsupportedFormatException.
    String LocalizedString(const String& key, const String& defaultText, const String& language = "") const;

private:
    using Table = std::unordered_map<std::string, std::string>;
    // The table of a language folder, loaded once; nullptr when it has none.
    std::shared_ptr<const Table> TableFor(const std::string& language) const;

    Ref<FolderItem> folder_;
    std::map<std::string, std::string> info_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::shared_ptr<const Table>> tables_;
};

// The user's languages, most preferred first, as gettext orders them: the
// list in LANGUAGE (unless the locale is "C"), then the locale of LC_ALL,
// LC_MESSAGES or LANG. Each with its region is followed by the language
// alone: LANG=de_AT.UTF-8 gives "de_AT", "de".
std::vector<String> PreferredLanguages();

// The main bundle's translation of the key, or the default text when there
// is no main bundle or no translation (see Bundle::LocalizedString).
String LocalizedString(const String& key, const String& defaultText, const String& language = "");

}  // namespace framework
