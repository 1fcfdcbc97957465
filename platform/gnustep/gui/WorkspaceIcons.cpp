// The workspace's icons that gnustep-gui 0.29 lacks, and the file labels.
//
// - iconForFiles: answers one icon for several files: the icon theme's
//   picture of several documents ("document-multiple", "emblem-documents"),
//   found where freedesktop icon themes are looked for (the user's and
//   the system's data folders, the desktop's theme, then Adwaita and hicolor).
// - setIcon:forFile:options: always answered NO. A file's own icon is kept
//   as Linux file managers keep it: a PNG in the user's data folder
//   ($XDG_DATA_HOME/icons/, named by the SHA-256 of the file's path) whose
//   URI is the file's GIO metadata "metadata::custom-icon" (gvfs's metadata
//   store). Where the store cannot take it, NO and nothing is written.
//   iconForFile: answers that icon before GNUstep's.
// - fileLabels and fileLabelColors answered empty lists: they answer the
//   platform's eight labels by number (0 "None" to 7 "Orange") and a colour
//   for each.
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/GioSupport.h"
#include "platform/gnustep/gui/IconTheme.h"
#include "platform/gnustep/gui/ImageSupport.h"
#include "platform/gnustep/gui/WorkspaceSupport.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace platform::gnustep::gui {

