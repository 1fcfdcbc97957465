#!/usr/bin/env bash
# Builds one libFuzzer harness (fuzz/TARGET_fuzzer.cpp) with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs it for SECONDS
# from its seeds, its regression inputs and the corpus of earlier runs.
#
#   bash scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#   bash scripts/fuzz.sh list
#
# Needs clang and libFuzzer (Debian 12: clang and libclang-rt-14-dev, which
# CI does not install: CI replays the saved inputs, it does not fuzz).
# The build goes to build-fuzz/ (HOSTBIND_FUZZ_BUILD chooses another), the
# growing corpus to build-fuzz/fuzz-corpus/TARGET, and every input that
# fails to build-fuzz/fuzz-findings/TARGET/: copy a finding into
# fuzz/regressions/TARGET/ once it is mended, so the regression test
# replays it. The run has a scratch HOME and GNUstep user folders of its
# own, removed at the end. FUZZ_JOBS sets the build's jobs (4), FUZZ_MAX_LEN
# the largest input tried (16384 bytes), FUZZ_RSS_MB the memory limit (2048).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

targets=$(ls fuzz/*_fuzzer.cpp | sed 's|fuzz/||; s|_fuzzer.cpp||' | tr '\n' ' ')
if [[ ${1:-} == list ]]; then
  echo "$targets"
  exit 0
fi
if [[ $# -lt 2 || ! -f fuzz/${1}_fuzzer.cpp || ! $2 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options...]; targets: $targets" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
for tool in clang clang++; do
  if ! command -v "$tool" >/dev/null; then
    echo "fuzz: $tool is missing (Debian: apt-get install clang libclang-rt-14-dev)" >&2
    exit 1
  fi
done

build=${HOSTBIND_FUZZ_BUILD:-$top/build-fuzz}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_OBJC_COMPILER="$(command -v gcc)" "${launcher[@]}" \
  -DHOSTBIND_FUZZ=ON -DHOSTBIND_TESTS=OFF -DHOSTBIND_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${FUZZ_JOBS:-4}" --target "fuzz_$target"

# A scratch HOME and GNUstep user root (GNUstep takes its user folders from
# its configuration, not from HOME), as the test suite has.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/hostbind-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/tmp" "$scratch/gnustep"
{
  grep -v '^GNUSTEP_USER_' /etc/GNUstep/GNUstep.conf
  echo "GNUSTEP_USER_CONFIG_FILE=.GNUstep.conf"
  echo "GNUSTEP_USER_DEFAULTS_DIR=$scratch/gnustep/Defaults"
  echo "GNUSTEP_USER_DIR_LIBRARY=$scratch/gnustep/Library"
} >"$scratch/GNUstep.conf"

corpus=$build/fuzz-corpus/$target
findings=$build/fuzz-findings/$target
mkdir -p "$corpus" "$findings"
inputs=("$corpus" "fuzz/seeds/$target")
if [[ -d fuzz/regressions/$target ]]; then
  inputs+=("fuzz/regressions/$target")
fi
# The Word 97 reader runs libwv in a forked child under an address-space
# limit of its own; the child inherits libFuzzer's malloc hook, which took
# libwv's refused requests for gigabytes as the parent's and wrote oom-*
# findings that the input alone never repeats. The limit on the resident
# memory (-rss_limit_mb) still holds for the fuzzer itself.
per_target=()
if [[ $target == office_document ]]; then
  per_target=(-malloc_limit_mb=1048576)
fi
dictionary=()
if [[ -f fuzz/dictionaries/$target.dict ]]; then
  dictionary=("-dict=fuzz/dictionaries/$target.dict")
fi
env HOME="$scratch/home" TMPDIR="$scratch/tmp" GNUSTEP_CONFIG_FILE="$scratch/GNUstep.conf" \
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_odr_violation=0:intercept_tls_get_addr=0" \
  LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb="${FUZZ_RSS_MB:-2048}" \
  -max_len="${FUZZ_MAX_LEN:-16384}" -print_final_stats=1 -artifact_prefix="$findings/" \
  "${per_target[@]}" "${dictionary[@]}" "$@" "${inputs[@]}"
