// Running applications and the workspace's events, caused for real on a
// display of the test's own with openbox: X clients started here (found by
// process id, named by their window class, a desktop entry or an .app
// bundle, activated, hidden, ended), the screen saver forced on and off, the
// desktop switched, logind's signals sent by a stand-in that owns its name
// on a private bus standing for the system bus, and (as root) a volume
// mounted under /media. Every wait is on the event, with a deadline.
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cocoa/system/NSDate.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/system/Notifications.h"
#include "cocoa/workspace/NSRunningApplication.h"
#include "cocoa/workspace/NSWorkspace.h"
#include "framework/core/String.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/PrivateBus.h"
#include "support/RunLoopUntil.h"

// Spawn reads this at each call, so children started after SetUpTestSuite inherit the
// XDG_DATA_HOME and DBUS_SYSTEM_BUS_ADDRESS it sets.
extern char** environ;

namespace HOSTBIND_TEST_UNIT {

namespace {

namespace fs = std::filesystem;
using Cocoa::NSRunningApplication;
using Cocoa::NSWorkspace;
using framework::Ref;
using framework::String;

constexpr double kDeadline = 60;
// Both programs are handed to posix_spawn, which does not search PATH, so the build has to supply
// usable paths and not bare names.
const std::string kClient = HB_WORKSPACE_X_CLIENT;
const std::string kGNUstepApp = HB_WORKSPACE_GNUSTEP_APP;

// Starts a program without waiting for it and gives its process id, or -1. The first argument is
// both the file to run and the program's argv[0], so the list must not be empty.
pid_t Spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // The pointers borrow the caller's strings, which outlive the call; the cast only satisfies
    // the signature, as posix_spawn does not write to them.
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns an error number instead of setting errno, so anything but 0 is a
    // failure.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// The exit status of a program run to its end, or -1.
int RunToEnd(const std::vector<std::string>& arguments) {
    const pid_t pid = Spawn(arguments);
    int status = 0;
    // The test on pid comes first because waitpid with -1 would wait for any child and could take
    // the status of another one.
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    // A program ended by a signal has no exit status and also gives -1, so callers comparing with
    // 0 see it as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A process of the test's own, ended (by its id) and reaped when it goes.
class Child {
public:
    // A failed start leaves -1 here, which the destructor's test on the id filters out.
    explicit Child(const std::vector<std::string>& arguments) : pid_(Spawn(arguments)) {}
    ~Child() {
        // kill with -1 would signal every process it may reach, and the id of a reaped process can
        // already belong to another one, so both cases are kept from the signal.
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            // Waits for the killed process, so no zombie is left behind for the tests that follow.
            Reap();
        }
    }
    // Two copies would each kill and reap the same id.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Still gives the id after Reap, which lets a test match the terminate event of a process
    // already gone.
    pid_t Pid() const { return pid_; }
    // The wait status once the process has ended; none when the platform
    // reaped it first (GNUstep's child handler may).
    std::optional<int> Reap() {
        // Blocks until the process ends. Only the first successful call hands out the status;
        // later calls give none.
        if (!reaped_ && ::waitpid(pid_, &status_, 0) == pid_) {
            reaped_ = true;
            return status_;
        }
        // Set even when waitpid failed: the process is no longer this object's to wait for, and
        // the destructor must not signal its id.
        reaped_ = true;
        return std::nullopt;
    }

private:
    pid_t pid_;
    bool reaped_ = false;
    int status_ = 0;
};


// GetSessionByPID answers with this path and SessionActive emits from it. The two must agree, or a
// listener that asked for its session would watch another object.
constexpr const char* kSessionPath = "/org/freedesktop/login1/session/hb1";

// logind as far as the workspace asks it: the name, the session of a
// process, and the signals, served on a GLib thread of its own.
class FakeLogind {
public:
    // Returns only after Connect has finished on the new thread, so Owned and the signal methods
    // can be used at once.
    explicit FakeLogind(const std::string& address) {
        // A context of its own lets method calls be answered while the test's thread is blocked in
        // a call or running its own loop.
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        // Set after Connect whether or not that succeeded, so the constructor never waits on a
        // failed connection; it also makes connection_ and owned_, written on the other thread,
        // visible to this one.
        std::promise<void> ready;
        auto started = ready.get_future();
        thread_ = std::thread([this, address, &ready] {
            // GDBus delivers an object's method calls to the context that was the thread's default
            // when the object was registered, so this has to come before Connect.
            g_main_context_push_thread_default(context_);
            Connect(address);
            ready.set_value();
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context_);
        });
        started.wait();
    }
    ~FakeLogind() {
        // Joining without this would never return, since the thread stays in its loop. The
        // connection is closed only after the thread has stopped dispatching on it.
        g_main_loop_quit(loop_);
        thread_.join();
        // Null when Connect could not reach the bus.
        if (connection_ != nullptr) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    // False both when the bus could not be reached and when another connection already held the
    // name.
    bool Owned() const { return owned_; }

    // Broadcasts a signal with one boolean, as PrepareForSleep and PrepareForShutdown carry: true
    // before the event, false after it. Needs an open connection, which a test makes sure of
    // through Owned.
    void Manager(const char* signal, bool value) {
        g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                      signal, g_variant_new("(b)", value ? TRUE : FALSE), nullptr);
        // Emitting only queues the message; the flush sends it before the caller starts to wait
        // for its effect.
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }

