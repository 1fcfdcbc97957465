// What gnustep-gui 0.29's NSWorkspace lacks of launching, opening and
// revealing. GNUstep knows only its own application folders; here
// applications are the desktop's: desktop entries (found by GIO in the XDG
// data folders, a bundle identifier being a desktop id without ".desktop")
// and `.app` bundles (GNUstep's look-up by name is kept for those). An
// application's file is its `.desktop` file or its `.app` folder.
//
// - Launching and opening go through GIO's desktop entries (an `.app`
//   bundle's executable is launched as an entry made on the fly), with the
//   launch configuration's Arguments (after the entry's own) and
//   Environment (over this process's).
// - launchApplicationAtURL:options:configuration:error: answers the running
//   application of the launched process (windows or not yet); an error of
//   NSPOSIXErrorDomain when nothing was launched. Each launched process is
//   announced by the will-launch notification, with its application.
// - Revealing asks the desktop's file manager through
//   org.freedesktop.FileManager1's ShowItems on the session bus; without
//   one, the items' folders are opened as any folder is.
// - A search goes to the default file manager's search provider on the
//   session bus (the one its desktop entry declares in
//   gnome-shell/search-providers); without one it answers NO.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gnustep/ContentTypes.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/GioSupport.h"
#include "platform/gnustep/gui/RunningApplications.h"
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

std::string LaunchText(id string) { return string != nullptr ? objc::StringToUTF8(string) : std::string(); }

bool LaunchEndsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool LaunchIsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string LaunchFold(const std::string& text) {
    const GText folded(g_utf8_casefold(text.c_str(), -1));
    return folded ? std::string(folded.get()) : text;
}

// --- finding applications ---

// GNUstep's own look-ups, kept for `.app` bundles in its folders.
IMP originalFullPath = nullptr;
IMP originalBundlePath = nullptr;

// The desktop entry that `name` names: a `.desktop` file's path, a desktop
// id (with or without ".desktop"), or an entry's name or its executable's
// (letter case ignored).
GRef<GDesktopAppInfo> DesktopEntryNamed(const std::string& name) {
    if (name.empty()) return nullptr;
    if (name[0] == '/') {
        return LaunchEndsWith(name, ".desktop") ? GRef<GDesktopAppInfo>(g_desktop_app_info_new_from_filename(name.c_str()))
                                                : nullptr;
    }
    if (name.find('/') != std::string::npos) return nullptr;
    const std::string id = LaunchEndsWith(name, ".desktop") ? name : name + ".desktop";
    if (GRef<GDesktopAppInfo> entry(g_desktop_app_info_new(id.c_str())); entry) return entry;
    const std::string wanted = LaunchFold(LaunchEndsWith(name, ".app") ? name.substr(0, name.size() - 4) : name);
    GList* all = g_app_info_get_all();
    GRef<GDesktopAppInfo> found;
    for (GList* at = all; at != nullptr && !found; at = at->next) {
        auto* app = static_cast<GAppInfo*>(at->data);
        if (!G_IS_DESKTOP_APP_INFO(app)) continue;
        const char* shown = g_app_info_get_name(app);
        const char* executable = g_app_info_get_executable(app);
        const GText base(executable != nullptr ? g_path_get_basename(executable) : nullptr);
        if ((shown != nullptr && LaunchFold(shown) == wanted) || (base && LaunchFold(base.get()) == wanted)) {
            found.reset(G_DESKTOP_APP_INFO(g_object_ref(app)));
        }
    }
    g_list_free_full(all, g_object_unref);
    return found;
}

// The `.app` bundle that `name` names: its path, or GNUstep's look-up.
std::string BundleNamed(id workspace, const std::string& name) {
    if (name.empty()) return {};
    if (name[0] == '/') return LaunchEndsWith(name, ".app") && LaunchIsFolder(name) ? name : std::string();
    if (originalFullPath == nullptr) return {};
    const std::string path =
        LaunchText(CallImp<id, id>(originalFullPath, workspace, Sel<"fullPathForApplication:">(), workspace::StringOf(name)));
    return LaunchEndsWith(path, ".app") && LaunchIsFolder(path) ? path : std::string();
}

