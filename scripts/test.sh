#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite headless (Xvfb), then installs
# hostbind into a temporary prefix and builds and runs a small project that
# uses it, then builds and runs the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and builds the benchmarks. Any failing test or
# sanitizer report fails the run, and so does anything that the run leaves in
# the user's home or /tmp.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

# Every step says how long it took, in time and in CPU (its processes, user
# and system), and the run ends with the table of all steps: where CI's time
# goes.
steps=()
step_name=""
clock_ticks=$(getconf CLK_TCK)
cpu_seconds() {
  # The CPU time of a shell's finished children (and theirs): cutime and
  # cstime of /proc/<pid>/stat. This script's, or the subshell's it names.
  local fields
  read -r -a fields </proc/"${1:-$$}"/stat
  echo $(((fields[15] + fields[16]) / clock_ticks))
}
step_line() {
  printf '%5d s elapsed %6d s CPU  %s' "$1" "$2" "$3"
}
step() {
  end_step
  step_name=$1
  step_began=$SECONDS
  step_cpu=$(cpu_seconds)
  echo "== $step_name"
}
end_step() {
  if [[ -n $step_name ]]; then
    local line
    line=$(step_line $((SECONDS - step_began)) $(($(cpu_seconds) - step_cpu)) "$step_name")
    echo "== took:$line"
    steps+=("$line")
    step_name=""
  fi
}
print_steps() {
  end_step
  echo "== steps"
  printf '%s\n' "${steps[@]}"
}

step "setup"
bash scripts/setup.sh

step "layers"
bash scripts/check_layers.sh

jobs=$(nproc)
user_home=$HOME
# Ninja: it schedules the whole build at once and spends less around the
# compiler than Make's recursive runs (a plain build: 6 % less CPU, 8 %
# sooner). Every configure of the run uses it, so that the install check's
# library build finds the plain build's units in the compiler cache.
if command -v ninja >/dev/null; then
  export CMAKE_GENERATOR=Ninja
fi

# What lies in the user's home and in /tmp before the run; kept in the build
# folder, since nothing of the run may stay in either place.
mkdir -p build
# /tmp/.X11-unix is the X servers' shared socket folder, which a system
# makes at boot and the first X server makes where none did: not the run's.
outside_listing() {
  { find "$user_home" /tmp -xdev 2>/dev/null || true; } | grep -vx /tmp/.X11-unix | LC_ALL=C sort -T "$top/build"
}
outside_listing >build/outside-before.txt

# Everything the run writes outside the build folders goes into this one
# folder, removed at the end: the tests' HOME, their TMPDIR, and GNUstep's
# user root and defaults. GNUstep takes its user root from its configuration
# (relative to the home that the password database names, not HOME), so the
# suite gives it a configuration of its own: Debian's, with the user's
# folders moved into the suite's folder. Tests that need a GNUstep setting
# (user defaults, ...) add it to this one file.
suite=$(mktemp -d /tmp/hostbind-suite.XXXXXX)
test_home=$suite/home
mkdir -p "$test_home" "$suite/tmp" "$suite/gnustep"
# The suite's TMPDIR stands in for /tmp, so it has /tmp's permissions: tests
# that write as another user (files in folders that forbid a rename) reach it.
chmod 0711 "$suite"
chmod 1777 "$suite/tmp"
{
  grep -v '^GNUSTEP_USER_' /etc/GNUstep/GNUstep.conf
  echo "GNUSTEP_USER_CONFIG_FILE=.GNUstep.conf"
  echo "GNUSTEP_USER_DEFAULTS_DIR=$suite/gnustep/Defaults"
  for dir in APPS:Applications ADMIN_APPS:Applications/Admin WEB_APPS:WebApplications TOOLS:Tools \
    ADMIN_TOOLS:Tools/Admin LIBRARY:Library HEADERS:Library/Headers LIBRARIES:Library/Libraries \
    DOC:Library/Documentation DOC_MAN:Library/Documentation/man DOC_INFO:Library/Documentation/info; do
    echo "GNUSTEP_USER_DIR_${dir%%:*}=$suite/gnustep/${dir#*:}"
  done
} >"$suite/GNUstep.conf"
export GNUSTEP_CONFIG_FILE=$suite/GNUstep.conf
# GNUstep takes its temporary folder (its print files, the registrations of
# gpbs and gdnc) from TEMP or TMP, not TMPDIR.
export TMPDIR=$suite/tmp TEMP=$suite/tmp TMP=$suite/tmp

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
source scripts/service_daemons.sh
cleanup() {
  if [[ -n $background_pid ]]; then
    end_tree "$background_pid"
    wait "$background_pid" 2>/dev/null || true
    background_pid=""
  fi
  stop_service_daemons
  end_started_processes
  sleep 0.5
  end_started_processes
  rm -rf "$suite"
}
trap 'print_steps; cleanup' EXIT

