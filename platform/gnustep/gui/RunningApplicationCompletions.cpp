// gnustep-gui 0.29's NSRunningApplication answers nil, 0 or NO for
// everything. Here an application is this process or one that owns a
// top-level window on the display, read through an X connection of this
// file's own:
//
// - the window's process: X-Resource's client ids, else _NET_WM_PID
//   (GNUstep's windows set none);
// - one platform object per process and start time (an instance of
//   HBRunningApplication, a subclass made here), so that two answers for one
//   application are one object and a reused process id is another one;
// - identity: X.app/Contents/Info.plist beside the executable, else the
//   desktop entry that matches WM_CLASS or the executable (its id without
//   ".desktop" is the bundle identifier), else WM_CLASS; executable, launch
//   date and architecture from /proc and the ELF header;
// - finished launching once one of its windows was mapped; terminated once
//   its process is gone (a zombie counts as gone);
// - active: owner of _NET_ACTIVE_WINDOW, else of the input focus; hidden:
//   every managed window iconic; policy 0 with a window, else 2;
// - activate by the EWMH request, else raise and focus; hide and unhide by
//   ICCCM iconify (unmap without a window manager) and map; terminate by
//   SIGTERM, force by SIGKILL.
//
// The display's events (windows coming and going, the active window, window
// states, the current desktop, the screen saver) become workspace
// notifications here too (HandleDisplayEvents).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/scrnsaver.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/Immortal.h"
#include "framework/core/SystemCalls.h"
#include "platform/gnustep/ElfHeader.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/ProcessStat.h"
#include "platform/gnustep/gui/RunningApplications.h"
#include "platform/gnustep/gui/SideConnectionErrors.h"
#include "platform/gnustep/gui/WorkspaceSupport.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"

namespace platform::gnustep::gui {

namespace {

using objc::NSInteger;
using objc::Sel;

// --- processes (/proc) ---

// The start time of a live process; none for one that is gone or a zombie.
std::optional<ProcessStat> RunningProcessStat(pid_t pid) {
    std::optional<ProcessStat> stat = ReadProcessStat(pid);
    if (stat && (stat->state == 'Z' || stat->state == 'X')) return std::nullopt;
    return stat;
}

double RunningBootTime() {
    static const double boot = [] {
        std::ifstream file("/proc/stat");
        std::string word;
        while (file >> word) {
            if (word == "btime") {
                double seconds = 0;
                file >> seconds;
                return seconds;
            }
        }
        return 0.0;
    }();
    return boot;
}

std::string RunningExecutable(pid_t pid) {
    std::string buffer(4096, '\0');
    const ssize_t length = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buffer.data(), buffer.size());
    if (length <= 0) return {};
    buffer.resize(static_cast<size_t>(length));
    constexpr std::string_view kDeleted = " (deleted)";
    if (buffer.size() > kDeleted.size() && buffer.compare(buffer.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
        buffer.resize(buffer.size() - kDeleted.size());
    }
    return buffer;
}

std::string RunningFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

std::string RunningLastName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// --- identity ---

// The top-level strings of an XML property list's dictionary. Read with
// libxml2 rather than GNUstep's reader, which other programs' files could
// crash; a binary list gives nothing.
std::map<std::string, std::string> RunningPlistStrings(const std::string& path) {
    std::map<std::string, std::string> strings;
    // Another user's bundle may hold anything there: a FIFO (libxml2's
    // reader waited in open() for a writer, and the workspace's list of
    // applications with it) or a file of any size.
    constexpr size_t kLargest = 4u << 20;
    std::string bytes;
    if (framework::ReadFileWhole(path.c_str(), bytes, 0, kLargest) != 0) return strings;
    xmlDocPtr document = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), path.c_str(), nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (document == nullptr) return strings;
    const xmlNode* root = xmlDocGetRootElement(document);
    const xmlNode* dict = nullptr;
    for (const xmlNode* node = root != nullptr ? root->children : nullptr; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST "dict") == 0) dict = node;
    }
    std::string key;
    for (const xmlNode* node = dict != nullptr ? dict->children : nullptr; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        xmlChar* content = xmlNodeGetContent(node);
        const std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
        xmlFree(content);
        if (xmlStrcmp(node->name, BAD_CAST "key") == 0) {
            key = text;
        } else {
            if (xmlStrcmp(node->name, BAD_CAST "string") == 0 && !key.empty()) strings[key] = text;
            key.clear();
        }
    }
    xmlFreeDoc(document);
    return strings;
}

struct RunningIdentity {
    std::string bundlePath;  // X.app, or the desktop entry's file
    std::string bundleIdentifier;
    std::string name;
};

std::optional<RunningIdentity> RunningBundleIdentity(const std::string& executable) {
    const std::string contents = RunningFolderOf(RunningFolderOf(executable));
    if (RunningLastName(contents) != "Contents") return std::nullopt;
    const std::string bundle = RunningFolderOf(contents);
    if (bundle.empty() || ::access((contents + "/Info.plist").c_str(), R_OK) != 0) return std::nullopt;
    const auto info = RunningPlistStrings(contents + "/Info.plist");
    RunningIdentity identity;
    identity.bundlePath = bundle;
    if (const auto found = info.find("CFBundleIdentifier"); found != info.end()) identity.bundleIdentifier = found->second;
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
        if (const auto found = info.find(key); found != info.end() && !found->second.empty()) {
            identity.name = found->second;
            break;
        }
    }
    if (identity.name.empty()) {
        identity.name = RunningLastName(bundle);
        if (identity.name.size() > 4 && identity.name.compare(identity.name.size() - 4, 4, ".app") == 0) {
            identity.name.resize(identity.name.size() - 4);
        }
    }
    return identity;
}

