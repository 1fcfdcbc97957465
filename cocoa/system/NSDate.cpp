#include "cocoa/system/NSDate.h"

#include "bridge/ObjectFactory.h"
#include "platform/objc/Send.h"

namespace Cocoa {

using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;

namespace {

// Date's TotalSeconds of 1970-01-01 00:00:00: the Unix epoch on its scale.
double EpochSeconds() {
    static const double seconds = framework::Date(1970, 1, 1).TotalSeconds();
    return seconds;
}

::id NewDate(const framework::Ref<framework::Date>& date) {
    const double since1970 = date->TotalSeconds() - EpochSeconds() - 3600.0 * date->GMTOffset();
    return Send<::id(double)>(CachedClass<"NSDate">(), Sel<"dateWithTimeIntervalSince1970:">(), since1970);
}

}  // namespace

NSDate::NSDate(const framework::Ref<framework::Date>& date) : NSObject(NewDate(date), false) {}

framework::Variant NSDate::VariantValue() {
    const double utc = Send<double>(id(), Sel<"timeIntervalSince1970">()) + EpochSeconds();
    const double offset = framework::Date::LocalGMTOffsetAt(utc);
    auto date = framework::New<framework::Date>();
    date->SetGMTOffset(offset);
    date->SetTotalSeconds(utc + 3600.0 * offset);
    return framework::Variant(date);
}

namespace {

const bool kRegistered = RegisterWrapper<NSDate>("NSDate");

framework::Ref<NSObject> FromDate(const framework::Variant& v) { return framework::New<NSDate>(v.DateValue()); }

const bool kConversions = (RegisterVariantConversion(VariantKind::Date, &FromDate), true);

}  // namespace

}  // namespace Cocoa
