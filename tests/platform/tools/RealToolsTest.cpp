// The tools as built, on this machine: what they print, checked against what
// the test reads from the system itself and through other XML readers.
#include "ToolReaders.h"

#include "platform/tools/SystemFacts.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <set>

namespace HOSTBIND_TEST_UNIT {

namespace {

using testsupport::RunProgram;
using toolstest::ReadWithPlistlib;

const std::string Profiler = std::string(TOOLS_BUILD_DIR) + "/system_profiler";
const std::string SwVers = std::string(TOOLS_BUILD_DIR) + "/sw_vers";

// Keys the profile must hold at full detail. The check on them is presence alone, so a key whose
// value is the placeholder "unknown" still passes.
const std::vector<std::string> HardwareKeys{
    "_name", "boot_rom_version", "bus_speed", "cpu_type", "current_processor_speed", "l2_cache_share",
    "machine_model", "machine_name", "number_processors", "packages", "physical_memory", "platform_UUID",
    "serial_number", "SMC_version_system"};
const std::vector<std::string> SoftwareKeys{
    "_name", "boot_mode", "boot_volume", "kernel_version", "local_host_name", "os_version", "secure_vm",
    "uptime", "user_name"};

// Runs a tool that must succeed without a word on stderr. The checks are EXPECT, since ASSERT
// cannot be used in a function that returns a value; after a failure the caller still gets the
// output and goes on.
std::string RunOk(const std::vector<std::string>& arguments) {
    const auto result = RunProgram(arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");  // also: no sanitizer report
    return result.out;
}

// Python's own reading of os-release, the placeholder when a key is absent.
std::string OSRelease(const std::string& key) {
    // The key travels as sys.argv[1] and is not pasted into the script. Python's print ends the
    // value with a newline, which stays in the result, so callers compare against text that ends
    // in "\n".
    const auto result = RunProgram({PYTHON3_PATH, "-c",
                                    "import platform, sys\n"
                                    "print(platform.freedesktop_os_release().get(sys.argv[1], 'unknown'))",
                                    key});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

// Seconds since boot, with a fraction: the first number in /proc/uptime. If the file cannot be
// read the result is 0.
double UptimeNow() {
    double seconds = 0;
    std::ifstream("/proc/uptime") >> seconds;
    return seconds;
}

// Turns "up days:hours:minutes:seconds" into seconds: "up 1:02:03:04" gives 86400 + 7200 + 180 + 4
// = 93784. Days may have any number of digits, the other fields at most two.
double ParseUptimeText(const std::string& text) {
    unsigned days = 0, hours = 0, minutes = 0, seconds = 0;
    EXPECT_EQ(std::sscanf(text.c_str(), "up %u:%2u:%2u:%2u", &days, &hours, &minutes, &seconds), 4) << text;
    return days * 86400.0 + hours * 3600.0 + minutes * 60.0 + seconds;
}

// Reads a number and a unit in powers of 1024: "16 GB" finds GB at index 2 and gives 16 * 1024^3 =
// 17179869184. An unknown unit fails the test and gives 0.
double MemoryBytes(const std::string& text) {
    double number = 0;
    // %7s below writes at most seven characters and the closing zero, which fills these eight
    // bytes.
    char unit[8] = {};
    EXPECT_EQ(std::sscanf(text.c_str(), "%lf %7s", &number, unit), 2) << text;
    const std::string units[] = {"KB", "MB", "GB", "TB"};
    for (int i = 0; i < 4; ++i)
        if (unit == units[i]) return number * std::pow(1024.0, i + 1);
    ADD_FAILURE() << text;
    return 0;
}

TEST(RealTools, ProfileHasEveryKeyWithTheSystemsValues) {
    // The two readings bracket the tool's run, so the uptime it prints must lie between them.
    const double before = UptimeNow();
    const auto xml = RunOk({Profiler, "-xml", "-detailLevel", "full"});
    const double after = UptimeNow();
    const auto profile = ReadWithPlistlib(xml);

    // With no data types named, all three come, in this order.
    EXPECT_EQ(profile.dataTypes,
              (std::vector<std::string>{"SPAirPortDataType", "SPHardwareDataType", "SPSoftwareDataType"}));
    for (const auto& key : HardwareKeys) EXPECT_NE(profile.Value("SPHardwareDataType", key), "<missing>") << key;
    for (const auto& key : SoftwareKeys) EXPECT_NE(profile.Value("SPSoftwareDataType", key), "<missing>") << key;

    const double uptime = ParseUptimeText(profile.Value("SPSoftwareDataType", "uptime"));
    // The tool prints whole seconds, so the bounds are rounded down too. With 100.7 before the run
    // and 100.8 inside it, the text says 100, which an unrounded lower bound would refuse.
    EXPECT_GE(uptime, std::floor(before));
    EXPECT_LE(uptime, std::floor(after));

    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_EQ(profile.Value("SPSoftwareDataType", "kernel_version"), std::string(names.sysname) + " " + names.release);

    char host[256] = {};
    // One byte less than the array is offered, so the last one stays zero and the name is
    // terminated even if it was cut.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(profile.Value("SPSoftwareDataType", "local_host_name"), host);

    // The newline matches the one that OSRelease keeps from Python's print.
    EXPECT_EQ(profile.Value("SPSoftwareDataType", "os_version") + "\n", OSRelease("PRETTY_NAME"));

    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const std::string gecos = user->pw_gecos ? user->pw_gecos : "";
    // The full name is the part of the gecos field before the first comma: "Full Name,Room 1"
    // gives "Full Name". Without a comma find returns npos and substr takes the whole field.
    const std::string fullName = gecos.substr(0, gecos.find(','));
    const std::string login = std::string("(") + user->pw_name + ")";
    // An account without a full name shows the login in parentheses alone, with no space before
    // it.
    EXPECT_EQ(profile.Value("SPSoftwareDataType", "user_name"), fullName.empty() ? login : fullName + " " + login);

    // Cores and packages as /proc/cpuinfo tells them: distinct (physical id,
    // core id) pairs and physical ids.
    std::ifstream cpuinfo("/proc/cpuinfo");
    // Threads of one core repeat the same pair and the set keeps it once: eight logical processors
    // on four cores of one package leave four pairs and one package.
    std::set<std::pair<std::string, std::string>> cores;
    std::set<std::string> packages;
    std::string package, firstMHz;
    for (std::string line; std::getline(cpuinfo, line);) {
        // The blank lines between processor blocks have no colon.
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const auto start = line.find_first_not_of(" \t", colon + 1);
        const auto value = start == std::string::npos ? std::string() : line.substr(start);
        // Remembers the package for the "core id" line that follows in the same processor block.
        // Core ids start again in each package, so a core counts only together with its package.
        if (line.rfind("physical id", 0) == 0) packages.insert(package = value);
        if (line.rfind("core id", 0) == 0) cores.insert({package, value});
        if (line.rfind("cpu MHz", 0) == 0 && firstMHz.empty()) firstMHz = value;
    }
    // Stops here when cpuinfo gives no core ids, as the counts below would then have nothing to be
    // compared with.
    ASSERT_FALSE(cores.empty());
    EXPECT_EQ(profile.Value("SPHardwareDataType", "number_processors"), std::to_string(cores.size()));
    EXPECT_EQ(profile.Value("SPHardwareDataType", "packages"), std::to_string(packages.size()));

    // Memory as installed (whole blocks) is at least what the kernel
    // manages, and not much more.
    double memTotalKB = 0;
    {
        std::ifstream meminfo("/proc/meminfo");
        std::string label;
        // MemTotal is the first line of meminfo, in units of 1024 bytes; the label is checked so
        // that no other line's number is taken for it.
        meminfo >> label >> memTotalKB;
        ASSERT_EQ(label, "MemTotal:");
    }
    const double memory = MemoryBytes(profile.Value("SPHardwareDataType", "physical_memory"));
    EXPECT_GE(memory, memTotalKB * 1024);
    // Allows a tenth more plus 256 MiB. For 1000000 kB that is 1024000000 * 1.1 + 268435456 =
    // 1394835456 bytes.
    EXPECT_LE(memory, memTotalKB * 1024 * 1.1 + (256 << 20));

    const bool hasCpufreq = ::access("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", F_OK) == 0;
    // The MHz line is compared only where cpufreq gives no maximum: with frequency scaling it
    // shows the speed of the moment, which may be lower.
    if (!hasCpufreq && !firstMHz.empty()) {
        double gigahertz = 0;
        char unit[8] = {};
        ASSERT_EQ(std::sscanf(profile.Value("SPHardwareDataType", "current_processor_speed").c_str(), "%lf %7s",
                              &gigahertz, unit), 2);
        EXPECT_STREQ(unit, "GHz");
        // A speed rounded to two decimals is at most 0.005 off: 2893.4 MHz shown as 2.89 GHz
        // differs by 0.0034.
        EXPECT_NEAR(gigahertz, std::stod(firstMHz) / 1000, 0.006);
    }
    const bool hasCaches = ::access("/sys/devices/system/cpu/cpu0/cache", F_OK) == 0;
    // Compares two truths, so it fails both ways: a placeholder although the cache folder exists,
    // and a value although it does not.
    EXPECT_EQ(profile.Value("SPHardwareDataType", "l2_cache_share") == "unknown", !hasCaches);

    // Where this machine gives nothing: placeholders, never guesses.
    if (::access("/sys/class/dmi/id", F_OK) != 0) {
        for (const auto* key : {"boot_rom_version", "machine_name", "machine_model", "serial_number", "platform_UUID"})
            EXPECT_EQ(profile.Value("SPHardwareDataType", key), "unknown") << key;
    }
    for (const auto* key : {"bus_speed", "SMC_version_system"})
        EXPECT_EQ(profile.Value("SPHardwareDataType", key), "unknown");
    EXPECT_EQ(profile.Value("SPSoftwareDataType", "boot_mode"), "unknown");
    const auto secure = profile.Value("SPSoftwareDataType", "secure_vm");
    EXPECT_TRUE(secure == "secure_vm_enabled" || secure == "secure_vm_disabled") << secure;

    // The round trip must give back identical text, so the tool's XML has to match libplist's own
    // layout byte for byte.
    toolstest::ExpectPlistutilReads(xml);
}

// Names match without regard to case, sections come in the order asked, a repeated name gives one
// section and an unknown name is skipped without an error. "Hardware" is only part of a name and
// matches nothing, which still gives status 0 and a readable, empty list.
TEST(RealTools, SectionsFollowTheNamesAsked) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> sections;
    };
    const std::vector<Case> cases{
        {{"sphardwaredatatype", "Bogus", "SPSoftwareDataType"}, {"SPHardwareDataType", "SPSoftwareDataType"}},
        {{"SPSoftwareDataType", "SPAirPortDataType"}, {"SPSoftwareDataType", "SPAirPortDataType"}},
        {{"SPHardwareDataType", "SPHARDWAREDATATYPE"}, {"SPHardwareDataType"}},
        {{"Hardware"}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{Profiler, "-xml", "-detailLevel", "mini"};
        arguments.insert(arguments.end(), c.names.begin(), c.names.end());
        const auto xml = RunOk(arguments);
        EXPECT_EQ(ReadWithPlistlib(xml).dataTypes, c.sections) << c.names.front();
        // The bracket is left open so that both "<array>" and the empty "<array/>" match.
        EXPECT_NE(xml.find("<array"), std::string::npos);
    }
}

TEST(RealTools, TextAndListOutput) {
    EXPECT_EQ(RunOk({Profiler, "-listDataTypes"}),
              "Available Datatypes:\nSPAirPortDataType\nSPHardwareDataType\nSPSoftwareDataType\n");

    const auto text = RunOk({Profiler, "-detailLevel", "basic", "SPSoftwareDataType", "SPHardwareDataType"});
    // rfind with position 0 looks only at the start, so this asks whether the text begins with the
    // section named first on the command line.
    EXPECT_EQ(text.rfind("SPSoftwareDataType:\n\n    os_overview:\n\n      boot_mode: unknown\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nSPHardwareDataType:\n\n    hardware_overview:\n\n"), std::string::npos);
    EXPECT_NE(text.find("\n      number_processors: "), std::string::npos);
    EXPECT_EQ(text.find("<"), std::string::npos);

    // No names: all three.
    const auto all = RunOk({Profiler});
    for (const auto* header : {"SPAirPortDataType:\n", "SPHardwareDataType:\n", "SPSoftwareDataType:\n"})
        EXPECT_NE(all.find(header), std::string::npos) << header;
}

TEST(RealTools, SwVersPrintsTheSystemsVersionAndBuild) {
    // As the collecting code reads this machine's files (12.11 on Debian 12.11).
    EXPECT_EQ(RunOk({SwVers, "-productVersion"}), platform::tools::ProductVersion("/").value_or("unknown") + "\n");
    EXPECT_EQ(RunOk({SwVers, "-buildVersion"}), OSRelease("BUILD_ID"));
}

TEST(RealTools, OtherArgumentsGiveUsageAndStatusTwo) {
    // Options are case-sensitive, an empty argument is refused, -listDataTypes stands alone, and
    // sw_vers takes exactly one option, so two valid ones together fail as well.
    const std::vector<std::vector<std::string>> cases{
        {Profiler, "-foo"},
        {Profiler, "-detailLevel"},
        {Profiler, "-detailLevel", "huge", "SPHardwareDataType"},
        {Profiler, "-xml", "-listDataTypes"},
        {Profiler, "-listDataTypes", "SPHardwareDataType"},
        {Profiler, "-XML"},
        {Profiler, ""},
        {SwVers},
        {SwVers, "-version"},
        {SwVers, "-productVersion", "-buildVersion"},
    };
    for (const auto& arguments : cases) {
        const auto result = RunProgram(arguments);
        // The case that runs sw_vers bare has no second element to show.
        const auto shown = arguments.size() > 1 ? arguments[1] : "(none)";
        EXPECT_EQ(result.status, 2) << shown;
        EXPECT_EQ(result.out, "") << shown;
        EXPECT_EQ(result.err.rfind("usage: ", 0), 0u) << shown << ": " << result.err;
    }
}

TEST(RealTools, FullOutputIsReportedAsFailure) {
    // /dev/full accepts nothing: the tool must not claim success.
    const auto result = RunProgram({"/bin/sh", "-c", "\"$0\" -xml >/dev/full", Profiler});
    // The shell gets the tool's path as $0 and ends with the status of its last command, so this 1
    // is the tool's own.
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("could not write"), std::string::npos) << result.err;
}

TEST(RealTools, Nl80211AnswersNothingForAnInterfaceThatIsNotWireless) {
    // "lo" exists but is not wireless, the other name does not exist at all; both end in an empty
    // optional.
    EXPECT_EQ(platform::tools::CurrentSSIDThroughNl80211("lo"), std::nullopt);
    EXPECT_EQ(platform::tools::CurrentSSIDThroughNl80211("no-such-interface"), std::nullopt);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