std::string RunningLower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string RunningRealPath(const std::string& path) {
    if (path.empty()) return {};
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string answer(resolved);
    std::free(resolved);
    return answer;
}

// The desktop entry whose StartupWMClass or id is the window's class (or
// instance name), else whose program is the executable.
std::optional<RunningIdentity> RunningDesktopIdentity(const std::string& wmClass, const std::string& wmName,
                                                      const std::string& executable) {
    GList* all = g_app_info_get_all();
    const std::string realExecutable = RunningRealPath(executable);
    GDesktopAppInfo* byClass = nullptr;
    GDesktopAppInfo* byProgram = nullptr;
    for (GList* item = all; item != nullptr; item = item->next) {
        if (!G_IS_DESKTOP_APP_INFO(item->data)) continue;
        auto* entry = G_DESKTOP_APP_INFO(item->data);
        const char* idText = g_app_info_get_id(G_APP_INFO(entry));
        std::string id = idText != nullptr ? idText : "";
        if (id.size() > 8 && id.compare(id.size() - 8, 8, ".desktop") == 0) id.resize(id.size() - 8);
        const char* startup = g_desktop_app_info_get_startup_wm_class(entry);
        const bool classMatches =
            (!wmClass.empty() && ((startup != nullptr && (wmClass == startup || wmName == startup)) ||
                                  RunningLower(id) == RunningLower(wmClass) || RunningLower(id) == RunningLower(wmName)));
        if (classMatches && byClass == nullptr) byClass = entry;
        if (byProgram == nullptr && !realExecutable.empty()) {
            const char* program = g_app_info_get_executable(G_APP_INFO(entry));
            if (program != nullptr && program[0] != '\0') {
                gchar* found = g_find_program_in_path(program);
                if (found != nullptr && RunningRealPath(found) == realExecutable) byProgram = entry;
                g_free(found);
            }
        }
    }
    std::optional<RunningIdentity> identity;
    if (GDesktopAppInfo* entry = byClass != nullptr ? byClass : byProgram; entry != nullptr) {
        identity.emplace();
        const char* file = g_desktop_app_info_get_filename(entry);
        identity->bundlePath = file != nullptr ? file : "";
        std::string id = g_app_info_get_id(G_APP_INFO(entry)) != nullptr ? g_app_info_get_id(G_APP_INFO(entry)) : "";
        if (id.size() > 8 && id.compare(id.size() - 8, 8, ".desktop") == 0) id.resize(id.size() - 8);
        identity->bundleIdentifier = id;
        const char* name = g_app_info_get_name(G_APP_INFO(entry));
        identity->name = name != nullptr ? name : id;
    }
    g_list_free_full(all, g_object_unref);
    return identity;
}

// --- the display ---

struct ClientWindow {
    Window window = 0;
    pid_t pid = 0;
    bool mapped = false;
    bool managed = false;  // has WM_STATE
    bool iconic = false;
    std::string wmClass;
    std::string wmName;
};

Display* gRunningDisplay = nullptr;

// The connection and the lock of every request on it. Never closed: it
// serves until the program ends.
std::mutex& RunningDisplayLock() {
    static std::mutex lock;
    return lock;
}

bool gRunningHasXRes = false;

Display* RunningDisplay() {
    static const bool opened = [] {
        gRunningDisplay = XOpenDisplay(nullptr);
        if (gRunningDisplay != nullptr) {
            int event = 0, error = 0;
            gRunningHasXRes = XResQueryExtension(gRunningDisplay, &event, &error) != False;
            // Errors of this file's requests (a window gone between two
            // requests) are expected.
            DropErrorsOf(gRunningDisplay);
        }
        return gRunningDisplay != nullptr;
    }();
    if (!opened) return nullptr;
    KeepSideErrorsHandled();
    return gRunningDisplay;
}

// The connection, held for one use of it. A request that waits for its
// reply reads the events that came before the reply into Xlib's queue,
// where the main thread's watcher of the connection does not see them until
// some later event comes. A window manager's WM_STATE change read so while
// the active window was asked for never became the unhide it stood for. So
// each use, on its way out, wakes the watcher when events wait there.
class RunningDisplayUse {
public:
    RunningDisplayUse() : lock_(RunningDisplayLock()), display_(RunningDisplay()) {}
    ~RunningDisplayUse() {
        if (display_ != nullptr && XQLength(display_) > 0) apps::WakeWorkspaceEvents();
    }
    RunningDisplayUse(const RunningDisplayUse&) = delete;
    RunningDisplayUse& operator=(const RunningDisplayUse&) = delete;
    Display* Get() const { return display_; }

private:
    const std::lock_guard<std::mutex> lock_;
    Display* const display_;
};

Atom RunningAtom(Display* display, const char* name) { return XInternAtom(display, name, False); }

std::optional<unsigned long> RunningCardinal(Display* display, Window window, const char* property, Atom type) {
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> item;
    if (XGetWindowProperty(display, window, RunningAtom(display, property), 0, 1, False, type, &actualType,
                           &actualFormat, &count, &after, &data) == Success &&
        data != nullptr && actualFormat == 32 && count > 0) {
        item = reinterpret_cast<unsigned long*>(data)[0];
    }
    if (data != nullptr) XFree(data);
    return item;
}

