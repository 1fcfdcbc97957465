// Wrapper of Foundation's dates.
#pragma once

#include "bridge/NSObject.h"
#include "framework/core/Date.h"
#include "framework/core/Object.h"

namespace Cocoa {

class NSDate : public NSObject {
public:
    using NSObject::NSObject;
    // The moment of the Date (its wall-clock reading less its GMT offset). A
    // Nil Date raises NilObjectException.
    explicit NSDate(const framework::Ref<framework::Date>& date);

    // The moment as a Date in the local zone.
    framework::Variant VariantValue() override;
};

}  // namespace Cocoa
