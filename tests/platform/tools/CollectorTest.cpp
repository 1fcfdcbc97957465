// The collecting code on fixture trees standing in for "/".
#include "ToolReaders.h"

#include "platform/tools/ProfileOutput.h"
#include "platform/tools/SystemFacts.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using namespace platform::tools;
using testsupport::TempFolder;

// Answers a pointer into the item, or nullptr for a missing key; the item has to outlive the
// pointer. With a repeated key the first field wins.
const Field* Find(const Item& item, std::string_view key) {
    for (const auto& field : item)
        if (field.key == key) return &field;
    return nullptr;
}

// Renders a field so that one string comparison checks its kind as well: the number 8 gives "#8",
// the text 8 gives "8". A nested item is neither and makes std::get throw, so those are reached
// through Find.
std::string Text(const Item& item, std::string_view key) {
    const auto* field = Find(item, key);
    if (!field) return "<missing>";
    if (const auto* number = std::get_if<std::int64_t>(&field->value)) return "#" + std::to_string(*number);
    return std::get<std::string>(field->value);
}

class Fixture : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so every test starts from an empty tree.
    TempFolder root;
    // The second member is the lookup of a wireless network's name; the tests that use this helper
    // need none.
    Sources Sources_() const { return {root.Path(), nullptr}; }
    // Collects afresh on each call, so a test can change a file and ask again. An item kept in a
    // variable does not follow later changes.
    Item Hardware() const {
        const auto section = CollectHardware(Sources_());
        EXPECT_EQ(section.dataType, "SPHardwareDataType");
        EXPECT_EQ(section.items.size(), 1u);
        // The count above is checked with EXPECT, which carries on after a failure; at() then
        // throws instead of reading past an empty list.
        return section.items.at(0);
    }
    Item Software() const {
        const auto section = CollectSoftware(Sources_());
        EXPECT_EQ(section.items.size(), 1u);
        return section.items.at(0);
    }

    // Numbered as Linux numbers them: the second threads of the cores after
    // all the first ones.
    void WriteCpus(int packages, int coresPerPackage, int threadsPerCore, const std::string& online) const {
        // With 2 packages of 4 cores and 2 threads there are 8 cores and 16 CPUs. CPU 12 is the
        // second thread of core 4: its siblings are "4,12" and its package is 4 / 4 = 1.
        const int cores = packages * coresPerPackage;
        for (int cpu = 0; cpu < cores * threadsPerCore; ++cpu) {
            // The remainder pairs the threads of a core: CPUs 1 and 9 both fall on core 1 of 8.
            const int core = cpu % cores;
            std::string siblings;
            for (int thread = 0; thread < threadsPerCore; ++thread)
                siblings += (thread ? "," : "") + std::to_string(core + thread * cores);
            const auto topology = "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
            root.Write(topology + "core_cpus_list", siblings + "\n");
            root.Write(topology + "physical_package_id", std::to_string(core / coresPerPackage) + "\n");
        }
        // An empty argument leaves the file out altogether, which is a different case from a file
        // with nothing in it.
        if (!online.empty()) root.Write("sys/devices/system/cpu/online", online + "\n");
    }
    void WriteDmi(const std::map<std::string, std::string>& values) const {
        // The empty file makes sure the folder exists even when no values are given.
        root.Write("sys/class/dmi/id/uevent", "");
        for (const auto& [name, value] : values) root.Write("sys/class/dmi/id/" + name, value);
    }
};

TEST_F(Fixture, EveryItemHasANameAndEveryKeyIsThere) {
    const auto hardware = Hardware();
    EXPECT_EQ(Text(hardware, "_name"), "hardware_overview");
    // An empty tree: every value is the placeholder, none is left out.
    for (const auto& field : hardware) {
        if (field.key == "_name") continue;
        EXPECT_EQ(Text(hardware, field.key), "unknown") << field.key;
    }
    // The name and 13 values. A new key in the hardware section has to be counted here.
    EXPECT_EQ(hardware.size(), 14u);
    const auto software = Software();
    EXPECT_EQ(Text(software, "_name"), "os_overview");
    for (const auto* key : {"boot_mode", "boot_volume", "os_version", "secure_vm", "uptime"})
        EXPECT_EQ(Text(software, key), "unknown") << key;
}

