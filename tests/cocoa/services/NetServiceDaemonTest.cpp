// Network services against a running avahi-daemon, with avahi-utils as the
// peer: what the wrapper publishes avahi-browse sees, and what avahi-publish
// announces the wrapper resolves. scripts/test.sh starts the system bus and
// the daemon (as root); where none answers these tests say so and skip. The
// failures without a daemon are tested in a child whose system bus is a
// missing socket, daemon or not.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "cocoa/services/NSNetService.h"
#include "cocoa/services/NSNetServiceBrowser.h"
#include "platform/gnustep/Startup.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/RunLoopUntil.h"
#include "support/RunProgram.h"

// Handed to posix_spawn so that avahi-publish inherits the environment of the test.
extern char** environ;

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSNetService;
using framework::Ref;
using framework::String;

namespace {

// Runs the thread's run loop until `done` holds or `seconds` pass; answers
// `done()`.
bool NetDaemonRunUntil(const std::function<bool()>& done, double seconds = 10) {
    // With a condition that is never true this becomes a plain wait during which the run loop
    // still serves its sources; several tests use it that way.
    return testsupport::RunLoopUntil(done, seconds);
}

// Why the daemon tests cannot run here, or "" when avahi-daemon answers.
std::string NetDaemonMissing() {
    // The checks go from the bus socket to the tools to the daemon, and the first one that fails
    // supplies the skip message. The daemon's --check exits with 0 when it is running.
    if (::access("/run/dbus/system_bus_socket", F_OK) != 0) return "no system D-Bus (/run/dbus/system_bus_socket)";
    if (::access("/usr/bin/avahi-browse", X_OK) != 0) return "avahi-utils is not installed";
    if (testsupport::RunProgram({"/usr/sbin/avahi-daemon", "--check"}).status != 0) {
        return "avahi-daemon is not running";
    }
    return "";
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// must be the test body. The do/while makes it a single statement.
#define NET_DAEMON_REQUIRED()                                                                                \
    do {                                                                                                     \
        const std::string missing = NetDaemonMissing();                                                      \
        if (!missing.empty()) GTEST_SKIP() << missing << ": scripts/test.sh starts one when run as root"; \
    } while (false)

// A service that avahi-publish announces for the test's life.
class NetDaemonPeer {
public:
    // Starts avahi-publish and waits until it reports the service as established. A failure at any
    // step leaves Established() false instead of throwing, so a test must assert on it before
    // relying on the service.
    NetDaemonPeer(const std::string& name, const std::string& type, int port, const std::vector<std::string>& txt) {
        int out[2];
        // Close-on-exec keeps the pipe's own descriptors out of the child; the copies made by dup2
        // below do not carry that flag. If no pipe can be made, pid_ stays -1 and the destructor
        // has nothing to do.
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<std::string> arguments = {"/usr/bin/avahi-publish", "-s", name, type, std::to_string(port)};
        arguments.insert(arguments.end(), txt.begin(), txt.end());
        // The pointers lead into the strings of `arguments`, which must stay unchanged until the
        // spawn has returned. The list has to end with a null pointer.
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Both output streams go into the pipe, so the message is found whichever one it is
        // written to.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        // posix_spawn returns an error number, and on failure the process ID is not defined, so it
        // is set back to -1 for the loop and the destructor.
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // Established once it says so (within a deadline).
        std::string said;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pid_ > 0 && said.find("Established") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd fd{out[0], POLLIN, 0};
            // Waits at most 100 ms at a time, so that the deadline is looked at again even if the
            // child stays silent.
            if (::poll(&fd, 1, 100) <= 0) continue;
            char buffer[512];
            const ssize_t got = ::read(out[0], buffer, sizeof buffer);
            // A result of 0 means that the child closed its output, usually by ending; waiting on
            // would gain nothing.
            if (got <= 0) break;
            // The text is collected, since one message can arrive in two reads, such as "Estab"
            // and "lished".
            said.append(buffer, static_cast<size_t>(got));
        }
        ::close(out[0]);
        established_ = said.find("Established") != std::string::npos;
    }
    // Ending avahi-publish withdraws its service. The wait reaps the process, so it has gone when
    // the destructor returns; a wait interrupted by a signal is started again.
    ~NetDaemonPeer() {
        // This guard matters: kill with -1 would signal every process the user may signal.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // A copy would end and wait for the same process a second time.
    NetDaemonPeer(const NetDaemonPeer&) = delete;
    NetDaemonPeer& operator=(const NetDaemonPeer&) = delete;
    bool Established() const { return established_; }

private:
    pid_t pid_ = -1;
    bool established_ = false;
};

// avahi-browse's resolved lines ("=;lo;IPv4;name;type;domain;host;address;
// port;txt") for a type, name unescaped. Within a time limit: with -t and
// -r, avahi-browse never ends when a service goes before its resolution
// answers (measured; the tests before withdraw theirs), and what it printed
// until then is all it will print.
struct NetDaemonSeen {
    std::string name, host, address, port, txt;
};
std::vector<NetDaemonSeen> NetDaemonBrowse(const std::string& type) {
    const auto result =
        testsupport::RunProgram({"/usr/bin/avahi-browse", "-t", "-r", "-p", type}, std::chrono::seconds(8));
    std::vector<NetDaemonSeen> seen;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, ';')) fields.push_back(field);
        // (An empty TXT field at the end gives no tenth field.)
        if (fields.size() < 9 || fields[0] != "=" || fields[2] != "IPv4") continue;
        // Gives a line without TXT data an empty tenth field, so that fields[9] can be read below.
        fields.resize(10);
        std::string name;
        for (size_t i = 0; i < fields[3].size(); ++i) {
            // avahi-browse writes "\DDD" for a byte it escapes.
            if (fields[3][i] == '\\' && i + 3 < fields[3].size()) {
                // The three digits are decimal: "hb\032publish" has 32 there, a space, and becomes
                // "hb publish". Skipping 3 here and 1 in the loop header passes over the whole
                // escape. The test above makes sure that three characters follow the backslash.
                name += static_cast<char>(std::stoi(fields[3].substr(i + 1, 3)));
                i += 3;
            } else {
                name += fields[3][i];
            }
        }
        seen.push_back({name, fields[6], fields[7], fields[8], fields[9]});
    }
    return seen;
}

