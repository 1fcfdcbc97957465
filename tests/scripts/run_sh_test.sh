#!/usr/bin/env bash
# scripts/run.sh when the build did not make the application: it must say
# so on the standard error and end with a non-zero status, not start
# anything nor claim success. The script runs in a copy of the project's
# layout whose setup step and cmake do nothing, so no build is made.
#   run_sh_test.sh <path of scripts/run.sh>
set -euo pipefail
run_sh=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/project/scripts" "$work/bin"
cp "$run_sh" "$work/project/scripts/run.sh"
printf '#!/bin/sh\nexit 0\n' >"$work/project/scripts/setup.sh"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
chmod +x "$work/bin/cmake"

status=0
PATH="$work/bin:$PATH" bash "$work/project/scripts/run.sh" >"$work/out" 2>"$work/err" || status=$?
if [[ $status -eq 0 ]]; then
  echo "run.sh ended with status 0 although the build made no application" >&2
  cat "$work/out" "$work/err" >&2
  exit 1
fi
if ! grep -q "build/app/Meshdrop.app/Contents/MacOS/Meshdrop" "$work/err"; then
  echo "run.sh did not name the missing application on the standard error:" >&2
  cat "$work/err" >&2
  exit 1
fi
echo "run.sh: status $status, and: $(cat "$work/err")"
