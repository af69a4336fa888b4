#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those missing.
# Usage: scripts/deps.sh [build|run|test|package|clean-install|web|ci]   (default: test)
set -euo pipefail

purpose=${1:-test}

packages=(
  g++ cmake make pkg-config
  qt6-base-dev libgl-dev zlib1g-dev
  fonts-dejavu-core
)
# Making the Debian package and checking what it installs (scripts/package.sh).
package_tools=(desktop-file-utils appstream lintian dpkg-dev file)
# The page in the browser (scripts/web.sh): the WebAssembly compiler, Node
# and npm for its optimiser and the browser tests, the browser they drive,
# and the Node modules folder the optimiser loads acorn from. Python serves
# the page. The tests' one npm package, puppeteer-core, comes from the npm
# registry as its committed lock file pins it; it downloads no browser.
web_tools=(emscripten nodejs node-acorn chromium python3)
# Debian's nodejs leaves npm to a package of its own; a nodejs built with
# npm inside (and conflicting with that package) brings the command itself.
command -v npm >/dev/null || web_tools+=(npm)
case "$purpose" in
  run)  packages+=(libqt6widgets6 qt6-translations-l10n) ;;
  test) packages+=(libgtest-dev libgmock-dev libbenchmark-dev libpng-dev qt6-translations-l10n python3-mpmath locales) ;;
  package) packages+=("${package_tools[@]}") ;;
  web)  packages+=("${web_tools[@]}") ;;
  clean-install) packages+=("${package_tools[@]}" mmdebstrap) ;;
  ci)   packages+=(libgtest-dev libgmock-dev libbenchmark-dev libpng-dev qt6-translations-l10n python3-mpmath locales clang libclang-rt-14-dev
               valgrind "${package_tools[@]}" "${web_tools[@]}") ;;
  build) ;;
  *) echo "deps.sh: unknown purpose '$purpose'" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