// The process ID keeps two suites on one daemon apart, and `what` keeps the tests of one suite
// apart, as in "hb publish 4242".
std::string NetDaemonUnique(const char* what) { return std::string("hb ") + what + " " + std::to_string(::getpid()); }

constexpr const char* kNetDaemonType = "_hbtest._tcp";

// Publishes through the wrapper, checks the announcement with avahi-browse, then stops and checks
// that it disappears.
TEST(NetServiceDaemon, PublishedServicesAreSeenByAvahiBrowse) {
    NET_DAEMON_REQUIRED();
    const platform::objc::AutoreleasePool pool;
    const std::string name = NetDaemonUnique("publish");
    const Ref<NSNetService> service = NSNetService::InitForPublishing(String(name), "local.", "_hbtest._tcp.", 4711);
    ASSERT_FALSE(service.IsNil());
    auto txt = framework::New<framework::Dictionary>();
    txt->Value(framework::Variant(String("k")), framework::Variant(String("xyz")));
    // Set before Publish, so that the first announcement already carries the record.
    service->SetServiceTXTDictionary(txt);
    std::vector<std::string> events;
    service->events.WillPublish = [&] { events.push_back("WillPublish"); };
    service->events.DidPublish = [&] { events.push_back("DidPublish"); };
    service->events.DidNotPublish = [&](int64_t, int64_t) { events.push_back("DidNotPublish"); };
    service->events.DidStopPublishing = [&] { events.push_back("DidStopPublishing"); };
    service->Publish(true);
    // Publish returns before the outcome is known: the state is 101 until the run loop delivers
    // the answer, then 102 on success.
    EXPECT_EQ(service->State(), 101);
    // Waits for the state to leave 101 instead of for 102. A failure thus ends the wait at once
    // and shows in the events compared below.
    ASSERT_TRUE(NetDaemonRunUntil([&] { return service->State() != 101; }));
    EXPECT_EQ(events, (std::vector<std::string>{"WillPublish", "DidPublish"}));
    EXPECT_EQ(service->State(), 102);

    bool found = false;
    for (const auto& seen : NetDaemonBrowse(kNetDaemonType)) {
        // Other suites may have services of this type on the same daemon, so lines with other
        // names are passed over.
        if (seen.name != name) continue;
        found = true;
        EXPECT_EQ(seen.port, "4711");
        // avahi-browse puts each TXT entry in quotes, which are part of the expected text.
        EXPECT_EQ(seen.txt, "\"k=xyz\"");
    }
    EXPECT_TRUE(found) << name;

    events.clear();
    service->Stop();
    // The state changes within Stop itself, while the event comes later from the run loop.
    EXPECT_EQ(service->State(), 103);
    NetDaemonRunUntil([&] { return !events.empty(); }, 2);
    EXPECT_EQ(events, std::vector<std::string>{"DidStopPublishing"});
    // Withdrawn: the daemon forgets its cached copy a moment after the
    // goodbye.
    const auto listed = [&] {
        for (const auto& seen : NetDaemonBrowse(kNetDaemonType)) {
            if (seen.name == name) return true;
        }
        return false;
    };
    // Lists again about every 0.2 seconds until the name has gone or the deadline passes. One
    // listing can take up to 8 seconds by itself, so the loop may end somewhat after the deadline.
    // The final check makes a fresh listing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (listed() && std::chrono::steady_clock::now() < deadline) NetDaemonRunUntil([] { return false; }, 0.2);
    EXPECT_FALSE(listed()) << "still published";
}

