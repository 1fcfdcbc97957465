/*
 * Stores a date as wall-clock seconds since 1904 plus a zone offset in hours, and converts between
 * that and calendar fields. Reading a field goes through Split, which breaks the seconds down;
 * changing one goes through Split and then Assign, which carries overflow and stores through
 * CheckedSet. The range is tested before anything is stored, so a refused change leaves the old
 * value. SQL text is parsed into a separate structure first, so bad text never reaches the date.
 */
#include "framework/core/Date.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace framework {

namespace {

using namespace std::chrono;

// Civil-calendar arithmetic comes from <chrono> (proleptic Gregorian); the C
// library is asked only for the local zone's offsets.
constexpr sys_days kEpoch1904 = sys_days{year{1904} / January / 1};
constexpr int64_t kSecondsPerDay = 86400;
// Seconds from 1904-01-01 to 1970-01-01 (24107 days).
constexpr double kUnixEpochSince1904 = 2082844800.0;
constexpr int kMinYear = 1;
constexpr int kMaxYear = 9999;
const double kMinTotalSeconds =
    static_cast<double>((sys_days{year{kMinYear} / January / 1} - kEpoch1904).count()) * kSecondsPerDay;
const double kMaxTotalSeconds =
    static_cast<double>((sys_days{year{kMaxYear + 1} / January / 1} - kEpoch1904).count()) * kSecondsPerDay;

bool InRange(double totalSeconds) {
    return std::isfinite(totalSeconds) && totalSeconds >= kMinTotalSeconds && totalSeconds < kMaxTotalSeconds;
}

// C++ division rounds toward zero, but times before 1904 need rounding down: -1 second divided by
// 86400 must give day -1, not day 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days from 1904-01-01 to the given date, months and days carrying over.
// Returns false when the year leaves what the calendar can hold.
bool DaysSince1904(int64_t y, int64_t m, int64_t d, int64_t& days) {
    // Month 13 gives FloorDiv(12, 12) = 1, so the year rises by one and the month becomes 1. Month
    // 0 gives -1 and becomes month 12 of the year before.
    y += FloorDiv(m - 1, 12);
    m = (m - 1) - FloorDiv(m - 1, 12) * 12 + 1;
    // One year of slack at each end lets a later carry bring the date back inside: day 0 of
    // January 10000 is 9999-12-31. The exact limit is left to CheckedSet. Testing here also keeps
    // the narrowing cast to int below within range.
    if (y < kMinYear - 1 || y > kMaxYear + 1) return false;
    const sys_days first = sys_days{year{static_cast<int>(y)} / month{static_cast<unsigned>(m)} / 1};
    // The day is added as a plain count, so day 32 or day -5 runs into the neighbouring months
    // without further work.
    days = (first - kEpoch1904).count() + (d - 1);
    return true;
}

double NowSince1904() {
    const auto now = system_clock::now().time_since_epoch();
    return duration<double>(now).count() + kUnixEpochSince1904;
}

// Offset of the local zone at a wall-clock time, as mktime resolves it.
double LocalOffsetAtWallTime(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // A negative value asks mktime to work out for itself whether daylight saving applies at that
    // time.
    tm.tm_isdst = -1;
    // mktime answers -1 both for an error and for 1969-12-31 23:59:59 UTC;
    // either way localtime_r gives a usable offset or fails.
    const std::time_t t = std::mktime(&tm);
    std::tm local{};
    if (!localtime_r(&t, &local)) return 0;
    return static_cast<double>(local.tm_gmtoff) / 3600.0;
}

void SkipBlanks(std::string_view s, size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
}

// Reads between `minDigits` and `maxDigits` decimal digits.
bool ReadNumber(std::string_view s, size_t& i, int minDigits, int maxDigits, int& out) {
    // Stopping at maxDigits, at most 4 in the calls here, keeps the int from overflowing. A
    // surplus digit stays unread and makes the next check in ParseSQL fail.
    int n = 0;
    int value = 0;
    while (i < s.size() && n < maxDigits && s[i] >= '0' && s[i] <= '9') {
        value = value * 10 + (s[i] - '0');
        ++i;
        ++n;
    }
    out = value;
    return n >= minDigits;
}

bool Expect(std::string_view s, size_t& i, char c) {
    if (i < s.size() && s[i] == c) {
        ++i;
        return true;
    }
    return false;
}

struct Parsed {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    double fraction = 0;
};

bool ParseSQL(std::string_view s, bool allowTime, Parsed& p) {
    size_t i = 0;
    SkipBlanks(s, i);
    if (!ReadNumber(s, i, 4, 4, p.year) || !Expect(s, i, '-') || !ReadNumber(s, i, 1, 2, p.month) ||
        !Expect(s, i, '-') || !ReadNumber(s, i, 1, 2, p.day))
        return false;
    if (allowTime && i < s.size() && s[i] == ' ') {
        // Looks ahead with a copy of the position: blanks with nothing after them are just
        // trailing blanks, while any other text after them must be a time.
        size_t j = i;
        SkipBlanks(s, j);
        if (j < s.size()) {
            i = j;
            if (!ReadNumber(s, i, 1, 2, p.hour) || !Expect(s, i, ':') || !ReadNumber(s, i, 1, 2, p.minute))
                return false;
            if (Expect(s, i, ':')) {
                if (!ReadNumber(s, i, 1, 2, p.second)) return false;
                if (Expect(s, i, '.')) {
                    // Each digit counts a tenth of the one before: ".25" adds 2 x 0.1 and 5 x
                    // 0.01. A point without digits is refused.
                    double scale = 0.1;
                    size_t digits = 0;
                    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                        p.fraction += (s[i] - '0') * scale;
                        scale /= 10;
                        ++i;
                        ++digits;
                    }
                    if (digits == 0) return false;
                }
            }
        }
    }
    SkipBlanks(s, i);
    if (i != s.size()) return false;
    // Text gets no carry-over, unlike the constructors: month 13 or minute 60 is an error here.
    if (p.year < kMinYear || p.month < 1 || p.month > 12 || p.day < 1 || p.hour > 23 || p.minute > 59 ||
        p.second > 59)
        return false;
    // ok() knows the month lengths and leap years, so 2024-02-29 passes and 2023-02-29 does not.
    const year_month_day ymd{year{p.year}, month{static_cast<unsigned>(p.month)}, day{static_cast<unsigned>(p.day)}};
    return ymd.ok();
}

