// NSDate and NSCalendarDate: descriptions of dates that GNUstep's calendar
// cannot break down into fields. Its breakdown (GSBreakTime) loops without
// end for a local time before year 1 (0000-01-01T00:00:00Z, which a
// property list can hold, never returned) and wraps its 32-bit year past
// about 6.8e16 seconds (1e300 and infinity read "1455125532-01--92").
// Such a date is described by its absolute time instead, in every
// description method of every class that defines one; the others are
// GNUstep's own.
#include <charconv>
#include <cmath>
#include <string>

#include "platform/gnustep/Completions.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/objc/Runtime.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::completions {

namespace {

using objc::AsId;
using objc::NSInteger;
using objc::Sel;

// The local times, in seconds from 2001-01-01 00:00:00, that the calendar
// breaks down: from the first second of year 1 to about year 1.9 billion,
// well inside the 32-bit year.
constexpr double kFirstBreakable = -63113904000.0;
constexpr double kLastBreakable = 6.0e16;
// The zone's offset is asked only for times the time-zone code can take.
constexpr double kZoneReach = 1.0e17;
// Further than any real zone's offset from GMT.
constexpr double kTwoDays = 2 * 86400.0;

bool Breakable(double local) { return local >= kFirstBreakable && local <= kLastBreakable; }

double AbsoluteTime(id date) { return Msg<double>(date, Sel<"timeIntervalSinceReferenceDate">()); }

// For a description in a zone the caller does not name.
bool BreakableInAnyZone(double t) { return Breakable(t - kTwoDays) && Breakable(t + kTwoDays); }

bool BreakableIn(id date, id zone) {
    const double t = AbsoluteTime(date);
    if (!(std::fabs(t) <= kZoneReach)) return false;
    if (zone == nullptr) zone = Msg<id>(AsId(objc::CachedClass<"NSTimeZone">()), Sel<"defaultTimeZone">());
    if (zone == nullptr) return BreakableInAnyZone(t);
    const auto offset = Msg<NSInteger, id>(zone, Sel<"secondsFromGMTForDate:">(), date);
    return Breakable(t + static_cast<double>(offset));
}

// "-63145526400 seconds from 2001-01-01 00:00:00 +0000", autoreleased.
id AbsoluteTimeText(double t) {
    char number[64];
    const auto written = std::to_chars(number, number + sizeof number, t);
    const std::string text = std::string(number, written.ptr) + " seconds from 2001-01-01 00:00:00 +0000";
    return Msg<id, const char*>(AsId(objc::CachedClass<"NSString">()), Sel<"stringWithUTF8String:">(), text.c_str());
}

// NSDate's description and descriptionWithLocale: (GNUstep writes them in
// GMT, as measured, whatever the zone; the margin covers any zone).
template <class... A>
id Describe(IMP original, id self, SEL cmd, A... args) {
    const double t = AbsoluteTime(self);
    if (BreakableInAnyZone(t)) return CallImp<id, A...>(original, self, cmd, args...);
    return AbsoluteTimeText(t);
}

// NSDate's descriptionWithCalendarFormat:timeZone:locale: (nil: the default zone).
id DescribeInZone(IMP original, id self, SEL cmd, id format, id zone, id locale) {
    if (BreakableIn(self, zone)) return CallImp<id, id, id, id>(original, self, cmd, format, zone, locale);
    return AbsoluteTimeText(AbsoluteTime(self));
}

// NSCalendarDate's own descriptions, in its own zone. One instance a
// selector (Tag): the hooks of one function share their table of originals.
template <int Tag, class... A>
id DescribeInOwnZone(IMP original, id self, SEL cmd, A... args) {
    if (BreakableIn(self, Msg<id>(self, Sel<"timeZone">()))) return CallImp<id, A...>(original, self, cmd, args...);
    return AbsoluteTimeText(AbsoluteTime(self));
}

}  // namespace

void DateDescriptions() {
    const Class date = objc::CachedClass<"NSDate">();
    const Class calendarDate = objc::CachedClass<"NSCalendarDate">();
    if (date == nullptr || !FirstToComplete(date, "hostbindDateDescriptions")) return;
    MethodHooks<&DescribeInZone>::Install(date, Sel<"descriptionWithCalendarFormat:timeZone:locale:">(), false);
    // NSCalendarDate defines its own description and descriptionWithLocale:
    // too, hooked first in its own zone; NSDate's hooks then come in front
    // of those as of every definer's, so a calendar date passes both tests.
    if (calendarDate != nullptr) {
        MethodHooks<&DescribeInOwnZone<0>>::Install(calendarDate, Sel<"description">(), false);
        MethodHooks<&DescribeInOwnZone<1, id>>::Install(calendarDate, Sel<"descriptionWithLocale:">(), false);
        MethodHooks<&DescribeInOwnZone<2, id>>::Install(calendarDate, Sel<"descriptionWithCalendarFormat:">(), false);
        MethodHooks<&DescribeInOwnZone<3, id, id>>::Install(calendarDate,
                                                             Sel<"descriptionWithCalendarFormat:locale:">(), false);
    }
    MethodHooks<&Describe<>>::Install(date, Sel<"description">(), false);
    MethodHooks<&Describe<id>>::Install(date, Sel<"descriptionWithLocale:">(), false);
}

}  // namespace platform::gnustep::completions