// avahi-publish holds the name first. The wrapper then asks for the same name twice, once with
// renaming allowed and once without.
TEST(NetServiceDaemon, NameConflicts) {
    NET_DAEMON_REQUIRED();
    const platform::objc::AutoreleasePool pool;
    const std::string name = NetDaemonUnique("conflict");
    const NetDaemonPeer peer(name, kNetDaemonType, 4712, {});
    ASSERT_TRUE(peer.Established());

    // Renamed by the platform when allowed.
    const Ref<NSNetService> renamed = NSNetService::InitForPublishing(String(name), "local.", "_hbtest._tcp.", 4713);
    ASSERT_FALSE(renamed.IsNil());
    renamed->Publish(true);
    ASSERT_TRUE(NetDaemonRunUntil([&] { return renamed->State() == 102; }));
    // The wrapper must report the name the service really got, which is also the one looked for in
    // the listing below.
    EXPECT_NE(renamed->Name(), String(name));
    // Another program on the same daemon (a second suite) may list a
    // service on the same port: the renamed one must be among them.
    bool seenRenamed = false;
    for (const auto& seen : NetDaemonBrowse(kNetDaemonType)) {
        if (seen.port == "4713" && seen.name == renamed->Name().Bytes()) seenRenamed = true;
    }
    EXPECT_TRUE(seenRenamed) << renamed->Name().Bytes();

    // Else refused: the collision error with the platform's domain number.
    const Ref<NSNetService> kept = NSNetService::InitForPublishing(String(name), "local.", "_hbtest._tcp.", 4714);
    ASSERT_FALSE(kept.IsNil());
    // A code of 0 stands for "no answer yet" in the wait below, which works because the expected
    // errors are not 0.
    int64_t code = 0, domain = 0;
    kept->events.DidNotPublish = [&](int64_t c, int64_t d) {
        code = c;
        domain = d;
    };
    kept->Publish(false);
    ASSERT_TRUE(NetDaemonRunUntil([&] { return code != 0; }));
    // GNUstep reports a collision with a service of this host as unknown.
    EXPECT_TRUE(code == -72001 || code == -72000) << code;
    EXPECT_EQ(domain, 10);
    // A refused publication ends in state 100, neither publishing (101) nor published (102).
    EXPECT_EQ(kept->State(), 100);
}