[[noreturn]] void RaiseFormat(const char* form, const String& text) {
    throw UnsupportedFormatException("Not a date of the form " + std::string(form) + ": \"" + text.ToUTF8() + "\"");
}

}  // namespace

// The wide integers hold out-of-range values until Assign carries them over. Split fills
// daysSince1904, and Assign ignores it, working from year, month and day. The defaults are
// midnight on 1904-01-01.
struct Date::Fields {
    int64_t year = 1904, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    double fraction = 0;
    int64_t daysSince1904 = 0;
};

Date::Date() {
    const double utc = NowSince1904();
    gmtOffset_ = LocalGMTOffsetAt(utc);
    totalSeconds_ = utc + gmtOffset_ * 3600.0;
}

Date::Date(const Date& other) : Object(), totalSeconds_(other.totalSeconds_), gmtOffset_(other.gmtOffset_) {}

Date::Date(int year, int month, int day, int hour, int minute, int second) {
    Assign(Fields{year, month, day, hour, minute, second});
    // Splitting again yields the carried-over fields, so month 13 is looked up as January of the
    // next year, with that season's offset.
    const Fields n = Split();
    gmtOffset_ = LocalOffsetAtWallTime(static_cast<int>(n.year), static_cast<int>(n.month), static_cast<int>(n.day),
                                       static_cast<int>(n.hour), static_cast<int>(n.minute),
                                       static_cast<int>(n.second));
}

Date::Date(int year, int month, int day, int hour, int minute, int second, double gmtOffset) {
    // The finiteness test is needed for NaN, which would pass the comparison with 24.
    if (!std::isfinite(gmtOffset) || std::fabs(gmtOffset) > 24)
        throw OutOfBoundsException("A GMT offset lies between -24 and 24 hours");
    Assign(Fields{year, month, day, hour, minute, second});
    gmtOffset_ = gmtOffset;
}