// A property list's dictionary, or nil.
id LaunchPropertyList(const std::string& path) {
    const id data = Msg<id, id>(objc::AsId(objc::CachedClass<"NSData">()), Sel<"dataWithContentsOfFile:">(),
                                workspace::StringOf(path));
    if (data == nullptr) return nullptr;
    const id list = Msg<id, id, NSUInteger, void*, id*>(objc::AsId(objc::CachedClass<"NSPropertyListSerialization">()),
                                                        Sel<"propertyListWithData:options:format:error:">(), data,
                                                        NSUInteger{0}, nullptr, nullptr);
    const Class dictionary = objc::CachedClass<"NSDictionary">();
    return list != nullptr && Msg<BOOL, Class>(list, Sel<"isKindOfClass:">(), dictionary) != NO ? list : nullptr;
}

// A bundle's executable: its Info.plist's CFBundleExecutable (or
// NSExecutable, else the bundle's name) in Contents/MacOS (the platform's
// layout) or beside Resources (GNUstep's).
std::string BundleExecutable(const std::string& bundle) {
    std::string name;
    for (const char* info : {"/Contents/Info.plist", "/Resources/Info-gnustep.plist", "/Resources/Info.plist"}) {
        const id list = LaunchPropertyList(bundle + info);
        if (list == nullptr) continue;
        for (const char* key : {"CFBundleExecutable", "NSExecutable"}) {
            const id value = Msg<id, id>(list, Sel<"objectForKey:">(), workspace::StringOf(key));
            if (value != nullptr) name = LaunchText(value);
            if (!name.empty()) break;
        }
        if (!name.empty()) break;
    }
    if (name.empty()) {
        const GText base(g_path_get_basename(bundle.c_str()));
        name = base.get();
        if (LaunchEndsWith(name, ".app")) name.resize(name.size() - 4);
    }
    if (name.find('/') != std::string::npos) return {};
    for (const std::string& candidate : {bundle + "/Contents/MacOS/" + name, bundle + "/" + name}) {
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// An Exec line's word: quoted for GIO's parser, with "%" doubled so that
// GIO's field codes leave it as it is.
std::string ExecWord(const std::string& word) {
    const GText quoted(g_shell_quote(word.c_str()));
    std::string escaped;
    for (const char c : std::string(quoted.get())) {
        escaped += c;
        if (c == '%') escaped += '%';
    }
    return escaped;
}

// An application to launch: a desktop entry, maybe made here.
struct LaunchApp {
    GRef<GDesktopAppInfo> entry;
    int failure = 0;  // why there is none
};

// The entry of `entry` with `arguments` after its Exec line's own words.
GRef<GDesktopAppInfo> WithArguments(GDesktopAppInfo* entry, const std::vector<std::string>& arguments) {
    const char* file = g_desktop_app_info_get_filename(entry);
    if (arguments.empty() || file == nullptr) return GRef<GDesktopAppInfo>(G_DESKTOP_APP_INFO(g_object_ref(entry)));
    GKeyFile* keys = g_key_file_new();
    GRef<GDesktopAppInfo> made;
    if (g_key_file_load_from_file(keys, file, G_KEY_FILE_KEEP_TRANSLATIONS, nullptr)) {
        const GText exec(g_key_file_get_string(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr));
        if (exec) {
            std::string line = exec.get();
            for (const std::string& argument : arguments) line += " " + ExecWord(argument);
            g_key_file_set_string(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, line.c_str());
            made.reset(g_desktop_app_info_new_from_keyfile(keys));
        }
    }
    g_key_file_unref(keys);
    return made;
}

// A bundle's executable as a desktop entry, with `arguments`.
LaunchApp BundleEntry(const std::string& bundle, const std::vector<std::string>& arguments) {
    const std::string executable = BundleExecutable(bundle);
    if (executable.empty()) return {nullptr, ENOEXEC};
    std::string line = ExecWord(executable);
    for (const std::string& argument : arguments) line += " " + ExecWord(argument);
    GKeyFile* keys = g_key_file_new();
    const GText base(g_path_get_basename(bundle.c_str()));
    g_key_file_set_string(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    g_key_file_set_string(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_NAME, base.get());
    g_key_file_set_string(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, line.c_str());
    GRef<GDesktopAppInfo> entry(g_desktop_app_info_new_from_keyfile(keys));
    g_key_file_unref(keys);
    return {std::move(entry), 0};
}

// The application at `path` (a `.desktop` file or an `.app` folder).
LaunchApp AppAt(const std::string& path, const std::vector<std::string>& arguments) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return {nullptr, path.empty() ? EINVAL : errno};
    if (S_ISDIR(info.st_mode)) {
        return LaunchEndsWith(path, ".app") ? BundleEntry(path, arguments) : LaunchApp{nullptr, EINVAL};
    }
    if (!LaunchEndsWith(path, ".desktop")) return {nullptr, EINVAL};
    const GRef<GDesktopAppInfo> entry(g_desktop_app_info_new_from_filename(path.c_str()));
    // Not a launchable entry: unreadable, its program missing, or no Exec
    // line (GIO takes such an entry and fails only when it launches).
    const char* exec = entry ? g_app_info_get_commandline(G_APP_INFO(entry.get())) : nullptr;
    if (exec == nullptr || exec[0] == '\0') return {nullptr, ENOEXEC};
    GRef<GDesktopAppInfo> with = WithArguments(entry.get(), arguments);
    return with ? LaunchApp{std::move(with), 0} : LaunchApp{nullptr, ENOEXEC};
}

// The application that `name` names, entries first.
LaunchApp AppNamed(id workspace, const std::string& name) {
    if (GRef<GDesktopAppInfo> entry = DesktopEntryNamed(name); entry) return {std::move(entry), 0};
    const std::string bundle = BundleNamed(workspace, name);
    return bundle.empty() ? LaunchApp{nullptr, ENOENT} : BundleEntry(bundle, {});
}

// --- launching ---

// Each launched process's pid, kept from inside GIO's call (nothing else
// runs there: what the pids mean is posted once GIO has returned).
void LaunchPidNoted(GDesktopAppInfo*, GPid pid, gpointer pids) {
    try {
        static_cast<std::vector<pid_t>*>(pids)->push_back(pid);
    } catch (...) {  // no memory: the process runs unannounced
    }
}

// Announces a launched process: the will-launch notification with its
// running application (which answers for a process without windows yet).
void AnnounceLaunch(pid_t pid) {
    const id app = apps::ApplicationOfProcess(pid);
    if (app == nullptr) return;
    const id info = Msg<id, id, id>(objc::AsId(objc::CachedClass<"NSDictionary">()), Sel<"dictionaryWithObject:forKey:">(),
                                    app, workspace::StringOf("NSWorkspaceApplicationKey"));
    workspace::PostWorkspaceNotification(Msg<id>(objc::AsId(objc::CachedClass<"NSWorkspace">()), Sel<"sharedWorkspace">()),
                                         "NSWorkspaceWillLaunchApplicationNotification", info);
}

// Launches `entry` with `files` (paths or URIs) and `environment` (NAME,
// value pairs over this process's); 0 and the first process's pid, or the
// errno of the failure.
int LaunchEntry(GDesktopAppInfo* entry, const std::vector<std::string>& uris,
                const std::vector<std::pair<std::string, std::string>>& environment, pid_t* pid) {
    GList* list = nullptr;
    for (const std::string& uri : uris) list = g_list_append(list, const_cast<char*>(uri.c_str()));
    const GRef<GAppLaunchContext> context(g_app_launch_context_new());
    for (const auto& [name, value] : environment) g_app_launch_context_setenv(context.get(), name.c_str(), value.c_str());
    std::vector<pid_t> pids;
    GError* failure = nullptr;
    // GLib reaps the launched processes itself (its spawn goes through an
    // intermediate child), so none is left behind as a zombie here.
    const gboolean launched = g_desktop_app_info_launch_uris_as_manager(
        entry, list, context.get(), G_SPAWN_SEARCH_PATH, nullptr, nullptr, &LaunchPidNoted, &pids, &failure);
    g_list_free(list);
    const GErrorRef error(failure);
    for (const pid_t each : pids) AnnounceLaunch(each);
    if (!launched) return gio::ErrnoOf(error.get());
    if (pid != nullptr) *pid = pids.empty() ? 0 : pids.front();
    return 0;
}

std::string LaunchUriOf(const std::string& path) {
    const GText uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri ? std::string(uri.get()) : std::string();
}

// The launch configuration's value for a key, by the constant's own name
// (which is its text here) or GNUstep's exported value.
id ConfigurationValue(id configuration, const char* key) {
    if (configuration == nullptr) return nullptr;
    return Msg<id, id>(configuration, Sel<"objectForKey:">(), workspace::StringOf(key));
}

std::vector<std::string> ConfigurationArguments(id configuration) {
    std::vector<std::string> arguments;
    const id list = ConfigurationValue(configuration, "NSWorkspaceLaunchConfigurationArguments");
    if (list == nullptr || Msg<BOOL, Class>(list, Sel<"isKindOfClass:">(), objc::CachedClass<"NSArray">()) == NO) {
        return arguments;
    }
    const auto count = Msg<NSUInteger>(list, Sel<"count">());
    for (NSUInteger i = 0; i < count; ++i) {
        arguments.push_back(
            LaunchText(Msg<id>(Msg<id, NSUInteger>(list, Sel<"objectAtIndex:">(), i), Sel<"description">())));
    }
    return arguments;
}

std::vector<std::pair<std::string, std::string>> ConfigurationEnvironment(id configuration) {
    std::vector<std::pair<std::string, std::string>> environment;
    const id table = ConfigurationValue(configuration, "NSWorkspaceLaunchConfigurationEnvironment");
    if (table == nullptr || Msg<BOOL, Class>(table, Sel<"isKindOfClass:">(), objc::CachedClass<"NSDictionary">()) == NO) {
        return environment;
    }
    const id keys = Msg<id>(table, Sel<"allKeys">());
    const auto count = Msg<NSUInteger>(keys, Sel<"count">());
    for (NSUInteger i = 0; i < count; ++i) {
        const id key = Msg<id, NSUInteger>(keys, Sel<"objectAtIndex:">(), i);
        const std::string name = LaunchText(Msg<id>(key, Sel<"description">()));
        if (name.empty() || name.find('=') != std::string::npos) continue;  // no such variable
        environment.emplace_back(name,
                                 LaunchText(Msg<id>(Msg<id, id>(table, Sel<"objectForKey:">(), key), Sel<"description">())));
    }
    return environment;
}

id LaunchAtURL(id, SEL, id url, NSUInteger, id configuration, id* error) {
    const std::string path =
        url != nullptr && Msg<BOOL>(url, Sel<"isFileURL">()) != NO ? LaunchText(Msg<id>(url, Sel<"path">())) : "";
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const LaunchApp app = AppAt(trimmed, ConfigurationArguments(configuration));
    pid_t pid = 0;
    const int failure = app.entry ? LaunchEntry(app.entry.get(), {}, ConfigurationEnvironment(configuration), &pid)
                                  : app.failure;
    if (failure != 0) {
        if (error != nullptr) *error = workspace::PosixError(failure, trimmed);
        return nullptr;
    }
    return pid > 0 ? apps::ApplicationOfProcess(pid) : nullptr;
}

BOOL LaunchNamed(id self, SEL, id name) {
    const LaunchApp app = AppNamed(self, LaunchText(name));
    return app.entry && LaunchEntry(app.entry.get(), {}, {}, nullptr) == 0 ? YES : NO;
}

BOOL LaunchNamedShowing(id self, SEL cmd, id name, BOOL, BOOL) { return LaunchNamed(self, cmd, name); }

BOOL LaunchByIdentifier(id self, SEL, id identifier, NSUInteger, id, id* launchIdentifier) {
    const std::string text = LaunchText(identifier);
    if (text.empty() || text.find('/') != std::string::npos) return NO;
    const GRef<GDesktopAppInfo> entry(g_desktop_app_info_new((text + ".desktop").c_str()));
    pid_t pid = 0;
    if (entry) {
        if (LaunchEntry(entry.get(), {}, {}, &pid) != 0) return NO;
    } else {
        const id path = originalBundlePath != nullptr
                            ? CallImp<id, id>(originalBundlePath, self, Sel<"absolutePathForAppBundleWithIdentifier:">(),
                                              identifier)
                            : nullptr;
        const LaunchApp app = AppAt(LaunchText(path), {});
        if (!app.entry || LaunchEntry(app.entry.get(), {}, {}, &pid) != 0) return NO;
    }
    if (launchIdentifier != nullptr) {
        *launchIdentifier = Msg<id, int>(objc::AsId(objc::CachedClass<"NSNumber">()), Sel<"numberWithInt:">(), pid);
    }
    return YES;
}

// --- opening ---

// The application that opens `path` by default: GIO's for its type; an
// application itself opens by launching.
int OpenPath(id self, const std::string& path, const std::string& appName) {
    struct stat info {};
    if (path.empty()) return EINVAL;
    if (::stat(path.c_str(), &info) != 0) return errno;
    if (appName.empty() && (LaunchEndsWith(path, ".desktop") || (S_ISDIR(info.st_mode) && LaunchEndsWith(path, ".app")))) {
        const LaunchApp app = AppAt(path, {});
        return app.entry ? LaunchEntry(app.entry.get(), {}, {}, nullptr) : app.failure;
    }
    const std::string uri = LaunchUriOf(path);
    if (!appName.empty()) {
        const LaunchApp app = AppNamed(self, appName);
        return app.entry ? LaunchEntry(app.entry.get(), {uri}, {}, nullptr) : app.failure;
    }
    std::string type;
    if (const int failure = types::ContentTypeOfFile(path, &type); failure != 0) return failure;
    const GRef<GAppInfo> handler(g_app_info_get_default_for_type(type.c_str(), FALSE));
    if (!handler || !G_IS_DESKTOP_APP_INFO(handler.get())) return ENOENT;
    return LaunchEntry(G_DESKTOP_APP_INFO(handler.get()), {uri}, {}, nullptr);
}

BOOL OpenFileWith(id self, SEL, id path, id appName, BOOL) {
    return OpenPath(self, LaunchText(path), LaunchText(appName)) == 0 ? YES : NO;
}

BOOL OpenFileWithApp(id self, SEL cmd, id path, id appName) { return OpenFileWith(self, cmd, path, appName, YES); }

BOOL OpenFileOnly(id self, SEL cmd, id path) { return OpenFileWith(self, cmd, path, nullptr, YES); }

BOOL OpenFileFromImage(id self, SEL cmd, id path, id, Point, id) {
    return OpenFileWith(self, cmd, path, nullptr, YES);
}

BOOL OpenURLDefault(id self, SEL, id url) {
    if (url == nullptr) return NO;
    if (Msg<BOOL>(url, Sel<"isFileURL">()) != NO) {
        return OpenPath(self, LaunchText(Msg<id>(url, Sel<"path">())), "") == 0 ? YES : NO;
    }
    const std::string uri = LaunchText(Msg<id>(url, Sel<"absoluteString">()));
    const GText scheme(g_uri_parse_scheme(uri.c_str()));
    if (!scheme) return NO;
    const GRef<GAppInfo> handler(g_app_info_get_default_for_uri_scheme(scheme.get()));
    if (!handler || !G_IS_DESKTOP_APP_INFO(handler.get())) return NO;
    return LaunchEntry(G_DESKTOP_APP_INFO(handler.get()), {uri}, {}, nullptr) == 0 ? YES : NO;
}

// --- finding applications' files ---

std::string EntryFile(GDesktopAppInfo* entry) {
    const char* file = entry != nullptr ? g_desktop_app_info_get_filename(entry) : nullptr;
    return file != nullptr ? std::string(file) : std::string();
}

id FullPathForApplication(id self, SEL, id name) {
    const std::string text = LaunchText(name);
    if (const GRef<GDesktopAppInfo> entry = DesktopEntryNamed(text); entry && !EntryFile(entry.get()).empty()) {
        return workspace::StringOf(EntryFile(entry.get()));
    }
    const std::string bundle = BundleNamed(self, text);
    return bundle.empty() ? nullptr : workspace::StringOf(bundle);
}

id PathForBundleIdentifier(id self, SEL cmd, id identifier) {
    const std::string text = LaunchText(identifier);
    if (text.empty() || text.find('/') != std::string::npos) return nullptr;
    if (const GRef<GDesktopAppInfo> entry(g_desktop_app_info_new((text + ".desktop").c_str()));
        entry && !EntryFile(entry.get()).empty()) {
        return workspace::StringOf(EntryFile(entry.get()));
    }
    return originalBundlePath != nullptr ? CallImp<id, id>(originalBundlePath, self, cmd, identifier) : nullptr;
}

id FileURLOf(id path) {
    return path != nullptr ? Msg<id, id>(objc::AsId(objc::CachedClass<"NSURL">()), Sel<"fileURLWithPath:">(), path)
                           : nullptr;
}

id URLForBundleIdentifier(id self, SEL, id identifier) {
    return FileURLOf(PathForBundleIdentifier(self, Sel<"absolutePathForAppBundleWithIdentifier:">(), identifier));
}

id URLForApplicationToOpen(id, SEL, id url) {
    if (url == nullptr) return nullptr;
    GRef<GAppInfo> handler;
    if (Msg<BOOL>(url, Sel<"isFileURL">()) != NO) {
        std::string type;
        if (types::ContentTypeOfFile(LaunchText(Msg<id>(url, Sel<"path">())), &type) != 0) return nullptr;
        handler.reset(g_app_info_get_default_for_type(type.c_str(), FALSE));
    } else {
        const GText scheme(g_uri_parse_scheme(LaunchText(Msg<id>(url, Sel<"absoluteString">())).c_str()));
        if (scheme) handler.reset(g_app_info_get_default_for_uri_scheme(scheme.get()));
    }
    if (!handler || !G_IS_DESKTOP_APP_INFO(handler.get())) return nullptr;
    const std::string file = EntryFile(G_DESKTOP_APP_INFO(handler.get()));
    return file.empty() ? nullptr : FileURLOf(workspace::StringOf(file));
}

// --- revealing ---

// The session bus's address, without GLib's autolaunch (which would start
// a bus of its own): the environment's, else the user's runtime folder's.
std::string RevealBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && address[0] != '\0') {
        return address;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat info {};
        if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
            // A folder's name may hold the characters that part an address
            // (",", ";", "="), which the value must escape.
            const GText escaped(g_dbus_address_escape_value(socket.c_str()));
            return "unix:path=" + std::string(escaped.get());
        }
    }
    return {};
}