TEST(NetServiceDaemon, ResolvesAnAvahiPublishedService) {
    NET_DAEMON_REQUIRED();
    const platform::objc::AutoreleasePool pool;
    const std::string name = NetDaemonUnique("resolve");
    const NetDaemonPeer peer(name, kNetDaemonType, 4715, {"a=b", "k=xyz"});
    ASSERT_TRUE(peer.Established());
    // The expected host name is taken from avahi-browse, so the test does not depend on how the
    // machine is named.
    std::string host;
    for (const auto& seen : NetDaemonBrowse(kNetDaemonType)) {
        if (seen.name == name) host = seen.host;
    }
    ASSERT_FALSE(host.empty());

    struct Form {
        const char* domain;
        const char* type;
    };
    // The same service must resolve with and without the closing dot on type and domain, and with
    // no domain given.
    const Form forms[] = {{"local.", "_hbtest._tcp"}, {"local", "_hbtest._tcp."}, {"", "_hbtest._tcp."}};
    for (const Form& form : forms) {
        SCOPED_TRACE(std::string(form.domain) + " " + form.type);
        const Ref<NSNetService> service = NSNetService::InitForResolving(String(name), form.domain, form.type);
        ASSERT_FALSE(service.IsNil());
        std::vector<std::string> events;
        service->events.WillResolve = [&] { events.push_back("WillResolve"); };
        service->events.DidResolve = [&] { events.push_back("DidResolve"); };
        service->events.DidNotResolve = [&](int64_t code, int64_t) {
            events.push_back("DidNotResolve " + std::to_string(code));
        };
        service->Resolve(5);
        EXPECT_EQ(service->State(), 1);
        // The default limit of 10 seconds is longer than the 5 given to Resolve, so a resolve that
        // times out can still report its event, which the assertion below then prints.
        NetDaemonRunUntil([&] { return service->State() == 2; });
        ASSERT_EQ(service->State(), 2) << ::testing::PrintToString(events);
        EXPECT_EQ(events, (std::vector<std::string>{"WillResolve", "DidResolve"}));
        EXPECT_EQ(service->HostName(), String(host));
        EXPECT_EQ(service->Port(), 4715);
        const std::vector<String> addresses = service->Addresses();
        std::vector<std::string> texts;
        for (const String& a : addresses) texts.push_back(a.Bytes());
        // Expects exactly one address, written as address and port in one string.
        EXPECT_EQ(texts, std::vector<std::string>{"127.0.0.1:4715"});
        const Ref<framework::Dictionary> txt = service->ServiceTXTDictionary();
        EXPECT_EQ(txt->Count(), 2);
        // Monitoring is sent to a resolved service only; stopping it after a
        // resolve reports the resolving side.
        service->StartMonitoring();
        service->StopMonitoring();
        // Cleared so that the list compared below holds just what Stop causes.
        events.clear();
        service->events.DidStopResolving = [&] { events.push_back("DidStopResolving"); };
        service->Stop();
        // Stop takes the state from 2 back to 1, the same number it had after Resolve.
        EXPECT_EQ(service->State(), 1);
        NetDaemonRunUntil([&] { return !events.empty(); }, 2);
        EXPECT_EQ(events, std::vector<std::string>{"DidStopResolving"});
    }
}

// Follows one service through a browser: found without a host name, resolved through the wrapper
// the event delivered, and lost when its publisher ends.
TEST(NetServiceDaemon, BrowserFindsResolvesAndLosesAService) {
    NET_DAEMON_REQUIRED();
    const platform::objc::AutoreleasePool pool;
    const std::string name = NetDaemonUnique("browse");
    // Held by pointer so that the publisher can be ended in the middle of the test.
    auto peer = std::make_unique<NetDaemonPeer>(name, kNetDaemonType, 4717, std::vector<std::string>{"k=xyz"});
    ASSERT_TRUE(peer->Established());

    const auto browser = framework::New<Cocoa::NSNetServiceBrowser>();
    Ref<NSNetService> found;
    std::string foundText;
    bool removed = false, stopped = false;
    browser->events.ServiceAdded = [&](const String& text, const Ref<framework::Dictionary>&, bool,
                                       const Ref<NSNetService>& service) {
        // Services of other programs reach this handler too; keeping one of them would make the
        // later checks look at the wrong service.
        if (service->Name() != String(name)) return;
        found = service;
        foundText = text.Bytes();
    };
    browser->events.ServiceRemoved = [&](const String& n, bool, const Ref<NSNetService>&) {
        if (n == String(name)) removed = true;
    };
    browser->events.SearchStopped = [&] { stopped = true; };
    browser->SearchForServicesOfType("_hbtest._tcp.", "");
    ASSERT_TRUE(NetDaemonRunUntil([&] { return !found.IsNil(); }));
    // Not resolved yet: no host name.
    EXPECT_EQ(foundText, name + " @ ");
    EXPECT_EQ(found->State(), 0);

    // The found service resolves once it has a delegate.
    found->SetDelegate();
    found->Resolve(5);
    ASSERT_TRUE(NetDaemonRunUntil([&] { return found->State() == 2; }));
    EXPECT_EQ(found->Port(), 4717);
    const std::vector<String> addresses = found->Addresses();
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(addresses[0], "127.0.0.1:4717");
    const Ref<framework::Dictionary> txt = found->ServiceTXTDictionary();
    EXPECT_EQ(txt->Count(), 1);
    EXPECT_FALSE(found->HostName().Bytes().empty());

    // Ends avahi-publish while the search is still running. This has to come before StopSearch,
    // since the removal is reported to an active search.
    peer.reset();
    EXPECT_TRUE(NetDaemonRunUntil([&] { return removed; }));
    browser->StopSearch();
    EXPECT_TRUE(NetDaemonRunUntil([&] { return stopped; }, 2));
}

