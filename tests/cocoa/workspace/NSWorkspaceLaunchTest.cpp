// Launching, opening and revealing through the desktop's own parts: desktop
// entries in the user's data folder (GIO's), whose program records its
// arguments and environment in a marker file; `gio open` as the oracle of
// the default application; a file manager on a private session bus that
// records what it was asked to show.
#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cocoa/collections/NSDictionary.h"
#include "cocoa/text/NSString.h"
#include "cocoa/system/NSError.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/system/Notifications.h"
#include "cocoa/workspace/NSRunningApplication.h"
#include "cocoa/workspace/NSWorkspace.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/PrivateBus.h"
#include "support/ScopedVariable.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

namespace fs = std::filesystem;
using Cocoa::NSWorkspace;
using framework::FolderItem;
using framework::Ref;
using framework::String;
using platform::objc::MakeString;
using platform::objc::Send;

namespace {

// This bounds the waits below. They return as soon as their condition holds, so a generous value
// costs time only when something fails.
constexpr double kLaunchDeadlineSeconds = 60;

Ref<FolderItem> Item(const std::string& path) { return framework::GetFolderItem(path, framework::PathKind::Absolute); }

// Polls `done` every 20 ms on the calling thread. The condition is tested before the clock, so it
// is tried at least once even with `seconds` at 0, and a condition that comes true during the last
// sleep still counts. The steady clock keeps a change of the system time from shortening or
// stretching the wait.
bool WaitFor(const std::function<bool()>& done, double seconds = kLaunchDeadlineSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

Ref<Cocoa::NSURL> FileURL(const std::string& path) {
    return framework::New<Cocoa::NSURL>(
        Send<::id(::id)>(platform::objc::CachedClass<"NSURL">(), "fileURLWithPath:", MakeString(path).Get()), false);
}

Ref<Cocoa::NSURL> URLOf(const std::string& text) {
    return framework::New<Cocoa::NSURL>(
        Send<::id(::id)>(platform::objc::CachedClass<"NSURL">(), "URLWithString:", MakeString(text).Get()), false);
}

// What one run of the probe program recorded.
struct ProbeRun {
    // The script's own `$$`, which can be compared with the process identifier that a launch
    // reports.
    pid_t pid = 0;
    // The value of HOSTBIND_PROBE, empty when the variable is unset.
    std::string environment;
    // One element per line of the marker, so an argument that itself held a line break would come
    // back as two.
    std::vector<std::string> arguments;
};

// A desktop application of the test's own: a shell script that records its
// pid, HOSTBIND_PROBE and its arguments (one a line) in a marker file,
// made complete by a rename; its desktop entry in GIO's user data folder,
// removed at the end with the default applications it was given.
class ProbeApp {
public:
    // The process id in the names keeps test processes that run at the same time apart, since they
    // share one user data folder. The order of the steps matters: the script's text needs the
    // marker's path, and the entry needs the script's path.
    ProbeApp() {
        const std::string tag = std::to_string(::getpid());
        id_ = "hostbind-probe-" + tag;
        name_ = "Hostbind Probe " + tag;
        scheme_ = "hbprobe" + tag;
        marker_ = temp_ / "marker";
        // With HOSTBIND_PROBE_HOLD it first waits (up to a minute) for that
        // file, so that the test can look at it while it runs.
        script_ = temp_.Write(
            "probe.sh", "#!/bin/sh\nif [ -n \"$HOSTBIND_PROBE_HOLD\" ]; then n=0; while [ ! -e \"$HOSTBIND_PROBE_HOLD\" ] && "
                        "[ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done; fi\n{ echo \"$$\"; echo \"$HOSTBIND_PROBE\"; "
                        "for a in \"$@\"; do echo \"$a\"; done; } > '" +
                            marker_ + ".part' && mv '" + marker_ + ".part' '" + marker_ + "'\n");
        ::chmod(script_.c_str(), 0755);
        applications_ = std::string(g_get_user_data_dir()) + "/applications";
        // Does nothing when the folder is already there; on a fresh account GIO's user folder may
        // not exist yet.
        fs::create_directories(applications_);
        // `%F` becomes one argument per file and vanishes when there are none, which is why a
        // launch without files records an empty argument list. The quotes keep a script path with
        // blanks as one word. The entry claims both C sources and the probe's scheme, but it
        // becomes their default only through MakeDefaultFor.
        entry_ = WriteEntry(id_, "Name=" + name_ + "\nExec='" + script_ + "' %F\nMimeType=text/x-csrc;x-scheme-handler/" +
                                     scheme_ + ";\n");
        mimeapps_ = std::string(g_get_user_config_dir()) + "/mimeapps.list";
        // Read before MakeDefaultFor can overwrite the list. An empty optional means that there
        // was no such file, so the destructor then deletes the file instead of leaving an empty
        // one.
        if (fs::exists(mimeapps_)) savedMimeapps_ = testsupport::TempFolder::Read(mimeapps_);
    }
    // Runs before the members are destroyed, so the temporary folder with the script outlives the
    // entries that point to it. The removals take an error code because an exception must not
    // leave a destructor.
    ~ProbeApp() {
        std::error_code ignored;
        for (const std::string& entry : entries_) fs::remove(entry, ignored);
        if (savedMimeapps_) {
            std::ofstream(mimeapps_, std::ios::binary) << *savedMimeapps_;
        } else {
            fs::remove(mimeapps_, ignored);
        }
    }
    // A copy would remove the same entries and restore the same list a second time.
    ProbeApp(const ProbeApp&) = delete;
    ProbeApp& operator=(const ProbeApp&) = delete;

    const std::string& Id() const { return id_; }
    const std::string& Name() const { return name_; }
    const std::string& Scheme() const { return scheme_; }
    const std::string& Entry() const { return entry_; }
    const std::string& Script() const { return script_; }
    const testsupport::TempFolder& Temp() const { return temp_; }

    // A desktop entry `id`.desktop with `body` after its group and type.
    std::string WriteEntry(const std::string& id, const std::string& body) {
        const std::string path = applications_ + "/" + id + ".desktop";
        // The stream is a temporary, so the entry is flushed and closed when this statement ends,
        // before the path is handed out.
        std::ofstream(path, std::ios::binary) << "[Desktop Entry]\nType=Application\n" << body;
        // Remembered for the destructor, which removes the extra entries of the tests together
        // with the probe's own.
        entries_.push_back(path);
        return path;
    }

    // GIO notices new entries through a file monitor: wait until it has.
    bool Known(const std::string& id) const {
        // Asks through the same lookup that the tests use afterwards, so a true answer means that
        // they can find the entry too. False comes only after the deadline.
        return WaitFor([&] { return !NSWorkspace::BundleFile(String(id)).IsNil(); });
    }

    // The probe (or the entry `id`) as the default application of each
    // type (mimeapps.list).
    void MakeDefaultFor(const std::vector<std::string>& types, const std::string& id = {}) const {
        // An empty `id` stands for the probe itself.
        const std::string chosen = id.empty() ? id_ : id;
        // The list is built anew and replaces the whole file, so the defaults of an earlier call
        // are gone after a later one.
        std::string list = "[Default Applications]\n";
        for (const std::string& type : types) list += type + "=" + chosen + ".desktop\n";
        fs::create_directories(fs::path(mimeapps_).parent_path());
        std::ofstream(mimeapps_, std::ios::binary) << list;
        // Returns once GIO reports the chosen entry, since an opening before that could still go
        // to the former default. Checking the first type is enough because the file is written in
        // one go. `types` must therefore not be empty.
        WaitFor([&] {
            // FALSE accepts handlers that take only local files, as the probe's `%F` does.
            GAppInfo* app = g_app_info_get_default_for_type(types.front().c_str(), FALSE);
            const bool ours = app != nullptr && std::string(g_app_info_get_id(app)) == chosen + ".desktop";
            // The lookup hands over a reference of its own, which has to be dropped on every round
            // of the polling.
            if (app != nullptr) g_object_unref(app);
            return ours;
        });
    }

    // The next run's record, waited for; nothing when none comes.
    std::optional<ProbeRun> NextRun() const {
        // The marker gets its name by a rename, so once it exists it is complete and can be read
        // without a further wait.
        if (!WaitFor([&] { return fs::exists(marker_); })) return std::nullopt;
        std::istringstream lines(testsupport::TempFolder::Read(marker_));
        // Removing the marker arms the next call. Left in place, it would be returned again as the
        // record of a later launch. As there is one marker for all runs, a test has to fetch each
        // record before it launches again.
        fs::remove(marker_);
        ProbeRun run;
        std::string line;
        // The script writes the pid, then the variable, then the arguments. The variable's line is
        // there even when it is empty, so the arguments do not shift up by one.
        std::getline(lines, line);
        run.pid = static_cast<pid_t>(std::atoi(line.c_str()));
        std::getline(lines, run.environment);
        while (std::getline(lines, line)) run.arguments.push_back(line);
        return run;
    }
    // Looks once and does not wait. It means something only after the earlier records have been
    // fetched with NextRun, which removes the marker.
    bool NoRun() const { return !fs::exists(marker_); }

private:
    // Declared first and so destroyed last; the paths below point into this folder.
    testsupport::TempFolder temp_;
    std::string id_, name_, scheme_, marker_, script_, applications_, entry_, mimeapps_;
    // Empty when the user had no mimeapps.list at the start.
    std::optional<std::string> savedMimeapps_;
    // Paths of the files from WriteEntry, including the one written by the constructor.
    std::vector<std::string> entries_;
};

// A launch configuration: arguments and environment under the constants'
// names.
Ref<Cocoa::NSDictionary> Configuration(const std::vector<std::string>& arguments,
                                       const std::vector<std::pair<std::string, std::string>>& environment) {
    // The containers come from convenience constructors and are autoreleased, so the caller needs
    // a pool in place, as the tests set up in their first line.
    const ::id list = Send<::id>(platform::objc::CachedClass<"NSMutableArray">(), "array");
    for (const std::string& argument : arguments) Send<void(::id)>(list, "addObject:", MakeString(argument).Get());
    const ::id variables = Send<::id>(platform::objc::CachedClass<"NSMutableDictionary">(), "dictionary");
    for (const auto& [name, value] : environment) {
        // The value comes before the key in this message, the reverse of the pair's order. A name
        // given twice keeps its last value.
        Send<void(::id, ::id)>(variables, "setObject:forKey:", MakeString(value).Get(), MakeString(name).Get());
    }
    const ::id table = Send<::id>(platform::objc::CachedClass<"NSMutableDictionary">(), "dictionary");
    // Both keys are set even when their container is empty, so `Configuration({"x"}, {})` carries
    // an empty environment rather than none.
    Send<void(::id, ::id)>(table, "setObject:forKey:", list,
                           NSWorkspace::NSWorkspaceLaunchConfigurationArguments()->id());
    Send<void(::id, ::id)>(table, "setObject:forKey:", variables,
                           NSWorkspace::NSWorkspaceLaunchConfigurationEnvironment()->id());
    return framework::New<Cocoa::NSDictionary>(table, false);
}

TEST(NSWorkspaceLaunching, ApplicationsAreDesktopEntriesAndBundles) {
    // Declared first so that it is drained last, after the objects that the test holds have gone.
    platform::objc::AutoreleasePool pool;
    ProbeApp probe;
    // Without this wait the lookups below would race with GIO's file monitor.
    ASSERT_TRUE(probe.Known(probe.Id())) << "GIO never saw " << probe.Entry();

    // Found by desktop id (the bundle identifier), by name and as a file.
    EXPECT_EQ(NSWorkspace::BundleFile(String(probe.Id()))->NativePath().ToUTF8(), probe.Entry());
    // The id with and without its suffix and the shown name must all lead to the same desktop
    // entry.
    for (const std::string& name : {probe.Id(), probe.Id() + ".desktop", probe.Name()}) {
        SCOPED_TRACE(name);
        const auto file = NSWorkspace::ApplicationFile(String(name));
        ASSERT_FALSE(file.IsNil());
        EXPECT_EQ(file->NativePath().ToUTF8(), probe.Entry());
    }
    EXPECT_EQ(NSWorkspace::ApplicationURL(String(probe.Id()))->Path().ToUTF8(), probe.Entry());
    // Built from the probe's id, so that no installed application can happen to answer to it.
    const std::string unknown = "org.hostbind.no-such-application-" + probe.Id();
    EXPECT_TRUE(NSWorkspace::BundleFile(String(unknown)).IsNil());
    EXPECT_TRUE(NSWorkspace::ApplicationFile(String(unknown)).IsNil());
    EXPECT_TRUE(NSWorkspace::ApplicationURL(String(unknown)).IsNil());
    // This call is checked through the id of the wrapper that it returns, not through IsNil as the
    // one above.
    EXPECT_TRUE(NSWorkspace::URLForApplicationWithBundleIdentifier(String(unknown))->id() == nullptr);

    // Launching by URL with a configuration: its arguments after the
    // entry's own words, its environment over ours; the running application
    // of the launched process, announced before the call returns.
    std::vector<int64_t> willLaunch;
    Cocoa::NotificationObserver observer(NSWorkspace::NotificationCenter()->id());
    // Runs during the launch and notes the pid it was told. A notification without an application
    // is noted as -1, so it shows up as a difference in the comparison below.
    observer.SetHandleNotificationHandler([&](const Ref<Cocoa::NSNotification>& note) {
        const Ref<Cocoa::NSDictionary> info = note->UserInfo();
        const ::id app = info.IsNil() ? nullptr : info->Value(NSWorkspace::NSWorkspaceApplicationKey()->id());
        willLaunch.push_back(app == nullptr ? -1 : Send<int(void)>(app, "processIdentifier"));
    });
    // Registered before the launch, because the announcement is sent while that call is still
    // running.
    observer.Register("NSWorkspaceWillLaunchApplicationNotification", nullptr);
    // Each one trips a different careless handover: blanks would split it, a percent sign reads as
    // a field code in an Exec line, accents need their UTF-8 bytes kept, and a leading dash could
    // be taken for an option.
    const std::vector<std::string> arguments = {"with blanks", "100% sure", "été", "--flag"};
    // The file does not exist yet, so the script stays in its waiting loop and the process can be
    // examined while it is surely alive.
    const std::string release = probe.Temp() / "release";
    Ref<Cocoa::NSError> error;
    const auto app = NSWorkspace::LaunchApplication(
        FileURL(probe.Entry()), 0,
        Configuration(arguments, {{"HOSTBIND_PROBE", "from the configuration"}, {"HOSTBIND_PROBE_HOLD", release}}), error);
    EXPECT_TRUE(error.IsNil());
    ASSERT_FALSE(app.IsNil());
    // Taken while the script is held; it is compared below with the announced pid and with the one
    // that the script writes itself.
    const int64_t launched = app->ProcessIdentifier();
    EXPECT_FALSE(app->Terminated());
    // One element, so the launch was announced exactly once, and the list is already filled
    // although nothing has waited for it.
    EXPECT_EQ(willLaunch, std::vector<int64_t>{launched});
    // Opening the stream creates the empty file, and its mere existence ends the script's loop.
    std::ofstream(release, std::ios::binary).flush();
    std::optional<ProbeRun> run = probe.NextRun();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->arguments, arguments);
    EXPECT_EQ(run->environment, "from the configuration");
    // The script saw itself under the reported pid, so that pid belongs to the application and not
    // to a helper that started it.
    EXPECT_EQ(run->pid, launched);

    // By name: desktop id, shown name.
    for (const std::string& name : {probe.Id(), probe.Name()}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(NSWorkspace::LaunchApplication(String(name)));
        run = probe.NextRun();
        ASSERT_TRUE(run);
        EXPECT_TRUE(run->arguments.empty());
        EXPECT_EQ(run->environment, "");
    }
    ASSERT_TRUE(NSWorkspace::LaunchApplication(String(probe.Id()), true, false));
    // Fetching the record also removes the marker; otherwise the bundle's check below could read
    // this run instead of its own.
    ASSERT_TRUE(probe.NextRun());

    // A bundle in the platform's layout: its Info.plist names the executable.
    const std::string bundle = probe.Temp() / "Probe Tool.app";
    probe.Temp().Write("Probe Tool.app/Contents/Info.plist",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                       "<key>CFBundleExecutable</key><string>probe-tool</string>"
                       "<key>CFBundleIdentifier</key><string>org.hostbind.probe-tool</string></dict></plist>\n");
    fs::create_directories(bundle + "/Contents/MacOS");
    // Copying keeps the permission bits, so the copy can be executed. The marker's absolute path
    // is part of the script's text, so this copy reports to the same place.
    fs::copy_file(probe.Script(), bundle + "/Contents/MacOS/probe-tool");
    (void)NSWorkspace::LaunchApplication(FileURL(bundle), 0, Configuration({"x"}, {}), error);
    // The variable was nil before both launches and has to be nil still.
    EXPECT_TRUE(error.IsNil());
    run = probe.NextRun();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->arguments, std::vector<std::string>{"x"});
    // A bundle is a folder, yet opening it runs its program, as the record fetched next shows.
    ASSERT_TRUE(NSWorkspace::OpenFile(Item(bundle)));
    ASSERT_TRUE(probe.NextRun());
    // The path of a bundle names the application directly; the bundle itself comes back, not the
    // executable inside it.
    EXPECT_EQ(NSWorkspace::ApplicationFile(String(bundle))->NativePath().ToUTF8(), bundle);

