// Wrapper of Foundation's dates, and their conversion to and from the
// framework's Date.
#pragma once

#include "bridge/NSObject.h"
#include "framework/core/Date.h"
#include "framework/core/Object.h"

namespace Cocoa {

class NSDictionary;
class NSLocale;
class NSTimeZone;

class NSDate : public NSObject {
public:
    NSDate(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // Now.
    NSDate();
    // The moment of the Date (its wall-clock reading less its GMT offset). A
    // Nil Date raises NilObjectException and nothing is sent.
    explicit NSDate(const framework::Ref<framework::Date>& date);
    // `seconds` from now; from `since` (nil when absent).
    explicit NSDate(double seconds);
    NSDate(double seconds, const framework::Ref<NSDate>& since);

    // Nil for a nil answer; DateSince answers Nil on systems before 10.6.
    static framework::Ref<NSDate> DateSince(double seconds, const framework::Ref<NSDate>& since);
    static framework::Ref<NSDate> DateSince1970(double seconds);
    static framework::Ref<NSDate> DateSinceNow(double seconds);
    static framework::Ref<NSDate> DateSinceReference(double seconds);
    static framework::Ref<NSDate> DistantFuture();
    static framework::Ref<NSDate> DistantPast();
    // Always a new wrapper (of nil when the platform answers nil).
    static framework::Ref<NSDate> Now();

    // Nil on systems before 10.6.
    virtual framework::Ref<NSDate> AddTimeInterval(double seconds);
    virtual int64_t Compare(const framework::Ref<NSDate>& other);
    virtual framework::String Description(const framework::Ref<NSLocale>& locale);
    virtual framework::String Description(const framework::String& format, const framework::Ref<NSTimeZone>& timeZone,
                                          const framework::Ref<NSDictionary>& locale);
    // One of the two wrappers themselves (this one or `other`); Nil for a
    // nil answer.
    virtual framework::Ref<NSDate> Earlier(const framework::Ref<NSDate>& other);
    virtual framework::Ref<NSDate> later(const framework::Ref<NSDate>& other);
    virtual bool IsEqual(const framework::Ref<NSDate>& other);
    // Seconds from now to this date; from `other` to this date.
    virtual double TimeInterval();
    virtual double TimeInterval(const framework::Ref<NSDate>& other);
    virtual double TimeIntervalSince1970();
    virtual double TimeIntervalSinceReference();

    // The Date of the same moment, in the local offset in force then.
    virtual framework::Ref<framework::Date> DateValue();
    framework::Variant VariantValue() override;

private:
    framework::Ref<NSDate> Pick(::id answer, const framework::Ref<NSDate>& other);
};

}  // namespace Cocoa
