/*
 * Collects hardware, software and wireless facts from sysfs, procfs, os-release and a few system
 * calls, and shapes them into sections of keyed fields. CollectSection picks a collector by data
 * type name. The collectors call small readers that return an empty optional when a source is
 * missing or malformed, and TextField and CountField turn that into the placeholder, so one
 * unreadable file does not end the profile. File paths start at Sources::root, while the kernel,
 * host and user names come from the running system whatever the root is.
 */
#include "platform/tools/SystemFacts.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <type_traits>

namespace platform::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view Whitespace = " \t\r\n\v\f";

// The result is a view into the argument, so it must not outlive the text it was cut from. Blank
// text gives an empty view.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(Whitespace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(Whitespace) - first + 1);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal takes b's length on trust and would read
    // past a shorter b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               // The lambda takes unsigned char because std::tolower is undefined for negative
               // values, which a plain char above 0x7F can be.
               return std::tolower(x) == std::tolower(y);
           });
}

// The whole file (sysfs and proc files report no size, so read to the end).
std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // A read that fails (a sysfs attribute answering EIO, a folder) throws
    // out of libstdc++'s filebuf whatever the stream's exception mask.
    try {
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return std::nullopt;
        return text;
    } catch (const std::ios_base::failure&) {
        return std::nullopt;
    }
}

// A one-value file (sysfs attributes end in a line feed); nothing when it is
// missing, unreadable (DMI serials are root's only) or blank.
std::optional<std::string> ReadValue(const fs::path& path) {
    auto text = ReadFile(path);
    if (!text) return std::nullopt;
    const auto trimmed = Trim(*text);
    if (trimmed.empty()) return std::nullopt;
    // Copied, because the trimmed view points into the local text.
    return std::string(trimmed);
}

// The error_code overload keeps a failing lookup, such as a folder without search permission, from
// throwing; it counts as absent.
bool Exists(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

// The whole trimmed text must be the number: "12" parses, while "12 kB", an empty text and a value
// too large for the type give nothing. Callers cut units off first. The base matters for integers
// only.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text, [[maybe_unused]] int base = 10) {
    text = Trim(text);
    Number value{};
    std::from_chars_result result;
    if constexpr (std::is_floating_point_v<Number>) result = std::from_chars(text.data(), text.data() + text.size(), value);
    else result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    const auto [end, error] = result;
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Every text read from the system goes through here: trimmed, made XML-safe,
// and the placeholder when there is nothing.
Field TextField(std::string key, const std::optional<std::string>& raw) {
    const auto trimmed = raw ? Trim(*raw) : std::string_view();
    // Missing and blank texts end alike, so a collector can pass on a reader's result unchecked.
    if (trimmed.empty()) return {std::move(key), std::string(Placeholder)};
    return {std::move(key), XmlSafeText(trimmed)};
}

// Zero stands for "could not be counted", as DistinctTopology returns it, so it is shown as the
// placeholder and not as a number.
Field CountField(std::string key, std::size_t count) {
    if (count == 0) return {std::move(key), std::string(Placeholder)};
    return {std::move(key), static_cast<std::int64_t>(count)};
}

// "key<tab>: value" lines of /proc/cpuinfo and /proc/meminfo: the first value.
std::optional<std::string> ColonValue(const std::optional<std::string>& text, std::string_view key) {
    if (!text) return std::nullopt;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first colon, so a value may contain more of them. The key must match
        // exactly, case included.
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (Trim(std::string_view(line).substr(0, colon)) == key)
            return std::string(Trim(std::string_view(line).substr(colon + 1)));
    }
    return std::nullopt;
}