    // Failures: nothing runs, the error says why, a success leaves it alone.
    probe.WriteEntry(probe.Id() + "-broken", "Name=Broken\n");
    // The two entries fail for different reasons: the first has no Exec line at all, the second
    // names a program that does not exist.
    probe.WriteEntry(probe.Id() + "-gone", "Name=Gone\nExec=/nonexistent/hostbind-program\n");
    // A folder with a bundle's name but without an Info.plist.
    fs::create_directories(probe.Temp() / "Empty.app");
    struct Failure {
        std::string path;
        int code;
    };
    // Whether the path exists is settled before its kind: the last path ends in ".desktopx", which
    // is no application's suffix, and still gives ENOENT rather than EINVAL. EINVAL is for the
    // script, which exists but is neither an entry nor a bundle. The empty bundle has the right
    // kind but nothing to run, hence ENOEXEC.
    for (const Failure& failure : std::vector<Failure>{{probe.Temp() / "missing.desktop", ENOENT},
                                                       {probe.Temp() / "Empty.app", ENOEXEC},
                                                       {probe.Temp() / "marker-folder", ENOENT},
                                                       {probe.Script(), EINVAL},
                                                       {probe.Entry() + "x", ENOENT}}) {
        SCOPED_TRACE(failure.path);
        // A fresh variable on each round, so that a code cannot be carried over from the round
        // before.
        Ref<Cocoa::NSError> failed;
        EXPECT_TRUE(NSWorkspace::LaunchApplication(FileURL(failure.path), 0, nullptr, failed).IsNil());
        ASSERT_FALSE(failed.IsNil());
        EXPECT_EQ(failed->Code(), failure.code);
    }
    for (const std::string& entry : {probe.Id() + "-broken", probe.Id() + "-gone"}) {
        SCOPED_TRACE(entry);
        // Puts together the same path as WriteEntry does. The files exist, so the answer is
        // ENOEXEC and not ENOENT.
        const std::string path = std::string(g_get_user_data_dir()) + "/applications/" + entry + ".desktop";
        Ref<Cocoa::NSError> failed;
        EXPECT_TRUE(NSWorkspace::LaunchApplication(FileURL(path), 0, nullptr, failed).IsNil());
        ASSERT_FALSE(failed.IsNil());
        EXPECT_EQ(failed->Code(), ENOEXEC);
        // The launch by name has no error variable and reports the same failure as false.
        EXPECT_FALSE(NSWorkspace::LaunchApplication(String(entry)));
    }
    EXPECT_FALSE(NSWorkspace::LaunchApplication(String(unknown)));
    EXPECT_FALSE(NSWorkspace::LaunchApplication(String("")));
    // The earlier records have been fetched, so a marker here could only come from one of the
    // calls that should have failed.
    EXPECT_TRUE(probe.NoRun());
}

