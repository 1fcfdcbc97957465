// NSTimeZone: the system's zone is the one the C library takes, so that
// Foundation, ICU and the framework's Date (which asks the C library) show
// one moment at one time. GNUstep has rules of its own: its "Local Time
// Zone" default, GNUSTEP_TZ, then its "localtime" resource, which Debian
// links to /etc/timezone, before TZ; so TZ=Asia/Kolkata left it in the
// system's zone (measured). The C library's rules, followed here: TZ unset
// reads /etc/localtime; TZ empty is UTC; a leading ':' is dropped; a name is
// a zone file (absolute, or under TZDIR or /usr/share/zoneinfo), and what no
// file answers is read as a POSIX rule ("<+0530>-5:30"), an invalid one as
// UTC. The answer follows TZ when the process changes it; ICU's default
// zone follows the answer.
//
// A zone from a file is made from the very bytes the C library reads, under
// its name in the zone directory. A POSIX rule without summer time is a
// fixed offset ("GMT+0530", which ICU reads too). A rule with summer time
// has no NSTimeZone of its own: it is answered by the zone of the database
// whose changes of offset are the rule's over the years around now (the
// rule holds in every year, a zone of the database only in those it used
// it, so the two differ before then); when no zone has them, by the rule's
// standard offset, fixed. A zone file outside the zone directory under no
// name is matched in the same way.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctz/time_zone.h>
#include <unicode/ucal.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "platform/gnustep/Completions.h"
#include "platform/gnustep/Replacing.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"

namespace platform::gnustep::completions {

namespace {

using objc::CachedClass;
using objc::NSInteger;
using objc::NSUInteger;
using objc::Sel;
using objc::Send;

// Far more than any zone file holds.
constexpr off_t kMaxZoneFile = 1 << 20;

std::string ZoneDirectory() {
    const char* dir = std::getenv("TZDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo";
}

// The bytes of a zone file: a regular file (never waiting on a FIFO or a
// device) that begins with the format's mark; nothing otherwise.
std::optional<std::string> ZoneFileBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 4 && st.st_size <= kMaxZoneFile) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t have = 0;
        while (have < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
            if (got <= 0) break;
            have += static_cast<size_t>(got);
        }
        bytes.resize(have);
    }
    ::close(fd);
    if (bytes.compare(0, 4, "TZif") != 0) return std::nullopt;
    return bytes;
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// "Asia/Kolkata" for a path that leads into the zone directory; "" else.
std::string NameInDirectory(const std::string& path) {
    const std::string file = RealPath(path);
    const std::string dir = RealPath(ZoneDirectory());
    if (file.empty() || dir.empty() || file.compare(0, dir.size() + 1, dir + "/") != 0) return {};
    std::string name = file.substr(dir.size() + 1);
    // The same zones under the POSIX folder.
    if (name.compare(0, 6, "posix/") == 0) name.erase(0, 6);
    return name;
}

// What the C library takes: a zone file (bytes, and a name when it has one
// that ICU and the zone database know), or a POSIX rule.
struct LibcZone {
    std::optional<std::string> file;
    std::string name;
};

LibcZone ReadLibcZone(const std::optional<std::string>& tz) {
    constexpr const char* kSystem = "/etc/localtime";
    std::string spec = tz ? *tz : std::string();
    if (tz && spec.empty()) spec = "Universal";
    if (!spec.empty() && spec.front() == ':') spec.erase(0, 1);
    LibcZone zone;
    if (!tz || spec.empty()) {
        zone.file = ZoneFileBytes(kSystem);
        if (!zone.file) {
            // No system zone: the C library keeps UTC.
            zone.file = ZoneFileBytes(ZoneDirectory() + "/Etc/UTC");
            zone.name = zone.file ? "Etc/UTC" : "";
            return zone;
        }
        zone.name = NameInDirectory(kSystem);
        return zone;
    }
    const bool absolute = spec.front() == '/';
    zone.file = ZoneFileBytes(absolute ? spec : ZoneDirectory() + "/" + spec);
    if (zone.file) zone.name = absolute ? NameInDirectory(spec) : spec;
    return zone;
}

long LibcOffsetAt(std::time_t t) {
    std::tm local{};
    return localtime_r(&t, &local) != nullptr ? local.tm_gmtoff : 0;
}

struct Change {
    std::time_t at;
    long offset;  // from then on
    bool operator==(const Change&) const = default;
};

// The C library's changes of offset in [from, to): looked for every twelve
// hours (no rule changes twice within a day), then to the second.
std::vector<Change> LibcChanges(std::time_t from, std::time_t to) {
    constexpr std::time_t kStep = 12 * 3600;
    std::vector<Change> changes;
    long before = LibcOffsetAt(from);
    for (std::time_t t = from; t < to; t += kStep) {
        const long after = LibcOffsetAt(t + kStep);
        if (after == before) continue;
        std::time_t low = t, high = t + kStep;  // offset(low) == before, offset(high) == after
        while (high - low > 1) {
            const std::time_t middle = low + (high - low) / 2;
            (LibcOffsetAt(middle) == before ? low : high) = middle;
        }
        changes.push_back({high, after});
        before = after;
    }
    return changes;
}

std::vector<Change> ZoneChanges(const cctz::time_zone& zone, std::time_t from, std::time_t to) {
    using Seconds = cctz::time_point<cctz::seconds>;
    std::vector<Change> changes;
    Seconds at = std::chrono::time_point_cast<cctz::seconds>(std::chrono::system_clock::from_time_t(from));
    long before = zone.lookup(at).offset;
    cctz::time_zone::civil_transition transition;
    while (zone.next_transition(at, &transition)) {
        at = zone.lookup(transition.to).trans;
        const std::time_t when = std::chrono::system_clock::to_time_t(at);
        if (when >= to) break;
        const long after = zone.lookup(at).offset;
        if (after != before) changes.push_back({when, after});
        before = after;
    }
    return changes;
}

// The years around now, where a rule and a zone of the database are
// compared.
std::pair<std::time_t, std::time_t> ComparedYears() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    const auto yearStart = [](int year) {
        std::tm first{};
        first.tm_year = year - 1900;
        first.tm_mday = 1;
        return timegm(&first);
    };
    return {yearStart(utc.tm_year + 1900 - 5), yearStart(utc.tm_year + 1900 + 15)};
}