    // Reports the session's Active property the standard way, through PropertiesChanged: the
    // interface, the changed values and the names of invalidated ones. For true the body is
    // ("org.freedesktop.login1.Session", {"Active": true}, []).
    void SessionActive(bool active) {
        GVariantBuilder changed;
        g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&changed, "{sv}", "Active", g_variant_new_boolean(active ? TRUE : FALSE));
        // g_variant_new ends the builder itself, so it needs no clearing, and the null pointer
        // given for "as" makes an empty array.
        g_dbus_connection_emit_signal(connection_, nullptr, kSessionPath, "org.freedesktop.DBus.Properties",
                                      "PropertiesChanged",
                                      g_variant_new("(sa{sv}as)", "org.freedesktop.login1.Session", &changed, nullptr),
                                      nullptr);
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }

private:
    static void Call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                     GDBusMethodInvocation* invocation, gpointer) {
        // The process id in the request is not looked at: every process is said to belong to the
        // one session.
        if (std::string(method) == "GetSessionByPID") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kSessionPath));
        } else {
            // An error is sent rather than nothing, as a caller left without a reply would wait
            // for its timeout.
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
        }
    }

    void Connect(const std::string& address) {
        // The message bus flag makes GDBus say Hello and receive a unique name, which the bus
        // demands before it accepts RequestName.
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        // Leaves connection_ null and owned_ false, which the destructor and Owned rely on.
        if (connection_ == nullptr) return;
        // The end of the bus must not end the test process with it.
        g_dbus_connection_set_exit_on_close(connection_, FALSE);
        static const char* kInterface =
            "<node><interface name='org.freedesktop.login1.Manager'>"
            "<method name='GetSessionByPID'><arg type='u' direction='in'/><arg type='o' direction='out'/></method>"
            "<signal name='PrepareForSleep'><arg type='b'/></signal>"
            "<signal name='PrepareForShutdown'><arg type='b'/></signal>"
            "</interface></node>";
        // The argument types declared above, u in and o out, have to match the "(o)" reply built
        // in Call.
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
        static const GDBusInterfaceVTable kVTable = {&FakeLogind::Call, nullptr, nullptr, {}};
        g_dbus_connection_register_object(connection_, "/org/freedesktop/login1", node->interfaces[0], &kVTable,
                                          nullptr, nullptr, nullptr);
        // The registration holds its own reference to the interface, so the parsed node can go at
        // once.
        g_dbus_node_info_unref(node);
        // Flag and reply code of the D-Bus RequestName call. Without the flag a taken name would
        // put this connection in a queue; with it the bus answers at once with a code other than
        // 1.
        constexpr guint32 kDoNotQueue = 4, kPrimaryOwner = 1;
        // The name is asked for after the object is registered, so whoever sees its owner appear
        // already finds the Manager there.
        GVariant* answer = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.login1", kDoNotQueue), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
        if (answer != nullptr) {
            guint32 reply = 0;
            g_variant_get(answer, "(u)", &reply);
            // Any other reply, like no reply within the 10000 ms, leaves the name counted as not
            // owned.
            owned_ = reply == kPrimaryOwner;
            g_variant_unref(answer);
        }
    }

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::thread thread_;
    bool owned_ = false;
};

// One event as a handler recorded it. Fields an event has no value for stay 0 or empty, and a file
// operation keeps its operation number in pid.
struct Seen {
    std::string name;
    int64_t pid = 0;
    std::string volume;
    std::string volumeName;
};