double Date::LocalGMTOffsetAt(double utcSecondsSince1904) {
    if (!std::isfinite(utcSecondsSince1904)) return 0;
    // Rounding down keeps fractions before 1970 in the right second: -0.5 becomes -1, where a bare
    // cast would give 0.
    const std::time_t t = static_cast<std::time_t>(std::floor(utcSecondsSince1904 - kUnixEpochSince1904));
    std::tm local{};
    if (!localtime_r(&t, &local)) return 0;
    return static_cast<double>(local.tm_gmtoff) / 3600.0;
}

Date Date::AtMoment(double utcSecondsSince1904, double gmtOffset) {
    // An unusable offset is treated as UTC instead of raising, since the moment itself may still
    // be fine.
    if (!std::isfinite(gmtOffset) || std::fabs(gmtOffset) > 24) gmtOffset = 0;
    const double utc = utcSecondsSince1904;
    double hours = gmtOffset;
    // The wanted offset is tried first, then UTC, then the nearest whole hour that fits. A moment
    // 90 minutes before year 1 gives ceil(1.5) = 2 and shows as 00:30 on 1 January. At the top
    // end, a moment exactly on the excluded limit gives floor(0) + 1, so -1 hour and 23:00 on the
    // last day.
    if (!InRange(utc + hours * 3600.0)) {
        if (InRange(utc))
            hours = 0;
        else if (utc < kMinTotalSeconds)
            hours = std::ceil((kMinTotalSeconds - utc) / 3600.0);
        else
            hours = -(std::floor((utc - kMaxTotalSeconds) / 3600.0) + 1);
    }
    // The negated comparison also catches NaN, which is what hours becomes when the moment is NaN.
    if (!(std::fabs(hours) <= 24) || !InRange(utc + hours * 3600.0))
        throw OutOfBoundsException("A moment no zone shows between the years " + std::to_string(kMinYear) + " and " +
                                   std::to_string(kMaxYear));
    // The fields are placeholders, overwritten on the next line; this constructor is used because
    // it takes the offset without asking for the local zone. The sum was range-checked just above,
    // so it can be stored directly.
    Date date(1904, 1, 1, 0, 0, 0, hours);
    date.totalSeconds_ = utc + hours * 3600.0;
    return date;
}

void Date::CheckedSet(double totalSeconds) {
    if (!InRange(totalSeconds))
        throw OutOfBoundsException("A Date lies between the years " + std::to_string(kMinYear) + " and " +
                                   std::to_string(kMaxYear));
    totalSeconds_ = totalSeconds;
}

void Date::SetTotalSeconds(double seconds) { CheckedSet(seconds); }

void Date::SetGMTOffset(double hours) {
    if (!std::isfinite(hours) || std::fabs(hours) > 24)
        throw OutOfBoundsException("A GMT offset lies between -24 and 24 hours");
    // Shifting the reading by the difference of the offsets keeps the moment: 12:00 at +2 becomes
    // 15:00 at +5. This call may throw, so it comes before the offset is changed.
    CheckedSet(totalSeconds_ + (hours - gmtOffset_) * 3600.0);
    gmtOffset_ = hours;
}

Date::Fields Date::Split() const {
    Fields f;
    // Rounding down keeps the fraction between 0 and 1 before 1904 too: -0.25 splits into second
    // -1 and fraction 0.75, shown as 1903-12-31 23:59:59.75.
    const double whole = std::floor(totalSeconds_);
    f.fraction = totalSeconds_ - whole;
    const auto seconds = static_cast<int64_t>(whole);
    f.daysSince1904 = FloorDiv(seconds, kSecondsPerDay);
    int64_t sod = seconds - f.daysSince1904 * kSecondsPerDay;
    const year_month_day ymd{kEpoch1904 + days{f.daysSince1904}};
    f.year = static_cast<int>(ymd.year());
    f.month = static_cast<unsigned>(ymd.month());
    f.day = static_cast<unsigned>(ymd.day());
    f.hour = sod / 3600;
    sod %= 3600;
    f.minute = sod / 60;
    f.second = sod % 60;
    return f;
}

