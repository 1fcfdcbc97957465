#!/bin/sh
# Walks a GUI program along one road as its user would, with xdotool on the
# display it runs on (with a window manager or without), and says what the
# X server shows afterwards. The program's output follows; then lines of the
# road's own, each beginning with "road: ":
#   road: focus <name>   the window that has the X input focus ("(none)")
#   road: bar shown      the menu bar (the program's window across the top
#                        of the screen) is on screen; or "bar hidden"
#   road: ended <status> the program ended (a signal shows as 128 + its
#                        number); "road: running" when it did not
#   road: menu closed    no menu is open below the bar; or "menu open"
#   road: sheet named <name>, sheet transient for main (or "for <id>",
#                        "for none"), sheet type <type> (of
#                        _NET_WM_WINDOW_TYPE, without its prefix: "DIALOG";
#                        "none"): what the window manager reads of a sheet
#   road: unclosable <title> <width>x<height>
#                        a window of the program on screen that lists no
#                        WM_DELETE_WINDOW in its WM_PROTOCOLS: a window
#                        manager's close box cuts the whole program's
#                        connection for it (looked at on every road once its
#                        windows show, and again when a window of the road
#                        shows)
#   road: icon stayed    the application's icon is still on screen, and the
#                        program still runs, a second after its close request
# The status is 0 when the road could be walked, 1 when a step found the
# program not as it should be (a window that never showed; said on the
# standard error).
#   gui_road.sh <road> <main window title> <about window title> <program> [arguments...]
# Titles are matched whole (an empty one: a window without a title).
# Roads:
#   menu-term     opens the application menu (the bar's first menu), leaves
#                 it open and sends SIGTERM
#   about-delete  chooses the application menu's first item (About), then
#                 closes the window it shows as a window manager's close box
#                 does (x_request_close: WM_DELETE_WINDOW, or the end of the
#                 program's connection for a window that does not take it)
#   about-button  the same, closed by a click on the point the program
#                 printed as "about <display> <x> <y>"
#   about-click   the same, closed by a click in its middle once it is
#                 opaque, and again each second while it stays (a window
#                 that fades in, takes a click only once that ended, and
#                 fades out and goes away after it)
#   about-cut     the same, then cuts the program's X connection as a window
#                 manager does for a window it cannot ask to close (XKillClient)
#   menu-clicks   chooses About 20 times, each time opening the application
#                 menu and clicking the item once, quickly (the about window
#                 stays open), and sends SIGTERM; once the program ended,
#                 says "road: chosen <n> of 20", n the lines it printed
#                 beginning with "about "
#   close-main    closes the main window as a window manager's close box does
#   menu-quit     opens the application menu and clicks its last item (Quit)
#   preferences   opens the application menu and clicks its middle item
#                 (Preferences, between About and Quit, each set off by a
#                 line), waits for the window it shows, reports the menu and
#                 what the window manager reads of that window, and presses
#                 Return (its default button closes it)
#   window-delete waits for the window titled <about title> that the program
#                 shows by itself (a message box, a panel) and closes it as a
#                 window manager's close box does
#   window-term   the same window, and SIGTERM while it shows
#   drop-delete   drops the file HOSTBIND_ROAD_DROP on the main window (as a
#                 file manager drags it: HOSTBIND_X_DROP_FILES names the tool),
#                 then as window-delete for the window that the drop shows
#   drop-term     the same drop, and SIGTERM while that window shows
#   drop-busy     drops the file HOSTBIND_ROAD_DROP (one that keeps the
#                 program busy for seconds) on the main window; while the
#                 program is busy, drags the first file that
#                 HOSTBIND_ROAD_DROP_MORE names there twice at once, each
#                 drag given up after a second without an answer (its
#                 source then goes, as a file manager's does), and then its
#                 second file with a drag that waits (60 seconds at most);
#                 once that one was taken, drops its third file the same
#                 way; says "road: given up <n> of 2", "road: waiting drop
#                 taken" and "road: later drop taken", and waits until the
#                 files that HOSTBIND_ROAD_WAIT_FOR names exist (what the
#                 program makes of the drops) before it sends SIGTERM. The
#                 names are separated by blanks.
#   drop-flood    a source that never answers sends 100 positions over the
#                 main window and stays (x_drop_files --flood); behind them
#                 drops the file HOSTBIND_ROAD_DROP with a drag that waits 10
#                 seconds at most and says "road: drop taken behind a flood";
#                 waits until the files that HOSTBIND_ROAD_WAIT_FOR names
#                 exist; then behind 100 more positions closes the main window
#                 as close-main does and says "road: closed within 10 s" when
#                 the window went (or the program ended) by then
#   main-delete   closes the main window as close-main does, then closes the
#                 window titled <about title> that the program shows then (its
#                 quit's message box) as window-delete does
#   main-term     the same, and SIGTERM while that window shows
#   fullscreen-delete  closes the window that covers the screen (a view in
#                 full screen, which the program shows by itself) as a window
#                 manager's close box does
#   icon-delete   closes the application's icon (the program's 64x64 window)
#                 as a window manager's close box does
# The roads that close a window and leave the program running wait until
# the focus is on the main window (30 seconds at most) and then report the
# focus and the menu bar; every road ends the program with SIGTERM unless
# the road ended it, and waits for it. The program's standard input stays
# open and empty, as a terminal's would (a program may read it).
# HOSTBIND_X_REQUEST_CLOSE names the
# x_request_close tool.
set -u
road=$1
main_title=$2
about_title=$3
shift 3
close_request=${HOSTBIND_X_REQUEST_CLOSE:-x_request_close}
drop_files=${HOSTBIND_X_DROP_FILES:-x_drop_files}
work=$(mktemp -d "${TMPDIR:-/tmp}/hbroad.XXXXXX") || exit 1
main=
bar=
about=
pid=
finish() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap finish EXIT
# Held open for reading and writing, a FIFO is an input that never ends
# and never has a line.
mkfifo "$work/in" || exit 1
"$@" 0<>"$work/in" >"$work/out" 2>"$work/err" &
pid=$!