// The source, the bus and the record are shared by the whole suite, and the record is never
// cleared between tests. A test therefore has to tell its own events apart by process id, by
// volume path, or by a count taken beforehand.
class WorkspaceEventsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* temp = std::getenv("TMPDIR");
        std::string pattern = std::string(temp != nullptr ? temp : "/tmp") + "/hbwsevents.XXXXXX";
        // mkdtemp replaces the X's in the buffer it is given, hence the writable data() of a local
        // string.
        folder_ = std::make_unique<fs::path>(::mkdtemp(pattern.data()));
        // Desktop entries of the test's own, before GIO first reads them.
        const fs::path applications = *folder_ / "data" / "applications";
        fs::create_directories(applications);
        // The temporary stream closes at the end of the statement, so the entry is complete on
        // disk before anything reads it. Its StartupWMClass is the class the client "hbentry" is
        // started with.
        std::ofstream(applications / "org.hostbind.DesktopFixture.desktop")
            << "[Desktop Entry]\nType=Application\nName=Desktop Fixture\nExec=/bin/false\n"
               "StartupWMClass=HBDesktopClass\n";
        ::setenv("XDG_DATA_HOME", (*folder_ / "data").c_str(), 1);
        bus_ = std::make_unique<testsupport::PrivateBus>(*folder_ / "bus");
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->Address().c_str(), 1);
        // Returns with the name already requested, so the workspace made below can find its owner.
        logind_ = std::make_unique<FakeLogind>(bus_->Address());
        // Must exist before the handlers below are set, as each of them pushes into it.
        seen_ = std::make_unique<std::vector<Seen>>();
        source_ = std::make_unique<Ref<NSWorkspace>>(framework::New<NSWorkspace>());
        auto& events = (*source_)->events;
        // Each helper makes a handler that records under a fixed name. The handlers keep only the
        // pointer, so the names have to be string literals.
        auto app = [](const char* name) {
            return [name](const NSWorkspace::Note&, const NSWorkspace::App& application) {
                // An event that comes without an application is kept with pid 0 instead of being
                // dropped; the GNUstep test looks for exactly that.
                seen_->push_back({name, application->id() != nullptr ? application->ProcessIdentifier() : 0, {}, {}});
            };
        };
        auto plain = [](const char* name) {
            return [name](const NSWorkspace::Note&) { seen_->push_back({name, 0, {}, {}}); };
        };
        auto volume = [](const char* name) {
            return [name](const NSWorkspace::Note&, const NSWorkspace::URL& url, const String& label) {
                // A URL without a platform object gives an empty path, which no test's mount point
                // equals.
                seen_->push_back({name, 0, url->id() != nullptr ? url->Path().ToUTF8() : "", label.ToUTF8()});
            };
        };
        // The words given here are the keys that WaitFor, Saw and Count look for, so a change has
        // to be made in the tests as well.
        events.NSWorkspaceDidLaunchApplicationNotification = app("launch");
        events.NSWorkspaceDidTerminateApplicationNotification = app("terminate");
        events.NSWorkspaceDidActivateApplicationNotification = app("activate");
        events.NSWorkspaceDidDeactivateApplicationNotification = app("deactivate");
        events.NSWorkspaceDidHideApplicationNotification = app("hide");
        events.NSWorkspaceDidUnhideApplicationNotification = app("unhide");
        events.NSWorkspaceScreensDidSleepNotification = plain("screens sleep");
        events.NSWorkspaceScreensDidWakeNotification = plain("screens wake");
        events.NSWorkspaceActiveSpaceDidChangeNotification = plain("space");
        events.NSWorkspaceWillSleepNotification = plain("will sleep");
        events.NSWorkspaceDidWakeNotification = plain("did wake");
        events.NSWorkspaceWillPowerOffNotification = plain("power off");
        events.NSWorkspaceSessionDidBecomeActiveNotification = plain("session active");
        events.NSWorkspaceSessionDidResignActiveNotification = plain("session inactive");
        events.NSWorkspaceOtherNotification = plain("other");
        events.NSWorkspaceDidMountNotification = volume("mount");
        events.NSWorkspaceDidUnmountNotification = volume("unmount");
        // The operation number goes into the pid field.
        events.NSWorkspaceDidPerformFileOperationNotification = [](const NSWorkspace::Note&, int64_t operation) {
            seen_->push_back({"file operation", operation, {}, {}});
        };
    }

    static void TearDownTestSuite() {
        source_.reset();
        seen_.reset();
        logind_.reset();
        bus_.reset();
        // With an error code remove_all does not throw, so a leftover file cannot fail the suite.
        std::error_code ignored;
        fs::remove_all(*folder_, ignored);
        folder_.reset();
    }

    // Searches everything recorded since the suite began. A pid of 0 matches any process:
    // Saw("launch") is true after any launch, Saw("launch", 1234) only after that of process 1234.
    static bool Saw(const std::string& name, int64_t pid = 0) {
        for (const Seen& seen : *seen_) {
            if (seen.name == name && (pid == 0 || seen.pid == pid)) return true;
        }
        return false;
    }
    // For events without a process id: a test notes the count, causes the event and waits for a
    // higher one, so earlier tests' events do not count.
    static size_t Count(const std::string& name) {
        size_t count = 0;
        for (const Seen& seen : *seen_) count += seen.name == name ? 1 : 0;
        return count;
    }
    // An event already recorded before the call satisfies the wait too, so nothing is lost between
    // causing it and waiting.
    static bool WaitFor(const std::string& name, int64_t pid = 0) {
        return testsupport::RunLoopUntil([&] { return Saw(name, pid); }, kDeadline);
    }

    // A copy of the X client in an .app bundle in the test's folder, with
    // the property list's dictionary entries for its Info.plist (none: a
    // FIFO in its place); the executable's path.
    static std::string InBundle(const std::string& bundleName, const std::string& entries) {
        // For "Fixture" the result is Fixture.app/Contents/MacOS/Client in the test's folder.
        const fs::path bundle = *folder_ / (bundleName + ".app");
        fs::create_directories(bundle / "Contents" / "MacOS");
        const fs::path executable = bundle / "Contents" / "MacOS" / "Client";
        // A copy and not a link, because the system reports a process's executable with links
        // resolved, which would lead out of the bundle. copy_file throws if the target exists, so
        // each bundle name can be used once in a suite.
        fs::copy_file(kClient, executable);
        const fs::path info = bundle / "Contents" / "Info.plist";
        if (entries.empty()) {
            // Opening a FIFO for reading blocks until a writer comes, and none ever does, so a
            // plain read of this Info.plist would hang.
            EXPECT_EQ(::mkfifo(info.c_str(), 0644), 0);
        } else {
            // Closed at the end of the statement, so the list is complete before the caller starts
            // the client.
            std::ofstream(info) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                << entries << "</dict></plist>\n";
        }
        return executable.string();
    }

    // A window of an X client of the test's own, launched and found.
    static Ref<NSRunningApplication> Launched(const Child& client) {
        // Gives a nil reference when the deadline passes; callers assert on it before using the
        // application.
        if (!WaitFor("launch", client.Pid())) return nullptr;
        return NSRunningApplication::RunningApplication(int64_t{client.Pid()});
    }

