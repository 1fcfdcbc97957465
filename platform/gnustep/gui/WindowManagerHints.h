// What a window asks of an EWMH window manager, on GNUstep's own X
// connection: whether one runs, full screen, and the desktop a window is on.
// No X types cross this header (Xlib's macros stay in its source).
#pragma once

#include <optional>
#include <vector>

namespace platform::gnustep::gui::wmhints {

// The X window of a GNUstep window number; 0 when it has none (or no X
// server answers).
unsigned long XWindowOfNumber(long windowNumber);
// True when a window manager announces itself (_NET_SUPPORTING_WM_CHECK on
// the root window, confirmed on its own check window).
bool WindowManagerRuns();
// Asks the window manager to toggle _NET_WM_STATE_FULLSCREEN.
void RequestFullScreenToggle(unsigned long window);
// Asks the window manager to add or remove one _NET_WM_STATE_... atom
// ("_NET_WM_STATE_ABOVE") of a window the program has mapped: a message,
// which the window manager handles after the map request that went before
// it, so after it has taken the window on.
void RequestState(unsigned long window, const char* state, bool on);
// Adds or removes the atom in the _NET_WM_STATE of a window the program has
// not mapped (withdrawn): the window manager reads the property as it takes
// the window on. A window that is mapped gets no property: the window
// manager reads it at the map, and one written while it takes the window
// on can differ from what it keeps, which it then never corrects (a
// request for the desktop it believes the window on is ignored).
void SetWithdrawnState(unsigned long window, const char* state, bool on);
// Asks the window manager to move a window the program has mapped to a
// desktop (0xFFFFFFFF: all of them); as RequestState.
void RequestDesktop(unsigned long window, unsigned long desktop);
// The desktop of a window the program has not mapped; as SetWithdrawnState.
void SetWithdrawnDesktop(unsigned long window, unsigned long desktop);
// Whether a window's property of atoms (_NET_WM_STATE,
// _NET_WM_ALLOWED_ACTIONS) lists the atom.
bool ListsAtom(unsigned long window, const char* property, const char* atom);
// Sets a window's _NET_WM_WINDOW_TYPE to the one type named
// ("_NET_WM_WINDOW_TYPE_NORMAL"). The window manager reads it when it takes
// the window on.
void SetWindowType(unsigned long window, const char* type);
// Whether the window's size hints (WM_NORMAL_HINTS) let it take the size
// given, in pixels: within its minimum and maximum sizes. True for a window
// without hints.
bool HintsAllowSize(unsigned long window, int width, int height);
// Whether _NET_WM_STATE holds _NET_WM_STATE_FULLSCREEN.
bool IsFullScreen(unsigned long window);
// The window's _NET_WM_DESKTOP and the root window's _NET_CURRENT_DESKTOP;
// none when the property is absent.
std::optional<unsigned long> WindowDesktop(unsigned long window);
std::optional<unsigned long> CurrentDesktop();
// The top-level windows from bottom to top: the window manager's
// _NET_CLIENT_LIST_STACKING (its frames are what the root's children are),
// else the root window's children.
std::vector<unsigned long> StackingBottomToTop();
// Names the window (WM_NAME, _NET_WM_NAME and the icon names, UTF-8, as
// GNUstep writes its titles) without changing its AppKit title.
void SetWindowName(unsigned long window, const char* utf8Name);
// Marks the window transient for another (WM_TRANSIENT_FOR): a window
// manager keeps it with that window, above it.
void SetTransientFor(unsigned long window, unsigned long owner);
// Asks the window manager to activate the window (_NET_ACTIVE_WINDOW as an
// application asks), which gives it the keyboard's focus.
void RequestActivation(unsigned long window);
// The window that has the keyboard's focus; 0 for none (or the root
// window's pointer focus).
unsigned long FocusedWindow();
// The X server's time now (milliseconds, 32 bits that wrap around), as the
// timestamp of a request that no event caused; 0 (CurrentTime) without a
// display. One round trip.
unsigned long ServerTime();
// Whether a window of another program holds the keyboard: the window
// manager's active window (_NET_ACTIVE_WINDOW; the X focus without a
// window manager) is on screen and none of `own` (a window closed a moment
// ago can still be named there, and no longer on screen it holds nothing).
bool KeyboardWithAnotherProgram(const std::vector<unsigned long>& own);
// Has GNUstep's X back end list WM_DELETE_WINDOW in every list of
// protocols it writes (as it makes a window and before each map), and
// leave a window's list alone when it would write the list the window has.
// True once in place (the back end is loaded and its calls could be
// changed); false before, and for another back end.
bool ListCloseRequestsInBackEnd();
bool BackEndListsCloseRequests();
// Lists WM_DELETE_WINDOW in the window's WM_PROTOCOLS. GNUstep lists it
// for windows with a close button only, and a window manager that finds it
// missing closes the window by cutting the whole program's connection
// (openbox's Alt+F4 kills the client).
void AcceptCloseRequests(unsigned long window);
// Returns once the X server has handled every request sent so far on
// GNUstep's connection (XSync).
void SyncWithServer();

}  // namespace platform::gnustep::gui::wmhints