// A zone of the database whose offsets in the compared years are the C
// library's; "" when none. Asked only for rules and unnamed files.
std::string MatchingZone(long standardOffset) {
    const auto [from, to] = ComparedYears();
    const std::vector<Change> wanted = LibcChanges(from, to);
    const long first = LibcOffsetAt(from);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t raw = static_cast<int32_t>(standardOffset * 1000);
    UEnumeration* ids = ucal_openTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL_LOCATION, nullptr, &raw, &status);
    if (U_FAILURE(status)) return {};
    std::string found;
    while (const char* id = uenum_next(ids, nullptr, &status)) {
        if (U_FAILURE(status)) break;
        cctz::time_zone zone;
        if (!cctz::load_time_zone(id, &zone)) continue;
        const auto start = std::chrono::time_point_cast<cctz::seconds>(std::chrono::system_clock::from_time_t(from));
        if (zone.lookup(start).offset != first) continue;
        if (ZoneChanges(zone, from, to) == wanted) {
            found = id;
            break;
        }
    }
    uenum_close(ids);
    return found;
}

// "GMT+0530", as GNUstep names a zone of a fixed offset.
objc::StrongId FixedZone(long seconds) {
    return objc::StrongId::Retain(Send<id(NSInteger)>(CachedClass<"NSTimeZone">(), Sel<"timeZoneForSecondsFromGMT:">(),
                                                      static_cast<NSInteger>(seconds)));
}

objc::StrongId NamedZone(const std::string& name) {
    const objc::StrongId text = objc::MakeString(name);
    return objc::StrongId::Retain(
        Send<id(id)>(CachedClass<"NSTimeZone">(), Sel<"timeZoneWithName:">(), text.Get()));
}

// The C library's standard offset: that of a moment in the compared years
// that is not summer time (the offset now when there is none).
long LibcStandardOffset() {
    const auto [from, to] = ComparedYears();
    for (std::time_t t = from; t < to; t += 30 * 86400) {
        std::tm local{};
        if (localtime_r(&t, &local) != nullptr && local.tm_isdst == 0) return local.tm_gmtoff;
    }
    return LibcOffsetAt(std::time(nullptr));
}

