// A window ordered out and straight back in under a window manager.
// GNUstep's X back end withdraws a window as ICCCM asks (XWithdrawWindow:
// its own unmap and a synthetic UnmapNotify to the root) and maps it again
// as soon as it is ordered back in. A window manager that is still taking
// the window on when the withdrawal comes maps it itself before it reads the
// synthetic UnmapNotify: the program's unmap found the window unmapped and
// did nothing, its map then finds the window mapped and does nothing either
// (no map request), and the window manager, reading the withdrawal at last,
// unmaps the window and puts it back on the root. The window stayed
// withdrawn for good while the program showed it (openbox: within some 20
// to 150 quick reorders on an idle machine). ICCCM's rule for the map after a
// withdrawal: not before the window manager has ended it (WM_STATE gone or
// withdrawn). So the back end's map of a window that it withdrew waits while
// the window manager still has the window, and goes out on the X event that
// ends the withdrawal. No X types cross this header.
#pragma once

namespace platform::gnustep::gui::wmhints {

// Leads the X back end's withdrawals, maps and reads of events through the
// holding above. True once in place (the back end is loaded and its calls
// could be changed); false before, and for another back end, whose maps go
// out as it sends them.
bool HoldMapsWhileWithdrawing();
// Whether a map of the window waits for the window manager's withdrawal.
bool MapHeld(unsigned long window);
// Called right before a held map goes out, with its window: the window
// manager erased the window's _NET_WM_STATE and _NET_WM_DESKTOP as it ended
// the withdrawal, and reads them again as it takes the window on. Main
// thread; it must not throw.
void SetBeforeHeldMap(void (*write)(unsigned long window) noexcept);

}  // namespace platform::gnustep::gui::wmhints
