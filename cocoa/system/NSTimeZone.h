// Wrapper of Foundation's time zones: zones by name or abbreviation, the
// system, local and default zones, the known names, the abbreviation
// dictionary and the zone data's version, and per zone its names, offsets,
// daylight-saving state and transitions.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "framework/core/Object.h"

namespace Cocoa {

class NSDate;
class NSDictionary;
class NSLocale;

class NSTimeZone : public NSObject {
public:
    // The platform's name-style value, unchanged.
    using NSTimeZoneNameStyle = int64_t;

    NSTimeZone(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // "initWithName:" on a new zone, adopted; an unknown name leaves a
    // wrapper of nil.
    explicit NSTimeZone(const framework::String& name);

    // Nil for a nil answer; new wrappers at every call.
    static framework::Ref<NSTimeZone> CreateFromAbbreviation(const framework::String& abbreviation);
    static framework::Ref<NSTimeZone> CreateFromName(const framework::String& name);
    static framework::Ref<NSTimeZone> LocalTimeZone();
    static framework::Ref<NSTimeZone> SystemTimeZone();
    // Sends "resetSystemTimeZone"; always Nil.
    static framework::Ref<NSTimeZone> ResetSystemTimeZone();
    // Empty for a nil answer.
    static std::vector<framework::String> KnownTimeZoneNames();

    static framework::Ref<NSDictionary> AbbreviationDictionary();
    // Nil passes nil.
    static void AbbreviationDictionary(const framework::Ref<NSDictionary>& value);
    static framework::String DataVersion();
    static framework::Ref<NSTimeZone> DefaultTimeZone();
    // Nil passes nil.
    static void DefaultTimeZone(const framework::Ref<NSTimeZone>& value);

    // "" / 0 / false for a Nil date (or a wrapper of nil), nothing sent.
    virtual framework::String AbbreviationForDate(const framework::Ref<NSDate>& date);
    virtual double DSTOffsetForDate(const framework::Ref<NSDate>& date);
    virtual bool IsDSTForDate(const framework::Ref<NSDate>& date);
    // Nil arguments pass nil.
    virtual bool IsEqual(const framework::Ref<NSTimeZone>& other);
    virtual framework::String LocalizedName(NSTimeZoneNameStyle style, const framework::Ref<NSLocale>& locale);
    // Always a wrapper (of nil when the platform answers nil).
    virtual framework::Ref<NSDate> NextDSTTransition();
    // Nil for a nil answer.
    virtual framework::Ref<NSDate> NextDSTTransition(const framework::Ref<NSDate>& afterDate);
    virtual int64_t SecondsFromGMTForDate(const framework::Ref<NSDate>& date);

    framework::String Abbreviation();
    framework::String Description();
    double DSTOffset();
    bool IsDST();
    framework::String Name();
    int64_t SecondsFromGMT();

private:
    // The class "NSTimeZone", looked up once (a failed look-up stays failed).
    static Class ClassRef();
    // The default zone, set only when a zone is given.
    static framework::Ref<NSTimeZone> DefaultTimeZone_();
    static void DefaultTimeZone_(const framework::Ref<NSTimeZone>& value);
};

}  // namespace Cocoa
