#!/usr/bin/env bash
# The program as a page in the browser, built to WebAssembly with Debian's
# emscripten into build-web/site/: index.html, its script and style, the
# engine (engine.js, fg_web.js) and the module (fg_web.wasm). Nothing in it
# comes from another host.
#
#   scripts/web.sh [build]       builds build-web/site
#   scripts/web.sh serve [port]  builds, then serves it on 127.0.0.1 (port
#                                8000 unless given) and prints the address
#   scripts/web.sh test          builds, then runs the browser tests
#                                (tests/web) in headless chromium against
#                                the native exporter's files
#   scripts/web.sh bench         builds, then times one "Zeichnen" with all
#                                pages in headless chromium against the
#                                native draw command, and the first picture
#                                after loading (tests/web/first_picture.mjs)
set -euo pipefail
cd "$(dirname "$0")/.."

command=${1:-build}
# The native build the browser is compared with (BUILD_DIR, as ./test.sh
# takes it; build/ unless given).
native_dir=${BUILD_DIR:-build}
[[ "$native_dir" == /* ]] || native_dir=$PWD/$native_dir
scripts/deps.sh web
# Emscripten's optimiser loads acorn from Debian's folder of Node modules,
# which a node that is not Debian's own does not search.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

build_web() {
  if [[ ! -f build-web/CMakeCache.txt ]]; then
    emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DFG_SOFT_X87=ON \
      -DFG_BUILD_APP=OFF -DFG_BUILD_TESTS=OFF -DFG_BUILD_BENCH=OFF >/dev/null
  fi
  cmake --build build-web -j "${JOBS:-2}" --target fg_web_site fg_web_digest
}

# The native side the browser is compared with: the exporter and the
# recording digest, from the native build folder when it is there.
build_native() {
  if [[ ! -f "$native_dir/CMakeCache.txt" ]]; then
    cmake -S . -B "$native_dir" >/dev/null
  fi
  cmake --build "$native_dir" -j "${JOBS:-2}" --target "$@"
}

node_modules() {
  if [[ ! -d tests/web/node_modules/puppeteer-core ]]; then
    (cd tests/web && npm ci --no-audit --no-fund --ignore-scripts)
  fi
}

case "$command" in
  build)
    build_web
    echo "build-web/site" ;;
  serve)
    build_web
    port=${2:-8000}
    echo "http://127.0.0.1:$port/"
    exec python3 -m http.server --bind 127.0.0.1 --directory build-web/site "$port" ;;
  test)
    build_web
    build_native frequenzgang-export recording_digest
    node_modules
    FG_WEB_SITE=$PWD/build-web/site FG_NATIVE_BUILD=$native_dir \
      node --test --test-concurrency=1 tests/web/ ;;
  bench)
    build_web
    build_native bench_web_native
    node_modules
    FG_WEB_SITE=$PWD/build-web/site FG_NATIVE_BUILD=$native_dir node tests/web/bench.mjs
    FG_WEB_SITE=$PWD/build-web/site node tests/web/first_picture.mjs ;;
  *)
    echo "web.sh: unknown command '$command' (build, serve [port], test, bench)" >&2
    exit 2 ;;
esac
