#!/bin/sh
# Runs a test program on a display of its own with openbox as its window
# manager: Xvfb picks a free display (-displayfd), so parallel runs never
# collide; both are ended by their process ids, and their files go with the
# temporary folder.
#   run_with_window_manager.sh [--no-window-manager | --fluxbox | --recording-manager <tool>]
#                              <program> [arguments...]
# --no-window-manager: the display alone, for what behaves otherwise without
# a window manager. --fluxbox: fluxbox instead of openbox (it reads a
# window's protocols once, as it takes the window on). --recording-manager:
# the tests' own window manager (x_recording_manager), whose log the
# program finds named by HOSTBIND_WINDOW_MANAGER_LOG.
set -u
manager=openbox
recorder=
if [ "${1:-}" = "--no-window-manager" ]; then
  manager=no
  shift
elif [ "${1:-}" = "--fluxbox" ]; then
  manager=fluxbox
  shift
elif [ "${1:-}" = "--recording-manager" ]; then
  manager=recording
  recorder=$2
  shift 2
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/hbwm.XXXXXX") || exit 1
xvfb_pid=
wm_pid=
finish() {
  if [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null; then
    # fluxbox can hang in its own handler of SIGTERM (a lock it holds).
    tries=0
    while kill -0 "$wm_pid" 2>/dev/null && [ "$tries" -lt 50 ]; do
      sleep 0.1
      tries=$((tries + 1))
    done
    kill -KILL "$wm_pid" 2>/dev/null
    wait "$wm_pid" 2>/dev/null
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM

# The display's number arrives on a pipe once the server listens.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/displayfd" 2>"$work/xvfb.log" &
xvfb_pid=$!
read -r number <"$work/displayfd" || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
DISPLAY=":$number"
export DISPLAY

if [ "$manager" = no ]; then
  "$@"
  exit $?
fi

mkdir -p "$work/home"
if [ "$manager" = recording ]; then
  HOSTBIND_WINDOW_MANAGER_LOG="$work/record.log"
  export HOSTBIND_WINDOW_MANAGER_LOG
  "$recorder" "$HOSTBIND_WINDOW_MANAGER_LOG" >"$work/wm.log" 2>&1 &
  wm_pid=$!
elif [ "$manager" = fluxbox ]; then
  # Nothing of the user's: a home of its own, two desktops, new windows
  # focused, no toolbar or slit over the windows.
  mkdir -p "$work/home/.fluxbox"
  cat >"$work/home/.fluxbox/init" <<'INIT'
session.screen0.workspaces: 2
session.screen0.focusNewWindows: true
session.screen0.toolbar.visible: false
session.screen0.slit.autoHide: true
INIT
  HOME="$work/home" fluxbox -rc "$work/home/.fluxbox/init" >"$work/wm.log" 2>&1 &
  wm_pid=$!
else
  # No animations, two desktops, new windows focused; nothing of the user's.
  cat >"$work/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>2</number><firstdesk>1</firstdesk></desktops>
  <theme><animateIconify>no</animateIconify></theme>
</openbox_config>
XML
  HOME="$work/home" XDG_CONFIG_HOME="$work/home" openbox --sm-disable --config-file "$work/rc.xml" \
    >"$work/wm.log" 2>&1 &
  wm_pid=$!
fi

# Ready once the window manager announces itself on the root window.
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  tries=$((tries + 1))
  if [ "$tries" -gt 600 ] || ! kill -0 "$wm_pid" 2>/dev/null; then
    echo "$manager did not start" >&2
    cat "$work/wm.log" >&2
    exit 1
  fi
  sleep 0.1
done

"$@"
status=$?
exit "$status"