namespace {

using gio::GErrorRef;
using gio::GRef;
using gio::GText;
using objc::NSUInteger;
using objc::Sel;

// --- data folders ---

// $XDG_DATA_HOME, read at each call (it may change while the program runs),
// else ~/.local/share; "" when neither is set.
std::string IconsUserData() {
    if (const char* home = std::getenv("XDG_DATA_HOME"); home != nullptr && home[0] == '/') return home;
    if (const char* user = std::getenv("HOME"); user != nullptr && user[0] == '/') return std::string(user) + "/.local/share";
    return {};
}

// --- several files ---

IMP originalIconForFiles = nullptr;

id IconForFiles(id self, SEL cmd, id paths) {
    const NSUInteger count = paths == nullptr ? 0 : Msg<NSUInteger>(paths, Sel<"count">());
    if (count == 0) return nullptr;
    if (count == 1) return Msg<id, id>(self, Sel<"iconForFile:">(), Msg<id, NSUInteger>(paths, Sel<"objectAtIndex:">(), 0));
    // Themes name several documents differently: KDE's and the freedesktop
    // themes' name first, GNOME's then.
    if (const id icon = ThemeIconImage(ThemeIconPath({"document-multiple", "emblem-documents"}, 256))) return icon;
    return originalIconForFiles != nullptr ? CallImp<id, id>(originalIconForFiles, self, cmd, paths) : nullptr;
}

// --- a file's own icon ---

constexpr const char* kCustomIconKey = "metadata::custom-icon";

// Where the icon of the file at `path` is kept: its path's SHA-256 in the
// user's icons folder ("" without a data folder).
std::string CustomIconPath(const std::string& path) {
    const std::string data = IconsUserData();
    if (data.empty()) return {};
    const GText digest(g_compute_checksum_for_string(G_CHECKSUM_SHA256, path.c_str(), -1));
    return data + "/icons/" + digest.get() + ".png";
}

// Whether GIO can keep metadata for `file` (gvfs's store answers).
bool MetadataWritable(GFile* file) {
    GError* raw = nullptr;
    GFileAttributeInfoList* list = g_file_query_writable_namespaces(file, nullptr, &raw);
    const GErrorRef error(raw);
    if (list == nullptr) return false;
    const bool writable = g_file_attribute_info_list_lookup(list, "metadata") != nullptr;
    g_file_attribute_info_list_unref(list);
    return writable;
}

BOOL SetIcon(id, SEL, id image, id path, NSUInteger) {
    const std::string file = objc::StringToUTF8(path);
    struct stat info {};
    if (image == nullptr || file.empty() || ::lstat(file.c_str(), &info) != 0) return NO;
    const GRef<GFile> target(g_file_new_for_path(file.c_str()));
    // Nothing is written where the metadata store cannot record it.
    if (!MetadataWritable(target.get())) return NO;
    const std::string icon = CustomIconPath(file);
    const id png = icon.empty() ? nullptr : PNGOf(image);
    if (png == nullptr) return NO;
    const auto length = Msg<NSUInteger>(png, Sel<"length">());
    const auto* bytes = static_cast<const char*>(Msg<const void*>(png, Sel<"bytes">()));
    std::error_code failed;
    std::filesystem::create_directories(std::filesystem::path(icon).parent_path(), failed);
    // Written beside its place and renamed once the metadata holds it, so
    // that a failure leaves no icon and never half of one.
    const std::string partial = icon + ".partial";
    GError* raw = nullptr;
    if (failed || g_file_set_contents(partial.c_str(), bytes, static_cast<gssize>(length), &raw) == FALSE) {
        const GErrorRef error(raw);
        return NO;
    }
    const GText uri(g_filename_to_uri(icon.c_str(), nullptr, nullptr));
    const bool recorded = uri && g_file_set_attribute_string(target.get(), kCustomIconKey, uri.get(),
                                                             G_FILE_QUERY_INFO_NONE, nullptr, &raw) != FALSE;
    const GErrorRef error(raw);
    if (!recorded || ::rename(partial.c_str(), icon.c_str()) != 0) {
        ::unlink(partial.c_str());
        if (recorded) {
            g_file_set_attribute(target.get(), kCustomIconKey, G_FILE_ATTRIBUTE_TYPE_INVALID, nullptr,
                                 G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
        }
        return NO;
    }
    return YES;
}

IMP originalIconForFile = nullptr;

// The file's own icon when its metadata names a picture that loads.
id CustomIcon(const std::string& file) {
    const GRef<GFile> target(g_file_new_for_path(file.c_str()));
    const GRef<GFileInfo> info(g_file_query_info(target.get(), kCustomIconKey, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (!info) return nullptr;
    const char* uri = g_file_info_get_attribute_string(info.get(), kCustomIconKey);
    if (uri == nullptr) return nullptr;
    const GText local(g_filename_from_uri(uri, nullptr, nullptr));
    return local ? ThemeIconImage(local.get()) : nullptr;
}

id IconForFile(id self, SEL cmd, id path) {
    const std::string file = path == nullptr ? std::string() : objc::StringToUTF8(path);
    if (!file.empty()) {
        if (const id custom = CustomIcon(file)) return custom;
    }
    return originalIconForFile != nullptr ? CallImp<id, id>(originalIconForFile, self, cmd, path) : nullptr;
}

// --- labels ---

// The platform's labels by number, and the named colour of each ("None"
// shows no colour: white).
constexpr std::array<std::pair<const char*, const char*>, 8> kFileLabels = {{
    {"None", "whiteColor"},
    {"Gray", "grayColor"},
    {"Green", "greenColor"},
    {"Purple", "purpleColor"},
    {"Blue", "blueColor"},
    {"Yellow", "yellowColor"},
    {"Red", "redColor"},
    {"Orange", "orangeColor"},
}};

template <bool Colors>
id FileLabelList(id, SEL) {
    const id list = Msg<id, NSUInteger>(objc::AsId(objc::CachedClass<"NSMutableArray">()), Sel<"arrayWithCapacity:">(),
                                        NSUInteger{kFileLabels.size()});
    for (const auto& [label, color] : kFileLabels) {
        const id item = Colors ? Msg<id>(objc::AsId(objc::CachedClass<"NSColor">()), sel_registerName(color))
                               : workspace::StringOf(label);
        if (item != nullptr) Msg<void, id>(list, Sel<"addObject:">(), item);
    }
    return list;
}

}  // namespace

namespace workspace {

std::vector<std::string> DataFolders() {
    std::vector<std::string> folders;
    if (std::string user = IconsUserData(); !user.empty()) folders.push_back(std::move(user));
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    const std::string list = dirs != nullptr && dirs[0] != '\0' ? dirs : "/usr/local/share:/usr/share";
    for (size_t at = 0; at <= list.size();) {
        const size_t colon = std::min(list.find(':', at), list.size());
        if (colon > at) folders.push_back(list.substr(at, colon - at));
        at = colon + 1;
    }
    return folders;
}

void CompleteIcons(Class workspaceClass) {
    originalIconForFiles = ReplaceGuarded<&IconForFiles>(workspaceClass, Sel<"iconForFiles:">());
    originalIconForFile = ReplaceGuarded<&IconForFile>(workspaceClass, Sel<"iconForFile:">());
    ReplaceGuarded<&SetIcon>(workspaceClass, Sel<"setIcon:forFile:options:">());
    ReplaceGuarded<&FileLabelList<false>>(workspaceClass, Sel<"fileLabels">());
    ReplaceGuarded<&FileLabelList<true>>(workspaceClass, Sel<"fileLabelColors">());
}

}  // namespace workspace

}  // namespace platform::gnustep::gui
