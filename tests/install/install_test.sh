#!/usr/bin/env bash
# The README's library recipe, followed as a newcomer would, and the installed
# prefix used by another project (this folder's CMakeLists.txt):
#   - hostbind's libraries alone are built and installed (no Meshdrop, no
#     tests, no benchmarks); headers internal to a library are not installed,
#     and every header that is installed finds what it includes;
#   - the build folder is moved away and the prefix moved elsewhere: the
#     installed libraries must need neither place;
#   - the consumer, which links headless libraries only, is configured where
#     X11 and cairo cannot be found (CMake is told X11 is absent, pkg-config
#     sees no cairo or x11 module; the same view refuses a GUI library, so
#     the view is checked too), and neither its link line nor its loaded
#     libraries name X11, cairo or gnustep-gui;
#   - it runs the installed Blowfish and reads this machine's system profile
#     through the installed reader and tools.
#
#   install_test.sh <empty work folder> [build folder]
#
# The build folder (default: the work folder's "build") must not exist yet;
# scripts/test.sh puts it beside the suite's build, so that a compiler cache
# finds the libraries' units under the same relative paths.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$1
build=${2:-$work/build}
jobs=${HOSTBIND_JOBS:-$(nproc)}
fail() {
  echo "install test: $*" >&2
  exit 1
}

echo "-- the libraries alone, built and installed"
[[ ! -e $build ]] || fail "$build exists already"
cmake -S "$top" -B "$build" -DHOSTBIND_MESHDROP=OFF -DHOSTBIND_TESTS=OFF -DHOSTBIND_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs" >"$work/build.log" || { tail -50 "$work/build.log" >&2; fail "the build failed"; }
cmake --install "$build" --prefix "$work/installed" >/dev/null
[[ ! -e $work/installed/lib/GNUstep ]] || fail "Meshdrop was installed with the libraries alone"
for tool in system_profiler sw_vers; do
  [[ -x $work/installed/libexec/hostbind/$tool ]] || fail "libexec/hostbind/$tool is missing"
done
include=$work/installed/include/hostbind
[[ ! -e $include/platform/cf/Internal.h ]] || fail "the internal header platform/cf/Internal.h was installed"
while IFS= read -r header; do
  while IFS= read -r included; do
    [[ -e $include/$included ]] || fail "${header#"$include"/} includes \"$included\", which is not installed"
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$header")
done < <(find "$include" -name '*.h')

echo "-- the build folder and the prefix moved"
mv "$build" "$build-moved"
mv "$work/installed" "$work/prefix"
prefix=$work/prefix

# pkg-config's folders without cairo's and X11's modules.
view=$work/pkgconfig
mkdir -p "$view"
IFS=: read -ra pc_folders <<<"$(pkg-config --variable pc_path pkg-config)"
for folder in "${pc_folders[@]}"; do
  for pc in "$folder"/*.pc; do
    [[ -e $pc ]] || continue
    case $(basename "$pc") in
      cairo*.pc | x11*.pc) ;;
      *) [[ -e $view/$(basename "$pc") ]] || ln -s "$pc" "$view/" ;;
    esac
  done
done
headless_cmake() {
  PKG_CONFIG_LIBDIR=$view PKG_CONFIG_PATH= cmake -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON \
    -DCMAKE_PREFIX_PATH="$prefix" "$@"
}

echo "-- a GUI library is refused where X11 and cairo are missing"
if headless_cmake -S "$top/tests/install" -B "$work/gui-consumer" \
  -DHOSTBIND_CONSUMER_COMPONENTS=framework_gui >"$work/gui-consumer.log" 2>&1; then
  fail "the package found hostbind::framework_gui without X11 and cairo"
fi
# (CMake wraps the message's lines.)
refusal=$(tr -s ' \n' '  ' <"$work/gui-consumer.log")
for word in X11 "pkg-config module cairo"; do
  grep -qF "$word (for hostbind::framework_gui)" <<<"$refusal" ||
    { cat "$work/gui-consumer.log" >&2; fail "the refusal does not name $word"; }
done

echo "-- a headless consumer, built and run"
headless_cmake -S "$top/tests/install" -B "$work/consumer" >"$work/consumer.log" 2>&1 ||
  { cat "$work/consumer.log" >&2; fail "the headless consumer could not find the package"; }
cmake --build "$work/consumer" --verbose >"$work/consumer-build.log" 2>&1 ||
  { cat "$work/consumer-build.log" >&2; fail "the headless consumer did not build"; }
for program in cipher_round_trip system_profile; do
  link=$(grep -E -- "-o $program( |$)" "$work/consumer-build.log") || fail "no link line for $program"
  if grep -qiE 'x11|cairo|gnustep-gui' <<<"$link"; then
    fail "$program links GUI libraries: $link"
  fi
  if ldd "$work/consumer/$program" | grep -iE 'libX11|libcairo|libgnustep-gui'; then
    fail "$program loads GUI libraries"
  fi
  "$work/consumer/$program"
done

echo "-- a consumer of the AppKit wrappers, built and run"
cmake -S "$top/tests/install" -B "$work/appkit-consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DHOSTBIND_CONSUMER_COMPONENTS="cipher;plist;cocoa_appkit" >"$work/appkit-consumer.log" 2>&1 ||
  { cat "$work/appkit-consumer.log" >&2; fail "the AppKit consumer could not find the package"; }
cmake --build "$work/appkit-consumer" >"$work/appkit-consumer-build.log" 2>&1 ||
  { cat "$work/appkit-consumer-build.log" >&2; fail "the AppKit consumer did not build"; }
"$work/appkit-consumer/appkit_colour"