TEST_F(Fixture, CoresAndPackagesOfOnlineCpus) {
    // CPUs 0 to 7 are the first threads of the 8 cores and 8 to 15 the second ones, so 16 online
    // CPUs count as 8 cores.
    WriteCpus(2, 4, 2, "0-15");
    EXPECT_EQ(Text(Hardware(), "number_processors"), "#8");
    EXPECT_EQ(Text(Hardware(), "packages"), "#2");

    // An offline second package counts for nothing; an offline sibling
    // thread leaves its core.
    root.Write("sys/devices/system/cpu/online", "0-3,8-10\n");
    // CPUs 0 to 3 are cores 0 to 3, and 8 to 10 are second threads of cores 0 to 2. Core 3 still
    // counts through CPU 3 although its sibling 11 is offline; package 1 has no CPU left.
    EXPECT_EQ(Text(Hardware(), "number_processors"), "#4");
    EXPECT_EQ(Text(Hardware(), "packages"), "#1");
}

TEST_F(Fixture, CpusWithoutOnlineListOrTopology) {
    WriteCpus(1, 2, 2, "");  // no online list: the cpuN folders
    // Four CPUs in two sibling pairs, "0,2" and "1,3".
    EXPECT_EQ(Text(Hardware(), "number_processors"), "#2");
    // Older kernels name the siblings thread_siblings_list.
    std::filesystem::rename(root.Path() / "sys/devices/system/cpu/cpu1/topology/core_cpus_list",
                            root.Path() / "sys/devices/system/cpu/cpu1/topology/thread_siblings_list");
    // CPU 1 now gives its siblings under the old name and CPU 3 under the new one; both lists read
    // "1,3", so they still make one core.
    EXPECT_EQ(Text(Hardware(), "number_processors"), "#2");
    // A CPU without topology: no partial count.
    std::filesystem::remove_all(root.Path() / "sys/devices/system/cpu/cpu3/topology");
    EXPECT_EQ(Text(Hardware(), "number_processors"), "unknown");
    EXPECT_EQ(Text(Hardware(), "packages"), "unknown");
}

