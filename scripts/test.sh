#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite headless (Xvfb), then builds
# and runs it again under AddressSanitizer and UndefinedBehaviorSanitizer.
# Any failing test or sanitizer report fails the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/setup.sh

echo "== layers"
bash scripts/check_layers.sh

jobs=$(nproc)
test_home=$(mktemp -d /tmp/hostbind-test-home.XXXXXX)

# GNUstep starts daemons (gdnc, gpbs) on demand; they outlive the tests.
# End every process that runs with this suite's HOME, and nothing else.
end_started_processes() {
  local pid
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [[ $pid == $$ ]] && continue
    if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "HOME=$test_home"; then
      kill "$pid" 2>/dev/null || true
    fi
  done
}
cleanup() {
  end_started_processes
  sleep 0.5
  end_started_processes
  rm -rf "$test_home"
}
trap cleanup EXIT

run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  # Link edges and the headless executables, once the build has made them.
  bash scripts/check_layers.sh --build "$dir"
  # GNUstep's pasteboard server, started for the whole run: one that GNUstep
  # starts on demand ends when its last client goes, under the feet of tests
  # that run side by side. It ends with the display (and the cleanup below).
  HOME="$test_home" xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    sh -c 'gpbs || true; exec "$@"' run-tests \
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 600
}

echo "== tests"
run_suite build

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_odr_violation=0"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_suite build-sanitize -DHOSTBIND_SANITIZE=ON -DHOSTBIND_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