build_tree() {
  local dir=$1
  shift
  # A folder that an earlier run configured for another generator is
  # configured anew (the folder itself stays: "build" keeps the listing).
  if [[ -f $dir/CMakeCache.txt ]] &&
    ! grep -qx "CMAKE_GENERATOR:INTERNAL=${CMAKE_GENERATOR:-Unix Makefiles}" "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  # Link edges and the headless executables, once the build has made them.
  bash scripts/check_layers.sh --build "$dir"
}

test_tree() {
  local dir=$1 status=0
  step "tests in $dir"
  # Each CTest entry (a test suite, in one process) writes a report of its
  # tests here; scripts/test_report.py lists them all, then the slowest.
  rm -rf "$dir/test-results"
  # The network-service tests' system bus and avahi-daemon, for this step.
  start_service_daemons "$suite/daemons"
  # GNUstep's pasteboard server, started for the whole run: one that GNUstep
  # starts on demand ends when its last client goes, under the feet of tests
  # that run side by side. As the GUI starts it: without a display (no X
  # bridge of its own), and hostbind-clipboard beside it for the X
  # selections. Both end with the display (and the cleanup below).
  # The distributed notification server too: GNUstep starts it on demand
  # and gives up when it has not registered within its wait, which a loaded
  # machine's start-up can outlast; it ends with the cleanup below.
  # -noreset: an X server whose last client goes resets itself and refuses
  # connections meanwhile, and test processes come and go all the time.
  # The tests begin once the bridge serves the display: a test that starts
  # a bridge of its own meanwhile would race it for the display.
  HOME="$test_home" HOSTBIND_SUITE_BRIDGE="$PWD/$dir/libexec/hostbind/hostbind-clipboard" \
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
    sh -c 'env -u DISPLAY gpbs || true; gdnc || true; "$HOSTBIND_SUITE_BRIDGE" </dev/null &
      i=0; until "$HOSTBIND_SUITE_BRIDGE" --probe || [ $i -ge 600 ]; do sleep 0.1; i=$((i + 1)); done
      exec "$@"' run-tests \
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 600 || status=$?
  stop_service_daemons
  python3 scripts/test_report.py "$dir/test-results"
  return "$status"
}

# Builds that no test step needs yet run beside the test steps, at the
# lowest priority: the suites wait on windows, events and programs most of
# their time (a plain suite used 40 % of two cores, a sanitizer suite 65 %),
# and the build takes only what they leave. The sanitizer build runs beside
# the plain suite and the install check, the benchmarks (which no test
# runs) beside the sanitizer suite. A build's output and its own time and
# CPU are shown when it is waited for.
background_pid=""
background_build() {
  local label=$1 dir=$2
  shift 2
  (
    renice -n 19 -p "$BASHPID" >/dev/null
    began=$SECONDS
    # Only a folder first configured with the compiler cache uses it; it
    # keeps it, and then keeps the run's own cache (not one in the home).
    stop_run_cache
    if grep -q '^CMAKE_CXX_COMPILER_LAUNCHER:.*=ccache$' "$dir/CMakeCache.txt" 2>/dev/null; then
      use_run_cache
    fi
    build_tree "$dir" "$@"
    # The subshell's own PID, read here: inside $(...) it would be another.
    pid=$BASHPID
    step_line $((SECONDS - began)) "$(cpu_seconds "$pid")" "$label" >"$suite/background-step"
  ) >"$suite/background.log" 2>&1 &
  background_pid=$!
}
wait_background_build() {
  local status=0
  wait "$background_pid" || status=$?
  background_pid=""
  cat "$suite/background.log"
  if ((status != 0)); then
    echo "the build beside the earlier steps failed" >&2
    return "$status"
  fi
  steps+=("$(cat "$suite/background-step")")
}
end_tree() {
  local child
  for child in $(pgrep -P "$1"); do end_tree "$child"; done
  kill "$1" 2>/dev/null || true
}