TEST_F(Fixture, ProcessorTypeAndSpeed) {
    // Two processors with different values show that the first block is the one used: 3400.125 MHz
    // gives "3.4 GHz", and "Other" appears nowhere.
    root.Write("proc/cpuinfo",
               "processor\t: 0\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.30GHz\ncpu MHz\t\t: 3400.125\n\n"
               "processor\t: 1\nmodel name\t: Other\ncpu MHz\t\t: 1200.000\n");
    auto hardware = Hardware();
    EXPECT_EQ(Text(hardware, "cpu_type"), "Intel(R) Xeon(R) CPU @ 2.30GHz");
    EXPECT_EQ(Text(hardware, "current_processor_speed"), "3.4 GHz");  // no cpufreq: "cpu MHz"
    // This file counts in kHz, so 2300000 is 2.3 GHz. It takes precedence over the momentary speed
    // in cpuinfo, which is still there.
    root.Write("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "2300000\n");
    EXPECT_EQ(Text(Hardware(), "current_processor_speed"), "2.3 GHz");
}

// The cache is chosen by the content of its level file: index0 is a level 1 cache and must be
// passed over.
TEST_F(Fixture, Level2CacheOfCpu0) {
    const std::string cache = "sys/devices/system/cpu/cpu0/cache/";
    root.Write(cache + "index0/level", "1\n");
    root.Write(cache + "index0/type", "Data\n");
    root.Write(cache + "index0/size", "48K\n");
    root.Write(cache + "index2/level", "2\n");
    root.Write(cache + "index2/type", "Unified\n");
    root.Write(cache + "index2/size", "1280K\n");
    // 1280 KB is not a whole number of megabytes, so it stays in KB, while 2048 KB below becomes 2
    // MB.
    EXPECT_EQ(Text(Hardware(), "l2_cache_share"), "1280 KB");
    root.Write(cache + "index2/size", "2048K\n");
    EXPECT_EQ(Text(Hardware(), "l2_cache_share"), "2 MB");
}

TEST_F(Fixture, MemoryFromBlocksElseMeminfo) {
    root.Write("proc/meminfo", "MemTotal:       16384000 kB\nMemFree:         1000 kB\n");
    // 16384000 kB / 1024 = 16000 MB, which is no whole number of gigabytes and so keeps the
    // smaller unit.
    EXPECT_EQ(Text(Hardware(), "physical_memory"), "16000 MB");  // meminfo only

    const std::string memory = "sys/devices/system/memory/";
    root.Write(memory + "block_size_bytes", "8000000\n");  // 128 MiB, hexadecimal
    for (int block = 0; block < 24; ++block)
        root.Write(memory + "memory" + std::to_string(block) + "/state", block == 5 ? "offline\n" : "online\n");
    // Block 5 is offline, leaving 23 blocks: 23 * 128 = 2944 MB. The blocks take precedence over
    // meminfo, which is still in place.
    EXPECT_EQ(Text(Hardware(), "physical_memory"), "2944 MB");
    root.Write(memory + "memory5/state", "online\n");
    root.Write(memory + "memory_tiers/state", "online\n");  // not a block
    // All 24 blocks make 3072 MB, shown as 3 GB. Had the memory_tiers folder been counted as a
    // block, the sum would be 3200 MB.
    EXPECT_EQ(Text(Hardware(), "physical_memory"), "3 GB");
    // A block size whose product cannot be held: MemTotal instead.
    root.Write(memory + "block_size_bytes", "ffffffffffffffff\n");
    // The largest 64-bit value times 24 would wrap around to a plausible but false size, so the
    // result falls back to the 16000 MB of meminfo.
    EXPECT_EQ(Text(Hardware(), "physical_memory"), "16000 MB");
}

TEST_F(Fixture, MachineFromDmiOrDeviceTree) {
    // No DMI: the device tree's model, NUL-terminated.
    root.Write("proc/device-tree/model", std::string("Raspberry Pi 4 Model B Rev 1.4\0", 31));
    auto hardware = Hardware();
    // The device tree has a single text for the machine, which serves as both name and model; the
    // NUL at its end must not reach the value.
    EXPECT_EQ(Text(hardware, "machine_name"), "Raspberry Pi 4 Model B Rev 1.4");
    EXPECT_EQ(Text(hardware, "machine_model"), "Raspberry Pi 4 Model B Rev 1.4");
    EXPECT_EQ(Text(hardware, "boot_rom_version"), "unknown");

    // The device tree's file is still present, so these checks also show that DMI wins over it.
    // The version carries a blank before its newline, and both are trimmed.
    WriteDmi({{"bios_version", "1.2.3 \n"}, {"product_name", "20XW0055GE\n"}, {"product_family", "ThinkPad X13\n"},
              {"product_serial", "PF2ABCDE\n"}, {"product_uuid", "4c4c4544-0042-3510-8052-b4c04f4e4d32\n"}});
    hardware = Hardware();
    EXPECT_EQ(Text(hardware, "boot_rom_version"), "1.2.3");
    EXPECT_EQ(Text(hardware, "machine_name"), "ThinkPad X13");
    EXPECT_EQ(Text(hardware, "machine_model"), "20XW0055GE");
    EXPECT_EQ(Text(hardware, "serial_number"), "PF2ABCDE");
    EXPECT_EQ(Text(hardware, "platform_UUID"), "4c4c4544-0042-3510-8052-b4c04f4e4d32");

    // DMI without a family, and without the root-only files.
    std::filesystem::remove(root.Path() / "sys/class/dmi/id/product_family");
    // Two ways for a value to be missing: the serial number's file is gone, the UUID's file holds
    // just a newline. Both end as the placeholder.
    std::filesystem::remove(root.Path() / "sys/class/dmi/id/product_serial");
    root.Write("sys/class/dmi/id/product_uuid", "\n");
    hardware = Hardware();
    // Without a family the product name stands in, so name and model are the same here.
    EXPECT_EQ(Text(hardware, "machine_name"), "20XW0055GE");
    EXPECT_EQ(Text(hardware, "serial_number"), "unknown");
    EXPECT_EQ(Text(hardware, "platform_UUID"), "unknown");
}

TEST_F(Fixture, DmiTextBecomesValidXml) {
    const std::string replacement = "\xEF\xBF\xBD";
    // Firmware text can hold any bytes. This one mixes markup characters, control characters and
    // Latin-1 letters, which are not valid UTF-8.
    WriteDmi({{"bios_version", "A&B <1>\n"},
              {"product_name", "Box\x01\x1b" "One\tTwo\n"},
              {"product_family", "Caf\xE9 \xC3\xA9t\xE9\n"}});
    const auto hardware = Hardware();
    // The two control characters become one replacement character each, while the tab stays
    // because XML allows it.
    EXPECT_EQ(Text(hardware, "machine_model"), "Box" + replacement + replacement + "One\tTwo");
    // A lone E9 is replaced, but the valid pair C3 A9 between the two bad bytes is kept, so the
    // repair works byte by byte and does not give up the whole text.
    EXPECT_EQ(Text(hardware, "machine_name"), "Caf" + replacement + " \xC3\xA9t" + replacement);

    // The collected item goes through the XML writer and an independent reader. The ampersand and
    // angle brackets come back unchanged, so escaping belongs to the writer and the collected
    // value stays plain.
    const auto xml = ProfileAsXml({{"SPHardwareDataType", {hardware}}});
    const auto profile = toolstest::ReadWithPlistlib(xml);
    EXPECT_EQ(profile.Value("SPHardwareDataType", "boot_rom_version"), "A&B <1>");
    EXPECT_EQ(profile.Value("SPHardwareDataType", "machine_model"), "Box" + replacement + replacement + "One\tTwo");
    EXPECT_EQ(profile.Value("SPHardwareDataType", "machine_name"), "Caf" + replacement + " \xC3\xA9t" + replacement);
    toolstest::ExpectPlistutilReads(xml);
}

TEST_F(Fixture, OSRelease) {
    // The copy under usr/lib is read while etc has none; once etc/os-release exists below, it
    // wins.
    root.Write("usr/lib/os-release", "PRETTY_NAME=\"From usr/lib\"\n");
    EXPECT_EQ(Text(Software(), "os_version"), "From usr/lib");
    // Covers the three ways of writing a value: bare, in double quotes with backslash escapes, and
    // in single quotes. The commented line must not be taken for a BUILD_ID.
    root.Write("etc/os-release",
               "NAME=Plain\nPRETTY_NAME=\"Say \\\"hi\\\" \\\\ there\"\nVERSION_ID='12.4'\n# BUILD_ID=commented\n");
    // Inside double quotes an escaped quote gives a quote and a doubled backslash gives one.
    EXPECT_EQ(Text(Software(), "os_version"), "Say \"hi\" \\ there");
    EXPECT_EQ(OSReleaseValue(root.Path(), "NAME"), "Plain");
    EXPECT_EQ(OSReleaseValue(root.Path(), "VERSION_ID"), "12.4");
    // Neither a BUILD_ID (as on Debian) nor, here, a VERSION_ID.
    EXPECT_EQ(OSReleaseValue(root.Path(), "BUILD_ID"), std::nullopt);
    // Writing replaces the file, so the earlier VERSION_ID is gone and must not be remembered from
    // the previous read.
    root.Write("etc/os-release", "PRETTY_NAME=\"Rolling\"\nBUILD_ID=rolling\n");
    EXPECT_EQ(OSReleaseValue(root.Path(), "VERSION_ID"), std::nullopt);
    EXPECT_EQ(OSReleaseValue(root.Path(), "BUILD_ID"), "rolling");
}

// A file that opens but fails to read (sysfs attributes can answer EIO;
// here a folder stands where the file should) is a file that gives nothing.
TEST_F(Fixture, FilesThatFailToReadGiveNothing) {
    root.Write("usr/lib/os-release", "PRETTY_NAME=\"From usr/lib\"\n");
    WriteDmi({{"product_family", "Family\n"}});
    for (const char* folder : {"etc/os-release", "etc/debian_version", "proc/cpuinfo", "proc/meminfo",
                               "proc/uptime", "proc/swaps", "proc/self/mountinfo", "sys/class/dmi/id/product_name"}) {
        // Creating the folders also creates their parents, so the surrounding tree looks normal.
        std::filesystem::create_directories(root.Path() / folder);
    }
    // Goes through the names the tools themselves list, so a new section is covered without a
    // change here.
    for (const auto& name : DataTypeNames()) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(CollectSection(name, Sources_()));
    }
    // An unreadable file in etc counts as absent, so the search goes on to usr/lib instead of
    // ending there.
    EXPECT_EQ(Text(Software(), "os_version"), "From usr/lib");
    // The copy in usr/lib has no VERSION_ID and debian_version cannot be read, so there is no
    // version to give.
    EXPECT_EQ(ProductVersion(root.Path()), std::nullopt);
}

