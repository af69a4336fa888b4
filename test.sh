#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole suite through ctest.
# Environment: BUILD_DIR (default build), WERROR=1 to treat warnings as errors.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh test

build_dir=${BUILD_DIR:-build}
werror=OFF
[[ "${WERROR:-0}" == 1 ]] && werror=ON

cmake -S . -B "$build_dir" -DFG_WARNINGS_AS_ERRORS="$werror" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
