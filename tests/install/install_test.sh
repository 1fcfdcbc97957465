#!/usr/bin/env bash
# The README's library recipe, followed as a newcomer would, and the installed
# prefix used by another project (this folder's CMakeLists.txt), for both
# kinds of build:
#   - shared (the default): hostbind's libraries alone are built and
#     installed (no Meshdrop, no tests, no benchmarks) with versioned
#     SONAMEs; headers internal to a library are not installed, and every
#     header that is installed finds what it includes. The build folder is
#     deleted and the prefix moved elsewhere: the installed libraries and
#     programs find each other relative to their own folders. The consumers
#     (headless ones, and one of the AppKit wrappers) are configured where
#     no development files of cairo, pixman, avahi, PCRE2, X11 or cctz can be
#     found (pkg-config sees no module at all, CMake is told these packages
#     are absent and ignores the system's prefixes), link hostbind's shared
#     libraries alone, stay small and run, built with g++ and with clang++,
#     and an Objective-C++ one imports GNUstep's Foundation before
#     hostbind's headers. Every installed header compiles alone with what
#     the package gives a project, with each compiler, and in Objective-C++
#     before and after Foundation, and reaches no development package that
#     a project is not told to install;
#   - static (BUILD_SHARED_LIBS off): the package finds the libraries'
#     dependencies itself, for the libraries asked for only: a headless
#     consumer builds where X11 and cairo cannot be found, and the same view
#     refuses a GUI library, naming what is missing.
#
#   install_test.sh <empty work folder> [build folder]
#
# The build folder (default: the work folder's "build") must not exist yet,
# nor <build folder>-static; scripts/test.sh puts them beside the suite's
# build, so that a compiler cache finds the libraries' units under the same
# relative paths.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$1
build=${2:-$work/build}
jobs=${HOSTBIND_JOBS:-$(nproc)}
fail() {
  echo "install test: $*" >&2
  exit 1
}
# The compilers a project may use: GCC's (its Objective-C++ too) and clang.
gxx=$(command -v g++) || fail "g++ is missing"
clangxx=$(command -v clang++) || fail "clang++ is missing (scripts/setup.sh installs clang)"
[[ -x $(g++ -print-prog-name=cc1objplus) ]] || fail "GCC's Objective-C++ is missing (scripts/setup.sh installs gobjc++)"
# A consumer program of hostbind's shared libraries is small; a static one
# carries the libraries it uses.
max_shared_consumer_bytes=$((2 * 1024 * 1024))

# Builds hostbind's libraries alone into <build folder>, installs them into
# <prefix>, checks the installed headers and tools, and deletes the build.
build_and_install() {
  local build=$1 prefix=$2
  shift 2
  [[ ! -e $build ]] || fail "$build exists already"
  cmake -S "$top" -B "$build" -DHOSTBIND_MESHDROP=OFF -DHOSTBIND_TESTS=OFF -DHOSTBIND_BENCH=OFF "$@" >/dev/null
  cmake --build "$build" -j"$jobs" >"$work/build.log" || { tail -50 "$work/build.log" >&2; fail "the build failed"; }
  cmake --install "$build" --prefix "$prefix" >/dev/null
  [[ ! -e $prefix/lib/GNUstep ]] || fail "Meshdrop was installed with the libraries alone"
  # No program or library looks for libraries in the current folder, and
  # none installed in the build.
  python3 "$top/scripts/check_run_paths.py" "$build" || fail "a run path of the build is unsafe"
  python3 "$top/scripts/check_run_paths.py" --not-under "$build" "$prefix" || fail "an installed run path is unsafe"
  for tool in system_profiler sw_vers hostbind-clipboard; do
    [[ -x $prefix/libexec/hostbind/$tool ]] || fail "libexec/hostbind/$tool is missing"
  done
  local include=$prefix/include/hostbind header included
  [[ ! -e $include/platform/cf/Internal.h ]] || fail "the internal header platform/cf/Internal.h was installed"
  while IFS= read -r header; do
    while IFS= read -r included; do
      [[ -e $include/$included ]] || fail "${header#"$include"/} includes \"$included\", which is not installed"
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$header")
  done < <(find "$include" -name '*.h')
  rm -rf "$build"
}