// The kernel's list format of CPUs: "0-3,8,10-11".
std::optional<std::vector<unsigned>> ParseCpuList(std::string_view text) {
    std::vector<unsigned> cpus;
    text = Trim(text);
    while (!text.empty()) {
        const auto comma = text.find(',');
        const auto part = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const auto dash = part.find('-');
        const auto first = ParseNumber<unsigned>(part.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : ParseNumber<unsigned>(part.substr(dash + 1));
        // The order test comes before the subtraction, which would wrap around for a reversed
        // range such as "5-2". The width limit keeps a corrupt line from filling memory.
        if (!first || !last || *last < *first || *last - *first > 65536) return std::nullopt;
        for (unsigned cpu = *first; cpu <= *last; ++cpu) cpus.push_back(cpu);
    }
    return cpus;
}

// Names in a folder, sorted; none when it cannot be read.
std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // A failed open or step ends the loop through the error code; names read before the failure
    // are kept. Sorting is by text, so "cpu10" comes before "cpu2".
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Prefers the kernel's own list and falls back to the cpuN folders when it is missing or
// malformed. The fallback counts the folders present, whether or not their CPUs are online.
std::vector<unsigned> OnlineCpus(const fs::path& cpuFolder) {
    if (const auto online = ReadValue(cpuFolder / "online"))
        if (auto cpus = ParseCpuList(*online)) return *cpus;
    std::vector<unsigned> cpus;
    // Neighbours such as "cpufreq" and "cpuidle" share the prefix but fail the number test.
    for (const auto& name : FolderEntries(cpuFolder))
        if (name.size() > 3 && name.compare(0, 3, "cpu") == 0)
            if (const auto number = ParseNumber<unsigned>(std::string_view(name).substr(3))) cpus.push_back(*number);
    return cpus;
}

// Distinct values of a topology attribute over the online CPUs; 0 when any of
// them lacks it, since a partial count would be a guess.
std::size_t DistinctTopology(const fs::path& cpuFolder, const std::vector<unsigned>& cpus,
                             std::initializer_list<std::string_view> attributes) {
    std::set<std::string> seen;
    for (const unsigned cpu : cpus) {
        const auto topology = cpuFolder / ("cpu" + std::to_string(cpu)) / "topology";
        std::optional<std::string> value;
        // The attributes are alternative names for one fact in order of preference; the first that
        // can be read is used for this CPU.
        for (const auto attribute : attributes)
            if ((value = ReadValue(topology / attribute))) break;
        if (!value) return 0;
        // CPUs that share a core or package carry the same text. With sibling lists "0-1", "0-1",
        // "2-3", "2-3" the set ends with two entries, so four CPUs count as two cores.
        seen.insert(*value);
    }
    return seen.size();
}

// Nothing for a product that a bad file would make wrap around.
std::optional<std::uint64_t> Multiply(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
    return product;
}

// A cache size as sysfs writes it ("1024K").
std::optional<std::uint64_t> ParseCacheSize(std::string_view text) {
    text = Trim(text);
    std::uint64_t scale = 1;
    if (!text.empty()) {
        switch (std::toupper(static_cast<unsigned char>(text.back()))) {
        case 'K': scale = 1ULL << 10; break;
        case 'M': scale = 1ULL << 20; break;
        case 'G': scale = 1ULL << 30; break;
        default: break;
        }
        // The suffix goes before parsing, since ParseNumber refuses trailing characters. "1024K"
        // becomes 1024 times 1024, or 1048576 bytes, which MemorySizeText shows as "1 MB".
        if (scale != 1) text.remove_suffix(1);
    }
    const auto number = ParseNumber<std::uint64_t>(text);
    if (!number || *number == 0) return std::nullopt;
    return Multiply(*number, scale);
}

// Uses the first level 2 entry of cpu0 that has a size and is not an instruction cache. If that
// size does not parse, the result is empty and later entries are not tried.
std::optional<std::uint64_t> Level2CacheBytes(const fs::path& cpu0) {
    const auto cacheFolder = cpu0 / "cache";
    for (const auto& index : FolderEntries(cacheFolder)) {
        if (index.compare(0, 5, "index") != 0) continue;
        const auto folder = cacheFolder / index;
        if (ReadValue(folder / "level") != "2" || ReadValue(folder / "type") == "Instruction") continue;
        if (const auto size = ReadValue(folder / "size")) return ParseCacheSize(*size);
    }
    return std::nullopt;
}

// A file descriptor closed with its scope (the tools link no framework
// library, whose FileDescriptor would bring GNUstep into their start-up).
class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time, perhaps after the number had been
    // given to another file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const noexcept { return fd_; }

private:
    int fd_;
};

