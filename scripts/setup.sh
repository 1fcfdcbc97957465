#!/usr/bin/env bash
# Installs, as root on Debian 12, every package that the build, the tests and
# the application need. Does nothing when they are all present.
set -euo pipefail

packages=(
  # toolchain
  build-essential g++ cmake pkg-config git
  # the other compilers of a project that uses the installed hostbind
  # (tests/install/): clang, and GCC's Objective-C++
  clang gobjc++
  # a fast linker (CMakeLists.txt uses it when present), and Ninja, which
  # scripts/test.sh builds with
  mold ninja-build
  # a compiler cache: the install check builds the libraries the plain build
  # just compiled (scripts/test.sh)
  ccache
  # the layering check (scripts/check_layers.py)
  python3
  # GNUstep: Foundation, AppKit and the cairo back end on X11
  gobjc-12 libobjc-12-dev libgnustep-base-dev libgnustep-gui-dev gnustep-back0.29-cairo
  # libraries the framework is built on (expat: the XML property-list reader)
  libcurl4-openssl-dev libpcre2-dev libicu-dev uuid-dev libexpat1-dev
  # pictures and drawing of the GUI (cairo image surfaces); opening web pages
  libcairo2-dev zlib1g-dev xdg-utils
  # font families by fontconfig's substitution and HTML documents (AppKit's
  # completions)
  libfontconfig-dev libxml2-dev
  # the CoreGraphics stand-in (drawing on cairo, pixels through pixman;
  # stroked paths' outlines united by Clipper)
  libpixman-1-dev libpolyclipping-dev
  # the stand-in system_profiler and sw_vers (property lists, nl80211)
  libplist-dev libnl-genl-3-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth procps
  # the stacks of a test that hangs (tests/support/HangWatchdog.cpp)
  gdb
  # the GUI tests' own X11 clients (an XDND drag source, window moves)
  libx11-dev
  # the X clipboard bridge (selection owners' changes through XFIXES); its
  # tests' X peers
  libxfixes-dev xclip xsel
  # the application tests read windows' map state with xwininfo; the GUI
  # roads (tests/cocoa/windows/tools/gui_road.sh) read protocols with xprop
  x11-utils
  # the window tests' own window manager (EWMH), on a display of their own;
  # fluxbox, which reads a window's protocols once, as it takes the window
  # on (the close-request roads under it)
  openbox fluxbox
  # a user's clicks on a program's windows (the sample program's one-click
  # test, the GUI roads)
  xdotool
  # oracles the tests compare against (property lists and profiles: libplist
  # and python3's plistlib)
  libssl-dev nettle-dev libcrypt-dev libplist-utils
  # Unicode's normalization test data (the CoreFoundation string tests)
  unicode-data bzip2
  # time zones from the system's zone files with their later-years rules
  libcctz-dev tzdata
  # colour profiles and the image encoders of the AppKit completions; the
  # image tests' oracles (PIL, ImageMagick)
  liblcms2-dev libgif-dev libjpeg62-turbo-dev libpng-dev python3-pil imagemagick
  # TIFF read by libtiff under the AppKit completions' control (GNUstep's own
  # TIFF reading crashes on damaged files)
  libtiff-dev
  # media files (FFmpeg's demuxers); the media tests make their files with
  # ffmpeg and read ffprobe's JSON with jsoncpp
  libavformat-dev libavcodec-dev libavutil-dev ffmpeg libjsoncpp-dev
  # CoreGraphics fonts (FreeType over fontconfig's faces) and PDF (poppler's
  # glib and C++ interfaces); the tests' oracles and fixture makers
  libfreetype-dev libpoppler-glib-dev libpoppler-cpp-dev fontconfig fonts-dejavu-core
  poppler-utils qpdf python3-fonttools
  # the font tests' own fontconfig folder links DejaVu and Liberation faces
  fonts-liberation2
  # network services: GNUstep's on avahi (avahi-client: whether a daemon
  # answers); the daemon tests' system bus and daemon, avahi-utils their peer
  libavahi-client-dev dbus avahi-daemon avahi-utils
  # speech: espeak-ng's synthesis (its command line the tests' oracle), ALSA
  libespeak-ng-dev espeak-ng libasound2-dev
  # another RTF reader, the oracle of the attributed-string documents
  unrtf
  # word-processor packages (.docx, .odt) are ZIP archives; the documents'
  # oracle and fixture makers (pandoc, python-docx, odfpy)
  libzip-dev pandoc python3-docx python3-odf
  # Word 97 (.doc) read with libwv; the tests' oracles of the .doc files
  # they make (antiword and catdoc for the text, wv's tools for the runs)
  libwv-dev antiword catdoc wv
  # views: page data and printed PostScript read back by poppler's tools
  # and ghostscript; drags made with the X server's test extension
  poppler-utils ghostscript libxtst-dev
  # the workspace: file types and default applications (GIO), its trash
  # read back by trash-cli, sniffed types checked against file(1)
  libglib2.0-dev trash-cli file
  # the named system images that GNUstep does not ship come from the
  # freedesktop icon theme
  adwaita-icon-theme
  # a file's own icon is recorded in gvfs's metadata store (gvfsd-metadata,
  # which GIO starts on the session bus)
  gvfs
  # printers: CUPS's destinations; the printer tests run a scheduler of
  # their own (as root) and add its queue with lpadmin
  libcups2-dev cups-daemon cups-client
  # running applications and workspace events: X clients' process ids
  # (X-Resource), the screen saver's notices, logind and volumes through GIO
  libxres-dev libxss-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
