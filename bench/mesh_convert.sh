#!/usr/bin/env bash
# Converts a generated text mesh of 1,000,000 vertices and 2,000,000 triangles
# with Meshdrop's conversion code, with assimp (export to OBJ) and with cat,
# in one run; prints the time and peak memory of each.
#   bash bench/mesh_convert.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
tool=$build/bench/mesh_convert
for pkg in assimp-utils time; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$pkg" >/dev/null
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" generate "$work/mesh.x" 1000000 2000000
echo "input: $(du -m "$work/mesh.x" | cut -f1) MB"
measure() {
  local label=$1; shift
  /usr/bin/time -f "$label: %e s, peak %M KB" "$@" >/dev/null
}
measure "cat" cat "$work/mesh.x"
measure "meshdrop" "$tool" convert "$work/mesh.x"
measure "assimp" assimp export "$work/mesh.x" "$work/mesh.obj"