// Whether a memory block's "state" says "online". A machine has a block per
// 128 MiB or so, hundreds of them, and their reading was most of the
// profiler's run (each a system call dearer than on bare metal under a
// hypervisor): each is read with one open relative to the folder, one read
// and one close, where the stream road walked the whole path and read twice.
bool BlockOnline(int memoryFolder, const std::string& block) {
    // The name is relative to the open folder, so the caller's Descriptor must stay alive while
    // the blocks are read.
    const Descriptor file(::openat(memoryFolder, (block + "/state").c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) return false;
    // "online\n"; a longer text is no state the kernel writes.
    std::array<char, 64> text{};
    ssize_t got = 0;
    do got = ::read(file.Get(), text.data(), text.size());
    while (got < 0 && errno == EINTR);
    // A completely filled buffer may be a cut-off text, so it is refused along with errors and
    // empty reads.
    if (got <= 0 || static_cast<std::size_t>(got) == text.size()) return false;
    return Trim(std::string_view(text.data(), static_cast<std::size_t>(got))) == "online";
}

// Counts online memory blocks times the block size, and turns to MemTotal when that yields
// nothing, zero or an overflow. The block sum comes first because MemTotal leaves out memory the
// kernel reserves for itself.
std::optional<std::uint64_t> PhysicalMemoryBytes(const fs::path& root) {
    const auto memoryFolder = root / "sys/devices/system/memory";
    if (const auto blockText = ReadValue(memoryFolder / "block_size_bytes")) {
        // The kernel writes the block size in hexadecimal without a prefix. "8000000" is 134217728
        // bytes, or 128 MiB, so 64 online blocks make 8 GiB.
        const auto blockSize = ParseNumber<std::uint64_t>(*blockText, 16);
        std::uint64_t online = 0;
        const Descriptor folder(::open(memoryFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (const auto& name : folder.Get() < 0 ? std::vector<std::string>() : FolderEntries(memoryFolder)) {
            // The prefix test must come first: substr(6) throws for a name shorter than six
            // characters. The number test drops entries that are not blocks, such as
            // "block_size_bytes" or a "memory" name without digits.
            const bool block = name.compare(0, 6, "memory") == 0 && ParseNumber<unsigned>(std::string_view(name).substr(6));
            if (block && BlockOnline(folder.Get(), name)) ++online;
        }
        if (const auto bytes = blockSize ? Multiply(online, *blockSize) : std::nullopt; bytes && *bytes > 0) return bytes;
    }
    // "MemTotal:       24682156 kB"
    if (const auto total = ColonValue(ReadFile(root / "proc/meminfo"), "MemTotal")) {
        std::string_view text(*total);
        // The unit goes and the blank before it is left for ParseNumber to trim. The example above
        // gives 24682156 times 1024, or 25274527744 bytes.
        if (text.size() > 2 && EqualsIgnoringCase(text.substr(text.size() - 2), "kB")) text.remove_suffix(2);
        if (const auto kilobytes = ParseNumber<std::uint64_t>(text); kilobytes && *kilobytes > 0)
            return Multiply(*kilobytes, 1024);
    }
    return std::nullopt;
}

// Prefers the rated maximum, which cpufreq gives in kilohertz: 3600000 becomes 3600 MHz and is
// shown as "3.6 GHz". The "cpu MHz" line is the fallback, and may hold the clock of the moment.
std::optional<std::string> ProcessorSpeed(const fs::path& root, const std::optional<std::string>& cpuinfo) {
    const auto maxFreq = ReadValue(root / "sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    if (const auto kilohertz = maxFreq ? ParseNumber<std::uint64_t>(*maxFreq) : std::nullopt; kilohertz && *kilohertz > 0)
        return ProcessorSpeedText(static_cast<double>(*kilohertz) / 1000.0);
    if (const auto mhz = ColonValue(cpuinfo, "cpu MHz")) {
        // from_chars for double reads "2096.012" without the locale.
        if (const auto megahertz = ParseNumber<double>(*mhz); megahertz && *megahertz > 0)
            return ProcessorSpeedText(*megahertz);
    }
    return std::nullopt;
}

// mountinfo and /proc/swaps write blanks, tabs, line feeds and backslashes
// in paths as three octal digits after a backslash.
std::string UnescapeOctal(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The length test keeps the three digits inside the text. A backslash without three octal
        // digits after it is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size() &&
            std::all_of(text.begin() + i + 1, text.begin() + i + 4, [](char c) { return c >= '0' && c <= '7'; })) {
            // "\040" gives 4 shifted left by 3, which is 32, a blank. The result is not scanned
            // again, so "\134040" yields a backslash followed by "040" and not a blank.
            out += static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// majorMinor names the device's entry under sys/dev/block, which leads from a mount to its block
// device. The two paths are already unescaped.
struct Mount {
    std::string majorMinor;
    std::string mountPoint;
    std::string source;
};

// Lines of mountinfo: "id parent maj:min root mountpoint options [optional...] - fstype source superoptions".
std::vector<Mount> Mounts(const fs::path& root) {
    std::vector<Mount> mounts;
    const auto text = ReadFile(root / "proc/self/mountinfo");
    if (!text) return mounts;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        const auto words = Words(line);
        // The number of optional fields varies, so the file system type and source are found by
        // counting from the lone dash and not from the start of the line.
        const auto dash = std::find(words.begin(), words.end(), "-");
        if (words.size() < 5 || dash == words.end() || words.end() - dash < 3) continue;
        // Unescaping waits until the line is split; done earlier, a blank in a path would break it
        // into two words.
        mounts.push_back({words[2], UnescapeOctal(words[4]), UnescapeOctal(*(dash + 2))});
    }
    return mounts;
}

// A block device is dm-crypt when its device-mapper UUID says so, or when it
// is a mapping (LVM on LUKS) whose every underlying device is; those are
// named in its "slaves" folder, and found under sys/class/block.
bool IsEncryptedBlockDevice(const fs::path& classBlock, const fs::path& device, int depth = 0) {
    // Bounds the recursion should the "slaves" links ever form a loop.
    if (depth > 16) return false;
    if (const auto uuid = ReadValue(device / "dm/uuid"); uuid && uuid->compare(0, 6, "CRYPT-") == 0) return true;
    const auto slaves = FolderEntries(device / "slaves");
    // The empty case must return here, because all_of is true for an empty list and would call a
    // plain disk encrypted. A stacked device that is not a device-mapper one also counts as
    // unencrypted.
    if (slaves.empty() || !Exists(device / "dm")) return false;
    return std::all_of(slaves.begin(), slaves.end(), [&](const std::string& name) {
        return IsEncryptedBlockDevice(classBlock, classBlock / name, depth + 1);
    });
}

// Decides for one line of /proc/swaps. Whatever cannot be resolved, such as an unknown mapping or
// a missing sysfs entry, counts as unencrypted.
bool IsEncryptedSwap(const fs::path& root, const std::string& path, const std::string& type,
                     const std::vector<Mount>& mounts) {
    const auto classBlock = root / "sys/class/block";
    if (type == "partition") {
        const fs::path devicePath(path);
        std::string name = devicePath.filename().string();
        if (devicePath.parent_path() == "/dev/mapper") {
            // Mapper names are links to dm-N; sysfs names the mapping in dm/name.
            const auto entries = FolderEntries(classBlock);
            const auto found = std::find_if(entries.begin(), entries.end(), [&](const std::string& entry) {
                return ReadValue(classBlock / entry / "dm/name") == name;
            });
            if (found == entries.end()) return false;
            name = *found;
        }
        return IsEncryptedBlockDevice(classBlock, classBlock / name);
    }
    // A swap file is as safe as the device of the file system holding it.
    const Mount* holder = nullptr;
    for (const auto& mount : mounts) {
        const auto& point = mount.mountPoint;
        // The slash added to the mount point keeps "/home2/swap" from matching a mount on "/home".
        // The root is tested apart because adding a slash to it would give "//".
        const bool contains = point == "/" || path == point || path.compare(0, point.size() + 1, point + "/") == 0;
        // The longest matching mount point wins, so "/var/swap" belongs to "/var" and not to "/".
        // On equal length the later mount wins, since it covers the earlier one.
        if (contains && (!holder || point.size() >= holder->mountPoint.size())) holder = &mount;
    }
    return holder && IsEncryptedBlockDevice(classBlock, root / "sys/dev/block" / holder->majorMinor);
}

// One unencrypted swap area is enough for "disabled". With no swap area listed the answer is
// "enabled", and with no readable list it is left open.
std::optional<std::string> SecureVirtualMemory(const fs::path& root) {
    static const std::string Enabled = "secure_vm_enabled", Disabled = "secure_vm_disabled";
    const auto swaps = ReadFile(root / "proc/swaps");
    if (!swaps) return std::nullopt;
    const auto mounts = Mounts(root);
    std::istringstream lines(*swaps);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        const auto words = Words(line);
        if (words.size() < 2) continue;
        if (!IsEncryptedSwap(root, UnescapeOctal(words[0]), words[1], mounts)) return Disabled;
    }
    return Enabled;
}

std::optional<std::string> BootVolume(const fs::path& root) {
    std::optional<std::string> source;
    // The last mount on "/" is the one in effect.
    for (const auto& mount : Mounts(root))
        if (mount.mountPoint == "/") source = mount.source;
    return source;
}

std::optional<std::string> Uptime(const fs::path& root) {
    const auto text = ReadValue(root / "proc/uptime");
    if (!text) return std::nullopt;
    // The file holds two numbers and only the first is the uptime. Without a blank, find gives
    // npos and substr takes the whole text.
    const auto seconds = ParseNumber<double>(std::string_view(*text).substr(0, text->find(' ')));
    // Negative values stop here because UptimeText converts to an unsigned integer, which is
    // undefined for them.
    if (!seconds || *seconds < 0) return std::nullopt;
    return UptimeText(*seconds);
}

std::optional<std::string> KernelVersion() {
    utsname names{};
    if (::uname(&names) != 0) return std::nullopt;
    return std::string(names.sysname) + " " + names.release;
}

std::optional<std::string> HostName() {
    std::array<char, 256> name{};
    // The last byte is held back and stays zero, so the name is terminated even if gethostname
    // cuts it off without a NUL.
    if (::gethostname(name.data(), name.size() - 1) != 0) return std::nullopt;
    return std::string(name.data());
}

std::optional<std::string> UserName() {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it has no suggestion, hence the fixed size. The strings in entry
    // point into this buffer, so it has to live until the result is built.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without a passwd entry is reported by a zero return with a null found, so both need
    // checking.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    const std::string_view gecos = entry.pw_gecos ? entry.pw_gecos : "";
    // The full name is the part of the field before the first comma: "Guest User,,," for the login
    // guest gives "Guest User (guest)". An empty name leaves "(guest)".
    const auto fullName = Trim(gecos.substr(0, gecos.find(',')));
    const std::string login = std::string("(") + entry.pw_name + ")";
    return fullName.empty() ? login : std::string(fullName) + " " + login;
}

// The name is stored as given, so text from outside must pass through XmlSafeText before it gets
// here.
Item NamedItem(std::string name) {
    Item item;
    item.push_back({"_name", std::move(name)});
    return item;
}

}  // namespace

const std::vector<std::string>& DataTypeNames() {
    static const std::vector<std::string> names{"SPAirPortDataType", "SPHardwareDataType", "SPSoftwareDataType"};
    return names;
}

// Returns the spelling of the list, not the caller's, because CollectSection compares names
// exactly.
std::optional<std::string> KnownDataType(std::string_view name) {
    for (const auto& known : DataTypeNames())
        if (EqualsIgnoringCase(known, name)) return known;
    return std::nullopt;
}

// Expects a name that KnownDataType returned. Anything but the two names tested here falls through
// to the AirPort section, so a type added to the list needs a branch of its own.
Section CollectSection(std::string_view knownDataType, const Sources& sources) {
    if (knownDataType == "SPHardwareDataType") return CollectHardware(sources);
    if (knownDataType == "SPSoftwareDataType") return CollectSoftware(sources);
    return CollectAirPort(sources);
}

Section CollectHardware(const Sources& sources) {
    const auto& root = sources.root;
    const auto cpuFolder = root / "sys/devices/system/cpu";
    const auto dmi = root / "sys/class/dmi/id";
    // Read once and shared by the processor name and the speed fallback.
    const auto cpuinfo = ReadFile(root / "proc/cpuinfo");

    std::optional<std::string> machineName, machineModel;
    if (Exists(dmi)) {
        machineModel = ReadValue(dmi / "product_name");
        machineName = ReadValue(dmi / "product_family");
        // Where DMI exists the family is the machine's name, with the model in its place when the
        // family is blank. The device tree is consulted only on machines without DMI.
        if (!machineName) machineName = machineModel;
    } else if (const auto model = ReadFile(root / "proc/device-tree/model")) {
        // The device tree's strings end in NUL.
        machineName = machineModel = model->substr(0, model->find('\0'));
    }
    const auto cpus = OnlineCpus(cpuFolder);
    const auto cache = Level2CacheBytes(cpuFolder / "cpu0");
    const auto memory = PhysicalMemoryBytes(root);

    Item item = NamedItem("hardware_overview");
    item.push_back(TextField("boot_rom_version", ReadValue(dmi / "bios_version")));
    item.push_back(TextField("bus_speed", std::nullopt));
    item.push_back(TextField("cpu_type", ColonValue(cpuinfo, "model name")));
    item.push_back(TextField("current_processor_speed", ProcessorSpeed(root, cpuinfo)));
    item.push_back(TextField("l2_cache_share", cache ? std::optional(MemorySizeText(*cache)) : std::nullopt));
    item.push_back(TextField("machine_model", machineModel));
    item.push_back(TextField("machine_name", machineName));
    // Counts physical cores, not hardware threads: the CPUs of one core list the same siblings.
    // The second attribute name serves kernels that lack the first.
    item.push_back(CountField("number_processors", DistinctTopology(cpuFolder, cpus, {"core_cpus_list", "thread_siblings_list"})));
    item.push_back(CountField("packages", DistinctTopology(cpuFolder, cpus, {"physical_package_id"})));
    item.push_back(TextField("physical_memory", memory ? std::optional(MemorySizeText(*memory)) : std::nullopt));
    item.push_back(TextField("platform_UUID", ReadValue(dmi / "product_uuid")));
    item.push_back(TextField("serial_number", ReadValue(dmi / "product_serial")));
    item.push_back(TextField("SMC_version_system", std::nullopt));
    return {"SPHardwareDataType", {std::move(item)}};
}

Section CollectSoftware(const Sources& sources) {
    const auto& root = sources.root;
    Item item = NamedItem("os_overview");
    item.push_back(TextField("boot_mode", std::nullopt));
    item.push_back(TextField("boot_volume", BootVolume(root)));
    item.push_back(TextField("kernel_version", KernelVersion()));
    item.push_back(TextField("local_host_name", HostName()));
    item.push_back(TextField("os_version", OSReleaseValue(root, "PRETTY_NAME")));
    item.push_back(TextField("secure_vm", SecureVirtualMemory(root)));
    item.push_back(TextField("uptime", Uptime(root)));
    item.push_back(TextField("user_name", UserName()));
    return {"SPSoftwareDataType", {std::move(item)}};
}

// An interface counts as wireless when sysfs has a "wireless" or "phy80211" entry for it. With
// none, the section is returned with an empty item list.
Section CollectAirPort(const Sources& sources) {
    Section section{"SPAirPortDataType", {}};
    const auto net = sources.root / "sys/class/net";
    for (const auto& name : FolderEntries(net)) {
        if (!Exists(net / name / "wireless") && !Exists(net / name / "phy80211")) continue;
        Item item = NamedItem(XmlSafeText(name));
        // The lookup is optional: an empty function or an empty answer leaves the interface listed
        // without a network.
        if (sources.currentSSID)
            if (const auto ssid = sources.currentSSID(name))
                item.push_back({"spairport_current_network_information", NamedItem(XmlSafeText(*ssid))});
        section.items.push_back(std::move(item));
    }
    return section;
}

std::optional<std::string> OSReleaseValue(const fs::path& root, std::string_view key) {
    auto text = ReadFile(root / "etc/os-release");
    // The second file is read only when the first cannot be; a key missing from a readable
    // etc/os-release is not looked up there.
    if (!text) text = ReadFile(root / "usr/lib/os-release");
    if (!text) return std::nullopt;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos || Trim(std::string_view(line).substr(0, equals)) != key) continue;
        // Shell-like assignments: a quoted value, backslash escapes inside
        // double quotes.
        const auto raw = Trim(std::string_view(line).substr(equals + 1));
        // The size test keeps a lone quote character from counting as both the opening and the
        // closing one. Text without a matching pair is returned as it is.
        if (raw.size() < 2 || (raw.front() != '"' && raw.front() != '\'') || raw.back() != raw.front())
            return std::string(raw);
        const auto inner = raw.substr(1, raw.size() - 2);
        if (raw.front() == '\'') return std::string(inner);
        std::string value;
        for (std::size_t i = 0; i < inner.size(); ++i) {
            // Skips the backslash and takes the next character literally, so \" becomes a plain
            // quote. A backslash at the very end has nothing to escape and is kept.
            if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
            value += inner[i];
        }
        return value;
    }
    return std::nullopt;
}