public:
    // The shared body of the two activation tests is a free function and cannot reach the
    // protected helpers, so these two pass them on.
    Ref<NSRunningApplication> LaunchedApp(const Child& client) { return Launched(client); }
    bool WaitForEvent(const std::string& name, int64_t pid) { return WaitFor(name, pid); }

protected:
    // Made in SetUpTestSuite, ended in TearDownTestSuite in this order.
    static inline std::unique_ptr<fs::path> folder_;
    static inline std::unique_ptr<testsupport::PrivateBus> bus_;
    static inline std::unique_ptr<FakeLogind> logind_;
    static inline std::unique_ptr<std::vector<Seen>> seen_;
    static inline std::unique_ptr<Ref<NSWorkspace>> source_;
};

// Resolves links and dots on both sides of a comparison, since the build or temporary folder may
// be reached through a link. Throws when the path does not exist.
fs::path Real(const std::string& path) { return fs::canonical(path); }

TEST_F(WorkspaceEventsTest, AnXClientIsFoundByItsProcessNamedByItsClassAndEnded) {
    Child client({kClient, "window", "hbplain", "HBPlainClient"});
    const Ref<NSRunningApplication> app = Launched(client);
    ASSERT_FALSE(app.IsNil()) << "no launch event for the X client";
    EXPECT_EQ(app->ProcessIdentifier(), client.Pid());
    // No bundle or desktop entry matches this client, so its name falls back to the window class
    // and its identifier stays empty.
    EXPECT_EQ(app->LocalizedName(), "HBPlainClient");
    EXPECT_EQ(app->BundleIdentifier(), "");
    // The reference itself is there but wraps no platform object, unlike the executable's URL,
    // which must not be nil at all.
    EXPECT_EQ(app->BundleURL()->id(), nullptr);
    ASSERT_FALSE(app->ExecutableURL().IsNil());
    EXPECT_EQ(Real(app->ExecutableURL()->Path().ToUTF8()), Real(kClient));
#if defined(__x86_64__)
    EXPECT_EQ(app->ExecutableArchitecture(), 0x01000007);
#endif
    ASSERT_FALSE(app->LaunchDate().IsNil());
    const double now = static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count());
    // The launch is noticed up to kDeadline after the start, so the tolerance is twice that.
    EXPECT_NEAR(app->LaunchDate()->TimeIntervalSince1970(), now, 120);
    EXPECT_TRUE(testsupport::RunLoopUntil([&] { return app->FinishedLaunching(); }, kDeadline));
    EXPECT_FALSE(app->Terminated());
    EXPECT_EQ(app->ActivationPolicy(), NSRunningApplication::NSApplicationActivationPolicy::Regular);
    // One platform object per process: every look-up compares equal.
    EXPECT_TRUE(*NSRunningApplication::RunningApplication(int64_t{client.Pid()}) == *app);
    // Compares platform objects, not ids, so the list has to hold the same object as the look-up.
    bool listed = false;
    for (const auto& running : NSWorkspace::RunningApplications()) listed = listed || *running == *app;
    EXPECT_TRUE(listed);

    EXPECT_TRUE(app->Terminate());
    // Waits for the event first: Terminate only sends the signal, and the end follows later.
    EXPECT_TRUE(WaitFor("terminate", client.Pid()));
    EXPECT_TRUE(app->Terminated());
    // Skipped when the platform reaped the process first, as the status is then lost.
    if (const auto status = client.Reap()) {
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
    }
    EXPECT_FALSE(app->Terminate()) << "a process that is gone takes no signal";
    EXPECT_TRUE(NSRunningApplication::RunningApplication(int64_t{client.Pid()}).IsNil());
}