// Calls a method on the session bus (`parameters` floating, taken); true
// when it answered. A private connection, closed here: GLib's shared one
// would end the process when its bus goes away.
bool CallOnSessionBus(const char* name, const char* path, const char* interface, const char* method,
                      GVariant* parameters) {
    g_variant_ref_sink(parameters);
    const std::string address = RevealBusAddress();
    if (address.empty()) {
        g_variant_unref(parameters);
        return false;
    }
    GError* failure = nullptr;
    const GRef<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &failure));
    if (!bus) {
        g_clear_error(&failure);
        g_variant_unref(parameters);
        return false;
    }
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    // A file manager started for the call may take a while to answer.
    constexpr int kBusCallTimeoutMs = 20'000;
    GVariant* reply = g_dbus_connection_call_sync(bus.get(), name, path, interface, method, parameters, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs, nullptr, &failure);
    g_variant_unref(parameters);
    const bool answered = reply != nullptr;
    if (reply != nullptr) g_variant_unref(reply);
    g_clear_error(&failure);
    (void)g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    return answered;
}

GVariant* StringList(const std::vector<std::string>& texts) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const std::string& text : texts) g_variant_builder_add(&list, "s", text.c_str());
    return g_variant_builder_end(&list);
}

// Asks the file manager to show `uris`; true when one answered.
bool ShowItemsOnBus(const std::vector<std::string>& uris) {
    if (uris.empty()) return false;
    return CallOnSessionBus("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                            "org.freedesktop.FileManager1", "ShowItems",
                            g_variant_new("(@ass)", StringList(uris), ""));
}

