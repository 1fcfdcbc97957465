#!/usr/bin/env bash
# Sets up, builds and starts Meshdrop.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)"

app=build/app/Meshdrop.app/Contents/MacOS/Meshdrop
# The build always makes the application: without it the build went wrong.
if [[ ! -x $app ]]; then
  echo "run: the build did not make $app; see the build's output above." >&2
  exit 1
fi
exec "$app"