// GNUstep's windows name no process: X-Resource finds it. The launch it
// posts through gdnc never shows as an event without its application.
TEST_F(WorkspaceEventsTest, AGNUstepApplicationIsFoundAndEndedOnce) {
    Child gnustep({kGNUstepApp});
    const Ref<NSRunningApplication> app = Launched(gnustep);
    ASSERT_FALSE(app.IsNil()) << "no launch event for the GNUstep application";
    EXPECT_EQ(app->ProcessIdentifier(), gnustep.Pid());
    EXPECT_EQ(Real(app->ExecutableURL()->Path().ToUTF8()), Real(kGNUstepApp));
    EXPECT_FALSE(app->LocalizedName().IsEmpty());
    // SIGTERM is delivered (YES); GNUstep's application need not end of it.
    EXPECT_TRUE(app->Terminate());
    EXPECT_TRUE(app->ForceTerminate());
    EXPECT_TRUE(WaitFor("terminate", gnustep.Pid()));
    EXPECT_TRUE(app->Terminated());
    // Looks through the whole record, so application events from tests run earlier are checked
    // too.
    for (const Seen& seen : *seen_) {
        const bool application = seen.name == "launch" || seen.name == "terminate" || seen.name == "activate";
        EXPECT_FALSE(application && seen.pid == 0) << seen.name << " without its application";
    }
}

TEST_F(WorkspaceEventsTest, ForceTerminateKills) {
    Child client({kClient, "window", "hbforce", "HBForceClient"});
    const Ref<NSRunningApplication> app = Launched(client);
    ASSERT_FALSE(app.IsNil());
    EXPECT_TRUE(app->ForceTerminate());
    EXPECT_TRUE(WaitFor("terminate", client.Pid()));
    // SIGKILL tells this apart from Terminate, which ends a client by SIGTERM.
    if (const auto status = client.Reap()) {
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << *status;
    }
    EXPECT_FALSE(app->ForceTerminate());
}

TEST_F(WorkspaceEventsTest, IdentityComesFromTheBundleThenTheDesktopEntry) {
    // An .app bundle around a copy of the client, with its Info.plist.
    const std::string bundle = InBundle("Fixture", "<key>CFBundleIdentifier</key><string>org.hostbind.Fixture</string>"
                                                   "<key>CFBundleName</key><string>Fixture App</string>");
    // The window class differs from the name in the Info.plist, so the name checked below can only
    // have come from the bundle.
    Child bundled({bundle, "window", "hbbundled", "HBBundledClass"});
    // Another's bundle with a FIFO for its Info.plist: named after the
    // bundle, never waited on.
    Child fifoBundled({InBundle("Fifo Fixture", ""), "window", "hbfifobundled", "HBFifoBundledClass"});
    // Its window is made a second before it is named and mapped: seen
    // unnamed meanwhile (listed, or as the active window, whose number the
    // window manager's property may still hold from a client of the test
    // before), the process must not be named without its class.
    Child entry({kClient, "late-window", "hbentry", "HBDesktopClass"});

    const Ref<NSRunningApplication> fromBundle = Launched(bundled);
    ASSERT_FALSE(fromBundle.IsNil());
    EXPECT_EQ(fromBundle->BundleIdentifier(), "org.hostbind.Fixture");
    EXPECT_EQ(fromBundle->LocalizedName(), "Fixture App");
    ASSERT_NE(fromBundle->BundleURL()->id(), nullptr);
    EXPECT_EQ(Real(fromBundle->BundleURL()->Path().ToUTF8()), Real((*folder_ / "Fixture.app").string()));
    // The String overload looks up by bundle identifier, the int64_t one by process id; both must
    // lead to the same object.
    const Ref<NSRunningApplication> byIdentifier = NSRunningApplication::RunningApplication(String("org.hostbind.Fixture"));
    ASSERT_FALSE(byIdentifier.IsNil());
    EXPECT_TRUE(*byIdentifier == *fromBundle);

    const Ref<NSRunningApplication> fromFifoBundle = Launched(fifoBundled);
    ASSERT_FALSE(fromFifoBundle.IsNil());
    // With the property list unreadable there is no identifier, and the name is the bundle
    // folder's without ".app".
    EXPECT_EQ(fromFifoBundle->BundleIdentifier(), "");
    EXPECT_EQ(fromFifoBundle->LocalizedName(), "Fifo Fixture");

    const Ref<NSRunningApplication> fromEntry = Launched(entry);
    ASSERT_FALSE(fromEntry.IsNil());
    // The identifier is the desktop entry's file name without ".desktop", found through the window
    // class; the bundle URL then points at the entry file itself.
    EXPECT_EQ(fromEntry->BundleIdentifier().ToUTF8(), "org.hostbind.DesktopFixture");
    EXPECT_EQ(fromEntry->LocalizedName().ToUTF8(), "Desktop Fixture");
    ASSERT_NE(fromEntry->BundleURL()->id(), nullptr);
    EXPECT_EQ(fromEntry->BundleURL()->LastPathComponent(), "org.hostbind.DesktopFixture.desktop");

    EXPECT_TRUE(NSRunningApplication::RunningApplication(String("org.hostbind.NotRunning")).IsNil());
}

