// The workspace's event sources, started with the first event source the
// library makes:
//
// - the display (RunningApplicationCompletions.cpp): its connection is
//   watched by the main run loop;
// - GIO's volume monitor (mounts and unmounts), logind on the system bus
//   (sleep, wake, power off, the session becoming active or not) and each
//   application's process end (a pidfd), on a GLib thread of their own
//   whose events reach the main thread through a queue and an eventfd.
//
// Each event is posted through the workspace centre's local path, so it is
// delivered in this process before the post returns, with live objects
// under the workspace's keys. GNUstep's own application posts, which every
// GNUstep application sends through gdnc (keyed by process id, without the
// application object), are dropped on arrival so that each event comes once.
#include <gio/gio.h>
#include <glib-unix.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "framework/core/Immortal.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/RunningApplications.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"

namespace platform::gnustep::gui::apps {

namespace {

using objc::Sel;

struct EventQueue {
    std::mutex lock;
    std::deque<WorkspaceEvent> events;
    int wake = -1;  // eventfd the main run loop watches
    int display = -1;
    GMainContext* context = nullptr;  // the one the GLib thread runs
};

EventQueue& Queue() {
    static framework::Immortal<EventQueue> queue;  // the GLib thread uses it until the program ends
    return queue.Get();
}

void WakeMainThread() {
    const uint64_t one = 1;
    if (Queue().wake >= 0) [[maybe_unused]] const ssize_t n = ::write(Queue().wake, &one, sizeof one);
}

// --- the main thread's watcher ---

void SourcesReceivedEvent(id, SEL, void* data, int, void*, id) {
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(data));
    EventQueue& queue = Queue();
    if (fd == queue.wake) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(queue.wake, &count, sizeof count);
        std::deque<WorkspaceEvent> events;
        {
            const std::lock_guard lock(queue.lock);
            events.swap(queue.events);
        }
        for (const WorkspaceEvent& event : events) PostWorkspaceEvent(event);
    }
    // Events that another request read into Xlib's queue leave the
    // connection quiet: look there on every wake-up.
    if (queue.display >= 0) HandleDisplayEvents();
}

Class SourcesWatcherClass() {
    static const Class cls = [] {
        constexpr const char* name = "HBWorkspaceEventWatcher";
        objc::ClassBuilder builder(objc::CachedClass<"NSObject">(), name);
        if (!builder.IsValid()) return objc::ClassNamed(name);
        builder.AddMethod<&SourcesReceivedEvent>(Sel<"receivedEvent:type:extra:forMode:">());
        return builder.Register();
    }();
    return cls;
}

void SourcesWatch(int fd) {
    // Never released: the run loop does not retain it and may fire it until
    // the process ends.
    static const framework::Immortal<objc::StrongId> watcher(objc::StrongId::Adopt(
        Msg<id>(Msg<id>(objc::AsId(SourcesWatcherClass()), Sel<"alloc">()), Sel<"init">())));
    const id loop = Msg<id>(objc::AsId(objc::CachedClass<"NSRunLoop">()), Sel<"currentRunLoop">());
    constexpr int kReadableDescriptor = 0;  // GNUstep's ET_RDESC
    for (const char* mode : {"NSDefaultRunLoopMode", "NSModalPanelRunLoopMode", "NSEventTrackingRunLoopMode"}) {
        const objc::StrongId name = objc::MakeString(mode);
        Msg<void, void*, int, id, id>(loop, Sel<"addEvent:type:watcher:forMode:">(),
                                      reinterpret_cast<void*>(static_cast<intptr_t>(fd)), kReadableDescriptor,
                                      watcher->Get(), name.Get());
    }
}

// --- GNUstep's own posts ---

IMP originalRemoteNotification = nullptr;

void DropOwnApplicationPosts(id self, SEL cmd, id notification) {
    static constexpr std::array<std::string_view, 7> kApplicationNames = {
        "NSWorkspaceWillLaunchApplicationNotification",   "NSWorkspaceDidLaunchApplicationNotification",
        "NSWorkspaceDidTerminateApplicationNotification", "NSWorkspaceDidHideApplicationNotification",
        "NSWorkspaceDidUnhideApplicationNotification",    "NSWorkspaceDidActivateApplicationNotification",
        "NSWorkspaceDidDeactivateApplicationNotification",
    };
    if (notification != nullptr) {
        const std::string name = objc::StringToUTF8(Msg<id>(notification, Sel<"name">()));
        for (const std::string_view known : kApplicationNames) {
            if (name == known) return;
        }
    }
    if (originalRemoteNotification != nullptr) CallImp<void, id>(originalRemoteNotification, self, cmd, notification);
}