TEST(NSWorkspaceLaunching, OpeningUsesTheDefaultApplicationAsGioOpenDoes) {
    platform::objc::AutoreleasePool pool;
    ProbeApp probe;
    ASSERT_TRUE(probe.Known(probe.Id()));
    // Returns once GIO agrees, so `gio open` and the workspace start from the same default.
    probe.MakeDefaultFor({"text/x-csrc"});
    // The blank and the percent sign in the name show whether the path arrives as one argument,
    // with nothing expanded in it.
    const std::string source = probe.Temp().Write("a file 100%.c", "int main(void) { return 0; }\n");

    // gio open, the oracle, then each of ours: the same program, the file.
    const testsupport::ProgramResult gio = testsupport::RunProgram({"/usr/bin/gio", "open", source});
    // If the oracle itself fails, there is nothing to compare with, so the test stops here.
    ASSERT_EQ(gio.status, 0) << gio.err;
    const std::optional<ProbeRun> expected = probe.NextRun();
    ASSERT_TRUE(expected);
    // The oracle's record is checked against the path as well; two equally wrong answers would
    // otherwise pass as agreement.
    ASSERT_EQ(expected->arguments, std::vector<std::string>{source});
    // An empty application name has to mean the default application, so the overloads that take
    // one belong in the same table.
    const std::vector<std::pair<const char*, std::function<bool()>>> openers = {
        {"openFile:", [&] { return NSWorkspace::OpenFile(Item(source)); }},
        {"openFile:fromImage:at:inView:", [&] { return NSWorkspace::OpenFile(Item(source), nullptr, {}, nullptr); }},
        {"openFile:withApplication: \"\"", [&] { return NSWorkspace::OpenFile(Item(source), String("")); }},
        {"openFile:withApplication:andDeactivate:", [&] { return NSWorkspace::OpenFile(Item(source), String(""), true); }},
        {"openURL: a file", [&] { return NSWorkspace::OpenURL(FileURL(source)); }},
    };
    for (const auto& [name, open] : openers) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(open());
        // Fetched within the loop, since the next opener writes to the same marker.
        const std::optional<ProbeRun> run = probe.NextRun();
        ASSERT_TRUE(run);
        EXPECT_EQ(run->arguments, expected->arguments);
    }
    const auto handler = NSWorkspace::ApplicationURLForFileURL(FileURL(source));
    ASSERT_FALSE(handler.IsNil());
    EXPECT_EQ(handler->Path().ToUTF8(), probe.Entry());

    // A named application opens what it does not claim.
    const std::string text = probe.Temp().Write("notes.txt", "notes\n");
    ASSERT_TRUE(NSWorkspace::OpenFile(Item(text), String(probe.Name())));
    std::optional<ProbeRun> run = probe.NextRun();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->arguments, std::vector<std::string>{text});

    // A URL scheme, whose handler takes URLs (%u).
    const std::string handlerId = probe.Id() + "-url";
    const std::string handlerEntry =
        probe.WriteEntry(handlerId, "Name=Probe URLs\nExec='" + probe.Script() + "' %u\nMimeType=x-scheme-handler/" +
                                        probe.Scheme() + ";\n");
    ASSERT_TRUE(probe.Known(handlerId));
    // The entry has to be known to GIO before it can become a default. The probe's own entry
    // claims this scheme too, so it is the default that decides between the two.
    probe.MakeDefaultFor({"x-scheme-handler/" + probe.Scheme()}, handlerId);
    // For a pid of 123 this is "hbprobe123:some/thing". It has no slashes after the scheme and
    // must arrive unchanged.
    const std::string address = probe.Scheme() + ":some/thing";
    ASSERT_TRUE(NSWorkspace::OpenURL(URLOf(address)));
    run = probe.NextRun();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->arguments, std::vector<std::string>{address});
    // Both entries run the same script, so the record above cannot tell them apart; this lookup
    // can.
    EXPECT_EQ(NSWorkspace::ApplicationURLForFileURL(URLOf(address))->Path().ToUTF8(), handlerEntry);

    // Nothing to open with, nothing to open.
    EXPECT_FALSE(NSWorkspace::OpenFile(Item(probe.Temp() / "missing.c")));
    EXPECT_FALSE(NSWorkspace::OpenFile(Item(text), String("no-such-application-" + probe.Id())));
    // A scheme with the pid in it that no entry claims.
    EXPECT_FALSE(NSWorkspace::OpenURL(URLOf("hbnobody" + std::to_string(::getpid()) + ":x")));
    EXPECT_FALSE(NSWorkspace::OpenURL(nullptr));
    EXPECT_TRUE(probe.NoRun());
}

