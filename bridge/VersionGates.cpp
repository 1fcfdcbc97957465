/*
 * Works out the running OS version as one integer and lets callers compare against it. The
 * process-information object is asked first, Gestalt only when that gives no major version, and a
 * nonzero result is kept in an atomic for later calls. A test hook can replace both sources; the
 * named gates and AssertOSVersion go through the same function, so they follow the hook as well.
 */
#include "bridge/VersionGates.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

#include "bridge/LibraryExceptions.h"
#include "platform/gnustep/EmulatedVersion.h"
#include "platform/gnustep/Gestalt.h"
#include "platform/gnustep/Startup.h"
#include "platform/objc/Send.h"

namespace Cocoa {

OSVersion ProcessInfoOperatingSystemVersion() {
    using namespace platform::objc;
    return OperatingSystemVersionOf(Send<::id>(CachedClass<"NSProcessInfo">(), Sel<"processInfo">()));
}

OSVersion OperatingSystemVersionOf(::id info) {
    using namespace platform::objc;
    platform::gnustep::EnsureStarted();
    // The selector is probed first because sending a message that an object does not implement
    // raises an error. The all-zero result is what makes SystemVersionAsInt turn to Gestalt.
    if (!Send<BOOL(SEL)>(info, Sel<"respondsToSelector:">(), Sel<"operatingSystemVersion">())) return {};
    const auto v = Send<platform::gnustep::OperatingSystemVersion>(info, Sel<"operatingSystemVersion">());
    return {v.majorVersion, v.minorVersion, v.patchVersion};
}

}  // namespace Cocoa

namespace Carbon {

namespace {

struct Hook {
    Cocoa::OSVersion processInfo;
    Cocoa::OSVersion gestalt;
};

std::mutex hookMutex;
std::optional<Hook> hook;
// Zero means that no version is kept yet.
std::atomic<int64_t> kept{0};

// Returns a copy, so the mutex is not held while the platform is being queried.
std::optional<Hook> CurrentHook() {
    const std::lock_guard lock(hookMutex);
    return hook;
}

// 10.10.3 gives 100000 + 1000 + 3 = 101003. Order is kept only while minor and patch stay below
// 100: 10.0.100 and 10.1.0 both give 100100.
int64_t Encode(const Cocoa::OSVersion& v) { return v.MajorVersion * 10000 + v.MinorVersion * 100 + v.PatchVersion; }

Cocoa::OSVersion GestaltVersion() {
    using platform::gnustep::FourCharCode;
    int32_t parts[3] = {0, 0, 0};
    // The query's result is not looked at: a part it does not answer stays 0.
    platform::gnustep::Gestalt(FourCharCode("sys1"), parts[0]);
    platform::gnustep::Gestalt(FourCharCode("sys2"), parts[1]);
    platform::gnustep::Gestalt(FourCharCode("sys3"), parts[2]);
    return {parts[0], parts[1], parts[2]};
}

// Truncation toward zero, saturated to the 64-bit range (NaN gives 0).
int64_t Truncate(double value) {
    // NaN fails both limit comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) return 0;
    // 2^63 is exact as a double while the largest int64_t is not, hence the limit with >= on the
    // upper side.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (value >= kLimit) return std::numeric_limits<int64_t>::max();
    if (value <= -kLimit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

}  // namespace

int64_t SystemVersionAsInt() {
    // Threads that arrive before a version is kept may each compute it; no lock makes them wait
    // for one another.
    if (const int64_t v = kept.load(std::memory_order_acquire); v != 0) return v;
    const std::optional<Hook> h = CurrentHook();
    Cocoa::OSVersion version = h ? h->processInfo : Cocoa::ProcessInfoOperatingSystemVersion();
    // With a hook set, both the first source and this fallback come from the hook, so the platform
    // is not asked at all.
    if (version.MajorVersion <= 0) version = h ? h->gestalt : GestaltVersion();
    const int64_t v = Encode(version);
    kept.store(v, std::memory_order_release);
    return v;
}

bool IsLeopard() { return SystemVersionAsInt() >= 100500; }
bool IsSnowLeopard() { return SystemVersionAsInt() >= 100600; }
bool IsLion() { return SystemVersionAsInt() >= 100700; }
bool IsMountainLion() { return SystemVersionAsInt() >= 100800; }
bool IsYosemite() { return SystemVersionAsInt() >= 101000; }

int64_t VersionAsInteger(const framework::String& version) {
    const std::vector<framework::String> pieces = version.Split(".");
    if (pieces.empty()) return 0;
    // The sums are made in double so that an oversized piece saturates in Truncate instead of
    // overflowing an integer. "10.10.3" goes through 100000 and 101000 to 101003.
    int64_t result = Truncate(10000.0 * pieces[0].Val());
    if (pieces.size() > 1) result = Truncate(100.0 * pieces[1].Val() + static_cast<double>(result));
    if (pieces.size() > 2) result = Truncate(pieces[2].Val() + static_cast<double>(result));
    return result;
}

namespace testing {

void SetSystemVersion(Cocoa::OSVersion processInfo, Cocoa::OSVersion gestalt, bool forgetKept) {
    const std::lock_guard lock(hookMutex);
    hook = Hook{processInfo, gestalt};
    // With forgetKept false, a version already kept goes on being returned and the new hook has no
    // visible effect on it.
    if (forgetKept) kept.store(0, std::memory_order_release);
}

void ClearSystemVersion() {
    const std::lock_guard lock(hookMutex);
    hook.reset();
    kept.store(0, std::memory_order_release);
}

}  // namespace testing

}  // namespace Carbon

namespace AssertionModule {

void AssertOSVersion(int64_t minimum, int64_t maximum, const framework::String& message) {
    // A bound of 0 or less short-circuits, so with neither bound set the version is not looked up.
    // On 101000, a minimum of 100900 with maximum 0 passes, while a maximum of 100900 throws.
    const bool tooOld = minimum > 0 && Carbon::SystemVersionAsInt() < minimum;
    const bool tooNew = maximum > 0 && Carbon::SystemVersionAsInt() > maximum;
    if (!tooOld && !tooNew) return;
    throw BadSystemException(
        message.IsEmpty() ? "The application has called a 'hostbind' method which is not compatible with your OS version."
                          : message.ToUTF8());
}

}  // namespace AssertionModule