// Debian's point release where it belongs to the release os-release names,
// os-release's version otherwise.
TEST_F(Fixture, ProductVersionIsThePointReleaseWhereOneIsRecorded) {
    struct Case {
        const char* osRelease;      // nullptr: no os-release
        const char* debianVersion;  // nullptr: no debian_version
        std::optional<std::string> expected;
    };
    // The point release counts when it is dotted numbers that continue VERSION_ID: "12.11" belongs
    // to "12" but not to "5". A codename or a malformed number such as "12..1" leaves VERSION_ID
    // in force. Without a VERSION_ID a well-formed debian_version stands alone, and with neither
    // there is no value.
    const std::vector<Case> cases = {
        {"VERSION_ID=\"12\"\n", "12.11\n", "12.11"},
        {"VERSION_ID=\"12\"\n", nullptr, "12"},
        {"VERSION_ID=\"11\"\n", "11.9\n", "11.9"},
        {"VERSION_ID=\"12\"\n", "12.11.1\n", "12.11.1"},
        {"VERSION_ID=\"12\"\n", "trixie/sid\n", "12"},
        {"VERSION_ID=\"22.04\"\n", "bookworm/sid\n", "22.04"},
        {"VERSION_ID=\"5\"\n", "12.11\n", "5"},  // a derivative: its own version
        {"VERSION_ID=\"12\"\n", "12..1\n", "12"},
        {"VERSION_ID=\"12\"\n", "12.\n", "12"},
        {"VERSION_ID=\"12\"\n", "\n", "12"},
        {"PRETTY_NAME=\"Debian\"\n", "12.11\n", "12.11"},
        {nullptr, "12.11\n", "12.11"},
        {"PRETTY_NAME=\"Rolling\"\n", "trixie/sid\n", std::nullopt},
        {nullptr, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.osRelease ? c.osRelease : "(none)") << " / "
                                        << (c.debianVersion ? c.debianVersion : "(none)"));
        // The tree is shared by the cases, so both files go first; a case with nullptr would
        // otherwise see its predecessor's. Removing a file that does not exist just answers false.
        std::filesystem::remove(root.Path() / "etc/os-release");
        std::filesystem::remove(root.Path() / "etc/debian_version");
        if (c.osRelease) root.Write("etc/os-release", c.osRelease);
        if (c.debianVersion) root.Write("etc/debian_version", c.debianVersion);
        EXPECT_EQ(ProductVersion(root.Path()), c.expected);
    }
}