// --- revealing ---


// One interface served under a bus name, in a thread with a GLib loop of
// its own; records the list of texts that each call takes first.
class FakeBusService {
public:
    // Returns when the service is up or has failed to come up, so Owned() gives its final answer
    // right away. The thread is started in the body rather than in the initialiser list: `thread_`
    // is declared first, and Serve uses the lock and the strings that are declared after it. The
    // address is copied into the thread.
    FakeBusService(const std::string& address, std::string name, std::string path, std::string xml)
        : name_(std::move(name)), path_(std::move(path)), xml_(std::move(xml)) {
        thread_ = std::thread([this, address] { Serve(address); });
        std::unique_lock<std::mutex> hold(lock_);
        // The predicate covers a notification sent before the wait began. Serve sets `started_` on
        // failure too, so a bus that cannot be reached does not use up the deadline.
        ready_.wait_for(hold, std::chrono::seconds(static_cast<int>(kLaunchDeadlineSeconds)),
                        [&] { return started_; });
    }
    ~FakeBusService() {
        {
            // Serve clears `loop_` under this lock before it releases the loop, so a pointer that
            // is not null here is still valid.
            std::lock_guard<std::mutex> hold(lock_);
            if (loop_ != nullptr) g_main_loop_quit(loop_);
        }
        // Joined after the lock is released, because Serve takes the same lock once its loop ends;
        // holding it here would deadlock.
        thread_.join();
    }
    FakeBusService(const FakeBusService&) = delete;
    FakeBusService& operator=(const FakeBusService&) = delete;

