// The system-profile reader: the real stand-in tools, fixture tools through
// the test seam, the readings its getters stand on, and bad tools.
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "PListTreeSupport.h"
#include "bridge/VersionGates.h"
#include "plist/MacSystemProfiler.h"
#include "support/TempFolder.h"

// The protected and private readings the getters stand on.
class MacSystemProfilerTestAccess {
public:
    // These calls compile because MacSystemProfiler makes this class, by this name, its friend.
    // They let a test feed one text to a reading without running a tool.
    static double MemoryAsDouble(const framework::String& s) { return MacSystemProfiler::pMemoryStringAsDouble(s); }
    static double Uptime(const framework::String& s) { return MacSystemProfiler::UptimeOf(s); }
    static framework::String LongName(const framework::String& s) { return MacSystemProfiler::LongNameOf(s); }
    static framework::String ShortName(const framework::String& s) { return MacSystemProfiler::ShortNameOf(s); }
    // This reading is called on a profiler object, so a test has to construct one first, and that
    // runs the tools.
    static framework::String Fix(MacSystemProfiler& p, const framework::String& s) { return p.pFixDataType(s); }
};

namespace plisttreetest {
namespace HOSTBIND_TEST_UNIT {
namespace {

using testsupport::TempFolder;
using SP = MacSystemProfiler;
using Access = MacSystemProfilerTestAccess;

// One section with one item whose sizes are known in bytes: 8 GB is 8 * 1024^3 = 8589934592 and
// 512 KB is 524288. It holds no serial number; the test of the getter that throws for a missing
// key depends on that.
const char* const kHardwareSection =
    "<dict><key>_dataType</key><string>SPHardwareDataType</string><key>_items</key><array>"
    "<dict><key>_name</key><string>hardware_overview</string><key>physical_memory</key><string>8 GB</string>"
    "<key>l2_cache_share</key><string>512 KB</string><key>cpu_type</key><string>Fixture CPU</string></dict>"
    "</array></dict>";
// Both items hold an uptime, under different names, so a lookup that takes the first hit and one
// that picks its item by name give different answers.
const char* const kSoftwareSection =
    "<dict><key>_dataType</key><string>SPSoftwareDataType</string><key>_items</key><array>"
    "<dict><key>_name</key><string>os_overview</string><key>uptime</key><string>up 2:03:04:05</string>"
    "<key>user_name</key><string>Ann Example (ann)</string></dict>"
    "<dict><key>_name</key><string>second</string><key>uptime</key><string>up 9:00:00:00</string></dict>"
    "</array></dict>";

// The root is an array because the reader walks the sections by index; a filled dictionary in its
// place is refused, as OddProfiles shows.
std::string Profile(const std::string& sections) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>" + sections + "</array></plist>\n";
}

// Each test has its own tools folder and a fresh shared state; the real
// tools come back afterwards. Tools that should answer get the reader's own
// time limit: a sanitized tool alone takes most of a second on a loaded
// machine. The tests of tools that hang set a short one.
class ProfilerTest : public TreeTest {
protected:
    // The shared tables and the time limit are static and outlive a test, so they are reset before
    // the first profiler is made. A limit of 0 selects the reader's own.
    void SetUp() override {
        SP::ResetSharedForTesting();
        SP::SetTimeLimitForTesting(0);
    }
    // The tool folder goes back first: folder_ is destroyed after this call, and the static
    // setting must not go on naming it. The last reset drops tables filled by fixture tools, which
    // the next user of the shared state would otherwise see.
    void TearDown() override {
        SP::SetToolFolderForTesting("");
        SP::SetTimeLimitForTesting(0);
        SP::ResetSharedForTesting();
    }
    // A tool of the fixture folder: a shell script with the body.
    void Tool(const std::string& name, const std::string& body) {
        // Writing the same name again replaces the tool, so a test can change the answer halfway.
        // Tables that were already read keep their old content until the shared state is reset.
        const std::string path = folder_.Write(name, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        // From here on every tool is looked up in the fixture folder, not just this one. A test
        // that also needs sw_vers has to write it there too.
        SP::SetToolFolderForTesting(folder_.Path().string());
    }
    // A profiler whose output is `output`, and an sw_vers that prints lines.
    void Printing(const std::string& output) {
        // The XML goes through a file and cat, so its quotes and line ends need no escaping inside
        // the shell script.
        folder_.Write("output", output);
        Tool("system_profiler", "cat '" + folder_ / "output" + "'");
        // echo adds a line end, which is why the version is later expected as "10.12.6\n".
        Tool("sw_vers", "echo 10.12.6");
    }
    // The runs the recording profiler saw, one list of words a run.
    std::vector<std::vector<std::string>> Runs() const {
        // The list starts with one open run. Each "---" closes the open run and starts another, so
        // the last one is always empty and is dropped at the end. A log of "-xml", "---" gives
        // {{"-xml"}, {}} and then one run. With no log file the loop never runs and the result is
        // empty.
        std::vector<std::vector<std::string>> runs(1);
        std::ifstream log(folder_ / "log");
        for (std::string line; std::getline(log, line);) {
            if (line == "---") {
                runs.emplace_back();
            } else {
                runs.back().push_back(line);
            }
        }
        runs.pop_back();
        return runs;
    }
    // Each argument is appended on its own line, then "---", and exec hands the same arguments to
    // the tool in HOSTBIND_TOOL_DIR, so the reader still gets a full answer. The log grows through
    // the whole test; callers compare counts before and after a step.
    void Recording() {
        Tool("system_profiler", "for a in \"$@\"; do echo \"$a\" >> '" + folder_ / "log" + "'; done; echo --- >> '" +
                                    folder_ / "log" + "'\nexec '" + HOSTBIND_TOOL_DIR "/system_profiler' \"$@\"");
        // This one only forwards. It is needed because the tool folder applies to both tools, and
        // its runs are not logged.
        Tool("sw_vers", std::string("exec '") + HOSTBIND_TOOL_DIR + "/sw_vers' \"$@\"");
    }
    TempFolder folder_;
};

// --- the real tools of this machine ---

std::string OsRelease(const std::string& key) {
    // Gives "" when the file can't be read or has no such key.
    std::ifstream in("/etc/os-release");
    for (std::string line; std::getline(in, line);) {
        // The "=" belongs to the match, so asking for VERSION does not stop at VERSION_ID.
        if (line.rfind(key + "=", 0) == 0) {
            std::string v = line.substr(key.size() + 1);
            // A value that opens with a quote loses its first and last character: VERSION_ID="12"
            // gives 12. A lone quote is left alone by the size check.
            if (v.size() >= 2 && v.front() == '"') v = v.substr(1, v.size() - 2);
            return v;
        }
    }
    return "";
}

TEST_F(ProfilerTest, TheRealToolsAnswerThisMachinesFacts) {
    ASSERT_TRUE(SP::IsAvailable());
    const auto p = New<SP>(SP::DetailLevel::Full, std::vector<String>{"Hardware", "Software", "AirPort"});
    EXPECT_EQ(p->DataTypes(), (std::vector<String>{"SPHardwareDataType", "SPSoftwareDataType", "SPAirPortDataType"}));
    // These values differ from machine to machine, so the test asks only that each key is found.
    for (const char* key : {"boot_rom_version", "bus_speed", "SMC_version_system", "cpu_type", "current_processor_speed",
                            "l2_cache_share", "machine_name", "machine_model", "number_processors", "packages",
                            "physical_memory", "serial_number", "platform_UUID"}) {
        EXPECT_FALSE(p->Value(key, "Hardware", "", "").IsNil()) << key;
    }
    for (const char* key : {"boot_mode", "boot_volume", "kernel_version", "local_host_name", "os_version", "secure_vm",
                            "uptime", "user_name"}) {
        EXPECT_FALSE(p->Value(key, "Software", "", "").IsNil()) << key;
    }
    utsname u{};
    ::uname(&u);
    EXPECT_EQ(SP::SW_KernelVersion(), String(std::string(u.sysname) + " " + u.release));
    // The zeroed buffer and the length of one byte less keep the name terminated even if
    // gethostname cuts it off.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(SP::SW_ComputerName(), String(host));
    EXPECT_EQ(SP::SW_SystemVersion(), String(OsRelease("PRETTY_NAME")));
    // Debian's point release where it is one of os-release's version.
    std::string point;
    // If the file is missing, point stays empty and the release number alone is expected.
    std::getline(std::ifstream("/etc/debian_version"), point);
    const std::string release = OsRelease("VERSION_ID");
    // With release "12", a point of "12.5" starts with "12." and has digits and dots only, so it
    // is taken. A text such as "trixie/sid" fails both tests and leaves "12".
    const bool isPoint = !release.empty() && point.rfind(release + ".", 0) == 0 &&
                         point.find_first_not_of("0123456789.") == std::string::npos;
    EXPECT_EQ(SP::SystemSoftwareVersion(), String((isPoint ? point : release) + "\n"));
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    std::string gecos = pw->pw_gecos ? pw->pw_gecos : "";
    // The full name ends at the first comma of the field. Without a comma find gives npos, and
    // substr keeps the whole text.
    gecos = gecos.substr(0, gecos.find(','));
    EXPECT_EQ(SP::SW_UserNameShort(), String(pw->pw_name));
    EXPECT_EQ(SP::SW_UserNameLong(), String(gecos).Trim());
    double procUptime = 0;
    std::ifstream("/proc/uptime") >> procUptime;
    // Time passes between the two readings, hence a tolerance of five seconds.
    EXPECT_NEAR(SP::SW_UptimeInSecs(), procUptime, 5);
    // Hardware threads of one core report the same core_cpus_list, so the set holds one text per
    // core. Entries of the directory without that file fail to open and add nothing.
    std::set<std::string> cores;
    for (const auto& cpu : std::filesystem::directory_iterator("/sys/devices/system/cpu")) {
        std::ifstream list(cpu.path() / "topology/core_cpus_list");
        std::string text;
        if (std::getline(list, text)) cores.insert(text);
    }
    EXPECT_EQ(SP::HW_NumberOfCores().Int64Value(), static_cast<int64_t>(cores.size()));
    EXPECT_GT(SP::HW_MemoryAsBytes(), 0);
    EXPECT_EQ(SP::AllDataTypes(),
              (std::vector<String>{"SPAirPortDataType", "SPHardwareDataType", "SPSoftwareDataType"}));
    EXPECT_TRUE(SP::SelfTestShared());
    EXPECT_EQ(SP::CurrentSSID(), String(""));  // no wireless interface here

    // Other readers take the XML.
    const std::string path = folder_.Write("profile.xml", p->AsXML().ToUTF8());
    EXPECT_FALSE(PythonCanonical(path).empty());
    EXPECT_FALSE(PlistutilToXML(path, folder_ / "converted.xml").empty());
    EXPECT_NE(p->AsText().InStr("Hardware"), 0u);
}

// --- fixture tools ---

TEST_F(ProfilerTest, SectionsItemsAndValuesOfAFixtureProfile) {
    // The text around the XML must be cut away by the reader. The line end after </plist> is kept,
    // and the blank line and "text after" are not.
    Printing("some text first\n" + Profile(std::string(kHardwareSection) + kSoftwareSection) + "\ntext after");
    const auto p = New<SP>(std::vector<String>{});
    EXPECT_EQ(p->DataTypesAsString(), String("SPHardwareDataType SPSoftwareDataType"));
    EXPECT_EQ(p->SectionCount(), 2);
    EXPECT_EQ(p->AsXML().Left(5), String("<?xml"));
    EXPECT_EQ(p->AsXML().Right(9), String("</plist>\n"));  // and the one character after
    // Section names are found in short or full form and in any case, here "software" and then
    // "sphardwaredatatype".
    EXPECT_EQ(p->ItemCount("software"), 2);
    EXPECT_EQ(p->Item("sphardwaredatatype", 0)->Child("cpu_type")->StringValue(), String("Fixture CPU"));
    // The section has one item, so index 1 is the first one past the end.
    EXPECT_THROW(p->Item("Hardware", 1), framework::OutOfBoundsException);
    EXPECT_THROW(p->Section(""), framework::KeyNotFoundException);  // two sections
    EXPECT_THROW(p->Section("Bluetooth"), framework::KeyNotFoundException);
    EXPECT_EQ(p->Items("Software").size(), 2u);
    // Copies only.
    p->Section("Hardware")->Child("_items")->RemoveChild(0);
    EXPECT_EQ(p->ItemCount("Hardware"), 1);
    // Values: the first hit, or the one inside the item with a key and value.
    EXPECT_EQ(p->Value("uptime", "", "", "_name").StringValue(), String("up 2:03:04:05"));
    // The item is picked by its _name being "SECOND", compared without regard to case.
    EXPECT_EQ(p->Value("uptime", "Software", "SECOND", "_name").StringValue(), String("up 9:00:00:00"));
    // A blank key, a missing key and an item that matches nothing give nil. Section and Item throw
    // instead.
    EXPECT_TRUE(p->Value("   ", "", "", "").IsNil());
    EXPECT_TRUE(p->Value("missing", "", "", "").IsNil());
    EXPECT_TRUE(p->Value("uptime", "Software", "nobody", "_name").IsNil());

    // The tool now prints one section, and only a newly made profiler reads it. With a single
    // section an empty name is enough to mean that one; with two it threw above.
    Printing(Profile(kHardwareSection));
    const auto one = New<SP>(SP::DetailLevel::Mini, std::vector<String>{"Hardware"});
    EXPECT_EQ(one->Section("")->Child("_dataType")->StringValue(), String("SPHardwareDataType"));
    EXPECT_EQ(one->ItemCount(""), 1);
}

TEST_F(ProfilerTest, OddProfiles) {
    // An empty dictionary has nothing to walk and reads as a profile without sections. A filled
    // one fails at the first child asked for by index, so that message comes from the tree and not
    // from the profiler.
    struct Case {
        const char* name;
        std::string output;
        std::string failure;  // "" when it reads
    } cases[] = {
        {"a duplicate type", Profile(std::string(kHardwareSection) + kHardwareSection), ""},
        {"an empty dictionary root", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>", ""},
        {"a dictionary root", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><true/></dict></plist>",
         "Child with index can only be used with an array."},
        {"a section without _dataType", Profile("<dict><key>_items</key><array/></dict>"),
         "The dictionary has no key \"_dataType\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Printing(c.output);
        EXPECT_EQ(MessageOf([] { New<SP>(std::vector<String>{"Hardware"}); }), c.failure.empty() ? "<none>" : c.failure);
    }
    Printing(Profile(std::string(kHardwareSection) + kHardwareSection));
    // The list of types keeps both entries, while the sections are kept by type, so the second one
    // shares the place of the first: 2 types, 1 section.
    const auto twice = New<SP>(std::vector<String>{});
    EXPECT_EQ(twice->DataTypes().size(), 2u);
    EXPECT_EQ(twice->SectionCount(), 1);
}

TEST_F(ProfilerTest, TheDataTypeListWhateverTheLineEndings) {
    // The backslashes are doubled so that the shell's printf, not the C++ compiler, turns them
    // into line ends.
    for (const char* eol : {"\\n", "\\r", "\\r\\n"}) {
        SCOPED_TRACE(eol);
        // The type list is read once into the shared state; without the reset the second and third
        // rounds would check the list of the first.
        SP::ResetSharedForTesting();
        Printing(Profile(std::string(kHardwareSection) + kSoftwareSection));
        // This replaces the profiler that Printing wrote but still prints its output file, so
        // Printing has to come first. The heading line and the blank line at the end must not show
        // up among the types.
        Tool("system_profiler", std::string("if [ \"$1\" = -listDataTypes ]; then printf 'Available Datatypes:") + eol +
                                    "SPOne" + eol + "SPTwo" + eol + eol + "'; exit 0; fi\ncat '" +
                                    folder_ / "output" + "'");
        EXPECT_EQ(SP::AllDataTypes(), (std::vector<String>{"SPOne", "SPTwo"}));
        EXPECT_EQ(SP::AllDataTypes(1), String("SPTwo"));
        EXPECT_THROW(SP::AllDataTypes(2), framework::OutOfBoundsException);
    }
}

TEST_F(ProfilerTest, EachRunGetsItsWordsAndRefusesOthers) {
    Recording();
    // The caller's own list is rewritten: the first name is trimmed and completed, the second
    // already has prefix and ending in some case and stays as it is.
    std::vector<String> names{" Hardware ", "spsoftwaredatatype"};
    const auto p = New<SP>(SP::DetailLevel::Mini, names);
    EXPECT_EQ(names, (std::vector<String>{"SPHardwareDataType", "spsoftwaredatatype"}));
    New<SP>(std::vector<String>{"Hardware", "Software"});
    // A level outside the enumeration is passed on as "full", and an empty list of names adds no
    // words to the command.
    New<SP>(static_cast<SP::DetailLevel>(7), std::vector<String>{});
    // The text is not made from the XML but from a further run without -xml, which repeats the
    // level. It names the types as the profile spells them, hence SPSoftwareDataType for the
    // lower-case name that was asked for.
    p->AsText();
    const auto runs = Runs();
    // Guards the indexing below: two runs of the shared initialisation, three profiles and one
    // text make six.
    ASSERT_GE(runs.size(), 6u);
    // The shared initialisation: the type list, then the hardware profile.
    EXPECT_EQ(runs[0], (std::vector<std::string>{"-listDataTypes"}));
    EXPECT_EQ(runs[1], (std::vector<std::string>{"-xml", "-detailLevel", "basic", "SPHardwareDataType"}));
    EXPECT_EQ(runs[2], (std::vector<std::string>{"-xml", "-detailLevel", "mini", "SPHardwareDataType",
                                                 "spsoftwaredatatype"}));
    EXPECT_EQ(runs[3], (std::vector<std::string>{"-xml", "-detailLevel", "basic", "SPHardware", "SoftwareDataType"}));
    EXPECT_EQ(runs[4], (std::vector<std::string>{"-xml", "-detailLevel", "full"}));
    EXPECT_EQ(runs[5], (std::vector<std::string>{"-detailLevel", "mini", "SPHardwareDataType", "SPSoftwareDataType"}));

    // Words that are not letters and digits never reach the tool.
    for (const char* bad : {"Hardware;reboot", "$(reboot)", "-listDataTypes", "Hard\xC3\xA9ware"}) {
        SCOPED_TRACE(bad);
        // The count before and after shows that the name is refused before any tool starts. The
        // last name is refused although é is a letter: only ASCII ones pass.
        const size_t before = Runs().size();
        std::vector<String> one{bad};
        const std::string message = MessageOf([&] { New<SP>(SP::DetailLevel::Basic, one); });
        EXPECT_EQ(message.rfind("Invalid data type name \"", 0), 0u) << message;
        EXPECT_THROW(New<SP>(SP::DetailLevel::Basic, std::vector<String>{bad}), framework::InvalidArgumentException);
        EXPECT_EQ(Runs().size(), before);
    }

    // A hardware getter reads its table once; a software getter runs each time.
    const size_t before = Runs().size();
    SP::HW_CPUType();
    SP::HW_CPUType();
    EXPECT_EQ(Runs().size(), before);
    SP::SW_KernelVersion();
    SP::SW_KernelVersion();
    EXPECT_EQ(Runs().size(), before + 2);
}

TEST_F(ProfilerTest, TwoThreadsShareOneInitialisation) {
    // SetUp left the shared state empty, so both threads compete for the first reading. The tools
    // must be in place before either starts.
    Recording();
    String first, second;
    // A reader's exception is the test's failure, not the end of the program.
    const auto read = [](String& into) {
        try {
            into = SP::HW_CPUType();
        } catch (const framework::RuntimeException& e) {
            ADD_FAILURE() << e.FullName() << ": " << e.Message();
        }
    };
    std::thread a(read, std::ref(first));
    std::thread b(read, std::ref(second));
    // Each thread writes its own String, and both are joined before the strings are read.
    a.join();
    b.join();
    EXPECT_FALSE(first.IsEmpty());
    EXPECT_EQ(first, second);
    EXPECT_EQ(Runs().size(), 2u);  // the type list and the hardware profile, once
}

TEST_F(ProfilerTest, BadToolsGiveTheirDocumentedAnswers) {
    // The sleeping tool starts a child, notes its pid and waits for it. Ending the shell alone
    // would leave that child running, which the check after the loop would find.
    struct Case {
        const char* name;
        std::string body;  // "" for no tool at all
        std::string inMessage;
    } cases[] = {
        {"missing", "", "could not start"},
        {"exit 3 with garbage", "echo garbage; echo trouble >&2; exit 3", "exit status 3: trouble"},
        {"garbage and exit 0", "echo garbage", "exit status 0"},
        {"half a list", "printf '<?xml version=\"1.0\"?><plist version=\"1.0\"><array><dict>'", "exit status 0"},
        {"sleeps forever", "sleep 30 & echo $! > '" + folder_ / "pid" + "'; wait", "timed out"},
    };
    SP::SetTimeLimitForTesting(500);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SP::ResetSharedForTesting();
        // Removes the tool of the case before; removing a file that isn't there is no error, which
        // covers the first round.
        std::filesystem::remove(folder_ / "system_profiler");
        if (c.body.empty()) {
            // The folder is set even without a tool, so that the lookup fails there and does not
            // reach the machine's own profiler.
            SP::SetToolFolderForTesting(folder_.Path().string());
        } else {
            Tool("system_profiler", c.body);
        }
        const auto start = std::chrono::steady_clock::now();
        std::string message;
        try {
            New<SP>(std::vector<String>{"Hardware"});
        } catch (const framework::NilObjectException& e) {
            message = e.Message();
        } catch (const framework::RuntimeException& e) {
            ADD_FAILURE() << e.FullName() << ": " << e.Message();
        }
        // The bound is 1.5 seconds without a tool and 3 seconds with one. Both are far below the
        // 30 seconds of the sleeping tool, so that case passes only if the time limit cuts it off.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500 * (c.body.empty() ? 1 : 2)));
        EXPECT_NE(message.find(folder_ / "system_profiler"), std::string::npos) << message;
        EXPECT_NE(message.find(c.inMessage), std::string::npos) << message;
        EXPECT_TRUE(SP::AllDataTypes().empty());
        // Available means that the tool is there, not that its answer can be read: garbage and a
        // hanging tool still count.
        EXPECT_EQ(SP::IsAvailable(), !c.body.empty());
        EXPECT_FALSE(SP::SelfTestShared());
    }
    // The sleeping tool's own child went with it.
    pid_t pid = 0;
    std::ifstream(folder_ / "pid") >> pid;
    ASSERT_GT(pid, 0);
    // Gone, or a zombie that only waits for the system to reap it.
    const auto alive = [pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pidText, name, state;
        // The first three fields of the stat file are the pid, the name in parentheses and the
        // state. If the process is gone the file does not open, the read fails and the answer is
        // false.
        return stat >> pidText >> name >> state && state != "Z";
    };
    // Ending it can take a while on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (alive() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(alive());
}

TEST_F(ProfilerTest, LaterRunsThatHangGiveNoText) {
    // Long enough for the run that answers to start on a loaded machine.
    SP::SetTimeLimitForTesting(1500);
    folder_.Write("output", Profile(kHardwareSection));
    // Only runs that start with -xml answer. The type list and the plain text hang until the
    // limit; exec makes the sleep the tool process itself.
    Tool("system_profiler", "if [ \"$1\" = -xml ]; then cat '" + folder_ / "output" + "'; else exec sleep 30; fi");
    Tool("sw_vers", "exec sleep 30");
    const auto p = New<SP>(std::vector<String>{"Hardware"});
    EXPECT_EQ(p->AsText(), String(""));
    EXPECT_TRUE(SP::AllDataTypes().empty());
    EXPECT_EQ(SP::SystemSoftwareVersion(), String(""));
    // The hardware table comes from an XML run, so it is filled although the type list of the same
    // initialisation timed out.
    EXPECT_EQ(SP::HW_CPUType(), String("Fixture CPU"));
    EXPECT_FALSE(SP::SelfTestShared());
}

// --- the readings the getters stand on ---

TEST_F(ProfilerTest, ReadingsOfNamesSizesUptimesAndVersions) {
    Printing(Profile(kHardwareSection));
    const auto p = New<SP>(std::vector<String>{"Hardware"});
    // A prefix or an ending that is already there, in any case, is not added again: "sphardware"
    // gets just the ending. A blank name becomes empty.
    const struct {
        const char* in;
        const char* out;
    } names[] = {{"Hardware", "SPHardwareDataType"}, {"AirPort", "SPAirPortDataType"},
                 {"SPHardwareDataType", "SPHardwareDataType"}, {"spfoodatatype", "spfoodatatype"},
                 {"  ", ""},  {"sphardware", "sphardwareDataType"}};
    for (const auto& n : names) EXPECT_EQ(Access::Fix(*p, n.in), String(n.out)) << n.in;

    // Units count in steps of 1024, in any case: 1.5 TB is 1.5 * 1024^4 = 1649267441664. An
    // unknown unit, or a second space before it, leaves the bare number, and text that does not
    // start with a number gives 0.
    const struct {
        const char* text;
        double bytes;
    } sizes[] = {{"8 GB", 8589934592.0}, {"8 gb", 8589934592.0}, {"256 KB", 262144.0}, {"1.5 TB", 1649267441664.0},
                 {"1 PB", 1125899906842624.0}, {"3 MB", 3145728.0}, {"42", 42}, {"8  GB", 8}, {"8 XB", 8}, {"", 0},
                 {"GB 8", 0}};
    for (const auto& s : sizes) EXPECT_EQ(Access::MemoryAsDouble(s.text), s.bytes) << s.text;

    // The fields are days, hours, minutes and seconds from the left, and missing ones count as 0.
    // "up 2:03:04:05" is 172800 + 10800 + 240 + 5 = 183845; "up 1:02" is one day and two hours.
    const struct {
        const char* text;
        double seconds;
    } uptimes[] = {{"up 0:00:10:00", 600}, {"up 2:03:04:05", 183845}, {"3", 3 * 86400}, {"up 1:02", 86400 + 7200},
                   {"", 0}};
    for (const auto& u : uptimes) EXPECT_EQ(Access::Uptime(u.text), u.seconds) << u.text;

    // The long name is the trimmed text before the parenthesis and the short name the text inside
    // it, without the last character. A value without a parenthesis serves as both.
    const struct {
        const char* value;
        const char* longName;
        const char* shortName;
    } users[] = {{"Ann Example (ann)", "Ann Example", "ann"}, {"  solo  ", "solo", "solo"},
                 {"Bo (bo", "Bo", "b"}, {"", "", ""}};
    for (const auto& u : users) {
        EXPECT_EQ(Access::LongName(u.value), String(u.longName)) << u.value;
        EXPECT_EQ(Access::ShortName(u.value), String(u.shortName)) << u.value;
    }
    // Two digits each for the second and third part: 10 * 10000 + 12 * 100 + 6 = 101206. The line
    // end that the tool prints does not disturb it.
    EXPECT_EQ(Carbon::VersionAsInteger("10.12.6\n"), 101206);
    EXPECT_EQ(SP::SystemSoftwareVersion(), String("10.12.6\n"));
    EXPECT_EQ(SP::SystemSoftwareVersionAsInt(), 101206);
    EXPECT_EQ(SP::HW_MemoryAsBytes(), 8589934592.0);
    EXPECT_EQ(SP::HW_L2CachePerProcessorAsBytes(), 524288.0);
    // A text getter throws for a key the table lacks, while the byte counts of the next test give
    // 0.
    EXPECT_THROW(SP::HW_SerialNumber(), framework::KeyNotFoundException);
}

TEST_F(ProfilerTest, ByteCountsOfAMissingKeyAreZeroAndTryAgain) {
    Printing(Profile("<dict><key>_dataType</key><string>SPHardwareDataType</string><key>_items</key><array>"
                     "<dict><key>_name</key><string>x</string></dict></array></dict>"));
    EXPECT_EQ(SP::HW_MemoryAsBytes(), 0);
    Printing(Profile(kHardwareSection));
    EXPECT_EQ(SP::HW_MemoryAsBytes(), 0);  // the table of the first run stays
    // Dropping the shared table makes the next getter run the tool again, and now it finds 8 GB.
    SP::ResetSharedForTesting();
    EXPECT_EQ(SP::HW_MemoryAsBytes(), 8589934592.0);
}

}  // namespace
}  // namespace HOSTBIND_TEST_UNIT
}  // namespace plisttreetest
