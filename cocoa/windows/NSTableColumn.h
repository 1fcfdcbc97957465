// Wrappers of AppKit's table columns and table header views.
#pragma once

#include "bridge/NSObject.h"
#include "framework/core/String.h"

namespace Cocoa {

class NSTableColumn : public NSObject {
public:
    NSTableColumn(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // A new column with the identifier, owned by this wrapper.
    explicit NSTableColumn(const framework::String& identifier);

    // The text of the header cell; a column without a header cell ignores it.
    virtual void SetTitle(const framework::String& title);
    // The platform keeps the width in single precision: a width set reads
    // back as the nearest single-precision value.
    double Width() const;
    void SetWidth(double width);
};

class NSTableHeaderView : public NSObject {
public:
    NSTableHeaderView(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // A new header view, owned by this wrapper.
    NSTableHeaderView();
};

}  // namespace Cocoa