// Prefers the finer number in debian_version when it agrees with VERSION_ID: "12" and "12.5" give
// "12.5". If they disagree, as "22.04" and "12.5" do, VERSION_ID stands.
std::optional<std::string> ProductVersion(const fs::path& root) {
    const auto release = OSReleaseValue(root, "VERSION_ID");
    // Testing and unstable write a codename ("trixie/sid"), derivatives
    // such as Ubuntu the Debian release they follow: neither is this
    // system's point release.
    if (const auto recorded = ReadFile(root / "etc/debian_version")) {
        const std::string_view point = Trim(*recorded);
        // Ruling out a leading dot also protects the loop below, which looks at point[i - 1] only
        // for a dot and so never at index zero.
        bool numbers = !point.empty() && point.front() != '.' && point.back() != '.';
        for (std::size_t i = 0; numbers && i < point.size(); ++i) {
            numbers = (point[i] >= '0' && point[i] <= '9') || (point[i] == '.' && point[i - 1] != '.');
        }
        const std::string_view major = point.substr(0, point.find('.'));
        // Without a usable VERSION_ID a purely numeric debian_version is accepted on its own.
        if (numbers && (!release || release->empty() || *release == major || *release == point)) {
            return std::string(point);
        }
    }
    if (release && !release->empty()) return release;
    return std::nullopt;
}