pid_t RunningWindowPid(Display* display, Window window) {
    if (gRunningHasXRes) {
        XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
        long count = 0;
        XResClientIdValue* values = nullptr;
        pid_t pid = 0;
        if (XResQueryClientIds(display, 1, &spec, &count, &values) == Success) {
            for (long i = 0; i < count; ++i) {
                if (XResGetClientIdType(&values[i]) == XRES_CLIENT_ID_PID) pid = XResGetClientPid(&values[i]);
            }
            XResClientIdsDestroy(count, values);
        }
        if (pid > 0) return pid;
    }
    const auto property = RunningCardinal(display, window, "_NET_WM_PID", XA_CARDINAL);
    return property ? static_cast<pid_t>(*property) : 0;
}

std::optional<unsigned long> RunningWmState(Display* display, Window window) {
    const Atom state = RunningAtom(display, "WM_STATE");
    return RunningCardinal(display, window, "WM_STATE", state);
}

// The client window in a top-level window: itself when it has WM_STATE,
// else the first descendant (two levels: a frame and its parts) that has
// it; none when there is none.
Window RunningFindClient(Display* display, Window window, int depth) {
    if (RunningWmState(display, window)) return window;
    if (depth == 0) return 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) found = RunningFindClient(display, children[i], depth - 1);
    if (children != nullptr) XFree(children);
    return found;
}

// Every client window on the display (lock held).
std::vector<ClientWindow> RunningClients(Display* display) {
    std::vector<ClientWindow> clients;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return clients;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes top{};
        if (XGetWindowAttributes(display, children[i], &top) == 0) continue;
        if (top.override_redirect != False || top.c_class == InputOnly) continue;
        ClientWindow client;
        client.window = RunningFindClient(display, children[i], 2);
        client.managed = client.window != 0;
        if (client.window == 0) client.window = children[i];
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, client.window, &attributes) == 0) continue;
        client.mapped = attributes.map_state == IsViewable;
        if (client.managed) {
            constexpr unsigned long kIconic = 3;
            client.iconic = RunningWmState(display, client.window) == kIconic;
        }
        client.pid = RunningWindowPid(display, client.window);
        if (client.pid <= 0) continue;
        XClassHint hint{};
        if (XGetClassHint(display, client.window, &hint) != 0) {
            if (hint.res_class != nullptr) client.wmClass = hint.res_class;
            if (hint.res_name != nullptr) client.wmName = hint.res_name;
            XFree(hint.res_class);
            XFree(hint.res_name);
        }
        // A window seen at its creation may not be named yet: its client
        // sets WM_CLASS before it maps it, in requests the server may run
        // after this look. It counts once it is named or mapped (its map
        // brings another look), since the class that names a process is
        // read once, when the process is first seen.
        if (!client.mapped && client.wmClass.empty() && client.wmName.empty()) continue;
        clients.push_back(std::move(client));
    }
    if (children != nullptr) XFree(children);
    return clients;
}

std::vector<ClientWindow> RunningClientsNow() {
    const RunningDisplayUse use;
    Display* display = use.Get();
    if (display == nullptr) return {};
    return RunningClients(display);
}