TEST_F(Fixture, BootVolumeAndUptime) {
    // Two file systems are mounted on "/", and the later line covers the earlier one. That line
    // also has an optional field before the dash, so the device cannot be found by counting from
    // the start, and its \040 is the kernel's escape for a space.
    root.Write("proc/self/mountinfo",
               "21 1 254:0 / / rw,relatime - ext4 /dev/sda1 rw\n"
               "22 21 0:20 / /proc rw - proc proc rw\n"
               "30 21 254:3 / / rw shared:1 - ext4 /dev/disk\\040two rw\n");
    root.Write("proc/uptime", "93784.99 1000.00\n");
    const auto software = Software();
    EXPECT_EQ(Text(software, "boot_volume"), "/dev/disk two");  // the mount in effect
    // 93784 seconds are one day (86400) and 7384 more: 2 hours, 3 minutes and 4 seconds. The
    // fraction is dropped, not rounded up.
    EXPECT_EQ(Text(software, "uptime"), "up 1:02:03:04");
}

TEST_F(Fixture, SecureVirtualMemoryWhenAllSwapIsEncrypted) {
    // The first line of proc/swaps is a heading and must not be taken for a swap area.
    const std::string header = "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n";
    // The device-mapper tree of the test: dm-0 is encrypted by its CRYPT- uuid, dm-1 is a volume
    // lying on dm-0, and dm-2 is a volume lying on a plain partition.
    root.Write("sys/class/block/dm-0/dm/uuid", "CRYPT-LUKS2-0123-cryptswap\n");
    root.Write("sys/class/block/dm-0/dm/name", "cryptswap\n");
    root.Write("sys/class/block/dm-1/dm/uuid", "LVM-abcdef\n");
    // The entry under slaves names the device below, so encryption can be found by following it
    // downwards: dm-1 is not encrypted itself but rests on dm-0.
    root.Write("sys/class/block/dm-1/slaves/dm-0", "");
    root.Write("sys/class/block/dm-2/dm/uuid", "LVM-plain\n");
    root.Write("sys/class/block/dm-2/slaves/sda3", "");
    root.Write("sys/class/block/sda2/partition", "2\n");
    // These entries are named by device number, the form in which mountinfo gives the device of a
    // mount: 254:0 is the root and 254:1 is /srv below.
    root.Write("sys/dev/block/254:0/dm/uuid", "CRYPT-LUKS2-root\n");
    root.Write("sys/dev/block/254:1/dm/uuid", "LVM-srv\n");
    root.Write("sys/dev/block/254:1/slaves/dm-0", "");
    // A swap file is judged by the file system that holds it. Here / and /srv are on encrypted
    // devices and /boot is on a plain partition.
    root.Write("proc/self/mountinfo",
               "21 1 254:0 / / rw - ext4 /dev/mapper/root rw\n"
               "22 21 8:1 / /boot rw - ext4 /dev/sda1 rw\n"
               "23 21 254:1 / /srv rw - ext4 /dev/mapper/vg-srv rw\n");
    struct Case {
        std::string swaps;
        bool secure;
    };
    // No swap at all counts as secure, since nothing can be written out. One unencrypted area is
    // enough to spoil the answer, as the last case shows with dm-0 beside sda2. Mount points are
    // matched by whole path components, so /bootswap belongs to the root.
    const std::vector<Case> cases{
        {"", true},
        {"/dev/dm-0                               partition\t1000\t0\t-2\n", true},
        {"/dev/mapper/cryptswap                   partition\t1000\t0\t-2\n", true},
        {"/dev/dm-1                               partition\t1000\t0\t-2\n", true},  // LVM on LUKS
        {"/swapfile                               file\t\t1000\t0\t-3\n", true},     // on the encrypted root
        {"/srv/swap\\040file                       file\t\t1000\t0\t-3\n", true},  // on LVM on LUKS
        {"/dev/sda2                               partition\t1000\t0\t-2\n", false},
        {"/dev/dm-2                               partition\t1000\t0\t-2\n", false},
        {"/boot/swapfile                          file\t\t1000\t0\t-3\n", false},
        {"/bootswap                               file\t\t1000\t0\t-3\n", true},  // "/", not "/boot"
        {"/dev/dm-0                               partition\t1000\t0\t-2\n"
         "/dev/sda2                               partition\t1000\t0\t-3\n",
         false},
    };
    for (const auto& c : cases) {
        // Each case rewrites just the swap list; the devices and mounts stay as set up above.
        root.Write("proc/swaps", header + c.swaps);
        EXPECT_EQ(Text(Software(), "secure_vm"), c.secure ? "secure_vm_enabled" : "secure_vm_disabled") << c.swaps;
    }
}