# The install check builds the libraries again, as a newcomer would, with the
# plain build's flags: a compiler cache of this run's own (in the suite's
# folder) turns that second build into cache hits. Its build folder sits
# beside "build", since the cache finds a unit by its paths relative to the
# build folder.
use_run_cache() {
  export CCACHE_DIR=$suite/ccache CCACHE_BASEDIR=$top CCACHE_NOHASHDIR=1
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
}
stop_run_cache() {
  unset CCACHE_DIR CCACHE_BASEDIR CCACHE_NOHASHDIR CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
}
if command -v ccache >/dev/null; then
  use_run_cache
fi
step "configure and build build, without the benchmarks"
build_tree build -DHOSTBIND_BENCH=OFF
background_build "configure and build build-sanitize (beside the plain suite and the install check)" \
  build-sanitize -DHOSTBIND_SANITIZE=ON -DHOSTBIND_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
test_tree build

step "installation: hostbind installed into a prefix and used by another project"
prefix=$suite/prefix
cmake --install build --prefix "$prefix" >/dev/null
mkdir "$suite/install"
rm -rf build-library build-library-moved build-library-static
bash tests/install/install_test.sh "$suite/install" "$top/build-library"
if command -v ccache >/dev/null; then
  ccache --show-stats | grep -Ei '^ *(hits|misses)|cacheable' || true
fi
stop_run_cache
bundle=$prefix/lib/GNUstep/Applications/Meshdrop.app/Contents
for file in MacOS/Meshdrop Info.plist Resources/AboutWindowMetalPicture.png; do
  if [[ ! -e $bundle/$file ]]; then
    echo "installation: $bundle/$file is missing" >&2
    exit 1
  fi
done
# The application finds hostbind's shared libraries relative to itself.
mv "$prefix" "$prefix-moved"
if ldd "$prefix-moved/lib/GNUstep/Applications/Meshdrop.app/Contents/MacOS/Meshdrop" | grep -F 'not found'; then
  echo "installation: the moved Meshdrop does not find its libraries" >&2
  exit 1
fi

step "the sanitizer build, waited for"
wait_background_build
background_build "the benchmarks added to build (beside the sanitizer suite)" build -DHOSTBIND_BENCH=ON

echo "== under AddressSanitizer and UndefinedBehaviorSanitizer"
# intercept_tls_get_addr=0: the sanitizer runtime's record of dynamic TLS
# guesses a block's bounds from the 16 bytes before it when the block starts
# 16 bytes into a page (a glibc 2.19 layout). glibc now takes these blocks from
# malloc, so those bytes are the allocator's own chunk header and the leak check
# at exit scanned from an allocation-stack number as an address and died
# ("Tracer caught signal 11"; by chance, one test process in several hundred).
# Without the record the blocks are still found as heap chunks through the
# thread's TLS vector.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_odr_violation=0:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
test_tree build-sanitize

step "the benchmarks, waited for"
wait_background_build

step "nothing left in the user's home or /tmp"
cleanup
unset TMPDIR TEMP TMP
outside_listing >build/outside-after.txt
left=$(LC_ALL=C comm -13 build/outside-before.txt build/outside-after.txt)
if [[ -n $left ]]; then
  echo "The run left these in the user's home or /tmp:" >&2
  echo "$left" | head -50 >&2
  exit 1
fi