// Shows `paths` in the file manager, else opens each one's folder once.
bool RevealPaths(id self, const std::vector<std::string>& paths) {
    std::vector<std::string> uris;
    for (const std::string& path : paths) {
        if (std::string uri = LaunchUriOf(path); !uri.empty()) uris.push_back(std::move(uri));
    }
    if (uris.empty()) return false;
    if (ShowItemsOnBus(uris)) return true;
    std::vector<std::string> folders;
    for (const std::string& path : paths) {
        const GText folder(g_path_get_dirname(path.c_str()));
        if (std::find(folders.begin(), folders.end(), folder.get()) == folders.end()) folders.emplace_back(folder.get());
    }
    bool opened = true;
    for (const std::string& folder : folders) opened = OpenPath(self, folder, "") == 0 && opened;
    return opened;
}

void RevealURLs(id self, SEL, id urls) {
    if (urls == nullptr) return;
    std::vector<std::string> paths;
    const auto count = Msg<NSUInteger>(urls, Sel<"count">());
    for (NSUInteger i = 0; i < count; ++i) {
        const id url = Msg<id, NSUInteger>(urls, Sel<"objectAtIndex:">(), i);
        if (url != nullptr && Msg<BOOL>(url, Sel<"isFileURL">()) != NO) {
            paths.push_back(LaunchText(Msg<id>(url, Sel<"path">())));
        }
    }
    (void)RevealPaths(self, paths);
}

