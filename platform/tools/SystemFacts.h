// What the stand-in system_profiler and sw_vers tools report about this Linux
// machine: hardware, software and wireless facts, read from the files under
// a root folder ("/" for the machine itself, a fixture tree in tests).
// No GNUstep and no framework: the tools must start in milliseconds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::tools {

// A value Linux cannot give; never a guess in its place.
inline constexpr std::string_view Placeholder = "unknown";

struct Field;
// An item's keys in the order they are written.
using Item = std::vector<Field>;

struct Field {
    std::string key;
    std::variant<std::string, std::int64_t, Item> value;
};

// One data type's part of a profile; every item has a "_name".
struct Section {
    std::string dataType;
    std::vector<Item> items;
};

// The SSID of the network the interface is associated with, nothing when it
// is not associated or cannot be asked.
using CurrentSSIDFunction = std::function<std::optional<std::string>(const std::string& interfaceName)>;

// Asks the kernel through nl80211 (generic netlink).
std::optional<std::string> CurrentSSIDThroughNl80211(const std::string& interfaceName);

struct Sources {
    std::filesystem::path root = "/";
    CurrentSSIDFunction currentSSID = CurrentSSIDThroughNl80211;
};

// The data types the profiler knows, in the order it lists them.
const std::vector<std::string>& DataTypeNames();

// The known name that equals the given one without regard to case.
std::optional<std::string> KnownDataType(std::string_view name);

// The section of a known data type (see DataTypeNames).
Section CollectSection(std::string_view knownDataType, const Sources& sources);

Section CollectHardware(const Sources& sources);
Section CollectSoftware(const Sources& sources);
Section CollectAirPort(const Sources& sources);

// A key of os-release (etc/os-release, else usr/lib/os-release under the
// root), unquoted; nothing when the key or the file is absent.
std::optional<std::string> OSReleaseValue(const std::filesystem::path& root, std::string_view key);

// The system's version as precisely as the system records it: Debian's
// point release (etc/debian_version, "12.11") when it is one of the release
// os-release names (or os-release names none), else os-release's
// VERSION_ID; nothing when neither is known.
std::optional<std::string> ProductVersion(const std::filesystem::path& root);

// Text from the system made valid XML character data: invalid UTF-8 and
// control characters other than tab and line feed become U+FFFD.
std::string XmlSafeText(std::string_view bytes);

// "<n> <unit>" with the largest unit from KB to TB that keeps n whole.
std::string MemorySizeText(std::uint64_t bytes);

// "up D:HH:MM:SS".
std::string UptimeText(double seconds);

// "2.3 GHz" (at most two decimals), "800 MHz" below one gigahertz.
std::string ProcessorSpeedText(double megahertz);

}  // namespace platform::tools