# consumer <folder> <components> <cmake arguments>...: configures and builds
# this folder's project against the package, verbosely (its link lines).
consumer() {
  local folder=$1 components=$2
  shift 2
  "$@" -S "$top/tests/install" -B "$work/$folder" -DHOSTBIND_CONSUMER_COMPONENTS="$components" \
    >"$work/$folder.log" 2>&1 || { cat "$work/$folder.log" >&2; fail "$folder could not find the package"; }
  cmake --build "$work/$folder" --verbose >"$work/$folder-build.log" 2>&1 ||
    { cat "$work/$folder-build.log" >&2; fail "$folder did not build"; }
}
link_line() {
  grep -E -- "-o $2( |$)" "$work/$1-build.log" || fail "no link line for $2"
}

echo "-- shared libraries: built, installed, the build deleted, the prefix moved"
build_and_install "$build" "$work/installed"
prefix=$work/prefix
mv "$work/installed" "$prefix"
echo "shared prefix: $(du -sm "$prefix" | cut -f1) MB"
while IFS= read -r library; do
  name=$(basename "$library")
  soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [[ $soname =~ ^${name%%.so*}\.so\.[0-9]+$ ]] || fail "$name has the SONAME \"$soname\", not a versioned one"
  [[ -L $prefix/lib/$soname ]] || fail "$prefix/lib/$soname (the SONAME's link) is missing"
done < <(find "$prefix/lib" -maxdepth 1 -name 'libhostbind_*.so.*.*' -type f)
[[ -z $(find "$prefix/lib" -name 'libhostbind_*.a') ]] || fail "static libraries were installed in a shared build"
for program in "$prefix"/lib/libhostbind_*.so "$prefix"/libexec/hostbind/*; do
  if ldd "$program" | grep -F 'not found'; then
    fail "$(basename "$program") does not find its libraries in the moved prefix"
  fi
done

# Nothing of cairo, pixman, avahi, PCRE2, X11 or cctz for CMake or
# pkg-config: no pkg-config module at all, those packages absent, and the
# system's prefixes ignored by CMake's searches.
mkdir -p "$work/no-modules"
hidden_cmake() {
  PKG_CONFIG_LIBDIR=$work/no-modules PKG_CONFIG_PATH= cmake -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_cctz=ON -DCMAKE_IGNORE_PREFIX_PATH="/usr;/usr/local;/" \
    -DCMAKE_PREFIX_PATH="$1" "${@:2}"
}
if PKG_CONFIG_LIBDIR=$work/no-modules PKG_CONFIG_PATH= pkg-config --exists cairo; then
  fail "the hidden view shows pkg-config's cairo"
fi

# The development packages that installed headers may reach: the C and C++
# libraries' and the compilers' own, libobjc's (GNUstep's runtime) and
# GNUstep's, which the README asks a project to install.
allowed_packages='^(libc6-dev|linux-libc-dev|libstdc\+\+-[0-9]+-dev|libgcc-[0-9]+-dev|libobjc-[0-9]+-dev|libclang-common-[0-9]+-dev|libgnustep-(base|gui)-dev)$'
# headers <folder> <compiler> [cmake arguments]...: every installed header
# compiled alone (tests/install/headers/), then every file that those units
# reached, outside the prefix, checked against the packages that own it.
headers() {
  local folder=$work/$1 compiler=$2 line packages package file
  shift 2
  hidden_cmake "$prefix" -G Ninja -S "$top/tests/install/headers" -B "$folder" -DCMAKE_CXX_COMPILER="$compiler" "$@" \
    >"$folder.log" 2>&1 || { cat "$folder.log" >&2; fail "$(basename "$folder") could not find the package"; }
  cmake --build "$folder" -j"$jobs" >"$folder-build.log" 2>&1 ||
    { grep -E -A5 'error|FAILED' "$folder-build.log" | head -60 >&2; fail "an installed header does not compile ($(basename "$folder"))"; }
  (cd "$folder" && ninja -t deps | awk '/^[^ ]/ { unit = $1 } /^    / && unit !~ /\.mm\.o:$/ { print $1 }' |
    xargs -r realpath -s -m) | sort -u | grep -v -e "^$prefix/" -e "^$folder/" >"$folder-reached.txt" || true
  [[ -s $folder-reached.txt ]] || fail "no record of the files that the headers reached ($(basename "$folder"))"
  while IFS= read -r line; do
    case $line in
      "dpkg-query: no path found matching pattern "*)
        fail "an installed header reaches ${line#dpkg-query: no path found matching pattern }, which no package installed" ;;
      diversion\ *) continue ;;
    esac
    file=${line#*: }
    IFS=', ' read -ra packages <<<"${line%%: *}"
    for package in "${packages[@]}"; do
      if [[ ! ${package%%:*} =~ $allowed_packages ]]; then
        fail "an installed header reaches $file of ${package%%:*}, a development package that a project is not told to install:
$(cd "$folder" && ninja -t deps | awk -v f="$file" '/^[^ ]/ { unit = $1 } $1 == f { print "  " unit }')"
      fi
    done
  done < <(xargs -r -d '\n' dpkg -S <"$folder-reached.txt" 2>&1)
  echo "$(basename "$folder"): $(find "$folder/units" -name '*.cpp' | wc -l) headers alone, $(wc -l <"$folder-reached.txt") files of the system reached"
}

echo "-- shared: every installed header alone, with g++ (and in Objective-C++) and with clang++"
headers headers-gxx "$gxx" -DHOSTBIND_HEADERS_OBJCXX=ON -DCMAKE_OBJCXX_COMPILER="$gxx"
headers headers-clang "$clangxx"

echo "-- shared: consumers built without those development files, with g++ and clang++, and run"
consumer shared-consumer "cipher;plist;cocoa_appkit" hidden_cmake "$prefix" -DCMAKE_CXX_COMPILER="$gxx" \
  -DHOSTBIND_CONSUMER_OBJCXX=ON -DCMAKE_OBJCXX_COMPILER="$gxx"
consumer shared-consumer-clang "cipher;plist;cocoa_appkit" hidden_cmake "$prefix" -DCMAKE_CXX_COMPILER="$clangxx"
for program in {shared-consumer,shared-consumer-clang}/{cipher_round_trip,system_profile,appkit_colour} \
  shared-consumer/objcxx_plist; do
  link=$(link_line "${program%/*}" "${program#*/}")
  if grep -qiE 'cairo|pixman|avahi|pcre2|cctz|x11' <<<"$link"; then
    fail "$program links another library's development files: $link"
  fi
  if readelf -d "$work/$program" | grep NEEDED | grep -iE 'cairo|pixman|avahi|pcre2|cctz|x11'; then
    fail "$program needs those libraries itself"
  fi
  size=$(stat -c %s "$work/$program")
  ((size <= max_shared_consumer_bytes)) || fail "$program is $size bytes: hostbind was linked into it"
  echo "$program: $size bytes"
  "$work/$program"