    bool Owned() {
        std::lock_guard<std::mutex> hold(lock_);
        return owned_;
    }
    // The texts of each call of `method`.
    std::vector<std::vector<std::string>> Calls(const std::string& method) {
        // The service thread may append at any moment, so the caller gets a copy made under the
        // lock.
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<std::vector<std::string>> texts;
        for (const auto& [called, list] : calls_) {
            if (called == method) texts.push_back(list);
        }
        return texts;
    }

private:
    static void OnCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        // The user data given at registration. It stays valid because the destructor joins the
        // serving thread before the members go.
        auto* self = static_cast<FakeBusService*>(data);
        std::vector<std::string> texts;
        // The child comes with a reference of its own, dropped below. It is asked for only when
        // there is one, as an index out of range is an error in GLib.
        GVariant* first = g_variant_n_children(parameters) > 0 ? g_variant_get_child_value(parameters, 0) : nullptr;
        // A first argument of another type leaves the list empty, but the call is still recorded.
        if (first != nullptr && g_variant_is_of_type(first, G_VARIANT_TYPE("as"))) {
            GVariantIter list;
            g_variant_iter_init(&list, first);
            // `&s` lends a pointer into the variant, so the text is copied into the vector before
            // the variant is released.
            const char* text = nullptr;
            while (g_variant_iter_next(&list, "&s", &text)) texts.emplace_back(text);
        }
        if (first != nullptr) g_variant_unref(first);
        {
            // The call is recorded before the reply goes out, so a caller that has its answer
            // finds the call in Calls().
            std::lock_guard<std::mutex> hold(self->lock_);
            self->calls_.push_back({method, texts});
        }
        // A null value replies with an empty tuple, which fits methods that declare no results.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    void Serve(const std::string& address) {
        GMainContext* context = g_main_context_new();
        // GDBus delivers method calls in the context that is the thread's default at registration,
        // so this has to come before the object is registered for OnCall to run on this thread.
        g_main_context_push_thread_default(context);
        // Connects by address instead of taking the process's shared session bus, so the service
        // does not depend on the environment variables that the tests change.
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml_.c_str(), nullptr);
        static const GDBusInterfaceVTable table = {&FakeBusService::OnCall, nullptr, nullptr, {}};
        bool owned = false;
        if (bus != nullptr && node != nullptr) {
            // With exit-on-close set, losing the private bus would end the whole test process.
            g_dbus_connection_set_exit_on_close(bus, FALSE);
            // The object is served before the name is requested, so no call can reach the name and
            // find nothing behind it.
            g_dbus_connection_register_object(bus, path_.c_str(), node->interfaces[0], &table, this, nullptr, nullptr);
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", name_.c_str(), 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (reply != nullptr) {
                guint32 answer = 0;
                g_variant_get(reply, "(u)", &answer);
                // Stays false when the connection, the XML or the request fails, and the tests
                // then stop at their check of Owned().
                owned = answer == 1;  // the primary owner
                g_variant_unref(reply);
            }
        }
        // Created even after a failure, so that the constructor is released and the destructor has
        // a loop to quit in either case.
        GMainLoop* loop = g_main_loop_new(context, FALSE);
        {
            // The three values are published together, so whoever sees `started_` also sees the
            // final `owned_`.
            std::lock_guard<std::mutex> hold(lock_);
            loop_ = loop;
            owned_ = owned;
            started_ = true;
        }
        ready_.notify_all();
        // Blocks and serves calls until the destructor quits the loop.
        g_main_loop_run(loop);
        {
            // Cleared before the loop is released, so that the destructor cannot quit one that is
            // gone.
            std::lock_guard<std::mutex> hold(lock_);
            loop_ = nullptr;
        }
        g_main_loop_unref(loop);
        if (node != nullptr) g_dbus_node_info_unref(node);
        if (bus != nullptr) {
            // Closing the connection makes the bus give up the name, so a test can go on with the
            // same bus and no service on it.
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        // Popped on the thread that pushed it, and before the last reference is dropped.
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    std::thread thread_;
    // Guards the loop pointer, the two flags and the recorded calls, which both threads touch. The
    // strings are constant and need no lock.
    std::mutex lock_;
    std::condition_variable ready_;
    // Set only between the publication in Serve and the end of the loop.
    GMainLoop* loop_ = nullptr;
    bool started_ = false;
    bool owned_ = false;
    const std::string name_, path_, xml_;
    std::vector<std::pair<std::string, std::vector<std::string>>> calls_;
};

