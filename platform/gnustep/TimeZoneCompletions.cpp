// NSTimeZone: offsets, abbreviations, daylight-saving state and transitions
// from CCTZ, which reads the system's zone files with their 64-bit data and
// their rule for later years (GNUstep answers local mean time after 2037);
// +timeZoneDataVersion and +setAbbreviationDictionary:, which GNUstep lacks;
// a nil date for the next transition answers nil.
#include <cctz/time_zone.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <string>

#include "framework/core/Immortal.h"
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
using objc::Sel;
using objc::Send;
using Seconds = cctz::time_point<cctz::seconds>;

// The zone named like the platform zone; false for a name that CCTZ cannot
// load from the zone files (a zone made of data, a fixed offset).
bool ZoneOf(id zone, cctz::time_zone& out) {
    const objc::AutoreleasePool pool;
    const std::string name = objc::StringToUTF8(Send<id>(zone, Sel<"name">()));
    return !name.empty() && cctz::load_time_zone(name, &out);
}

// A platform date's moment, whole seconds towards the past (a zone changes
// its offset on whole seconds). CCTZ's range is that of 64-bit seconds: a
// date beyond 1e17 s (about three billion years) either way, infinity
// included, is answered as the moment 1e17 s that way, where every zone has
// long kept its last rule (or its first offset). Such dates once went to
// GNUstep's implementation, which GSTimeZone lacks for the summer-time
// offset (a call through nil: the process ended).
bool MomentOf(id date, Seconds& out) {
    constexpr double kReach = 1e17;
    const double seconds = Send<double>(date, Sel<"timeIntervalSince1970">());
    if (std::isnan(seconds)) return false;
    out = Seconds(cctz::seconds(static_cast<int64_t>(std::floor(std::clamp(seconds, -kReach, kReach)))));
    return true;
}

IMP originalSeconds = nullptr;
IMP originalAbbreviation = nullptr;
IMP originalIsDST = nullptr;
IMP originalDSTOffset = nullptr;
IMP originalNext = nullptr;

NSInteger SecondsFromGMTForDate(id self, SEL cmd, id date) {
    cctz::time_zone zone;
    Seconds moment;
    if (date == nullptr || !MomentOf(date, moment) || !ZoneOf(self, zone)) {
        return Original<NSInteger (*)(id, SEL, id)>(originalSeconds)(self, cmd, date);
    }
    return zone.lookup(moment).offset;
}

id AbbreviationForDate(id self, SEL cmd, id date) {
    cctz::time_zone zone;
    Seconds moment;
    if (date == nullptr || !MomentOf(date, moment) || !ZoneOf(self, zone)) {
        return Original<id (*)(id, SEL, id)>(originalAbbreviation)(self, cmd, date);
    }
    const objc::StrongId text = objc::MakeString(zone.lookup(moment).abbr);
    return Send<id>(Send<id>(text.Get(), Sel<"retain">()), Sel<"autorelease">());
}

BOOL IsDaylightSavingTimeForDate(id self, SEL cmd, id date) {
    cctz::time_zone zone;
    Seconds moment;
    if (date == nullptr || !MomentOf(date, moment) || !ZoneOf(self, zone)) {
        return Original<BOOL (*)(id, SEL, id)>(originalIsDST)(self, cmd, date);
    }
    return zone.lookup(moment).is_dst ? YES : NO;
}

// Summer time's offset is the difference to the standard offset in force
// before it: the offset of the latest moment before that is not summer time.
double DaylightSavingTimeOffsetForDate(id self, SEL cmd, id date) {
    cctz::time_zone zone;
    Seconds moment;
    if (date == nullptr || !MomentOf(date, moment) || !ZoneOf(self, zone)) {
        return Original<double (*)(id, SEL, id)>(originalDSTOffset)(self, cmd, date);
    }
    const auto now = zone.lookup(moment);
    if (!now.is_dst) return 0;
    Seconds at = moment;
    for (int step = 0; step < 64; ++step) {
        cctz::time_zone::civil_transition transition;
        if (!zone.prev_transition(at, &transition)) break;
        at = zone.lookup(transition.to).trans - cctz::seconds(1);
        const auto before = zone.lookup(at);
        if (!before.is_dst) return static_cast<double>(now.offset - before.offset);
    }
    return 3600;  // summer time since the zone's records begin: the usual hour
}

id NextDaylightSavingTimeTransitionAfterDate(id self, SEL cmd, id date) {
    if (date == nullptr) return nullptr;
    cctz::time_zone zone;
    Seconds moment;
    if (!MomentOf(date, moment) || !ZoneOf(self, zone)) {
        return Original<id (*)(id, SEL, id)>(originalNext)(self, cmd, date);
    }
    cctz::time_zone::civil_transition transition;
    if (!zone.next_transition(moment, &transition)) return nullptr;
    const Seconds at = zone.lookup(transition.to).trans;
    return Send<id(double)>(CachedClass<"NSDate">(), Sel<"dateWithTimeIntervalSince1970:">(),
                            static_cast<double>(at.time_since_epoch().count()));
}