TEST_F(WorkspaceEventsTest, AnApplicationIsListedUntilItsProcessEndsWithWindowsOrNot) {
    // Seen with a window, then without one while it runs on (as for the
    // moment a window manager reparents its window).
    const fs::path closed = *folder_ / "closed";
    // The client is given the path of a file that does not exist yet; its appearance is how the
    // test learns that the client has acted on the signal.
    Child closing({InBundle("Closing", "<key>CFBundleIdentifier</key><string>org.hostbind.Closing</string>"),
                   "window-until-signal", "hbclosing", "HBClosingClass", closed.string()});
    const Ref<NSRunningApplication> app = Launched(closing);
    ASSERT_FALSE(app.IsNil());
    // Sent only after the launch was seen: a process that has not yet set a handler would be ended
    // by SIGUSR1.
    ASSERT_EQ(::kill(closing.Pid(), SIGUSR1), 0);
    ASSERT_TRUE(testsupport::RunLoopUntil([&] { return fs::exists(closed); }, kDeadline));

    // Found by identifier and by process id, since either look-up could lose the application along
    // with its window.
    const Ref<NSRunningApplication> listed = NSRunningApplication::RunningApplication(String("org.hostbind.Closing"));
    ASSERT_FALSE(listed.IsNil());
    EXPECT_TRUE(*listed == *app);
    EXPECT_FALSE(NSRunningApplication::RunningApplication(int64_t{closing.Pid()}).IsNil());

    ASSERT_EQ(::kill(closing.Pid(), SIGKILL), 0);
    // A killed child remains as a zombie under its id until it is reaped, so this takes it away
    // before the end is waited for.
    closing.Reap();
    EXPECT_TRUE(WaitFor("terminate", closing.Pid()));
    EXPECT_TRUE(NSRunningApplication::RunningApplication(String("org.hostbind.Closing")).IsNil());
}

TEST_F(WorkspaceEventsTest, ThisProcessIsAnApplicationAProcessWithoutWindowsIsNot) {
    const auto current = NSRunningApplication::CurrentApplication();
    ASSERT_FALSE(current.IsNil());
    EXPECT_EQ(current->ProcessIdentifier(), ::getpid());
    EXPECT_TRUE(*current == *NSRunningApplication::CurrentApplication());
    EXPECT_TRUE(*current == *NSRunningApplication::RunningApplication(int64_t{::getpid()}));
    // Resolves to the test program's own file.
    EXPECT_EQ(Real(current->ExecutableURL()->Path().ToUTF8()), Real("/proc/self/exe"));
    EXPECT_FALSE(current->Terminated());

    // Without a window there is no launch event to wait for, so the look-up is made straight away.
    Child windowless({"/bin/sleep", "300"});
    EXPECT_TRUE(NSRunningApplication::RunningApplication(int64_t{windowless.Pid()}).IsNil());
    // Neither 0 nor -1 names a single process; the look-up has to give nil for both.
    EXPECT_TRUE(NSRunningApplication::RunningApplication(int64_t{0}).IsNil());
    EXPECT_TRUE(NSRunningApplication::RunningApplication(int64_t{-1}).IsNil());
}