void Date::Assign(const Fields& f) {
    int64_t days = 0;
    if (!DaysSince1904(f.year, f.month, f.day, days))
        throw OutOfBoundsException("A Date lies between the years " + std::to_string(kMinYear) + " and " +
                                   std::to_string(kMaxYear));
    // Time parts are simply summed, so hour 25 lands at 01:00 on the next day and second -1 in the
    // minute before.
    const double total = static_cast<double>(days) * kSecondsPerDay + static_cast<double>(f.hour) * 3600.0 +
                         static_cast<double>(f.minute) * 60.0 + static_cast<double>(f.second) + f.fraction;
    CheckedSet(total);
}

int Date::Year() const { return static_cast<int>(Split().year); }
int Date::Month() const { return static_cast<int>(Split().month); }
int Date::Day() const { return static_cast<int>(Split().day); }
int Date::Hour() const { return static_cast<int>(Split().hour); }
int Date::Minute() const { return static_cast<int>(Split().minute); }
int Date::Second() const { return static_cast<int>(Split().second); }

int Date::DayOfWeek() const {
    // c_encoding counts from Sunday as 0, hence the added 1.
    const weekday wd{kEpoch1904 + days{Split().daysSince1904}};
    return static_cast<int>(wd.c_encoding()) + 1;
}

int Date::DayOfYear() const {
    const Fields f = Split();
    const sys_days jan1{year{static_cast<int>(f.year)} / January / 1};
    return static_cast<int>((kEpoch1904 + days{f.daysSince1904} - jan1).count()) + 1;
}

int Date::WeekOfYear() const {
    const Fields f = Split();
    const sys_days jan1{year{static_cast<int>(f.year)} / January / 1};
    const int jan1Weekday = static_cast<int>(weekday{jan1}.c_encoding());
    // Adding the weekday of 1 January counts days from the Sunday that starts week 1. If 1 January
    // is a Saturday (6), 2 January gives (1 + 6) / 7 + 1 = week 2.
    return (DayOfYear() - 1 + jan1Weekday) / 7 + 1;
}

// The other fields are kept as numbers, so a day the new month lacks carries over: 31 January set
// to month 2 becomes 3 March, or 2 March in a leap year. The offset is not touched.
void Date::SetField(int64_t Fields::*field, int value) {
    Fields f = Split();
    f.*field = value;
    Assign(f);
}
void Date::SetYear(int value) { SetField(&Fields::year, value); }
void Date::SetMonth(int value) { SetField(&Fields::month, value); }
void Date::SetDay(int value) { SetField(&Fields::day, value); }
void Date::SetHour(int value) { SetField(&Fields::hour, value); }
void Date::SetMinute(int value) { SetField(&Fields::minute, value); }
void Date::SetSecond(int value) { SetField(&Fields::second, value); }

String Date::SQLDateTime() const {
    const Fields f = Split();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(f.year),
                  static_cast<int>(f.month), static_cast<int>(f.day), static_cast<int>(f.hour),
                  static_cast<int>(f.minute), static_cast<int>(f.second));
    return String(buf);
}

String Date::SQLDate() const {
    const Fields f = Split();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", static_cast<int>(f.year), static_cast<int>(f.month),
                  static_cast<int>(f.day));
    return String(buf);
}

void Date::SetSQLDateTime(const String& text) {
    Parsed p;
    if (!ParseSQL(text.ToUTF8(), true, p)) RaiseFormat("YYYY-MM-DD HH:MM:SS", text);
    // Starting from fresh fields instead of Split means that parts missing from the text become 0.
    // The date keeps its offset.
    Fields f;
    f.year = p.year;
    f.month = p.month;
    f.day = p.day;
    f.hour = p.hour;
    f.minute = p.minute;
    f.second = p.second;
    f.fraction = p.fraction;
    Assign(f);
}

void Date::SetSQLDate(const String& text) {
    Parsed p;
    if (!ParseSQL(text.ToUTF8(), false, p)) RaiseFormat("YYYY-MM-DD", text);
    Fields f;
    f.year = p.year;
    f.month = p.month;
    f.day = p.day;
    Assign(f);
}

int Date::Compare(const Date& other) const noexcept {
    // Both readings are reduced to UTC first, so 12:00 at +2 equals 10:00 at 0.
    const double a = totalSeconds_ - gmtOffset_ * 3600.0;
    const double b = other.totalSeconds_ - other.gmtOffset_ * 3600.0;
    return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace framework
