#!/usr/bin/env bash
# Installs what is missing, builds the program and its exporter (Release) and
# opens the window.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh run

cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release \
  -DFG_BUILD_TESTS=OFF -DFG_BUILD_BENCH=OFF >/dev/null
cmake --build build-run -j "$(nproc)" --target frequenzgang frequenzgang-export
exec build-run/app/frequenzgang
