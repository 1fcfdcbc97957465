/*
 * Creates table columns and table header views, and forwards a column's title and width to AppKit.
 */
#include "cocoa/windows/NSTableColumn.h"

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"

namespace Cocoa {

// The init message returns a new reference, and true hands it to the wrapper.
NSTableColumn::NSTableColumn(const framework::String& identifier)
    : NSTableColumn(NewObject<::id(::id)>(Cocoa::ClassRef<"NSTableColumn">(), Sel<"initWithIdentifier:">(),
                                          Text(identifier).Get()),
                    true) {}

void NSTableColumn::SetTitle(const framework::String& title) {
    platform::objc::WithPoolIfNone([&] {
        const ::id cell = Send<::id>(id(), Sel<"headerCell">());
        if (cell == nullptr) return;
        Send<void(::id)>(cell, Sel<"setStringValue:">(), Text(title).Get());
    });
}

double NSTableColumn::Width() const { return Send<double>(id(), Sel<"width">()); }

void NSTableColumn::SetWidth(double width) {
    // Rounding to float happens before the send: 100.1 goes out as about 100.0999985, while 100.5
    // is exact and stays as it is.
    SendInPool<void(double)>(id(), Sel<"setWidth:">(), static_cast<double>(static_cast<float>(width)));
}

NSTableHeaderView::NSTableHeaderView()
    : NSTableHeaderView(NewObject<::id>(Cocoa::ClassRef<"NSTableHeaderView">(), Sel<"init">()), true) {}

}  // namespace Cocoa