// --- the GLib thread ---

void SourcesQueue(WorkspaceEvent event) {
    {
        const std::lock_guard lock(Queue().lock);
        Queue().events.push_back(std::move(event));
    }
    WakeMainThread();
}

void SourcesMount(const char* name, GMount* mount) {
    WorkspaceEvent event;
    event.name = name;
    if (GFile* root = g_mount_get_root(mount)) {
        if (char* path = g_file_get_path(root)) {
            event.volumePath = path;
            g_free(path);
        }
        g_object_unref(root);
    }
    if (char* label = g_mount_get_name(mount)) {
        event.volumeName = label;
        g_free(label);
    }
    if (!event.volumePath.empty()) SourcesQueue(std::move(event));
}

void SourcesMountAdded(GVolumeMonitor*, GMount* mount, gpointer) { SourcesMount("NSWorkspaceDidMountNotification", mount); }
void SourcesMountPreUnmount(GVolumeMonitor*, GMount* mount, gpointer) {
    SourcesMount("NSWorkspaceWillUnmountNotification", mount);
}
void SourcesMountRemoved(GVolumeMonitor*, GMount* mount, gpointer) {
    SourcesMount("NSWorkspaceDidUnmountNotification", mount);
}

void SourcesPlain(const char* name) {
    WorkspaceEvent event;
    event.name = name;
    SourcesQueue(std::move(event));
}

void SourcesLogindManager(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                          GVariant* parameters, gpointer) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean starting = FALSE;
    g_variant_get(parameters, "(b)", &starting);
    const std::string_view name = signal;
    if (name == "PrepareForSleep") {
        SourcesPlain(starting ? "NSWorkspaceWillSleepNotification" : "NSWorkspaceDidWakeNotification");
    } else if (name == "PrepareForShutdown" && starting) {
        SourcesPlain("NSWorkspaceWillPowerOffNotification");
    }
}

void SourcesLogindSession(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                          gpointer) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    const char* interface = nullptr;
    GVariant* changed = nullptr;
    g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, nullptr);
    if (std::string_view(interface) == "org.freedesktop.login1.Session") {
        gboolean active = FALSE;
        if (g_variant_lookup(changed, "Active", "b", &active)) {
            SourcesPlain(active ? "NSWorkspaceSessionDidBecomeActiveNotification"
                                : "NSWorkspaceSessionDidResignActiveNotification");
        }
    }
    g_variant_unref(changed);
}

constexpr const char* kLogindName = "org.freedesktop.login1";

// logind's object of this process's session; empty without one.
std::string SourcesSessionPath(GDBusConnection* bus) {
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_sync(
        bus, kLogindName, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "GetSessionByPID",
        g_variant_new("(u)", static_cast<guint32>(::getpid())), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        5000, nullptr, &error);
    if (answer == nullptr) {
        g_clear_error(&error);
        return {};
    }
    const char* path = nullptr;
    g_variant_get(answer, "(&o)", &path);
    std::string session = path != nullptr ? path : "";
    g_variant_unref(answer);
    return session;
}

void SourcesListenToLogind() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return;
    }
    // A bus that goes away (restarted, or a test's own) must not end the
    // program, as GIO's shared connections do by default.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // Kept for the program: the subscriptions live as long as the bus.
    g_dbus_connection_signal_subscribe(bus, kLogindName, "org.freedesktop.login1.Manager", nullptr,
                                       "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                       &SourcesLogindManager, nullptr, nullptr);
    const std::string session = SourcesSessionPath(bus);
    if (!session.empty()) {
        g_dbus_connection_signal_subscribe(bus, kLogindName, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                           session.c_str(), "org.freedesktop.login1.Session", G_DBUS_SIGNAL_FLAGS_NONE,
                                           &SourcesLogindSession, nullptr, nullptr);
    }
}

struct ProcessWatch {
    pid_t pid;
    uint64_t start;
    int fd;
};

gboolean SourcesProcessEnded(gint, GIOCondition, gpointer data) {
    const auto* watch = static_cast<const ProcessWatch*>(data);
    WorkspaceEvent event;
    event.name = "NSWorkspaceDidTerminateApplicationNotification";
    event.pid = watch->pid;
    event.start = watch->start;
    SourcesQueue(std::move(event));
    return G_SOURCE_REMOVE;
}

