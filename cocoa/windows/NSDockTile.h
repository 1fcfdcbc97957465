// Wrapper of AppKit's dock tiles: the badge on the application's or a
// window's icon and the view drawn as the tile.
//
// The members send to the wrapped tile without testing it: a wrapper of nil
// answers "", 0, False, nil or the zero size, and its setters do nothing.
#pragma once

#include <cstdint>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/String.h"

namespace Cocoa {

class NSDockTile : public NSObject {
public:
    NSDockTile(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // A new tile, owned by this wrapper.
    NSDockTile();

    virtual void Display();

    framework::String BadgeLabel() const;
    void SetBadgeLabel(const framework::String& label);
    // The number at the start of the label, truncated toward zero (0 when it
    // starts with none; beyond the 64-bit range it saturates). Setting it
    // writes the decimal text.
    int64_t BadgeValue() const;
    void SetBadgeValue(int64_t value);
    // Raw view pointers both ways: neither wrapped nor retained here.
    ::id ContentView() const;
    void SetContentView(::id view);
    // The application or window that owns the tile, not wrapped.
    ::id Owner() const;
    bool ShowsApplicationBadge() const;
    void SetShowsApplicationBadge(bool shows);
    NSSize Size() const;
};

}  // namespace Cocoa