// Activates, hides and unhides an X client of the test's own; with a
// window manager the activation is also an event (without one, focus moves
// between top-level windows show nowhere the workspace could listen).
void ActivateHideAndUnhide(WorkspaceEventsTest& test, const char* cls, bool manager) {
    Child client({kClient, "window", "hbactive", cls});
    const Ref<NSRunningApplication> app = test.LaunchedApp(client);
    ASSERT_FALSE(app.IsNil());
    // Activation is tried only once the client counts as launched.
    ASSERT_TRUE(testsupport::RunLoopUntil([&] { return app->FinishedLaunching(); }, kDeadline));

    EXPECT_TRUE(app->Activate());
    // Polled, because the display hands over the focus some time after Activate has returned.
    EXPECT_TRUE(testsupport::RunLoopUntil([&] { return app->Active(); }, kDeadline));
    if (manager) {
        EXPECT_TRUE(test.WaitForEvent("activate", client.Pid()));
    }
    EXPECT_TRUE(app->OwnsMenuBar());
    const auto front = NSWorkspace::FrontmostApplication();
    ASSERT_FALSE(front.IsNil());
    EXPECT_TRUE(*front == *app);

    app->Hide();
    // The id belongs to a client started just above, so hide events of other clients in the record
    // cannot satisfy this.
    EXPECT_TRUE(test.WaitForEvent("hide", client.Pid()));
    EXPECT_TRUE(app->Hidden());
    app->Unhide();
    EXPECT_TRUE(test.WaitForEvent("unhide", client.Pid()));
    EXPECT_FALSE(app->Hidden());
}

TEST_F(WorkspaceEventsTest, ActivateHideAndUnhideUnderTheWindowManager) {
    ActivateHideAndUnhide(*this, "HBActiveClient", true);
}

// Run on a display without a window manager (a test entry of its own):
// activation raises and focuses, hiding unmaps, unhiding maps again.
TEST_F(WorkspaceEventsTest, ActivateHideAndUnhideWithoutAWindowManager) {
    ActivateHideAndUnhide(*this, "HBBareClient", false);
}

TEST_F(WorkspaceEventsTest, ScreenSaverAndDesktopSwitches) {
    // The helper must end with status 0 before the wait begins, so a request it could not make
    // shows here and not as a missed deadline.
    ASSERT_EQ(RunToEnd({kClient, "screensaver", "on"}), 0);
    EXPECT_TRUE(WaitFor("screens sleep"));
    ASSERT_EQ(RunToEnd({kClient, "screensaver", "off"}), 0);
    EXPECT_TRUE(WaitFor("screens wake"));

    // Earlier tests or the window manager may have recorded switches already. With 2 recorded
    // before, the first switch has to bring the count to 3 and the way back to 4.
    const size_t before = Count("space");
    ASSERT_EQ(RunToEnd({kClient, "desktop", "1"}), 0);
    EXPECT_TRUE(testsupport::RunLoopUntil([&] { return Count("space") > before; }, kDeadline));
    // Also leaves the display on desktop 0 for the tests that follow.
    ASSERT_EQ(RunToEnd({kClient, "desktop", "0"}), 0);
    EXPECT_TRUE(testsupport::RunLoopUntil([&] { return Count("space") > before + 1; }, kDeadline));
}

TEST_F(WorkspaceEventsTest, LogindSignalsBecomeSleepWakePowerAndSessionEvents) {
    // An assertion, because without a connection the signals below could not be sent.
    ASSERT_TRUE(logind_->Owned()) << "the stand-in could not own org.freedesktop.login1";
    logind_->Manager("PrepareForSleep", true);
    EXPECT_TRUE(WaitFor("will sleep"));
    logind_->Manager("PrepareForSleep", false);
    EXPECT_TRUE(WaitFor("did wake"));
    // Only the start of a shutdown is one: the end of one (false) is not.
    logind_->Manager("PrepareForShutdown", false);
    // Both signals travel over one connection in order, so once "power off" has come the earlier
    // false was delivered too, and a count of 1 shows it raised nothing.
    logind_->Manager("PrepareForShutdown", true);
    EXPECT_TRUE(WaitFor("power off"));
    EXPECT_EQ(Count("power off"), 1u);
    // Inactive goes first, so that the active signal after it is a real change.
    logind_->SessionActive(false);
    EXPECT_TRUE(WaitFor("session inactive"));
    logind_->SessionActive(true);
    EXPECT_TRUE(WaitFor("session active"));
}

