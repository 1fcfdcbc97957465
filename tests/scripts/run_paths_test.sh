#!/usr/bin/env bash
# Every program and library of the build, and of an install of it, looks for
# libraries only in fixed folders or folders relative to itself: never in the
# current folder (an empty run-path entry) or relative to it, and an install
# never in the build folder.
#   run_paths_test.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
check=$(dirname "$0")/../../scripts/check_run_paths.py
work=$(mktemp -d "${TMPDIR:-/tmp}/run-paths.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "-- the build tree"
python3 "$check" "$build"
echo "-- installed"
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; exit 1; }
python3 "$check" --not-under "$build" "$work/prefix"
