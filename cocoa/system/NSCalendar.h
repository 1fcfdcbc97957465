// Wrappers of Foundation's calendars and date components.
//
// Unit flags, units and options are UInt32 values that reach the platform
// widened with zero upper bits; unsigned answers keep their low 32 bits.
// Neither class has a row in the object factory: a calendar that reaches it
// from elsewhere is wrapped as a plain NSObject.
#pragma once

#include <cstdint>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/Object.h"

namespace Cocoa {

class NSDate;
class NSDateComponents;
class NSLocale;
class NSTimeZone;

class NSCalendar : public NSObject {
public:
    NSCalendar(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // "initWithCalendarIdentifier:" on a new calendar; an identifier that
    // the platform does not know leaves a wrapper of nil.
    explicit NSCalendar(const framework::String& identifier);

    // New wrappers at every call; Nil for a nil answer.
    static framework::Ref<NSCalendar> AutoupdatingCurrentCalendar();
    static framework::Ref<NSCalendar> CurrentCalendar();

    // Object arguments pass nil for Nil; object answers are Nil for nil.
    virtual framework::Ref<NSDateComponents> Components(uint32_t unitFlags, const framework::Ref<NSDate>& date);
    // The options sent are always 0.
    virtual framework::Ref<NSDateComponents> Components(uint32_t unitFlags, const framework::Ref<NSDate>& fromDate,
                                                        const framework::Ref<NSDate>& toDate);
    virtual framework::Ref<NSDate> DateByAddingComponents(const framework::Ref<NSDateComponents>& components,
                                                          const framework::Ref<NSDate>& date, uint32_t options);
    virtual framework::Ref<NSDate> DateFromComponents(const framework::Ref<NSDateComponents>& components);
    virtual NSRange MaximumRangeOfUnit(uint32_t unit);
    virtual NSRange MinimumRangeOfUnit(uint32_t unit);
    virtual uint32_t OrdinalityOfUnit(uint32_t smaller, uint32_t larger, const framework::Ref<NSDate>& date);
    virtual NSRange RangeOfUnit(uint32_t smaller, uint32_t larger, const framework::Ref<NSDate>& date);

    uint32_t FirstWeekday();
    void FirstWeekday(uint32_t value);
    framework::String Identifier();
    framework::Ref<NSLocale> Locale();
    void Locale(const framework::Ref<NSLocale>& value);
    uint32_t MinimumDaysInFirstWeek();
    void MinimumDaysInFirstWeek(uint32_t value);
    framework::Ref<NSTimeZone> TimeZone();
    void TimeZone(const framework::Ref<NSTimeZone>& value);

private:
    // The class "NSCalendar", looked up once (a failed look-up stays failed).
    static Class ClassRef();
};

// Each Integer property reads with its name in lower camel case and writes
// with the matching setter. Gated accessors send nothing and answer 0 or Nil
// on older systems: Calendar, DateComponent, TimeZone, WeekOfMonth,
// WeekOfYear and YearForWeekOfYear getters and the TimeZone, Quarter,
// WeekOfMonth and YearForWeekOfYear setters from 10.7, the Quarter getter
// from 10.6.
class NSDateComponents : public NSObject {
public:
    NSDateComponents(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}

    framework::Ref<NSCalendar> Calendar();
    void Calendar(const framework::Ref<NSCalendar>& value);
    framework::Ref<NSDate> DateComponent();
    int64_t Day();
    void Day(int64_t value);
    int64_t Era();
    void Era(int64_t value);
    int64_t Hour();
    void Hour(int64_t value);
    bool isLeapMonth();
    void isLeapMonth(bool value);
    int64_t Minute();
    void Minute(int64_t value);
    int64_t Month();
    void Month(int64_t value);
    int64_t Quarter();
    void Quarter(int64_t value);
    int64_t Second();
    void Second(int64_t value);
    framework::Ref<NSTimeZone> TimeZone();
    void TimeZone(const framework::Ref<NSTimeZone>& value);
    int64_t Week();
    void Week(int64_t value);
    int64_t Weekday();
    void Weekday(int64_t value);
    int64_t WeekdayOrdinal();
    void WeekdayOrdinal(int64_t value);
    int64_t WeekOfMonth();
    void WeekOfMonth(int64_t value);
    int64_t WeekOfYear();
    void WeekOfYear(int64_t value);
    int64_t Year();
    void Year(int64_t value);
    int64_t YearForWeekOfYear();
    void YearForWeekOfYear(int64_t value);
};

}  // namespace Cocoa