// The desktop's file manager interface.
std::unique_ptr<FakeBusService> FakeFileManager(const std::string& address) {
    // Held by pointer because the service can be neither copied nor moved. Both methods take a
    // second text, which the recording ignores.
    return std::make_unique<FakeBusService>(
        address, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "<node><interface name='org.freedesktop.FileManager1'>"
        "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
        "<method name='ShowFolders'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
        "</interface></node>");
}

using testsupport::ScopedVariable;

// Gives the escaped form that the file manager should receive: "one file.txt" ends as
// "one%20file.txt" and "100%" as "100%25". A path that is not absolute has no URI and gives an
// empty text.
std::string UriOf(const std::string& path) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri != nullptr ? uri : "";
    g_free(uri);
    return text;
}

TEST(NSWorkspaceLaunching, RevealAsksTheFileManagerElseOpensTheFolder) {
    platform::objc::AutoreleasePool pool;
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed";
    ProbeApp probe;
    ASSERT_TRUE(probe.Known(probe.Id()));
    // Folders have this type, so the probe plays the application that opens them and leaves a
    // record whenever the fallback is used.
    probe.MakeDefaultFor({"inode/directory"});
    const std::string first = probe.Temp().Write("shown/one file.txt", "1");
    const std::string second = probe.Temp().Write("shown/été 100%.txt", "2");
    // Keeps a bus in the real runtime folder from being found, so the private address below is the
    // only way to a session bus.
    const ScopedVariable noRuntime("XDG_RUNTIME_DIR", std::nullopt);

    {
        const testsupport::PrivateBus bus(probe.Temp() / "bus");
        ASSERT_FALSE(bus.Address().empty());
        const ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", bus.Address());
        {
            // Lives only to the end of the inner block, where its name leaves the bus while the
            // bus itself stays up.
            const auto manager = FakeFileManager(bus.Address());
            ASSERT_TRUE(manager->Owned());
            // The nil item in the middle is skipped, and the other two go out in a single call.
            EXPECT_TRUE(NSWorkspace::RevealFiles(std::vector<Ref<FolderItem>>{Item(first), nullptr, Item(second)}));
            NSWorkspace::RevealFileURLs(std::vector<Ref<Cocoa::NSURL>>{FileURL(second)});
            EXPECT_TRUE(NSWorkspace::SelectFile(Item(first)));
            // One inner list for each of the three requests, in the order in which they were made.
            const std::vector<std::vector<std::string>> expected = {
                {UriOf(first), UriOf(second)}, {UriOf(second)}, {UriOf(first)}};
            EXPECT_EQ(manager->Calls("ShowItems"), expected);
            // The file manager took the requests, so the folder must not have been opened as well.
            EXPECT_TRUE(probe.NoRun());
        }
        // The bus without a file manager: the folder opens instead.
        EXPECT_TRUE(NSWorkspace::SelectFile(Item(first)));
        const std::optional<ProbeRun> run = probe.NextRun();
        ASSERT_TRUE(run);
        // The argument is the folder that holds the file, not the file.
        EXPECT_EQ(run->arguments, std::vector<std::string>{probe.Temp() / "shown"});
    }
    // No session bus at all: the same.
    const ScopedVariable noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    // Both files lie in the same folder, which is what the record below has to name.
    EXPECT_TRUE(NSWorkspace::RevealFiles(std::vector<Ref<FolderItem>>{Item(first), Item(second)}));
    const std::optional<ProbeRun> run = probe.NextRun();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->arguments, std::vector<std::string>{probe.Temp() / "shown"});
    // With nothing to reveal the answer is false, although the fallback would be available.
    EXPECT_FALSE(NSWorkspace::RevealFiles(std::vector<Ref<FolderItem>>{}));
    EXPECT_FALSE(NSWorkspace::SelectFile(nullptr));
}