done
for program in {shared-consumer,shared-consumer-clang}/{cipher_round_trip,system_profile}; do
  if ldd "$work/$program" | grep -iE 'libX11|libcairo|libgnustep-gui'; then
    fail "$program loads GUI libraries"
  fi
done

echo "-- static libraries: built, installed, the build deleted"
static_prefix=$work/static-prefix
build_and_install "$build-static" "$static_prefix" -DBUILD_SHARED_LIBS=OFF
echo "static prefix: $(du -sm "$static_prefix" | cut -f1) MB"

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
    -DCMAKE_PREFIX_PATH="$static_prefix" "$@"
}

echo "-- static: a GUI library is refused where X11 and cairo are missing"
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

echo "-- static: a headless consumer, built with g++ and clang++, and run"
consumer static-consumer "cipher;plist" headless_cmake -DCMAKE_CXX_COMPILER="$gxx"
consumer static-consumer-clang "cipher;plist" headless_cmake -DCMAKE_CXX_COMPILER="$clangxx"
for program in {static-consumer,static-consumer-clang}/{cipher_round_trip,system_profile}; do
  link=$(link_line "${program%/*}" "${program#*/}")
  if grep -qiE 'x11|cairo|gnustep-gui' <<<"$link"; then
    fail "$program links GUI libraries: $link"
  fi
  if ldd "$work/$program" | grep -iE 'libX11|libcairo|libgnustep-gui|libhostbind_(cipher|plist|framework)'; then
    fail "$program loads GUI libraries or hostbind's shared ones"
  fi
  echo "$program: $(stat -c %s "$work/$program") bytes"
  "$work/$program"
done