// Hand-written rather than ICU: a few lines of UTF-8 checking are all the
// tools need, and they must start without loading large libraries.
std::string XmlSafeText(std::string_view bytes) {
    static constexpr std::string_view Replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            const bool control = (lead < 0x20 && lead != '\t' && lead != '\n') || lead == 0x7F;
            if (control) out += Replacement; else out += static_cast<char>(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t code = 0, smallest = 0;
        // The missing lead bytes are deliberate gaps: 0xC0 and 0xC1 could only start overlong
        // forms, and those from 0xF5 up would exceed U+10FFFF. They leave length at zero, which
        // marks them invalid.
        if (lead >= 0xC2 && lead <= 0xDF) { length = 2; code = lead & 0x1F; smallest = 0x80; }
        else if ((lead & 0xF0) == 0xE0) { length = 3; code = lead & 0x0F; smallest = 0x800; }
        else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; code = lead & 0x07; smallest = 0x10000; }
        // Must come before the loop, which would otherwise read past the end when a sequence is
        // cut short.
        bool valid = length != 0 && i + length <= bytes.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the
            // euro sign.
            code = (code << 6) | (next & 0x3F);
        }
        // Refuses overlong forms, values past the Unicode range and surrogates. E0 80 AF decodes
        // to 0x2F, which is below 0x800, so it is not taken for a slash.
        valid = valid && code >= smallest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (!valid) {
            out += Replacement;
            // Moves on by one byte only, so a valid character right after a broken lead byte is
            // still found.
            ++i;
            continue;
        }
        // C1 controls, and the two non-characters XML refuses.
        if ((code >= 0x80 && code <= 0x9F) || code == 0xFFFE || code == 0xFFFF) out += Replacement;
        else out.append(bytes.substr(i, length));
        i += length;
    }
    return out;
}

