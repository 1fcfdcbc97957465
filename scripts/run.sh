#!/usr/bin/env bash
# Sets up, builds and starts Meshdrop.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)"

app=build/app/Meshdrop.app/Contents/MacOS/Meshdrop
if [[ -x $app ]]; then
  exec "$app"
fi
echo "Built the libraries and their tests; the Meshdrop application is not part of the build yet."