say() { echo "road: $*" >>"$work/road"; }
fail() {
  echo "gui_road.sh: $*" >&2
  report
  exit 1
}
report() {
  cat "$work/out"
  [ -f "$work/road" ] && cat "$work/road"
  cat "$work/err" >&2
}

# Waits up to 30 seconds (a loaded machine is slow) for a command to
# succeed. By the clock: the commands asked take time of their own (a
# count of tries waited twice as long, and a road that failed twice
# outlasted its test's time limit).
wait_for() {
  seconds_up
  deadline=$((up + 30))
  until "$@"; do
    seconds_up
    [ "$up" -ge "$deadline" ] && return 1
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
}
# The system's uptime in whole seconds, in $up (read without a process of
# its own: the road's own waiting must not slow it down).
seconds_up() {
  read -r up _ </proc/uptime
  up=${up%.*}
}

# The program's visible top-level windows (GNUstep's), one per line:
# "<id> <x> <y> <width> <height>".
# One xdotool for them all: the road asks often, and on a loaded machine a
# process per window made a road of 20 menu choices outlast its test's
# time limit.
windows() {
  xdotool search --onlyvisible --class '^GNUstep$' getwindowgeometry --shell %@ 2>/dev/null | awk -F= '
    $1 == "WINDOW" { w = $2 } $1 == "X" { x = $2 } $1 == "Y" { y = $2 } $1 == "WIDTH" { width = $2 }
    $1 == "HEIGHT" { print w, x, y, width, $2 }'
}
screen_width() { xdotool getdisplaygeometry | cut -d' ' -f1; }
screen_height() { xdotool getdisplaygeometry | cut -d' ' -f2; }
# The menu bar: the window at the top-left corner as wide as the screen,
# and not as high (a window in full screen, which a program may show as
# soon as its main window, is there too: taken for the bar, it made the bar
# "hidden" once it closed).
find_bar() {
  bar=$(windows | awk -v w="$(screen_width)" -v h="$(screen_height)" '$2 == 0 && $3 == 0 && $4 == w && $5 < h { print $1; exit }')
  [ -n "$bar" ]
}
titled() {
  for w in $(xdotool search --onlyvisible --class '^GNUstep$' 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && echo "$w"
  done
}
closable() { xprop -id "$1" WM_PROTOCOLS 2>/dev/null | grep -q WM_DELETE_WINDOW; }
all_closable() {
  for w in $(windows | cut -d' ' -f1); do closable "$w" || return 1; done
}
# Says each window of the program on screen that lists no WM_DELETE_WINDOW.
# The program lists it right after it puts a window on screen: the road
# waits for that first.
check_closable() {
  wait_for all_closable && return 0
  windows | while read -r w x y width height; do
    closable "$w" || say "unclosable $(xdotool getwindowname "$w" 2>/dev/null) ${width}x${height}"
  done
}
# The main window: titled so, and neither the menu bar (across the top of
# the screen) nor the application's icon (64x64), which may carry the same
# title.
find_main() {
  main=$(windows | awk -v w="$(screen_width)" '!($2 == 0 && $3 == 0 && $4 == w) && !($4 == 64 && $5 == 64) { print $1 }' |
    while read -r candidate; do
      [ "$(xdotool getwindowname "$candidate" 2>/dev/null)" = "$main_title" ] && echo "$candidate" && break
    done)
  [ -n "$main" ]
}
# The about window: titled so, and neither the main window nor the bar.
find_about() {
  about=
  for w in $(titled "$about_title"); do
    if [ "$w" != "$main" ] && [ "$w" != "$bar" ]; then
      about=$w
      return 0
    fi
  done
  return 1
}
# A window the program shows by itself on the road: titled <about title>,
# and neither the main window nor the bar.
find_shown() { find_about; }
gone() { ! xdotool search --onlyvisible --class '^GNUstep$' 2>/dev/null | grep -qx "$1"; }
# The window that covers the whole screen.
find_full_screen() {
  full=$(windows | awk -v w="$(screen_width)" -v h="$(screen_height)" '$4 == w && $5 == h { print $1; exit }')
  [ -n "$full" ]
}
# The application's icon: the program's 64x64 window.
find_icon() {
  icon=$(windows | awk '$4 == 64 && $5 == 64 { print $1; exit }')
  [ -n "$icon" ]
}
# A menu open below the bar: a window whose top is the bar's bottom.
find_menu() {
  menu=$(windows | awk -v top="$bar_height" '$3 == top { print $1; exit }')
  [ -n "$menu" ]
}
# GNUstep writes a window's alpha as _NET_WM_WINDOW_OPACITY, and removes
# it when the window is opaque.
opaque() { ! xprop -id "$1" _NET_WM_WINDOW_OPACITY 2>/dev/null | grep -q '='; }
focus_is_main() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$main" ]; }

open_application_menu() {
  bar_height=$(windows | awk -v id="$bar" '$1 == id { print $5 }')
  # The application menu's title follows the application's icon at the
  # left end of the bar.
  xdotool mousemove --sync 40 $((bar_height / 2)) click 1
  wait_for find_menu || fail "no menu opened below the menu bar"
}

choose_about() {
  open_application_menu
  set -- $(windows | awk -v id="$menu" '$1 == id { print $2, $3 }')
  # About is the application menu's first item; a quick click (a press and
  # its release back to back) chooses it as a long one does.
  xdotool mousemove --sync $(($1 + 20)) $(($2 + bar_height / 2)) click 1
  wait_for find_about || fail "no window titled \"$about_title\" showed"
}

# Chooses About with a quick click $1 times, the about window left open,
# each time once the menu the click before closed. A click the menu took
# without choosing shows as a closed menu and no line of the program's.
# The item's action runs once its menu has closed: the lines are counted
# once the program ended (an action chosen before SIGTERM runs before the
# quit that SIGTERM asks for).
click_about() {
  clicks=0
  while [ "$clicks" -lt "$1" ]; do
    clicks=$((clicks + 1))
    open_application_menu
    set -- "$1" $(windows | awk -v id="$menu" '$1 == id { print $2, $3 }')
    xdotool mousemove --sync $(($2 + 20)) $(($3 + bar_height / 2)) click 1
    opened=$menu
    wait_for gone "$opened" || fail "the menu stayed open after a click on its first item"
  done
}

# Clicks the item of the open application menu at `y` from its top, or
# from its bottom when negative.
click_menu_item() {
  set -- "$1" $(windows | awk -v id="$menu" '$1 == id { print $2, $3, $5 }')
  if [ "$1" -lt 0 ]; then y=$(($3 + $4 + $1)); else y=$(($3 + $1)); fi
  xdotool mousemove --sync $(($2 + 20)) "$y" click 1
}

# A window of the program's own that a window manager can close, shown
# after `$1` (the windows then, one id a line).
find_new() {
  new=
  for w in $(xdotool search --onlyvisible --class '^GNUstep$' 2>/dev/null); do
    if ! echo "$1" | grep -qx "$w" && closable "$w"; then
      new=$w
      return 0
    fi
  done
  return 1
}

# What the window manager reads of a sheet: its name, the window it is
# transient for, its type.
report_sheet() {
  name=$(xprop -id "$1" -notype WM_NAME 2>/dev/null | sed -n 's/^WM_NAME = "\(.*\)"$/\1/p')
  say "sheet named $name"
  for_window=$(xprop -id "$1" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
  if [ -z "$for_window" ]; then
    say "sheet transient for none"
  elif [ $((for_window)) -eq "$main" ]; then
    say "sheet transient for main"
  else
    say "sheet transient for $for_window"
  fi
  type=$(xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | sed -n 's/.*= _NET_WM_WINDOW_TYPE_\([A-Z_]*\).*/\1/p')
  say "sheet type ${type:-none}"
}

focus_is_bar() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$bar" ]; }

# Reports what the X server shows once the focus came back, or gave up.
report_focus_and_bar() {
  wait_for focus_is_main
  focused=$(xdotool getwindowfocus 2>/dev/null)
  name=$(xdotool getwindowname "$focused" 2>/dev/null) || name="(none)"
  say "focus $name"
  if xwininfo -id "$bar" 2>/dev/null | grep -q 'Map State: IsViewable'; then say "bar shown"; else say "bar hidden"; fi
}

# Whether a command succeeds within the seconds given, by the clock.
within() {
  seconds_up
  deadline=$((up + $1))
  shift
  until "$@"; do
    seconds_up
    [ "$up" -ge "$deadline" ] && return 1
    sleep 0.05
  done
}
# The main window is gone from the screen, or the program ended (its end
# may take long after that: a sanitizer's leak check at exit).
main_closed() { ! kill -0 "$pid" 2>/dev/null || gone "$main"; }

# Starts a source that floods the main window (its process id in $flood)
# and waits until it sent its messages.
flood_main() {
  "$drop_files" --flood 100 "$main" >"$work/flood" &
  flood=$!
  wait_for grep -q flooded "$work/flood" || fail "the flood was not sent"
}

wait_for_end() {
  wait_for false
  if kill -0 "$pid" 2>/dev/null; then
    say "running"
    kill -KILL "$pid" 2>/dev/null
  fi
  wait "$pid"
  status=$?
  pid=
  say "ended $status"
}

wait_for find_main || fail "the window \"$main_title\" never showed"
case $road in
  close-main | main-delete | main-term) ;;
  *) wait_for find_bar || fail "no menu bar showed" ;;
