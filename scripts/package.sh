#!/usr/bin/env bash
# Builds the Debian package and checks what it installs: a Release build with
# Debian's hardening flags, `cmake --install` into a staging folder whose
# desktop entry and AppStream metainfo are validated, `cpack -G DEB`, and
# lintian on the package. Fails on any invalid file or lintian error (E:);
# lintian's warnings and notes are listed.
#
# Usage: scripts/package.sh [configure]
#   configure   only writes the build folder's configuration, so that another
#               build (./test.sh, in CI) compiles with the package's flags
# Environment: BUILD_DIR (default build-package); PACKAGE_WITH_SUITE=1 keeps
# the tests and benchmarks in that build (CI runs the suite on the very
# binaries it packages), otherwise they are left out.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh package

build_dir=${BUILD_DIR:-build-package}
staging="$PWD/$build_dir/staging"
suite=OFF
[[ "${PACKAGE_WITH_SUITE:-0}" == 1 ]] && suite=ON

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# The package's programs are stripped (CPACK_STRIP_FILES): debug information
# would be compiled only to be thrown away, and compiling it costs the suite's
# build in CI much time. -g changes no instruction.
export DEB_CXXFLAGS_MAINT_STRIP=-g
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
  -DFG_BUILD_TESTS=$suite -DFG_BUILD_BENCH=$suite -DFG_WARNINGS_AS_ERRORS=ON \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
case "${1:-}" in
  configure) exit 0 ;;
  "") ;;
  *) echo "package.sh: unknown command '$1' (configure, or none)" >&2; exit 2 ;;
esac
cmake --build "$build_dir" -j "$(nproc)"

fail() { echo "package.sh: $*" >&2; exit 1; }

echo "--- cmake --install into $staging"
rm -rf "$staging"
DESTDIR="$staging" cmake --install "$build_dir" --prefix /usr >/dev/null
(cd "$staging" && find . -type f -printf '%m %P\n' | sort -k2)

desktop=$staging/usr/share/applications/frequenzgang.desktop
metainfo=$staging/usr/share/metainfo/org.example.frequenzgang.metainfo.xml
echo "--- desktop-file-validate"
desktop-file-validate "$desktop"
echo "--- appstreamcli validate --no-net"
appstreamcli validate --no-net "$metainfo"

# What the validators cannot see: the entry starts an installed program and
# shows an installed icon, and nothing but the programs lands in bin/.
program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[[ -x "$staging/usr/bin/$program" ]] || fail "Exec=$program is not installed"
icon=$(sed -n 's/^Icon=//p' "$desktop")
if [[ -d data/icons ]]; then
  [[ -f "$staging/usr/share/icons/hicolor/scalable/apps/$icon.svg" ]] ||
    fail "data/icons exists but the scalable icon $icon.svg is not installed"
else
  echo "note: no data/icons folder yet, so no icon is installed"
fi
for installed in "$staging"/usr/bin/*; do
  case "$(basename "$installed")" in
    frequenzgang | frequenzgang-export) ;;
    *) fail "unexpected program installed: $installed" ;;
  esac
done

echo "--- cpack -G DEB"
rm -f "$build_dir"/frequenzgang_*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
debs=("$build_dir"/frequenzgang_*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || fail "expected one package, found: ${debs[*]}"
deb=${debs[0]}
dpkg-deb --field "$deb"
version=$(dpkg-deb --field "$deb" Version)
changelog_version=$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)
[[ "$version" == "$changelog_version" ]] ||
  fail "package version $version, but packaging/debian/changelog starts with $changelog_version"

echo "--- lintian"
status=0
lintian --allow-root --display-info --fail-on error "$deb" || status=$?
((status == 0)) || fail "lintian reported errors"
echo "package: $deb"