// The session bus found as the runtime folder's "bus": folder names that hold
// the characters which part an address (",", ";", "=") still reach it.
TEST(NSWorkspaceLaunching, RevealFindsTheRuntimeFoldersBusWhateverTheFolderIsNamed) {
    platform::objc::AutoreleasePool pool;
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed";
    ProbeApp probe;
    ASSERT_TRUE(probe.Known(probe.Id()));
    probe.MakeDefaultFor({"inode/directory"});
    const std::string file = probe.Temp().Write("shown/one.txt", "1");
    // The bus has an awkward folder name of its own, apart from the runtime folder's, so escaping
    // is needed on both ways to it.
    const std::filesystem::path busFolder = probe.Temp() / "bus,a;b=c";
    const testsupport::PrivateBus bus(busFolder);
    ASSERT_FALSE(bus.Address().empty());
    const std::filesystem::path runtime = probe.Temp() / "run,time;x=y";
    std::filesystem::create_directories(runtime);
    // The socket keeps the name that the private bus gave it, and the link offers it under the
    // name that is looked for. One entry is expected: a second link of the same name would make
    // create_symlink throw.
    for (const auto& entry : std::filesystem::directory_iterator(busFolder)) {
        std::filesystem::create_symlink(entry.path(), runtime / "bus");
    }
    // With the address unset, the runtime folder is the only way left to find the bus.
    const ScopedVariable noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    const ScopedVariable runtimeFolder("XDG_RUNTIME_DIR", runtime.string());
    // Connects by the bus's own address, so only the workspace's call below depends on the link.
    const auto manager = FakeFileManager(bus.Address());
    ASSERT_TRUE(manager->Owned());
    EXPECT_TRUE(NSWorkspace::SelectFile(Item(file)));
    EXPECT_EQ(manager->Calls("ShowItems"), std::vector<std::vector<std::string>>{{UriOf(file)}});
    EXPECT_TRUE(probe.NoRun());
}