void SourcesForgetWatch(gpointer data) {
    auto* watch = static_cast<ProcessWatch*>(data);
    ::close(watch->fd);
    delete watch;  // NOLINT: owned by the GLib source
}

void SourcesThread(GMainLoop* loop, const std::shared_ptr<std::promise<void>>& ready) {
    GVolumeMonitor* volumes = g_volume_monitor_get();
    g_signal_connect(volumes, "mount-added", G_CALLBACK(&SourcesMountAdded), nullptr);
    g_signal_connect(volumes, "mount-pre-unmount", G_CALLBACK(&SourcesMountPreUnmount), nullptr);
    g_signal_connect(volumes, "mount-removed", G_CALLBACK(&SourcesMountRemoved), nullptr);
    SourcesListenToLogind();
    ready->set_value();
    g_main_loop_run(loop);  // until the program ends
}

gboolean SourcesQuit(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

// The GLib thread, ended with the program (a static's destructor, before
// main's caller exits): a quit queued on its context stops its loop (also
// when the loop has not begun yet) and the thread is joined, so that no
// thread of ours outlives the program's end. The worker threads that GLib
// starts for GIO and GDBus stay: GLib offers no way to end them.
struct SourcesRunner {
    SourcesRunner() = default;
    SourcesRunner(const SourcesRunner&) = delete;
    SourcesRunner& operator=(const SourcesRunner&) = delete;
    ~SourcesRunner() {
        if (!thread.joinable()) return;
        if (::getpid() != process) {  // a forked child has no such thread
            thread.detach();
            return;
        }
        GSource* quit = g_idle_source_new();
        g_source_set_callback(quit, &SourcesQuit, loop, nullptr);
        g_source_attach(quit, g_main_loop_get_context(loop));
        g_source_unref(quit);
        thread.join();
        g_main_loop_unref(loop);
    }

    GMainLoop* loop = nullptr;
    std::thread thread;
    pid_t process = ::getpid();
};

}  // namespace

void QueueWorkspaceEvent(WorkspaceEvent event) { SourcesQueue(std::move(event)); }

void WakeWorkspaceEvents() { WakeMainThread(); }

void WatchProcessEnd(pid_t pid, uint64_t start) {
    GMainContext* context = Queue().context;
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0 || context == nullptr) {
        if (fd >= 0) ::close(fd);
        WorkspaceEvent event;
        event.name = "NSWorkspaceDidTerminateApplicationNotification";
        event.pid = pid;
        event.start = start;
        if (fd < 0 && errno == ESRCH) SourcesQueue(std::move(event));
        return;
    }
    GSource* source = g_unix_fd_source_new(fd, G_IO_IN);
    g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(&SourcesProcessEnded)),
                          new ProcessWatch{pid, start, fd},  // NOLINT: freed by SourcesForgetWatch
                          &SourcesForgetWatch);
    g_source_attach(source, context);
    g_source_unref(source);
}

void StartWorkspaceEvents() {
    static std::once_flag once;
    std::call_once(once, [] {
        EventQueue& queue = Queue();
        queue.wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        // GLib's global context, run by the thread below: GIO's mount
        // monitor reports there and nowhere else (measured: a thread's own
        // context never hears of a mount).
        queue.context = g_main_context_default();
        // GNUstep's application posts are dropped from now on.
        const id workspace = Msg<id>(objc::AsId(objc::CachedClass<"NSWorkspace">()), Sel<"sharedWorkspace">());
        const id center = workspace != nullptr ? Msg<id>(workspace, Sel<"notificationCenter">()) : nullptr;
        if (center != nullptr) {
            const Class centerClass = object_getClass(center);
            if (class_getInstanceMethod(centerClass, Sel<"_handleRemoteNotification:">()) != nullptr) {
                originalRemoteNotification =
                    ReplaceGuarded<&DropOwnApplicationPosts>(centerClass, Sel<"_handleRemoteNotification:">());
            }
        }
        auto ready = std::make_shared<std::promise<void>>();
        std::future<void> started = ready->get_future();
        static SourcesRunner runner;
        runner.loop = g_main_loop_new(queue.context, FALSE);
        runner.thread = std::thread([loop = runner.loop, ready] { SourcesThread(loop, ready); });
        // The display's first look may name applications whose ends are
        // watched on the GLib thread, so it comes once that thread runs.
        started.wait_for(std::chrono::seconds(10));
        if (queue.wake >= 0) SourcesWatch(queue.wake);
        queue.display = OpenDisplayEvents();
        if (queue.display >= 0) SourcesWatch(queue.display);
    });
}

}  // namespace platform::gnustep::gui::apps