// Picks the largest unit that divides the size exactly, so nothing is rounded: 8589934592 gives "8
// GB", while one and a half gigabytes give "1536 MB".
std::string MemorySizeText(std::uint64_t bytes) {
    static constexpr std::array<std::pair<std::string_view, int>, 4> Units{
        {{"TB", 40}, {"GB", 30}, {"MB", 20}, {"KB", 10}}};
    // Zero is divisible by every unit and would come out of the loop as "0 TB".
    if (bytes == 0) return "0 KB";
    for (const auto& [unit, shift] : Units) {
        const std::uint64_t size = 1ULL << shift;
        if (bytes % size == 0) return std::to_string(bytes / size) + " " + std::string(unit);
    }
    // Not whole kilobytes: bytes, which a reader takes as a number without unit.
    return std::to_string(bytes) + " B";
}

// Writes days, hours, minutes and seconds. 93784.21 is floored to 93784, which is one day and 7384
// seconds, and gives "up 1:02:03:04". The value must not be negative.
std::string UptimeText(double seconds) {
    const auto total = static_cast<std::uint64_t>(std::floor(seconds));
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "up %llu:%02u:%02u:%02u",
                  static_cast<unsigned long long>(total / 86400), static_cast<unsigned>(total / 3600 % 24),
                  static_cast<unsigned>(total / 60 % 60), static_cast<unsigned>(total % 60));
    return text.data();
}

std::string ProcessorSpeedText(double megahertz) {
    std::array<char, 64> text{};
    // The limit sits where rounding would reach 1000, so 999.4 gives "999 MHz" and 999.5 gives "1
    // GHz", never "1000 MHz".
    if (megahertz < 999.5) {
        std::snprintf(text.data(), text.size(), "%.0f MHz", megahertz);
        return text.data();
    }
    std::snprintf(text.data(), text.size(), "%.2f", megahertz / 1000.0);
    std::string number = text.data();
    // Trailing zeros go first and then a bare point: "2.10" becomes "2.1" and "3.00" becomes "3".
    // The point stops the search, so the zero of "10.00" before it survives.
    number.erase(number.find_last_not_of('0') + 1);
    if (number.back() == '.') number.pop_back();
    return number + " GHz";
}

}  // namespace platform::tools
