/*
 * Forwards each member to the wrapped tile as one message. The numeric badge has no storage of its
 * own: it is written and read through the label's text.
 */
#include "cocoa/windows/NSDockTile.h"

#include <cmath>
#include <limits>

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"

namespace Cocoa {

// The allocated and initialised tile carries one reference, which passing true hands to the
// wrapper.
NSDockTile::NSDockTile() : NSDockTile(NewObject<::id>(Cocoa::ClassRef<"NSDockTile">(), Sel<"init">()), true) {}

void NSDockTile::Display() { SendInPool<void>(id(), Sel<"display">()); }

framework::String NSDockTile::BadgeLabel() const { return SendString<::id>(id(), Sel<"badgeLabel">()); }

void NSDockTile::SetBadgeLabel(const framework::String& label) {
    SendInPool<void(::id)>(id(), Sel<"setBadgeLabel:">(), Text(label).Get());
}

int64_t NSDockTile::BadgeValue() const {
    // Val reads the number at the start as a double; a value past the
    // 64-bit range saturates rather than wrapping (or being undefined).
    const double value = std::trunc(BadgeLabel().Val());
    if (std::isnan(value)) return 0;
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // The limits differ because 2^63 itself does not fit in the result while -2^63 does, so only
    // values below the latter saturate. In between, a label of -3.7 has become -3 and converts
    // exactly.
    if (value >= kLimit) return std::numeric_limits<int64_t>::max();
    if (value < -kLimit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

// Reading back goes through a double, so whole numbers are exact up to 2^53.
void NSDockTile::SetBadgeValue(int64_t value) { SetBadgeLabel(framework::Str(value)); }

::id NSDockTile::ContentView() const { return Send<::id>(id(), Sel<"contentView">()); }

void NSDockTile::SetContentView(::id view) { SendInPool<void(::id)>(id(), Sel<"setContentView:">(), view); }

::id NSDockTile::Owner() const { return Send<::id>(id(), Sel<"owner">()); }

bool NSDockTile::ShowsApplicationBadge() const {
    return Send<BOOL>(id(), Sel<"showsApplicationBadge">()) != NO;
}

void NSDockTile::SetShowsApplicationBadge(bool shows) {
    SendInPool<void(BOOL)>(id(), Sel<"setShowsApplicationBadge:">(), shows ? YES : NO);
}

NSSize NSDockTile::Size() const { return Send<NSSize>(id(), Sel<"size">()); }

}  // namespace Cocoa
