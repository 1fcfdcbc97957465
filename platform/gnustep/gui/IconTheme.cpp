/*
 * Finds an icon's PNG by walking the size and context folders of the installed themes, then loads
 * it as an NSImage. ThemeIconPath tries each name in turn, and each theme for that name; within
 * one theme it compares sizes across the data folders before it settles. An empty path means
 * nothing was found, and ThemeIconImage turns that into nil, so the two calls chain without a
 * check between them. Nothing is cached here: a lookup reads the folders again.
 */
#include "platform/gnustep/gui/IconTheme.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/gui/GioSupport.h"
#include "platform/gnustep/gui/WorkspaceSupport.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::gui {

namespace {

using objc::NSUInteger;
using objc::Sel;

// The desktop's icon theme where its settings schema is installed.
std::string DesktopIconTheme() {
    // GSettings aborts the process when asked for a schema or key that is not installed, so both
    // are looked up before g_settings_new. The schema is a counted reference, given back on both
    // outcomes; the default source is only borrowed.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return {};
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (schema == nullptr) return {};
    const bool has = g_settings_schema_has_key(schema, "icon-theme") != FALSE;
    g_settings_schema_unref(schema);
    if (!has) return {};
    const gio::GRef<GSettings> settings(g_settings_new("org.gnome.desktop.interface"));
    const gio::GText theme(g_settings_get_string(settings.get(), "icon-theme"));
    return theme ? std::string(theme.get()) : std::string();
}

// The size of a theme's size folder ("48x48" is 48, "scalable" and others 0).
int IconFolderSize(const std::string& name) {
    const size_t x = name.find('x');
    // The first character that is no digit must be the 'x', with nothing but digits after it:
    // "48x48@2" fails at the '@' and gives 0. The two numbers are not compared; the first one is
    // the result.
    if (x == 0 || x == std::string::npos || name.find_first_not_of("0123456789", x + 1) != std::string::npos ||
        name.find_first_not_of("0123456789") != x) {
        return 0;
    }
    return std::atoi(name.c_str());
}

// Whether size `candidate` fits `pixels` better than `best` (0: none yet):
// the smallest at or above it, else the largest below it.
bool BetterIconSize(int candidate, int best, int pixels) {
    if (best == 0) return true;
    // For 32 pixels, folders met in the order 16, 48, 24, 64 take 16, then 48, and keep it. An
    // equal size is no improvement, so the earlier data folder wins a tie.
    if (candidate >= pixels) return best < pixels || candidate < best;
    return best < pixels && candidate > best;
}

constexpr int kLargestIcon = 256;

}  // namespace

std::string ThemeIconPath(const std::vector<std::string_view>& names, int pixels) {
    std::vector<std::string> themes;
    for (std::string theme : {DesktopIconTheme(), std::string("Adwaita"), std::string("hicolor")}) {
        if (!theme.empty() && std::find(themes.begin(), themes.end(), theme) == themes.end()) themes.push_back(theme);
    }
    const std::vector<std::string> folders = workspace::DataFolders();
    // Themes are exhausted before the next name is tried, so an earlier name found in the last
    // theme beats a later name in the first.
    for (const std::string_view name : names) {
        std::vector<std::string> files = {std::string(name) + ".png"};
        if (name.ends_with("-symbolic")) files.push_back(std::string(name) + ".symbolic.png");
        for (const std::string& theme : themes) {
            std::string best;
            int bestSize = 0;
            for (const std::string& folder : folders) {
                // With an error code, a data folder that lacks the theme gives an empty iteration
                // instead of an exception.
                std::error_code failed;
                for (const auto& size : std::filesystem::directory_iterator(folder + "/icons/" + theme, failed)) {
                    const int folderSize = IconFolderSize(size.path().filename().string());
                    if (folderSize == 0 || folderSize > kLargestIcon || !BetterIconSize(folderSize, bestSize, pixels)) {
                        continue;
                    }
                    std::error_code inner;
                    for (const auto& context : std::filesystem::directory_iterator(size.path(), inner)) {
                        const auto found = std::find_if(files.begin(), files.end(), [&](const std::string& file) {
                            return ::access((context.path() / file).c_str(), R_OK) == 0;
                        });
                        if (found != files.end()) {
                            best = (context.path() / *found).string();
                            bestSize = folderSize;
                            break;
                        }
                    }
                }
            }
            if (!best.empty()) return best;
        }
    }
    return {};
}

id ThemeIconImage(const std::string& path) {
    if (path.empty()) return nullptr;
    const id image = Msg<id>(objc::AsId(objc::CachedClass<"NSImage">()), Sel<"alloc">());
    const id made = Msg<id, id>(image, Sel<"initWithContentsOfFile:">(), workspace::StringOf(path));
    if (made == nullptr) return nullptr;
    const id representations = Msg<id>(made, Sel<"representations">());
    if (representations == nullptr || Msg<NSUInteger>(representations, Sel<"count">()) == 0) {
        Msg<void>(made, Sel<"release">());
        return nullptr;
    }
    return Msg<id>(made, Sel<"autorelease">());
}

}  // namespace platform::gnustep::gui