// The "# version" line of the system's zone data.
id TimeZoneDataVersion(id, SEL) {
    static const framework::Immortal<std::string> version([] {
        std::ifstream data("/usr/share/zoneinfo/tzdata.zi");
        std::string line;
        if (std::getline(data, line) && line.rfind("# version ", 0) == 0) return line.substr(10);
        return std::string();
    }());
    const objc::StrongId text = objc::MakeString(version.Get());
    return Send<id>(Send<id>(text.Get(), Sel<"retain">()), Sel<"autorelease">());
}

// The dictionary set with +setAbbreviationDictionary:, kept for the process
// (nil: GNUstep's own).
std::mutex abbreviationsLock;
id abbreviations = nullptr;  // owned
IMP originalAbbreviations = nullptr;
IMP originalWithAbbreviation = nullptr;

id Abbreviations() {
    const std::lock_guard lock(abbreviationsLock);
    return abbreviations == nullptr ? nullptr
                                    : Send<id>(Send<id>(abbreviations, Sel<"retain">()), Sel<"autorelease">());
}

void SetAbbreviationDictionary(id, SEL, id dictionary) {
    const id copy = dictionary == nullptr ? nullptr : Send<id>(dictionary, Sel<"copy">());
    id old = nullptr;
    {
        const std::lock_guard lock(abbreviationsLock);
        old = abbreviations;
        abbreviations = copy;
    }
    Send<void>(old, Sel<"release">());
}

id AbbreviationDictionary(id self, SEL cmd) {
    if (const id kept = Abbreviations()) return kept;
    return Original<id (*)(id, SEL)>(originalAbbreviations)(self, cmd);
}

id TimeZoneWithAbbreviation(id self, SEL cmd, id abbreviation) {
    if (const id kept = Abbreviations()) {
        const id name = Send<id(id)>(kept, Sel<"objectForKey:">(), abbreviation);
        return name == nullptr ? nullptr : Send<id(id)>(self, Sel<"timeZoneWithName:">(), name);
    }
    return Original<id (*)(id, SEL, id)>(originalWithAbbreviation)(self, cmd, abbreviation);
}

}  // namespace

void TimeZoneAnswers() {
    using namespace platform::objc;
    const Class base = CachedClass<"NSTimeZone">();
    if (!FirstToComplete(base, "hostbindTimeZoneAnswers")) return;
    const Class meta = object_getClass(AsId(base));
    // GNUstep's zones read from files are of this private class, which
    // answers these itself; zones of other kinds keep GNUstep's answers.
    if (const Class files = ClassNamed("GSTimeZone")) {
        // A method the class inherits has no implementation of its own to
        // hand on to: its superclass's serves.
        const auto handOn = [files](IMP replaced, SEL selector) {
            return replaced != nullptr ? replaced : class_getMethodImplementation(class_getSuperclass(files), selector);
        };
        originalSeconds = handOn(ReplaceGuarded<&SecondsFromGMTForDate>(files, Sel<"secondsFromGMTForDate:">()),
                                 Sel<"secondsFromGMTForDate:">());
        originalAbbreviation = handOn(ReplaceGuarded<&AbbreviationForDate>(files, Sel<"abbreviationForDate:">()),
                                      Sel<"abbreviationForDate:">());
        originalIsDST = handOn(
            ReplaceGuarded<&IsDaylightSavingTimeForDate>(files, Sel<"isDaylightSavingTimeForDate:">()),
            Sel<"isDaylightSavingTimeForDate:">());
        originalDSTOffset = handOn(
            ReplaceGuarded<&DaylightSavingTimeOffsetForDate>(files, Sel<"daylightSavingTimeOffsetForDate:">()),
            Sel<"daylightSavingTimeOffsetForDate:">());
        originalNext = handOn(ReplaceGuarded<&NextDaylightSavingTimeTransitionAfterDate>(
                                  files, Sel<"nextDaylightSavingTimeTransitionAfterDate:">()),
                              Sel<"nextDaylightSavingTimeTransitionAfterDate:">());
    }
    AddMethod<&TimeZoneDataVersion>(meta, Sel<"timeZoneDataVersion">());
    AddMethod<&SetAbbreviationDictionary>(meta, Sel<"setAbbreviationDictionary:">());
    originalAbbreviations = ReplaceUnguarded<&AbbreviationDictionary>(meta, Sel<"abbreviationDictionary">());
    originalWithAbbreviation = ReplaceUnguarded<&TimeZoneWithAbbreviation>(meta, Sel<"timeZoneWithAbbreviation:">());
}

}  // namespace platform::gnustep::completions