// Every GNUstep application posts its own launch, end and activation
// through gdnc; those arrive at the centre's remote path and are left out,
// as the display reports the same events with the application itself.
TEST_F(WorkspaceEventsTest, GNUstepsOwnApplicationPostsAreLeftOut) {
    const auto center = NSWorkspace::NotificationCenter();
    ASSERT_FALSE(center.IsNil());
    // Hands a notification to the centre's own entry point for remote posts, so no second
    // application or gdnc is needed.
    auto arrive = [&](const char* name) {
        // Releases the autoreleased notification when the lambda returns.
        const platform::objc::AutoreleasePool pool;
        const ::id note = platform::objc::Send<::id(::id, ::id, ::id)>(
            platform::objc::CachedClass<"NSNotification">(), "notificationWithName:object:userInfo:",
            platform::objc::MakeString(name).Get(), nullptr, nullptr);
        platform::objc::Send<void(::id)>(center->id(), "_handleRemoteNotification:", note);
    };
    // Taken just before the posts, as other tests have recorded launches and activations.
    const size_t launches = Count("launch"), activations = Count("activate"), others = Count("other");
    arrive("NSWorkspaceDidLaunchApplicationNotification");
    arrive("NSWorkspaceDidActivateApplicationNotification");
    // Posted last: once this one has arrived, the two before it have had their turn, so unchanged
    // counts mean they were left out and not merely late.
    arrive("HBSomeOtherNotification");
    EXPECT_TRUE(testsupport::RunLoopUntil([&] { return Count("other") > others; }, kDeadline))
        << "a remote notification of another name still arrives";
    EXPECT_EQ(Count("launch"), launches);
    EXPECT_EQ(Count("activate"), activations);
}

TEST_F(WorkspaceEventsTest, AFileOperationIsRaisedBeforeItsCallReturns) {
    const fs::path from = *folder_ / "from";
    const fs::path to = *folder_ / "to";
    fs::create_directories(from);
    fs::create_directories(to);
    std::ofstream(from / "a.txt") << "a";
    const size_t before = Count("file operation");
    int64_t tag = -1;
    // Copies a.txt, named relative to the source folder, into the other one; tag is filled by the
    // call.
    ASSERT_TRUE(NSWorkspace::PerformFileOperation("copy", framework::GetFolderItem(from.string(), framework::PathKind::Absolute),
                                                  framework::GetFolderItem(to.string(), framework::PathKind::Absolute),
                                                  std::vector<String>{"a.txt"}, tag));
    // No run loop is turned in between, so the count can only have risen inside the call.
    EXPECT_EQ(Count("file operation"), before + 1);
}

TEST_F(WorkspaceEventsTest, AVolumeMountedUnderMediaIsReported) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a volume needs root";
    const fs::path image = *folder_ / "volume.img";
    std::ofstream(image).close();
    // 4 << 20 is 4194304 bytes, 4 MiB, which as a sparse file takes up hardly any disk space.
    fs::resize_file(image, 4 << 20);
    // The -F is needed because mke2fs is given a plain file and not a block device; -L sets the
    // volume's label.
    ASSERT_EQ(RunToEnd({"/usr/sbin/mke2fs", "-q", "-F", "-L", "HBVOLUME", image.string()}), 0);
    std::string pattern = "/media/hbvolume.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Read only after mkdtemp has put the real folder name into pattern.
    const fs::path point = pattern;
    if (RunToEnd({"/usr/bin/mount", "-o", "loop", image.string(), point.string()}) != 0) {
        // The empty mount point is removed before the skip, so nothing stays behind under /media.
        fs::remove(point);
        GTEST_SKIP() << "this machine gives no loop device";
    }
    // Other processes may mount and unmount under /media meanwhile (other
    // tests run beside this one): only this volume's events count.
    auto sawOwn = [&](const std::string& name) {
        return testsupport::RunLoopUntil(
            [&] {
                for (const Seen& seen : *seen_) {
                    if (seen.name == name && seen.volume == point.string()) return true;
                }
                return false;
            },
            kDeadline);
    };
    // Kept in a variable and asserted only after the unmount: a failed assertion leaves the test
    // at once, and the volume would stay mounted.
    const bool mounted = sawOwn("mount");
    EXPECT_EQ(RunToEnd({"/usr/bin/umount", point.string()}), 0);
    const bool unmounted = sawOwn("unmount");
    // Works only once the volume is unmounted, as the folder is then empty and no longer busy.
    fs::remove(point);
    ASSERT_TRUE(mounted);
    ASSERT_TRUE(unmounted);
    for (const Seen& seen : *seen_) {
        // Passes over other event kinds and over volumes mounted by other processes, whose labels
        // are not this test's concern.
        if ((seen.name != "mount" && seen.name != "unmount") || seen.volume != point.string()) continue;
        EXPECT_FALSE(seen.volumeName.empty());
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