BOOL SelectFileRooted(id self, SEL, id path, id root) {
    const std::string file = LaunchText(path);
    if (!file.empty()) return RevealPaths(self, {file}) ? YES : NO;
    // No file: the root folder is shown.
    const std::string folder = LaunchText(root);
    return !folder.empty() && OpenPath(self, folder, "") == 0 ? YES : NO;
}

// --- searching ---

// Where the default file manager takes a search: the search provider that
// its desktop entry declares in a data folder's
// gnome-shell/search-providers/*.ini (the desktop shell's published form:
// bus name, object path, version 2), whose LaunchSearch opens the file
// manager's own search on the terms.
struct SearchProvider {
    std::string busName;
    std::string objectPath;
};

std::optional<SearchProvider> SearchProviderIn(const std::string& folder, const std::string& desktopId) {
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (dir == nullptr) return std::nullopt;
    std::optional<SearchProvider> found;
    constexpr const char* kGroup = "Shell Search Provider";
    while (const char* name = g_dir_read_name(dir)) {
        if (found || !LaunchEndsWith(name, ".ini")) continue;
        GKeyFile* keys = g_key_file_new();
        const std::string file = folder + "/" + name;
        if (g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
            const GText id(g_key_file_get_string(keys, kGroup, "DesktopId", nullptr));
            const GText bus(g_key_file_get_string(keys, kGroup, "BusName", nullptr));
            const GText path(g_key_file_get_string(keys, kGroup, "ObjectPath", nullptr));
            const int version = g_key_file_get_integer(keys, kGroup, "Version", nullptr);
            if (id && bus && path && desktopId == id.get() && version == 2 && g_dbus_is_name(bus.get()) &&
                g_variant_is_object_path(path.get())) {
                found = SearchProvider{bus.get(), path.get()};
            }
        }
        g_key_file_unref(keys);
    }
    g_dir_close(dir);
    return found;
}

