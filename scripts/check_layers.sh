#!/usr/bin/env bash
# The layering check (see docs/architecture.md, "Layers and folders"):
#   bash scripts/check_layers.sh               includes of every source file
#   bash scripts/check_layers.sh --build DIR   also CMake's link graph and the
#                                              headless executables' ldd
set -euo pipefail
exec python3 "$(dirname "$0")/check_layers.py" "$@"