TEST_F(Fixture, WirelessInterfaces) {
    // Interfaces without a sign of wireless hardware are left out, so wired and loopback ones give
    // an empty section.
    root.Write("sys/class/net/eth0/address", "");
    root.Write("sys/class/net/lo/address", "");
    EXPECT_TRUE(CollectAirPort(Sources_()).items.empty());

    // Either sign is enough to make an interface wireless: a wireless folder here, a phy80211
    // folder for the next.
    root.Write("sys/class/net/wlan0/wireless/uevent", "");
    root.Write("sys/class/net/wlp2s0/phy80211/name", "phy0\n");
    std::vector<std::string> asked;
    // Stands in for asking the system, and records its calls to show that the wired interfaces are
    // never asked about. One interface answers with a name holding a bad byte and markup, the
    // other answers nothing.
    Sources sources{root.Path(), [&](const std::string& name) -> std::optional<std::string> {
                        asked.push_back(name);
                        if (name == "wlan0") return std::string("Caf\xE9 & <Net>");
                        return std::nullopt;
                    }};
    const auto section = CollectAirPort(sources);
    // The comparison also fixes the order, by interface name, and that each interface is asked
    // once.
    EXPECT_EQ(asked, (std::vector<std::string>{"wlan0", "wlp2s0"}));
    ASSERT_EQ(section.items.size(), 2u);
    EXPECT_EQ(Text(section.items[0], "_name"), "wlan0");
    const auto* network = Find(section.items[0], "spairport_current_network_information");
    ASSERT_NE(network, nullptr);
    // The network is an item nested in the interface's item, and its name has been made valid like
    // other outside text.
    EXPECT_EQ(Text(std::get<Item>(network->value), "_name"), "Caf\xEF\xBF\xBD & <Net>");
    EXPECT_EQ(Text(section.items[1], "_name"), "wlp2s0");
    // An interface without a network is still listed but lacks the key altogether; no placeholder
    // is put there.
    EXPECT_EQ(Find(section.items[1], "spairport_current_network_information"), nullptr);

    const auto xml = ProfileAsXml({section});
    EXPECT_EQ(toolstest::ReadWithPlistlib(xml).Value("SPAirPortDataType", "spairport_current_network_information"),
              "Caf\xEF\xBF\xBD & <Net>");
    // Each level of nesting indents by two more blanks: the interface by 4, its key by 6, the
    // network's name by 8. The second interface follows directly after its heading's blank line.
    EXPECT_NE(ProfileAsText({section}).find("    wlan0:\n\n      spairport_current_network_information:\n"
                                            "        _name: Caf\xEF\xBF\xBD & <Net>\n\n    wlp2s0:\n"),
              std::string::npos);
}