std::optional<SearchProvider> FileManagerSearchProvider() {
    const GRef<GAppInfo> manager(g_app_info_get_default_for_type("inode/directory", FALSE));
    const char* id = manager ? g_app_info_get_id(manager.get()) : nullptr;
    if (id == nullptr) return std::nullopt;
    std::vector<std::string> folders = {g_get_user_data_dir()};
    for (const char* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) folders.emplace_back(*dir);
    for (const std::string& folder : folders) {
        if (auto provider = SearchProviderIn(folder + "/gnome-shell/search-providers", id)) return provider;
    }
    return std::nullopt;
}

// The query's words (blanks part them, as the desktop's search does); NO
// for a query without one, and where no file manager takes a search.
BOOL ShowSearchResults(id, SEL, id query) {
    std::vector<std::string> terms;
    std::string word;
    for (const char c : LaunchText(query)) {
        if (g_ascii_isspace(c)) {
            if (!word.empty()) terms.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) terms.push_back(std::move(word));
    if (terms.empty()) return NO;
    const std::optional<SearchProvider> provider = FileManagerSearchProvider();
    if (!provider) return NO;
    // The timestamp of a user's action is unknown here: 0, "now".
    return CallOnSessionBus(provider->busName.c_str(), provider->objectPath.c_str(), "org.gnome.Shell.SearchProvider2",
                            "LaunchSearch", g_variant_new("(@asu)", StringList(terms), 0U))
               ? YES
               : NO;
}

}  // namespace

