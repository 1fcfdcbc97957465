#!/bin/sh
# Runs a program that prints "ready <display> <x> <y>" once it has shown its
# window, clicks once at that point of the screen as a user's mouse would
# (xdotool: a press and its release, back to back), and waits for the
# program's end. The program's output follows; the status is the program's.
#   click_once.sh <window title> <program> [arguments...]
set -u
title=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/hbclick.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
"$@" >"$work/out" 2>"$work/err" &
pid=$!
finish() {
  cat "$work/out"
  cat "$work/err" >&2
}
# The line arrives once the window was shown, or the program ended first.
until grep -q '^ready ' "$work/out"; do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    status=$?
    finish
    exit "$status"
  fi
  sleep 0.05
done
set -- $(grep '^ready ' "$work/out")
# A click lands where the window is once X shows it.
timeout 30 xdotool search --sync --onlyvisible --name "^$title\$" >/dev/null
xdotool mousemove --sync "$3" "$4" click 1
wait "$pid"
status=$?
finish
exit "$status"