// The platform zone for the C library's, with the name ICU is given.
std::pair<objc::StrongId, std::string> ZoneForLibc(const std::optional<std::string>& tz) {
    // The C library reads TZ again (it does on every mktime as well).
    ::tzset();
    const LibcZone libc = ReadLibcZone(tz);
    if (libc.file && !libc.name.empty()) {
        const objc::StrongId name = objc::MakeString(libc.name);
        const id data = Send<id(const void*, NSUInteger)>(CachedClass<"NSData">(), Sel<"dataWithBytes:length:">(),
                                                          libc.file->data(), libc.file->size());
        objc::StrongId zone = objc::StrongId::Retain(
            Send<id(id, id)>(CachedClass<"NSTimeZone">(), Sel<"timeZoneWithName:data:">(), name.Get(), data));
        if (zone) return {std::move(zone), libc.name};
    }
    const auto [from, to] = ComparedYears();
    const long standard = LibcStandardOffset();
    if (!LibcChanges(from, to).empty()) {
        const std::string match = MatchingZone(standard);
        if (!match.empty()) {
            if (objc::StrongId zone = NamedZone(match)) return {std::move(zone), match};
        }
    }
    objc::StrongId zone = FixedZone(standard);
    std::string name = zone ? objc::StringToUTF8(Send<id>(zone.Get(), Sel<"name">())) : std::string();
    return {std::move(zone), std::move(name)};
}

std::mutex zoneLock;
// The answer and the TZ it was made for (nullopt: unset).
bool zoneKnown = false;
std::optional<std::string> zoneTZ;
id zoneAnswer = nullptr;  // owned, kept for the process
IMP originalSystemTimeZone = nullptr;
IMP originalResetSystemTimeZone = nullptr;

std::optional<std::string> CurrentTZ() {
    const char* tz = std::getenv("TZ");
    return tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
}

// The zone for the TZ of now, made again when TZ changed; answered retained.
// GNUstep is never called under the lock: its own zone lock is held around
// calls of systemTimeZone.
objc::StrongId CurrentZone(id self, SEL cmd) {
    const std::optional<std::string> tz = CurrentTZ();
    {
        const std::lock_guard lock(zoneLock);
        if (zoneKnown && tz == zoneTZ) return objc::StrongId::Retain(zoneAnswer);
    }
    objc::StrongId zone;
    std::string icuName;
    {
        const objc::AutoreleasePool pool;
        std::tie(zone, icuName) = ZoneForLibc(tz);
        if (!zone) zone = objc::StrongId::Retain(Original<id (*)(id, SEL)>(originalSystemTimeZone)(self, cmd));
    }
    objc::StrongId replaced;
    {
        const std::lock_guard lock(zoneLock);
        if (!icuName.empty()) {
            const std::u16string units(icuName.begin(), icuName.end());
            UErrorCode status = U_ZERO_ERROR;
            ucal_setDefaultTimeZone(reinterpret_cast<const UChar*>(units.c_str()), &status);
        }
        replaced = objc::StrongId::Adopt(std::exchange(zoneAnswer, objc::StrongId(zone).Detach()));
        zoneTZ = tz;
        zoneKnown = true;
    }
    return zone;
}

id SystemTimeZone(id self, SEL cmd) {
    // Autoreleased in the caller's pool: a later TZ may replace the kept one.
    const objc::StrongId zone = CurrentZone(self, cmd);
    return zone ? Send<id>(Send<id>(zone.Get(), Sel<"retain">()), Sel<"autorelease">()) : nullptr;
}

void ResetSystemTimeZone(id self, SEL cmd) {
    {
        const std::lock_guard lock(zoneLock);
        zoneKnown = false;
    }
    Original<void (*)(id, SEL)>(originalResetSystemTimeZone)(self, cmd);
}

}  // namespace

void SystemTimeZoneAnswers() {
    using namespace platform::objc;
    const Class base = CachedClass<"NSTimeZone">();
    if (!FirstToComplete(base, "hostbindSystemTimeZone")) return;
    const Class meta = object_getClass(AsId(base));
    originalSystemTimeZone = ReplaceGuarded<&SystemTimeZone>(meta, Sel<"systemTimeZone">());
    originalResetSystemTimeZone = ReplaceGuarded<&ResetSystemTimeZone>(meta, Sel<"resetSystemTimeZone">());
    // ICU's default follows from the first answer.
    const AutoreleasePool pool;
    Send<id>(AsId(base), Sel<"systemTimeZone">());
}

}  // namespace platform::gnustep::completions