// The result must be valid UTF-8 without characters the tools refuse. A character that decodes but
// is refused gives one replacement, such as the two bytes C2 85; bytes that do not decode give one
// each, so the overlong C0 AF gives two. Carriage return is replaced too, although tab and newline
// stay.
TEST(Texts, XmlSafeText) {
    const std::string r = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"plain & <tags>", "plain & <tags>"},
        {"tab\tand\nline", "tab\tand\nline"},
        {std::string("nul\0cr\r", 7), "nul" + r + "cr" + r},
        {"del\x7f", "del" + r},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},  // é € 😀
        {"\xC2\x85", r},                       // a C1 control
        {"\xEF\xBF\xBE", r},                   // U+FFFE
        {"\xC0\xAF", r + r},                   // overlong
        {"\xED\xA0\x80", r + r + r},           // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},   // above U+10FFFF
        {"cut\xE2\x82", "cut" + r + r},        // truncated at the end
        {"\xE2(x", r + "(x"},
    };
    // The input is printed on failure, since the loop would otherwise not tell which pair went
    // wrong.
    for (const auto& [in, out] : cases) EXPECT_EQ(XmlSafeText(in), out) << in;
}

// A memory size takes the largest unit that divides it without remainder, so no precision is lost:
// 8 GB and 512 MB is 8 * 1024 + 512 = 8704 MB, and 1000 bytes stay bytes.
TEST(Texts, SizesSpeedsAndUptimes) {
    EXPECT_EQ(MemorySizeText(8ULL << 30), "8 GB");
    EXPECT_EQ(MemorySizeText(3ULL << 40), "3 TB");
    EXPECT_EQ(MemorySizeText((8ULL << 30) + (512ULL << 20)), "8704 MB");
    EXPECT_EQ(MemorySizeText(1536 * 1024), "1536 KB");
    EXPECT_EQ(MemorySizeText(1000), "1000 B");
    EXPECT_EQ(ProcessorSpeedText(2300), "2.3 GHz");
    // Speeds come in MHz and are rounded to two decimals of a GHz, with trailing zeros dropped:
    // 2096.012 gives 2.10 and so "2.1 GHz". Below 1000 the value stays in MHz.
    EXPECT_EQ(ProcessorSpeedText(2096.012), "2.1 GHz");
    EXPECT_EQ(ProcessorSpeedText(2660), "2.66 GHz");
    EXPECT_EQ(ProcessorSpeedText(3000), "3 GHz");
    EXPECT_EQ(ProcessorSpeedText(800), "800 MHz");
    // Less than a second shows as zero; the fraction is cut off here as in the 5.9 seconds below.
    EXPECT_EQ(UptimeText(0.4), "up 0:00:00:00");
    EXPECT_EQ(UptimeText(600), "up 0:00:10:00");
    EXPECT_EQ(UptimeText(2 * 86400 + 3 * 3600 + 4 * 60 + 5.9), "up 2:03:04:05");
    // Days are the largest unit and simply keep growing; they do not turn into weeks or years.
    EXPECT_EQ(UptimeText(400 * 86400.0), "up 400:00:00:00");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
