#!/usr/bin/env bash
# Builds the whole program, its tests and benchmarks on the software
# extended format (FG_SOFT_X87: fg::ext as a value class instead of the x87
# unit's long double) with warnings as errors, and runs the whole suite
# there through ctest, as the browser's build computes.
# Environment: BUILD_DIR (default build-soft).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test

build_dir=${BUILD_DIR:-build-soft}
cmake -S . -B "$build_dir" -DFG_SOFT_X87=ON -DFG_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
