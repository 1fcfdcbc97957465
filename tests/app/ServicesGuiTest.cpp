// The application's services in a running application: the preference file
// at launch and quit, the update check against a server on 127.0.0.1, and
// the Help menu's pages.
#include <algorithm>
#include <chrono>

#include "AppRunFixture.h"
#include "app/MenuBar.h"
#include "framework/system/ShowURL.h"
#include "shell/MakerHost.h"
#include "support/TestHttpServer.h"

namespace HOSTBIND_TEST_UNIT {

using apptest::AppRunTest;
using apptest::Slurp;
using testsupport::TestServer;
namespace fs = std::filesystem;
namespace prefs = shell::PreferencesModule;

namespace {

// Line breaks are single carriage returns, two in a row making the empty line. The whole text is
// compared, so any change of wording in the notice must be made here too.
const char* const kNotice =
    "Update notification\r\rA new version of MeshdropTests is available online.\rYou can download it right now from our "
    "website.";

// Points the update check at a host for the test's length.
struct MakerHostScope {
    // Must exist before RunWith is called, because the update check reads the host during the
    // launch.
    explicit MakerHostScope(const std::string& host) { shell::SetMakerHostForTesting(host); }
    // Runs however the test is left, an early return from a failed ASSERT included, so the host
    // set here does not reach the next test.
    ~MakerHostScope() { shell::SetMakerHostForTesting(""); }
};

// Gives the messages as a plain list, so that one comparison covers their number, their order and
// their text.
std::vector<std::string> Texts(const framework::testing::MessageBoxRecorder& boxes) {
    std::vector<std::string> out;
    for (const auto& m : boxes.Messages()) out.push_back(m.ToUTF8());
    return out;
}

}  // namespace

// Values are converted leniently: 7.9 is cut to 7, a word in place of a number gives 0 and not the
// default of -1, and TRUE counts whatever its case. The comment and the empty line are passed
// over.
TEST_F(AppRunTest, HandEditedPreferencesAreReadAsNumbersAndBooleans) {
    // The file turns the update check on, so the check is sent to a local port where nobody
    // listens and ends without a notice.
    const MakerHostScope host("127.0.0.1:" + std::to_string(testsupport::ClosedPort()));
    WritePreferences("# edited by hand\n\nMAINWINDOWLEFT = 7.9\nMAINWINDOWTOP = garbage\nCHECKFORUPDATE = TRUE\n");
    RunWith([](app::App& a) {
        EXPECT_EQ(prefs::mainWindowLeft_, 7);
        EXPECT_EQ(prefs::mainWindowTop_, 0);
        EXPECT_TRUE(prefs::checkForUpdate_);
        EXPECT_EQ(app::MainWindow::Instance()->Left(), 7);
        a.quitApplication();
    });
    EXPECT_TRUE(boxes_.Messages().empty());
    // The file is rewritten at quit from the converted values: the fraction is gone, garbage has
    // become 0 and the boolean has its usual spelling.
    EXPECT_NE(Slurp(PreferenceFile()).find("MAINWINDOWLEFT = 7\nMAINWINDOWTOP = 0\nCHECKFORUPDATE = True\n"),
              std::string::npos);
}

// A missing file is no error: the launch reports nothing, and quitting creates the file.
TEST_F(AppRunTest, WithoutAFileTheDefaultsApply) {
    RunWith([](app::App& a) {
        EXPECT_EQ(prefs::mainWindowLeft_, -1);
        EXPECT_EQ(prefs::mainWindowTop_, -1);
        EXPECT_FALSE(prefs::checkForUpdate_);
        a.quitApplication();
    });
    EXPECT_TRUE(boxes_.Messages().empty());
    EXPECT_TRUE(fs::exists(PreferenceFile()));
}

TEST_F(AppRunTest, AResetDeletesTheFileAtQuit) {
    WritePreferences("MAINWINDOWLEFT = 5\n");
    RunWith([](app::App& a) {
        // Setting the variable is enough; it is acted on at quit, when the file is deleted instead
        // of written.
        prefs::resetPreferences_ = true;
        a.quitApplication();
    });
    EXPECT_FALSE(fs::exists(PreferenceFile()));
    EXPECT_TRUE(boxes_.Messages().empty());

    // A link in the file's place goes; what it names stays (it was deleted
    // instead: another file of the user's, or /dev/zero when run as root).
    SetUp();
    // The second half starts from a fresh SetUp, and the link's target lies beside the preference
    // file under another name.
    const fs::path elsewhere = config_ / "elsewhere.txt";
    std::ofstream(elsewhere) << "not the preferences\n";
    fs::create_symlink(elsewhere, PreferenceFile());
    RunWith([](app::App& a) {
        prefs::resetPreferences_ = true;
        a.quitApplication();
    });
    // symlink_status looks at the link itself. Plain exists follows it, and would also answer
    // false for a link left behind whose target had been deleted.
    EXPECT_FALSE(fs::exists(fs::symlink_status(PreferenceFile())));
    EXPECT_EQ(Slurp(elsewhere), "not the preferences\n");
    EXPECT_TRUE(boxes_.Messages().empty());
}

// A folder with the file's name leaves the defaults in force at launch. Only the attempt to write
// at quit fails, so exactly one message is expected, and the folder must survive.
TEST_F(AppRunTest, AFolderInPlaceOfTheFileIsReportedAtQuitAndKept) {
    fs::create_directory(PreferenceFile());
    RunWith([](app::App& a) {
        EXPECT_EQ(prefs::mainWindowLeft_, -1);
        a.quitApplication();
    });
    EXPECT_EQ(Texts(boxes_), std::vector<std::string>{"The preferences file could not be created."});
    EXPECT_TRUE(fs::is_directory(PreferenceFile()));
}

TEST_F(AppRunTest, AFileThatCannotBeReadIsReportedAndTheLaunchGoesOn) {
    // Reading /proc/self/mem from its start fails with an input/output error.
    fs::create_symlink("/proc/self/mem", PreferenceFile());
    bool opened = false;
    RunWith([&opened](app::App& a) {
        // Reached only if the launch went on after the failed read.
        opened = true;
        EXPECT_EQ(prefs::mainWindowLeft_, -1);
        EXPECT_EQ(prefs::mainWindowTop_, -1);
        EXPECT_FALSE(prefs::checkForUpdate_);
        // Deleting at quit removes only the link, as the reset test shows, whereas writing would
        // go through it.
        prefs::resetPreferences_ = true;  // leave /proc alone at quit
        a.quitApplication();
    });
    EXPECT_TRUE(opened) << "the main window is shown after the report";
    // One message in the list means that the quit added no complaint of its own.
    EXPECT_EQ(Texts(boxes_), std::vector<std::string>{"The preferences file could not be read."});
}

// The server answers with 1.1 while the running program is 1.0, and the run lasts until a message
// box has been recorded or the wait reaches its limit.
TEST_F(AppRunTest, TheUpdateCheckAnnouncesAnotherVersion) {
    TestServer server({{"/meshdroptests/version.txt", [](TestServer&, int fd, const std::string&) {
                            TestServer::Send(fd, TestServer::Response("200 OK", "MeshdropTests 1.1"));
                        }}});
    // The port is known only once the server is up, so the host is set after it and before the
    // launch.
    const MakerHostScope host("127.0.0.1:" + std::to_string(server.Port()));
    WritePreferences("CHECKFORUPDATE = True\n");
    RunWith([this](app::App& a) {
        WaitThen([this] { return !boxes_.Messages().empty(); }, [&a] { a.quitApplication(); }, 10);
    });
    EXPECT_EQ(Texts(boxes_), std::vector<std::string>{kNotice});
    const std::string request = server.LastRequest();
    // rfind from position 0 can match only at the very start, so this checks that the request
    // begins with this line.
    EXPECT_EQ(request.rfind("GET /meshdroptests/version.txt HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nUser-Agent: MeshdropTests\r\n"), std::string::npos) << request;
}

// Each case is a full launch with its own server and host. The answers that must stay silent are
// the program's own version, an empty body and a refused connection.
TEST_F(AppRunTest, NoNoticeForTheRunningVersionAnEmptyBodyOrNoServer) {
    struct Case {
        const char* name;
        std::string body;  // "" with refused: nothing listens
        bool refused;
    } cases[] = {{"running version", "MeshdropTests 1.0", false}, {"empty body", "", false}, {"refused", "", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The recorder is shared by the three launches, so it is emptied before each; a message
        // from one case would otherwise fail the next.
        boxes_.Clear();
        // The handler holds a copy of its own and does not depend on the table of cases.
        const std::string body = c.body;
        TestServer server({{"/meshdroptests/version.txt", [body](TestServer&, int fd, const std::string&) {
                                TestServer::Send(fd, TestServer::Response("200 OK", body));
                            }}});
        // In the refused case the server above still runs, but the check is pointed at a closed
        // port and never reaches it.
        const MakerHostScope host("127.0.0.1:" +
                                  std::to_string(c.refused ? testsupport::ClosedPort() : server.Port()));
        WritePreferences("CHECKFORUPDATE = True\n");
        RunWith([&](app::App& a) {
            // Long enough for the answer and its hand-over to the main thread.
            WaitThen([] { return false; }, [&a] { a.quitApplication(); }, 1.5);
        });
        EXPECT_TRUE(boxes_.Messages().empty());
        if (!c.refused) {
            // Proves that the check really asked. Without it, a launch that sent no request at all
            // would pass as silent.
            EXPECT_FALSE(server.LastRequest().empty());
        }
    }
}

// The handler holds the connection for 30 seconds without sending anything. The condition given to
// WaitThen serves as a probe: each call shows that the main thread is running, and the time
// between calls shows how long it was held up.
TEST_F(AppRunTest, TheWindowStaysUsableWhileTheCheckWaitsForASlowServer) {
    TestServer server({{"/meshdroptests/version.txt",
                        [](TestServer& s, int, const std::string&) { s.Pause(std::chrono::seconds(30)); }}});
    const MakerHostScope host("127.0.0.1:" + std::to_string(server.Port()));
    WritePreferences("CHECKFORUPDATE = True\n");
    int served = 0;
    std::chrono::duration<double> longestGap{};
    RunWith([&](app::App& a) {
        // The main thread keeps serving its events while the request waits,
        // beyond the ten seconds after which the check gives up without data:
        // never a gap near the request's wait, however loaded the machine.
        const auto start = std::chrono::steady_clock::now();
        // Copied into the condition below, which is mutable so that it can move its own copy
        // forward from call to call; the count and the longest gap are shared by reference and
        // outlive the run.
        auto last = start;
        WaitThen(
            [&, start, last]() mutable {
                const auto now = std::chrono::steady_clock::now();
                // Calls at 0.0, 0.1 and 3.1 seconds give gaps of 0.1 and 3.0, and 3.0 is kept.
                longestGap = std::max<std::chrono::duration<double>>(longestGap, now - last);
                last = now;
                ++served;
                // Twelve seconds lie past the ten at which the check gives up and well before the
                // server's pause ends, so the giving up itself is covered too.
                return now - start >= std::chrono::seconds(12);
            },
            [&a] { a.quitApplication(); }, 30);
    });
    // A hundred calls in twelve seconds is one every 0.12 seconds on average. A main thread
    // blocked by the request would show a gap near ten seconds, twice the limit below.
    EXPECT_GE(served, 100);
    EXPECT_LT(longestGap.count(), 5.0);
    // Giving up on a silent server is not reported to the user.
    EXPECT_TRUE(boxes_.Messages().empty());
}

// The addresses are recorded through the hook and compared as one list, so their order must be
// that of the items chosen; the website item opens the host without a path.
TEST_F(AppRunTest, TheHelpItemsOpenTheMakersPages) {
    std::vector<std::string> opened;
    const auto previous = framework::SetShowURLHook([&](const framework::String& url) { opened.push_back(url.ToUTF8()); });
    RunWith([](app::App& a) {
        const auto menu = app::Menu::Instance();
        for (const char* item : {"HelpWebsite", "HelpContact", "HelpDocumentation", "HelpTranslate"}) {
            EXPECT_TRUE(menu->FindItem(item)->Choose()) << item;
        }
        a.quitApplication();
    });
    // Put back before the list goes out of scope, since the hook writes into it.
    framework::SetShowURLHook(previous);
    const std::string host = "http://" + shell::MakerHost().ToUTF8();
    EXPECT_EQ(opened, (std::vector<std::string>{host, host + "/contacts.php", host + "/contentsgrid.php",
                                                host + "/translate.php"}));
}

// The expected menus are written out as tables and compared entry by entry, separators included,
// so adding, moving or renaming an item means changing the table as well.
TEST_F(AppRunTest, TheMenuBarHoldsEditAndHelp) {
    RunWith([](app::App& a) {
        const auto menu = app::Menu::Instance();
        ASSERT_EQ(menu->Count(), 2);
        struct Item {
            const char* name;
            const char* text;
            const char* shortcut;
        } edit[] = {{"EditCut", "Cut", "Cmd+X"},   {"EditCopy", "Copy", "Cmd+C"}, {"EditPaste", "Paste", "Cmd+V"},
                    {"EditClear", "Clear", ""},    {"EditSeparator", "-", ""},    {"EditSelectAll", "Select all", "Cmd+A"}},
          help[] = {{"HelpWebsite", "Go to the website...", ""},
                    {"HelpContact", "Contact us...", ""},
                    {"HelpDocumentation", "Read the documentation...", ""},
                    {"HelpTranslate", "Translate into another language...", ""},
                    {"HelpSeparator", "-", ""},
                    {"AppleAbout", "About...", ""},
                    {"ApplePreferences", "Preferences...", ""},
                    {"AppleQuit", "Quit", ""}};
        // Generic in the table, because the two arrays differ in length: taken by reference they
        // keep their size, 6 for Edit and 8 for Help.
        auto check = [](const framework::Ref<framework::MenuItem>& m, const char* name, const char* text,
                        const auto& items) {
            EXPECT_EQ(m->Name().ToUTF8(), name);
            EXPECT_EQ(m->Text().ToUTF8(), text);
            // The counts must agree before the loop, which uses one index for both the menu and
            // the table; on a mismatch only this helper is left, and the other menu is still
            // checked.
            ASSERT_EQ(m->Count(), static_cast<int64_t>(std::size(items)));
            for (int64_t i = 0; i < m->Count(); ++i) {
                EXPECT_EQ(m->Item(i)->Name().ToUTF8(), items[i].name);
                EXPECT_EQ(m->Item(i)->Text().ToUTF8(), items[i].text);
                EXPECT_EQ(m->Item(i)->KeyboardShortcut().ToUTF8(), items[i].shortcut);
            }
        };
        check(menu->Item(0), "Edit", "Edit", edit);
        check(menu->Item(1), "Help", "Help", help);
        // Beyond the texts, these three must be of their special classes, although they sit in the
        // Help menu among ordinary items.
        EXPECT_TRUE(menu->FindItem("AppleQuit").IsA<framework::QuitMenuItem>());
        EXPECT_TRUE(menu->FindItem("AppleAbout").IsA<framework::AppleMenuItem>());
        EXPECT_TRUE(menu->FindItem("ApplePreferences").IsA<framework::PrefsMenuItem>());
        a.quitApplication();
    });
}

}  // namespace HOSTBIND_TEST_UNIT