// --- searching ---

// A search reaches the default file manager's search provider, declared as
// the desktop shell reads it; with none declared, none serving or no session
// bus, and for a query without words, the answer is NO.
TEST(NSWorkspaceLaunching, SearchGoesToTheFileManagersSearchProvider) {
    platform::objc::AutoreleasePool pool;
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed";
    ProbeApp probe;
    ASSERT_TRUE(probe.Known(probe.Id()));
    probe.MakeDefaultFor({"inode/directory"});
    const ScopedVariable noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    // The pid follows a word because a part of a bus name must not begin with a digit.
    const std::string busName = "org.hostbind.Probe" + std::to_string(::getpid());
    const std::string objectPath = "/org/hostbind/Probe/SearchProvider";
    const fs::path providers = fs::path(g_get_user_data_dir()) / "gnome-shell" / "search-providers";
    fs::create_directories(providers);
    const fs::path declared = providers / (probe.Id() + ".search-provider.ini");
    // Removes the declaration however the test ends, including the early return of a failed
    // ASSERT.
    struct Remove {
        fs::path path;
        ~Remove() {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    } const removeDeclared{declared};
    // Opening the stream truncates the file, so each call replaces the declaration before it and
    // there is never more than one.
    const auto declare = [&](const std::string& desktopId, int version) {
        std::ofstream(declared, std::ios::binary)
            << "[Shell Search Provider]\nDesktopId=" << desktopId << "\nBusName=" << busName
            << "\nObjectPath=" << objectPath << "\nVersion=" << version << "\n";
    };
    const testsupport::PrivateBus bus(probe.Temp() / "bus");
    ASSERT_FALSE(bus.Address().empty());
    {
        const ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", bus.Address());
        // The service is up before the first query, so the refusals below stem from the
        // declaration and not from a missing provider.
        FakeBusService provider(bus.Address(), busName, objectPath,
                                "<node><interface name='org.gnome.Shell.SearchProvider2'>"
                                "<method name='LaunchSearch'><arg type='as' direction='in'/>"
                                "<arg type='u' direction='in'/></method>"
                                "</interface></node>");
        ASSERT_TRUE(provider.Owned());
        // Nothing declared for the file manager.
        EXPECT_FALSE(NSWorkspace::ShowSearchResults("mesh files"));
        // Declared for another application, or in another version.
        declare("someone-else.desktop", 2);
        EXPECT_FALSE(NSWorkspace::ShowSearchResults("mesh files"));
        declare(probe.Id() + ".desktop", 1);
        EXPECT_FALSE(NSWorkspace::ShowSearchResults("mesh files"));
        // The refusals were decided before anything was sent: the provider was there and heard
        // nothing.
        EXPECT_TRUE(provider.Calls("LaunchSearch").empty());

        declare(probe.Id() + ".desktop", 2);
        // Blanks and tabs both part words, and those at the ends yield no empty ones, so three
        // words go out.
        EXPECT_TRUE(NSWorkspace::ShowSearchResults("  mesh\tfiles été "));
        EXPECT_FALSE(NSWorkspace::ShowSearchResults(" \t "));
        EXPECT_FALSE(NSWorkspace::ShowSearchResults(""));
        // A single entry also shows that the two queries without words sent nothing.
        EXPECT_EQ(provider.Calls("LaunchSearch"), (std::vector<std::vector<std::string>>{{"mesh", "files", "été"}}));
        EXPECT_TRUE(probe.NoRun());
    }
    {
        // Declared, but no one serves the name.
        const ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", bus.Address());
        // The provider went with the block above, while its declaration is still on disk and the
        // bus is still running.
        EXPECT_FALSE(NSWorkspace::ShowSearchResults("mesh"));
    }
    // No session bus at all.
    const ScopedVariable noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    EXPECT_FALSE(NSWorkspace::ShowSearchResults("mesh"));
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