bool RunningWindowManagerRuns(Display* display) {
    const auto check = RunningCardinal(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (!check || *check == 0) return false;
    const auto own = RunningCardinal(display, *check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return own && *own == *check;
}

bool RunningViewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// The process of the active window: _NET_ACTIVE_WINDOW, else the focus's
// top-level window (lock held). The property counts only while a window
// manager keeps it and only for a shown window: it goes on naming a window
// that is gone until the window manager learns so (or for good, once the
// manager has left), and the server hands that window's number to the next
// client's first window, which would count as active before it is even
// named or shown.
pid_t RunningActivePid(Display* display) {
    const Window root = DefaultRootWindow(display);
    if (const auto active = RunningCardinal(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
        active && *active != 0 && RunningWindowManagerRuns(display) && RunningViewable(display, *active)) {
        return RunningWindowPid(display, *active);
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == root) return 0;
    // Up to the root's child, whose client names the process.
    for (Window window = focus;;) {
        Window rootOut = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &rootOut, &parent, &children, &count) == 0) return 0;
        if (children != nullptr) XFree(children);
        if (parent == root || parent == 0) {
            const Window client = RunningFindClient(display, window, 2);
            return RunningWindowPid(display, client != 0 ? client : window);
        }
        window = parent;
    }
}

// --- the platform objects ---

struct RunningAppState {
    pid_t pid = 0;
    uint64_t start = 0;
    double launchDate = 0;  // seconds since 1970
    std::string executable;
    int64_t architecture = 0;
    RunningIdentity identity;
    bool finished = false;          // guarded by the registry's lock
    bool hiddenUnmanaged = false;   // hidden by unmapping, without a window manager
};

constexpr const char* kRunningStateVariable = "hbRunningState";

Class RunningAppClass();

RunningAppState* RunningStateOf(id self) {
    static const ptrdiff_t offset = objc::InstanceVariableOffset(RunningAppClass(), kRunningStateVariable);
    if (self == nullptr || offset < 0 || object_getClass(self) != RunningAppClass()) return nullptr;
    return *reinterpret_cast<RunningAppState**>(reinterpret_cast<char*>(self) + offset);
}

struct RunningRegistry {
    std::mutex lock;
    std::map<std::pair<pid_t, uint64_t>, objc::StrongId> apps;
};

RunningRegistry& RunningApps() {
    static framework::Immortal<RunningRegistry> registry;  // lives for the program
    return registry.Get();
}

void RunningFillState(RunningAppState& state, const std::string& wmClass, const std::string& wmName) {
    state.executable = RunningExecutable(state.pid);
    state.launchDate = RunningBootTime() + static_cast<double>(state.start) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    if (const auto header = ElfHeaderOfFile("/proc/" + std::to_string(state.pid) + "/exe")) {
        state.architecture = ElfArchitecture(*header);
    }
    if (auto bundle = RunningBundleIdentity(state.executable)) {
        state.identity = std::move(*bundle);
    } else if (auto entry = RunningDesktopIdentity(wmClass, wmName, state.executable)) {
        state.identity = std::move(*entry);
    } else {
        state.identity.name = !wmClass.empty() ? wmClass : RunningLastName(state.executable);
    }
}

// The one object of the process as it runs now (nil when it is gone),
// made on first use; `wmClass` and `wmName` help name a new one.
id RunningAppFor(pid_t pid, const std::string& wmClass = {}, const std::string& wmName = {}) {
    const auto stat = RunningProcessStat(pid);
    if (!stat) return nullptr;
    RunningRegistry& registry = RunningApps();
    const std::pair<pid_t, uint64_t> key{pid, stat->start};
    {
        const std::lock_guard lock(registry.lock);
        if (const auto found = registry.apps.find(key); found != registry.apps.end()) return found->second.Get();
    }
    // Named outside the lock: GIO's look-up reads files.
    auto state = std::make_unique<RunningAppState>();
    state->pid = pid;
    state->start = stat->start;
    std::string cls = wmClass, name = wmName;
    if (cls.empty() && name.empty()) {
        for (const ClientWindow& client : RunningClientsNow()) {
            if (client.pid == pid && !client.wmClass.empty()) {
                cls = client.wmClass;
                name = client.wmName;
                break;
            }
        }
    }
    RunningFillState(*state, cls, name);
    const id object = Msg<id>(Msg<id>(objc::AsId(RunningAppClass()), Sel<"alloc">()), Sel<"init">());
    if (object == nullptr) return nullptr;
    static const ptrdiff_t offset = objc::InstanceVariableOffset(RunningAppClass(), kRunningStateVariable);
    *reinterpret_cast<RunningAppState**>(reinterpret_cast<char*>(object) + offset) = state.release();
    objc::StrongId held = objc::StrongId::Adopt(object);
    const std::lock_guard lock(registry.lock);
    // A reused process id: the earlier process's object leaves.
    for (auto it = registry.apps.begin(); it != registry.apps.end();) {
        it = it->first.first == pid && it->first.second != key.second ? registry.apps.erase(it) : std::next(it);
    }
    const auto [at, inserted] = registry.apps.emplace(key, std::move(held));
    return at->second.Get();
}

// Retained and autoreleased, so that the caller's pool keeps it even when
// the registry lets it go.
id RunningAnswer(id object) {
    if (object == nullptr) return nullptr;
    return Msg<id>(Msg<id>(object, Sel<"retain">()), Sel<"autorelease">());
}

// The processes with a window, and this one, in launch order.
// The registry's object of the process while it runs: an application seen
// with a window stays one while a window manager reparents its windows.
id RunningKnownApp(pid_t pid) {
    const auto stat = RunningProcessStat(pid);
    if (!stat) return nullptr;
    RunningRegistry& registry = RunningApps();
    const std::lock_guard lock(registry.lock);
    const auto found = registry.apps.find({pid, stat->start});
    return found != registry.apps.end() ? found->second.Get() : nullptr;
}

std::vector<id> RunningAllApps() {
    std::set<pid_t> seen{::getpid()};
    std::vector<id> apps{RunningAppFor(::getpid())};
    for (const ClientWindow& client : RunningClientsNow()) {
        if (!seen.insert(client.pid).second) continue;
        if (const id app = RunningAppFor(client.pid, client.wmClass, client.wmName)) apps.push_back(app);
    }
    // An application seen before is one until its process ends, as for a
    // look-up by its process: while a window manager reparents its window
    // (no window of it is found for that moment) and once it has closed its
    // windows. A list of this moment's windows alone left it out.
    std::vector<pid_t> known;
    {
        RunningRegistry& registry = RunningApps();
        const std::lock_guard lock(registry.lock);
        for (const auto& entry : registry.apps) known.push_back(entry.first.first);
    }
    for (const pid_t pid : known) {
        if (!seen.insert(pid).second) continue;
        if (const id app = RunningKnownApp(pid)) apps.push_back(app);
    }
    apps.erase(std::remove(apps.begin(), apps.end(), nullptr), apps.end());
    std::stable_sort(apps.begin(), apps.end(), [](id a, id b) {
        const RunningAppState* first = RunningStateOf(a);
        const RunningAppState* second = RunningStateOf(b);
        return first->start < second->start;
    });
    return apps;
}

id RunningArray(const std::vector<id>& objects) {
    const id array = Msg<id>(objc::AsId(objc::CachedClass<"NSMutableArray">()), Sel<"array">());
    for (const id object : objects) Msg<void, id>(array, Sel<"addObject:">(), object);
    return array;
}

id RunningString(const std::string& text) {
    if (text.empty()) return nullptr;
    return Msg<id>(objc::AsId(objc::CachedClass<"NSString">()), Sel<"stringWithUTF8String:">(), text.c_str());
}

id RunningFileURL(const std::string& path, bool folder) {
    if (path.empty()) return nullptr;
    return Msg<id, id, BOOL>(objc::AsId(objc::CachedClass<"NSURL">()), Sel<"fileURLWithPath:isDirectory:">(),
                             RunningString(path), folder ? YES : NO);
}

// --- instance methods ---

int AppPid(id self, SEL) {
    const RunningAppState* state = RunningStateOf(self);
    return state != nullptr ? state->pid : 0;
}

bool RunningGone(const RunningAppState& state) {
    const auto stat = RunningProcessStat(state.pid);
    return !stat || stat->start != state.start;
}

BOOL AppTerminated(id self, SEL) {
    const RunningAppState* state = RunningStateOf(self);
    return state == nullptr || RunningGone(*state) ? YES : NO;
}

std::vector<ClientWindow> RunningWindowsOf(const RunningAppState& state) {
    std::vector<ClientWindow> windows;
    if (RunningGone(state)) return windows;
    for (ClientWindow& client : RunningClientsNow()) {
        if (client.pid == state.pid) windows.push_back(std::move(client));
    }
    return windows;
}

BOOL AppFinished(id self, SEL) {
    RunningAppState* state = RunningStateOf(self);
    if (state == nullptr) return NO;
    {
        const std::lock_guard lock(RunningApps().lock);
        if (state->finished) return YES;
    }
    const auto windows = RunningWindowsOf(*state);
    const bool mapped = std::any_of(windows.begin(), windows.end(), [](const ClientWindow& w) { return w.mapped; });
    const std::lock_guard lock(RunningApps().lock);
    if (mapped) state->finished = true;
    return state->finished ? YES : NO;
}

bool RunningHidden(const RunningAppState& state, const std::vector<ClientWindow>& windows) {
    bool managed = false;
    for (const ClientWindow& window : windows) {
        if (!window.managed) continue;
        managed = true;
        if (!window.iconic) return false;
    }
    if (managed) return true;
    const bool viewable = std::any_of(windows.begin(), windows.end(), [](const ClientWindow& w) { return w.mapped; });
    return state.hiddenUnmanaged && !viewable;
}

BOOL AppHidden(id self, SEL) {
    const RunningAppState* state = RunningStateOf(self);
    if (state == nullptr) return NO;
    return RunningHidden(*state, RunningWindowsOf(*state)) ? YES : NO;
}

BOOL AppActive(id self, SEL) {
    const RunningAppState* state = RunningStateOf(self);
    if (state == nullptr || RunningGone(*state)) return NO;
    const RunningDisplayUse use;
    Display* display = use.Get();
    return display != nullptr && RunningActivePid(display) == state->pid ? YES : NO;
}

NSInteger AppPolicy(id self, SEL) {
    const RunningAppState* state = RunningStateOf(self);
    constexpr NSInteger kRegular = 0, kProhibited = 2;
    return state != nullptr && !RunningWindowsOf(*state).empty() ? kRegular : kProhibited;
}

id AppName(id self, SEL) {
    const RunningAppState* state = RunningStateOf(self);
    return state != nullptr ? RunningString(state->identity.name) : nullptr;
}

id AppBundleIdentifier(id self, SEL) {
    const RunningAppState* state = RunningStateOf(self);
    return state != nullptr ? RunningString(state->identity.bundleIdentifier) : nullptr;
}

id AppBundleURL(id self, SEL) {
    const RunningAppState* state = RunningStateOf(self);
    if (state == nullptr) return nullptr;
    const std::string& path = state->identity.bundlePath;
    return RunningFileURL(path, path.size() > 4 && path.compare(path.size() - 4, 4, ".app") == 0);
}

id AppExecutableURL(id self, SEL) {
    const RunningAppState* state = RunningStateOf(self);
    return state != nullptr ? RunningFileURL(state->executable, false) : nullptr;
}

NSInteger AppArchitecture(id self, SEL) {
    const RunningAppState* state = RunningStateOf(self);
    return state != nullptr ? state->architecture : 0;
}

id AppLaunchDate(id self, SEL) {
    const RunningAppState* state = RunningStateOf(self);
    if (state == nullptr) return nullptr;
    return Msg<id, double>(objc::AsId(objc::CachedClass<"NSDate">()), Sel<"dateWithTimeIntervalSince1970:">(),
                           state->launchDate);
}

id AppIcon(id, SEL) { return nullptr; }

BOOL RunningSignal(id self, int signal) {
    const RunningAppState* state = RunningStateOf(self);
    if (state == nullptr || RunningGone(*state)) return NO;
    return ::kill(state->pid, signal) == 0 ? YES : NO;
}

BOOL AppTerminate(id self, SEL) { return RunningSignal(self, SIGTERM); }
BOOL AppForceTerminate(id self, SEL) { return RunningSignal(self, SIGKILL); }

void RunningClientMessage(Display* display, Window window, const char* type, long a, long b) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = RunningAtom(display, type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = a;
    event.xclient.data.l[1] = b;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

BOOL AppActivate(id self, SEL, NSInteger) {
    RunningAppState* state = RunningStateOf(self);
    if (state == nullptr) return NO;
    const auto windows = RunningWindowsOf(*state);
    const auto shown = std::find_if(windows.begin(), windows.end(), [](const ClientWindow& w) { return w.mapped; });
    if (shown == windows.end()) return NO;
    const RunningDisplayUse use;
    Display* display = use.Get();
    if (display == nullptr) return NO;
    if (RunningWindowManagerRuns(display)) {
        constexpr long kFromPager = 2;
        RunningClientMessage(display, shown->window, "_NET_ACTIVE_WINDOW", kFromPager, CurrentTime);
    } else {
        XRaiseWindow(display, shown->window);
        XSetInputFocus(display, shown->window, RevertToParent, CurrentTime);
    }
    XSync(display, False);
    return YES;
}

// Hides by iconifying (unmapping without a window manager) every shown
// window; unhides by mapping the windows hidden so. YES when a window was
// there to act on.
BOOL RunningSetHidden(id self, bool hide) {
    RunningAppState* state = RunningStateOf(self);
    if (state == nullptr) return NO;
    const auto windows = RunningWindowsOf(*state);
    const RunningDisplayUse use;
    Display* display = use.Get();
    if (display == nullptr) return NO;
    const bool manager = RunningWindowManagerRuns(display);
    bool any = false;
    for (const ClientWindow& window : windows) {
        const bool hidden = manager ? window.iconic : state->hiddenUnmanaged && !window.mapped;
        if (hide ? !window.mapped : !hidden) continue;
        any = true;
        if (!hide) {
            XMapRaised(display, window.window);
        } else if (manager) {
            XIconifyWindow(display, window.window, DefaultScreen(display));
        } else {
            XUnmapWindow(display, window.window);
        }
    }
    XSync(display, False);
    if (!manager) state->hiddenUnmanaged = hide && (any || state->hiddenUnmanaged);
    return any ? YES : NO;
}

BOOL AppHide(id self, SEL) { return RunningSetHidden(self, true); }
BOOL AppUnhide(id self, SEL) { return RunningSetHidden(self, false); }

void AppDealloc(id self, SEL cmd) {
    static const ptrdiff_t offset = objc::InstanceVariableOffset(RunningAppClass(), kRunningStateVariable);
    auto** slot = reinterpret_cast<RunningAppState**>(reinterpret_cast<char*>(self) + offset);
    delete *slot;  // NOLINT: the instance variable owns it
    *slot = nullptr;
    CallImp<void>(objc::SuperImplementation(RunningAppClass(), cmd), self, cmd);
}

Class RunningAppClass() {
    static const Class cls = [] {
        constexpr const char* name = "HBRunningApplication";
        objc::ClassBuilder builder(objc::CachedClass<"NSRunningApplication">(), name);
        if (!builder.IsValid()) return objc::ClassNamed(name);
        builder.AddInstanceVariable<RunningAppState*>(kRunningStateVariable);
        builder.AddMethod<&AppDealloc>(Sel<"dealloc">());
        builder.AddMethod<&AppPid>(Sel<"processIdentifier">());
        builder.AddMethod<&AppTerminated>(Sel<"isTerminated">());
        builder.AddMethod<&AppFinished>(Sel<"isFinishedLaunching">());
        builder.AddMethod<&AppHidden>(Sel<"isHidden">());
        builder.AddMethod<&AppActive>(Sel<"isActive">());
        builder.AddMethod<&AppActive>(Sel<"ownsMenuBar">());
        builder.AddMethod<&AppPolicy>(Sel<"activationPolicy">());
        builder.AddMethod<&AppName>(Sel<"localizedName">());
        builder.AddMethod<&AppBundleIdentifier>(Sel<"bundleIdentifier">());
        builder.AddMethod<&AppBundleURL>(Sel<"bundleURL">());
        builder.AddMethod<&AppExecutableURL>(Sel<"executableURL">());
        builder.AddMethod<&AppArchitecture>(Sel<"executableArchitecture">());
        builder.AddMethod<&AppLaunchDate>(Sel<"launchDate">());
        builder.AddMethod<&AppIcon>(Sel<"icon">());
        builder.AddMethod<&AppTerminate>(Sel<"terminate">());
        builder.AddMethod<&AppForceTerminate>(Sel<"forceTerminate">());
        builder.AddMethod<&AppActivate>(Sel<"activateWithOptions:">());
        builder.AddMethod<&AppHide>(Sel<"hide">());
        builder.AddMethod<&AppUnhide>(Sel<"unhide">());
        return builder.Register();
    }();
    return cls;
}

// --- class methods and the workspace's lists ---

id CurrentApp(id, SEL) { return RunningAnswer(RunningAppFor(::getpid())); }

id AppWithPid(id, SEL, int pid) {
    if (pid == ::getpid()) return RunningAnswer(RunningAppFor(pid));
    if (const id known = RunningKnownApp(pid)) return RunningAnswer(known);
    for (const ClientWindow& client : RunningClientsNow()) {
        if (client.pid == pid) return RunningAnswer(RunningAppFor(pid, client.wmClass, client.wmName));
    }
    return nullptr;
}

id AppsWithBundleIdentifier(id, SEL, id identifier) {
    const std::string wanted = identifier != nullptr ? objc::StringToUTF8(identifier) : "";
    std::vector<id> matching;
    for (const id app : RunningAllApps()) {
        const RunningAppState* state = RunningStateOf(app);
        if (!wanted.empty() && state->identity.bundleIdentifier == wanted) matching.push_back(app);
    }
    return RunningArray(matching);
}

id WorkspaceRunningApps(id, SEL) { return RunningArray(RunningAllApps()); }

id WorkspaceFrontmostApp(id, SEL) {
    pid_t active = 0;
    {
        const RunningDisplayUse use;
        if (Display* display = use.Get()) active = RunningActivePid(display);
    }
    return active > 0 ? RunningAnswer(RunningAppFor(active)) : nullptr;
}

// --- the display's events ---

// What the display showed at the last look, on the main thread.
struct DisplaySnapshot {
    std::map<std::pair<pid_t, uint64_t>, bool> hidden;  // each application seen, and whether it was hidden
    pid_t active = 0;
    std::set<Window> watched;  // client windows whose properties are selected
    std::optional<unsigned long> desktop;
    int screenSaverEvent = -1;
};

DisplaySnapshot& Snapshot() {
    static framework::Immortal<DisplaySnapshot> snapshot;  // lives for the program
    return snapshot.Get();
}

void RunningPostApp(const char* name, id app) {
    const id workspace = Msg<id>(objc::AsId(objc::CachedClass<"NSWorkspace">()), Sel<"sharedWorkspace">());
    const id info = Msg<id>(objc::AsId(objc::CachedClass<"NSMutableDictionary">()), Sel<"dictionary">());
    if (app != nullptr) {
        Msg<void, id, id>(info, Sel<"setObject:forKey:">(), app, RunningString("NSWorkspaceApplicationKey"));
        const id pid = Msg<id, int>(objc::AsId(objc::CachedClass<"NSNumber">()), Sel<"numberWithInt:">(), AppPid(app, nullptr));
        Msg<void, id, id>(info, Sel<"setObject:forKey:">(), pid, RunningString("NSApplicationProcessIdentifier"));
        if (const id appName = AppName(app, nullptr)) {
            Msg<void, id, id>(info, Sel<"setObject:forKey:">(), appName, RunningString("NSApplicationName"));
        }
    }
    workspace::PostWorkspaceNotification(workspace, name, info);
}

void RunningPostPlain(const char* name) {
    const id workspace = Msg<id>(objc::AsId(objc::CachedClass<"NSWorkspace">()), Sel<"sharedWorkspace">());
    workspace::PostWorkspaceNotification(workspace, name, nullptr);
}

// Looks at the windows again: new applications launched, hidden states
// changed. `post` is false for the first look.
void RunningRescan(bool post) {
    std::vector<ClientWindow> clients;
    {
        const RunningDisplayUse use;
        Display* display = use.Get();
        if (display == nullptr) return;
        clients = RunningClients(display);
        // Window states (WM_STATE) arrive as property changes of the clients.
        for (const ClientWindow& client : clients) {
            if (Snapshot().watched.insert(client.window).second) {
                XSelectInput(display, client.window, PropertyChangeMask | StructureNotifyMask);
            }
        }
        XFlush(display);
    }
    std::map<pid_t, std::vector<ClientWindow>> byPid;
    for (ClientWindow& client : clients) byPid[client.pid].push_back(std::move(client));
    DisplaySnapshot& snapshot = Snapshot();
    for (const auto& [pid, windows] : byPid) {
        const id app = RunningAppFor(pid, windows.front().wmClass, windows.front().wmName);
        RunningAppState* state = RunningStateOf(app);
        if (state == nullptr) continue;
        if (std::any_of(windows.begin(), windows.end(), [](const ClientWindow& w) { return w.mapped; })) {
            const std::lock_guard lock(RunningApps().lock);
            state->finished = true;
        }
        const bool hidden = RunningHidden(*state, windows);
        const std::pair<pid_t, uint64_t> key{state->pid, state->start};
        const auto seen = snapshot.hidden.find(key);
        if (seen == snapshot.hidden.end()) {
            snapshot.hidden.emplace(key, hidden);
            if (pid != ::getpid()) {
                apps::WatchProcessEnd(state->pid, state->start);
                if (post) RunningPostApp("NSWorkspaceDidLaunchApplicationNotification", app);
            }
        } else if (seen->second != hidden) {
            seen->second = hidden;
            if (post) {
                RunningPostApp(hidden ? "NSWorkspaceDidHideApplicationNotification"
                                      : "NSWorkspaceDidUnhideApplicationNotification",
                               app);
            }
        }
    }
}

void RunningCheckActive(bool post) {
    pid_t active = 0;
    {
        const RunningDisplayUse use;
        if (Display* display = use.Get()) active = RunningActivePid(display);
    }
    DisplaySnapshot& snapshot = Snapshot();
    if (active == snapshot.active) return;
    const pid_t previous = snapshot.active;
    snapshot.active = active;
    if (!post) return;
    if (previous > 0) {
        if (const id app = RunningAppFor(previous)) RunningPostApp("NSWorkspaceDidDeactivateApplicationNotification", app);
    }
    if (active > 0) {
        if (const id app = RunningAppFor(active)) RunningPostApp("NSWorkspaceDidActivateApplicationNotification", app);
    }
}

}  // namespace

namespace apps {

int OpenDisplayEvents() {
    int descriptor = -1;
    {
        const RunningDisplayUse use;
        Display* display = use.Get();
        if (display == nullptr) return -1;
        const Window root = DefaultRootWindow(display);
        XSelectInput(display, root, SubstructureNotifyMask | PropertyChangeMask | FocusChangeMask);
        int event = 0, error = 0;
        if (XScreenSaverQueryExtension(display, &event, &error) != False) {
            XScreenSaverSelectInput(display, root, ScreenSaverNotifyMask);
            Snapshot().screenSaverEvent = event + ScreenSaverNotify;
        }
        Snapshot().desktop = RunningCardinal(display, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL);
        XSync(display, False);
        descriptor = ConnectionNumber(display);
    }
    RunningRescan(false);
    RunningCheckActive(false);
    return descriptor;
}

void HandleDisplayEvents() {
    bool rescan = false, active = false, desktop = false;
    std::vector<bool> screenSaver;  // on (true) or off, in order
    {
        const RunningDisplayUse use;
        Display* display = use.Get();
        if (display == nullptr) return;
        const Atom activeAtom = RunningAtom(display, "_NET_ACTIVE_WINDOW");
        const Atom desktopAtom = RunningAtom(display, "_NET_CURRENT_DESKTOP");
        const Atom stateAtom = RunningAtom(display, "WM_STATE");
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            switch (event.type) {
                case CreateNotify:
                case DestroyNotify:
                case MapNotify:
                case UnmapNotify:
                case ReparentNotify:
                    rescan = true;
                    active = true;
                    break;
                case FocusIn:
                case FocusOut:
                    active = true;
                    break;
                case PropertyNotify:
                    if (event.xproperty.atom == activeAtom) active = true;
                    if (event.xproperty.atom == desktopAtom) desktop = true;
                    if (event.xproperty.atom == stateAtom) rescan = true;
                    break;
                default:
                    if (event.type == Snapshot().screenSaverEvent) {
                        const auto* notice = reinterpret_cast<const XScreenSaverNotifyEvent*>(&event);
                        if (notice->state == ScreenSaverOn) screenSaver.push_back(true);
                        if (notice->state == ScreenSaverOff) screenSaver.push_back(false);
                    }
                    break;
            }
        }
        if (desktop) {
            const auto now = RunningCardinal(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP", XA_CARDINAL);
            desktop = now != Snapshot().desktop;
            Snapshot().desktop = now;
        }
    }
    if (rescan) RunningRescan(true);
    if (active) RunningCheckActive(true);
    if (desktop) RunningPostPlain("NSWorkspaceActiveSpaceDidChangeNotification");
    for (const bool on : screenSaver) {
        RunningPostPlain(on ? "NSWorkspaceScreensDidSleepNotification" : "NSWorkspaceScreensDidWakeNotification");
    }
}

id ApplicationOfProcess(pid_t pid) { return RunningAnswer(RunningAppFor(pid)); }

void PostWorkspaceEvent(const WorkspaceEvent& event) {
    if (event.pid > 0) {
        const std::pair<pid_t, uint64_t> key{event.pid, event.start};
        id app = nullptr;
        objc::StrongId held;
        {
            RunningRegistry& registry = RunningApps();
            const std::lock_guard lock(registry.lock);
            if (const auto found = registry.apps.find(key); found != registry.apps.end()) {
                held = objc::StrongId::Retain(found->second.Get());
                app = held.Get();
            }
        }
        if (app == nullptr) return;
        RunningPostApp(event.name.c_str(), app);
        if (event.name == "NSWorkspaceDidTerminateApplicationNotification") {
            Snapshot().hidden.erase(key);
            objc::StrongId leaving;
            {
                const std::lock_guard lock(RunningApps().lock);
                if (const auto found = RunningApps().apps.find(key); found != RunningApps().apps.end()) {
                    leaving = std::move(found->second);
                    RunningApps().apps.erase(found);
                }
            }
        }
        return;
    }
    const id workspace = Msg<id>(objc::AsId(objc::CachedClass<"NSWorkspace">()), Sel<"sharedWorkspace">());
    id info = nullptr;
    if (!event.volumePath.empty()) {
        info = Msg<id>(objc::AsId(objc::CachedClass<"NSMutableDictionary">()), Sel<"dictionary">());
        Msg<void, id, id>(info, Sel<"setObject:forKey:">(), RunningFileURL(event.volumePath, true),
                          RunningString("NSWorkspaceVolumeURLKey"));
        const id name = Msg<id>(objc::AsId(objc::CachedClass<"NSString">()), Sel<"stringWithUTF8String:">(),
                                event.volumeName.c_str());
        Msg<void, id, id>(info, Sel<"setObject:forKey:">(), name, RunningString("NSWorkspaceVolumeLocalizedNameKey"));
        // GNUstep's own key of the path, for its readers.
        Msg<void, id, id>(info, Sel<"setObject:forKey:">(), RunningString(event.volumePath), RunningString("NSDevicePath"));
    }
    workspace::PostWorkspaceNotification(workspace, event.name.c_str(), info);
}

}  // namespace apps

namespace completions {

void RunningApplicationMembers() {
    const Class running = objc::CachedClass<"NSRunningApplication">();
    const Class workspace = objc::CachedClass<"NSWorkspace">();
    if (running == nullptr || workspace == nullptr || !FirstToComplete(running, "hostbindRunningApplications")) return;
    (void)RunningAppClass();
    const Class runningMeta = object_getClass(objc::AsId(running));
    ReplaceGuarded<&CurrentApp>(runningMeta, Sel<"currentApplication">());
    ReplaceGuarded<&AppWithPid>(runningMeta, Sel<"runningApplicationWithProcessIdentifier:">());
    ReplaceGuarded<&AppsWithBundleIdentifier>(runningMeta, Sel<"runningApplicationsWithBundleIdentifier:">());
    ReplaceGuarded<&WorkspaceRunningApps>(workspace, Sel<"runningApplications">());
    ReplaceGuarded<&WorkspaceFrontmostApp>(workspace, Sel<"frontmostApplication">());
    ReplaceGuarded<&WorkspaceFrontmostApp>(workspace, Sel<"menuBarOwningApplication">());
}

}  // namespace completions

}  // namespace platform::gnustep::gui