// Without a daemon (the system bus a missing socket): each operation
// reports its one failure, NSNetServicesUnknownError in domain 10, from the
// run loop, and the process lives.
TEST(NetServiceNoDaemonDeathTest, FailuresComeFromTheRunLoop) {
    // In this style the child starts the test program afresh and runs this test alone, so it
    // inherits no bus connection or runtime state from earlier tests. The bus address is set in
    // the child before anything starts the runtime.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto child = [] {
            ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/hostbind-no-bus", 1);
            const platform::objc::AutoreleasePool pool;
            platform::gnustep::EnsureStarted();
            std::vector<std::string> events;
            // Makes a handler that notes its name, code and domain. `what` is captured by value
            // because the handler outlives this call; `events` is captured by reference so that
            // all handlers share one list.
            const auto record = [&](const char* what) {
                return [&events, what](int64_t code, int64_t domain) {
                    events.push_back(std::string(what) + " " + std::to_string(code) + " " + std::to_string(domain));
                };
            };
            const Ref<NSNetService> published =
                NSNetService::InitForPublishing("hb none", "local.", "_hbtest._tcp.", 4716);
            published->events.DidNotPublish = record("DidNotPublish");
            // Set on the publishing service too, so that a failure reported to the wrong side
            // would appear as an extra event.
            published->events.DidNotResolve = record("DidNotResolve");
            published->Publish(true);
            // True if Publish returned without raising the event itself, which is what shows that
            // the failure comes from the run loop.
            const bool sentLater = events.empty();
            NetDaemonRunUntil([&] { return !events.empty(); }, 5);
            NetDaemonRunUntil([] { return false; }, 0.2);  // nothing more follows
            bool ok = sentLater && events == std::vector<std::string>{"DidNotPublish -72000 10"} &&
                      published->State() == 100;
            events.clear();
            const Ref<NSNetService> resolving = NSNetService::InitForResolving("hb none", "local.", "_hbtest._tcp");
            resolving->events.DidNotResolve = record("DidNotResolve");
            resolving->Resolve(1);
            NetDaemonRunUntil([&] { return !events.empty(); }, 5);
            // Unlike a failed publication, which goes back to 100, a failed resolve leaves the
            // state at 1.
            ok = ok && events == std::vector<std::string>{"DidNotResolve -72000 10"} && resolving->State() == 1;
            events.clear();
            const auto browser = framework::New<Cocoa::NSNetServiceBrowser>();
            browser->events.SearchError = record("SearchError");
            browser->SearchForServicesOfType("_hbtest._tcp", "local.");
            NetDaemonRunUntil([&] { return !events.empty(); }, 5);
            browser->SearchForBrowsableDomains();
            // The first error is still in the list, so this waits for a second entry. One browser
            // must report a failure for each of its two searches.
            NetDaemonRunUntil([&] { return events.size() > 1; }, 5);
            ok = ok && events == std::vector<std::string>{"SearchError -72000 10", "SearchError -72000 10"};
            if (!ok) {
                // The child's error output is the way to see which events came, as the exit status
                // says no more than pass or fail.
                for (const auto& e : events) std::fprintf(stderr, "%s\n", e.c_str());
            }
            // Expectations that fail in the child would not be counted by the parent, so the
            // verdict is gathered in `ok` and passed on as the exit status.
            std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

#undef NET_DAEMON_REQUIRED

}  // namespace HOSTBIND_TEST_UNIT
