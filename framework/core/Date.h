// The framework's Date: a moment together with the time-zone offset in which
// its fields are shown.
//
// `TotalSeconds` counts the seconds from 1904-01-01 00:00:00 to the date's
// wall-clock reading in its own zone (so two Dates differ in TotalSeconds by
// the difference of their fields, in seconds). `GMTOffset` is that zone's
// offset from UTC in hours: TotalSeconds - 3600 x GMTOffset is the moment.
//
// Daylight saving: a Date keeps the offset it was given and does not follow
// daylight-saving changes when its fields or TotalSeconds change. A new Date
// takes the local zone's offset at the current moment; a Date made from
// fields takes the local zone's offset at that wall-clock time (the C
// library's mktime decides for a time that a change skips or repeats); only
// SetGMTOffset changes it afterwards. Keeping the offset makes conversions
// that set a Date's fields and then read its offset (as the platform date
// bridges do) exact in every season.
//
// Dates run from 0001-01-01 00:00:00 to 9999-12-31 23:59:59 (plus fractions);
// an operation that would leave that range raises OutOfBoundsException and
// leaves the Date unchanged. The range bounds the wall clock, not the moment:
// a moment near either end may lie past it in one zone and inside it in
// another, which is why moments from outside (files, platform dates) become
// Dates through AtMoment.
#pragma once

#include <cstdint>

#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace framework {

class Date : public Object {
public:
    // Now, shown in the local time zone.
    Date();
    // The same moment and offset as `other`.
    Date(const Date& other);
    // A wall-clock time in the local time zone; fields out of their range
    // carry over (month 13 is January of the next year, day 0 the last day of
    // the month before).
    Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    // A wall-clock time in the zone `gmtOffset` hours from UTC.
    Date(int year, int month, int day, int hour, int minute, int second, double gmtOffset);

    // --- the count of seconds and the zone ---
    double TotalSeconds() const noexcept { return totalSeconds_; }
    // Moves the wall-clock reading; the offset stays.
    void SetTotalSeconds(double seconds);
    double GMTOffset() const noexcept { return gmtOffset_; }
    // Shows the same moment in another zone (-24 to 24 hours).
    void SetGMTOffset(double hours);

    // --- fields of the wall-clock reading ---
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    // 1 Sunday to 7 Saturday.
    int DayOfWeek() const;
    // 1 to 366.
    int DayOfYear() const;
    // Weeks run from Sunday to Saturday; week 1 is the one holding 1 January
    // (so 1 to 54).
    int WeekOfYear() const;
    // Setting a field keeps the others (and any fraction of a second); values
    // out of range carry over as in the constructor.
    void SetYear(int year);
    void SetMonth(int month);
    void SetDay(int day);
    void SetHour(int hour);
    void SetMinute(int minute);
    void SetSecond(int second);

    // --- text forms ---
    // "YYYY-MM-DD HH:MM:SS" (fractions of a second left out).
    String SQLDateTime() const;
    // Accepts "YYYY-MM-DD HH:MM:SS", "YYYY-MM-DD HH:MM", "YYYY-MM-DD" (midnight)
    // and a fraction after the seconds ("…:SS.25"); month, day and time parts
    // may have one digit; blanks around the text are ignored. Anything else,
    // or a field out of range, raises UnsupportedFormatException.
    void SetSQLDateTime(const String& text);
    // "YYYY-MM-DD".
    String SQLDate() const;
    // Accepts "YYYY-MM-DD" only and sets the time to midnight.
    void SetSQLDate(const String& text);

    // --- comparison of moments (the offset plays no part) ---
    // -1, 0 or 1.
    int Compare(const Date& other) const noexcept;
    friend bool operator==(const Date& a, const Date& b) noexcept { return a.Compare(b) == 0; }

    // The moment itself: seconds since 1904-01-01 00:00:00 UTC.
    double UTCSeconds() const noexcept { return totalSeconds_ - gmtOffset_ * 3600.0; }

    // The local zone's offset from UTC, in hours, at the moment given as
    // seconds since 1904-01-01 00:00:00 UTC (0 where the C library knows none).
    static double LocalGMTOffsetAt(double utcSecondsSince1904);
    // The moment (seconds since 1904-01-01 00:00:00 UTC) shown `gmtOffset`
    // hours from UTC. A moment whose wall clock there would leave the years
    // (9999-12-31 23:59:59 UTC seen from UTC+5:30) keeps its moment and is
    // shown in UTC instead; one that UTC cannot show either (the last hours
    // of year 0) in the whole-hour offset nearest UTC that can. A moment that
    // no offset of up to 24 hours brings inside the years raises
    // OutOfBoundsException. So any moment that some zone shows inside the
    // years becomes a Date in every zone.
    static Date AtMoment(double utcSecondsSince1904, double gmtOffset);

private:
    struct Fields;
    Fields Split() const;
    void Assign(const Fields& f);
    // Changes one field of the shown date and time, the others kept.
    void SetField(int64_t Fields::*field, int value);
    void CheckedSet(double totalSeconds);

    double totalSeconds_ = 0;
    double gmtOffset_ = 0;
};

}  // namespace framework