esac
bar_height=$(windows | awk -v id="$bar" '$1 == id { print $5 }')
check_closable

# Waits for the window that the program shows by itself, titled
# <about title>, and looks at its windows again.
wait_for_shown() {
  wait_for find_shown || fail "no window titled \"$about_title\" showed"
  check_closable
}

case $road in
  menu-term)
    open_application_menu
    kill -TERM "$pid" 2>/dev/null
    wait_for_end
    ;;
  about-delete | about-button | about-click)
    choose_about
    case $road in
      about-delete) "$close_request" "$about" ;;
      about-button)
        wait_for grep -q '^about ' "$work/out" || fail "the program did not say where its about window's button is"
        set -- $(grep '^about ' "$work/out")
        xdotool mousemove --sync "$3" "$4" click 1
        ;;
      about-click)
        wait_for opaque "$about" || fail "the about window did not become opaque"
        eval "$(xdotool getwindowgeometry --shell "$about")"
        xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
        # (The pointer stays there; xdotool's synchronous move to where the
        # pointer is already waits for a motion that never comes.)
        tries=1
        until gone "$about" || [ "$tries" -ge 600 ]; do
          [ $((tries % 20)) -eq 0 ] && xdotool click 1
          tries=$((tries + 1))
          sleep 0.05
        done
        ;;
    esac
    wait_for gone "$about" || fail "the about window stayed"
    report_focus_and_bar
    kill -TERM "$pid" 2>/dev/null
    wait_for_end
    ;;
  menu-clicks)
    click_about 20
    kill -TERM "$pid" 2>/dev/null
    wait_for_end
    say "chosen $(grep -c '^about ' "$work/out") of 20"
    ;;
  about-cut)
    choose_about
    xdotool windowkill "$about"
    wait_for_end
    ;;
  close-main)
    "$close_request" "$main"
    wait_for_end
    ;;
  close-last)
    "$close_request" "$main"
    wait_for gone "$main" || fail "the window \"$main_title\" stayed"
    if wait_for focus_is_bar; then
      say "focus bar"
      keyboard=yes
    else
      focused=$(xdotool getwindowfocus 2>/dev/null)
      say "focus $(xdotool getwindowname "$focused" 2>/dev/null || echo "(none)")"
      keyboard=no
    fi
    if xwininfo -id "$bar" 2>/dev/null | grep -q 'Map State: IsViewable'; then say "bar shown"; else say "bar hidden"; fi
    # A key can only reach the program that has the focus (the road has
    # waited long already): without it, SIGTERM.
    if [ "$keyboard" = yes ]; then xdotool key alt+q; else kill -TERM "$pid"; fi
    wait_for_end
    ;;
  menu-quit)
    open_application_menu
    click_menu_item $((-bar_height / 2))
    wait_for_end
    ;;
  preferences)
    open_application_menu
    before=$(xdotool search --onlyvisible --class '^GNUstep$' 2>/dev/null)
    height=$(windows | awk -v id="$menu" '$1 == id { print $5 }')
    click_menu_item $((height / 2))
    wait_for find_new "$before" || fail "no window showed after Preferences"
    sheet=$new
    if find_menu; then say "menu open"; else say "menu closed"; fi
    report_sheet "$sheet"
    xdotool key Return
    wait_for gone "$sheet" || fail "Return left the sheet open"
    kill -TERM "$pid"
    wait_for_end
    ;;
  window-delete | window-term | drop-delete | drop-term)
    case $road in
      drop-*)
        "$drop_files" "$main" "$HOSTBIND_ROAD_DROP" || fail "the file could not be dropped on the main window"
        ;;
    esac
    wait_for_shown
    case $road in
      *-delete)
        "$close_request" "$about"
        wait_for gone "$about" || fail "the window \"$about_title\" stayed"
        report_focus_and_bar
        ;;
    esac
    kill -TERM "$pid" 2>/dev/null
    wait_for_end
    ;;
  drop-busy)
    set -- $HOSTBIND_ROAD_DROP_MORE
    given_up=$1 waiting=$2 later=$3
    "$drop_files" "$main" "$HOSTBIND_ROAD_DROP" || fail "the file could not be dropped on the main window"
    # The program is busy with the drop from its next pass of the loop on.
    sleep 0.3
    "$drop_files" --give-up 1 "$main" "$given_up" 2>>"$work/drops" &
    first_drag=$!
    "$drop_files" --give-up 1 "$main" "$given_up" 2>>"$work/drops" &
    second_drag=$!
    given=0
    wait "$first_drag" || given=$((given + 1))
    wait "$second_drag" || given=$((given + 1))
    say "given up $given of 2"
    "$drop_files" --give-up 60 "$main" "$waiting" 2>>"$work/drops" && say "waiting drop taken"
    "$drop_files" --give-up 60 "$main" "$later" 2>>"$work/drops" && say "later drop taken"
    for made in $HOSTBIND_ROAD_WAIT_FOR; do
      wait_for test -e "$made" || echo "gui_road.sh: $made was not made" >&2
    done
    cat "$work/drops" >&2
    kill -TERM "$pid" 2>/dev/null
    wait_for_end
    ;;
  drop-flood)
    flood_main
    first_flood=$flood
    "$drop_files" --give-up 10 "$main" "$HOSTBIND_ROAD_DROP" 2>>"$work/drops" && say "drop taken behind a flood"
    for made in $HOSTBIND_ROAD_WAIT_FOR; do
      wait_for test -e "$made" || echo "gui_road.sh: $made was not made" >&2
    done
    flood_main
    "$close_request" "$main"
    within 10 main_closed && say "closed within 10 s"
    kill "$first_flood" "$flood" 2>/dev/null
    wait "$first_flood" "$flood" 2>/dev/null
    cat "$work/drops" >&2
    wait_for_end
    ;;
  main-delete | main-term)
    "$close_request" "$main"
    wait_for_shown
    case $road in
      main-delete) "$close_request" "$about" ;;
      main-term) kill -TERM "$pid" ;;
    esac
    wait_for_end
    ;;
  fullscreen-delete)
    wait_for find_full_screen || fail "no window covered the screen"
    check_closable
    "$close_request" "$full"
    wait_for gone "$full" || fail "the full-screen window stayed"
    report_focus_and_bar
    kill -TERM "$pid" 2>/dev/null
    wait_for_end
    ;;
  icon-delete)
    wait_for find_icon || fail "the application's icon never showed"
    "$close_request" "$icon"
    # Nothing shows that the program has read the request: a second passes.
    sleep 1
    if kill -0 "$pid" 2>/dev/null && ! gone "$icon"; then say "icon stayed"; fi
    kill -TERM "$pid" 2>/dev/null
    wait_for_end
    ;;
  *)
    fail "no road \"$road\""
    ;;
esac
report
exit 0