namespace completions {

void WorkspaceLaunching() {
    const Class workspace = objc::CachedClass<"NSWorkspace">();
    if (workspace == nullptr || !FirstToComplete(workspace, "hostbindWorkspaceLaunching")) return;
    ReplaceGuarded<&LaunchAtURL>(workspace, Sel<"launchApplicationAtURL:options:configuration:error:">());
    ReplaceGuarded<&LaunchNamed>(workspace, Sel<"launchApplication:">());
    ReplaceGuarded<&LaunchNamedShowing>(workspace, Sel<"launchApplication:showIcon:autolaunch:">());
    ReplaceGuarded<&OpenFileOnly>(workspace, Sel<"openFile:">());
    ReplaceGuarded<&OpenFileFromImage>(workspace, Sel<"openFile:fromImage:at:inView:">());
    ReplaceGuarded<&OpenFileWithApp>(workspace, Sel<"openFile:withApplication:">());
    ReplaceGuarded<&OpenFileWith>(workspace, Sel<"openFile:withApplication:andDeactivate:">());
    ReplaceGuarded<&OpenURLDefault>(workspace, Sel<"openURL:">());
    originalFullPath = ReplaceGuarded<&FullPathForApplication>(workspace, Sel<"fullPathForApplication:">());
    originalBundlePath =
        ReplaceGuarded<&PathForBundleIdentifier>(workspace, Sel<"absolutePathForAppBundleWithIdentifier:">());
    ReplaceGuarded<&LaunchByIdentifier>(
        workspace, Sel<"launchAppWithBundleIdentifier:options:additionalEventParamDescriptor:launchIdentifier:">());
    ReplaceGuarded<&URLForBundleIdentifier>(workspace, Sel<"URLForApplicationWithBundleIdentifier:">());
    ReplaceGuarded<&URLForApplicationToOpen>(workspace, Sel<"URLForApplicationToOpenURL:">());
    ReplaceGuarded<&RevealURLs>(workspace, Sel<"activateFileViewerSelectingURLs:">());
    ReplaceGuarded<&SelectFileRooted>(workspace, Sel<"selectFile:inFileViewerRootedAtPath:">());
    ReplaceGuarded<&ShowSearchResults>(workspace, Sel<"showSearchResultsForQueryString:">());
}

}  // namespace completions

}  // namespace platform::gnustep::gui
