#!/usr/bin/env bash
# Checks that the Debian package installs on a clean Debian 12 and that the
# program starts from it: makes a minimal bookworm root with mmdebstrap,
# installs the package there with `apt install ./frequenzgang_*.deb` as a user
# would, checks that the program and Qt's platform plugins find every library,
# and starts the program the way the desktop menu does, first on Qt's offscreen
# platform, then on an X server (Xvfb, installed after the check of the
# libraries), where it leaves a screenshot. The program passes when it is
# still running after a few seconds and reports no missing library or plugin.
#
# Not part of CI: it downloads a Debian root and takes a few minutes.
# Usage (as root): scripts/check-clean-install.sh [package.deb]
#   without an argument it builds the package with scripts/package.sh.
# Environment: MIRROR (default http://deb.debian.org/debian), SECURITY_MIRROR
# (default http://deb.debian.org/debian-security).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh clean-install

deb=${1:-}
if [[ -z "$deb" ]]; then
  scripts/package.sh >/dev/null
  deb=$(ls build-package/frequenzgang_*.deb)
fi
deb=$(realpath "$deb")
mirror=${MIRROR:-http://deb.debian.org/debian}
security=${SECURITY_MIRROR:-http://deb.debian.org/debian-security}
out=$PWD/build-package
mkdir -p "$out"

# Runs inside the root, as root; $1 is the package's file name.
inside=$(mktemp)
trap 'rm -f "$inside"' EXIT
cat >"$inside" <<'EOF'
set -eu
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
fail() { echo "clean install: $*" >&2; exit 1; }

echo "--- apt install ./$1"
cd /tmp
apt-get install -y -q "./$1" | grep -E '^(Setting up|Unpacking|E:)' || true
dpkg-query -W -f='${Status}\n' frequenzgang | grep -q 'install ok installed' ||
  fail "the package is not installed"

echo "--- libraries of the program and of Qt's platform plugins"
plugins=/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms
missing=$(ldd /usr/bin/frequenzgang "$plugins"/*.so | grep 'not found' || true)
[ -z "$missing" ] || fail "missing libraries: $missing"
ls "$plugins"

# As the desktop menu starts it: the entry's Exec line.
command=$(sed -n 's/^Exec=//p' /usr/share/applications/frequenzgang.desktop)
# start <name>: the program must still run after 5 s, with no library missing.
start() {
  status=0
  timeout 5 $command 2>/tmp/stderr.txt || status=$?
  if [ -s /tmp/stderr.txt ]; then sed 's/^/  stderr: /' /tmp/stderr.txt; fi
  if grep -qiE 'could not (load|find)|cannot open shared|error while loading' /tmp/stderr.txt; then
    fail "$1: a library or plugin is missing"
  fi
  [ "$status" -eq 124 ] || fail "$1: exited with status $status before it was stopped"
  echo "$1: still running after 5 s"
}

echo "--- start on the offscreen platform"
QT_QPA_PLATFORM=offscreen start offscreen

echo "--- start on an X server"
apt-get install -y -q --no-install-recommends xvfb xauth x11-apps >/dev/null
Xvfb :7 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null &
xvfb=$!
sleep 2
export DISPLAY=:7
( sleep 4; xwd -root -silent >/tmp/clean-install.xwd ) &
shot=$!
start xcb
wait "$shot"
kill "$xvfb"
EOF

mmdebstrap --variant=apt --quiet \
  --customize-hook="copy-in $deb $inside /tmp" \
  --customize-hook="chroot \"\$1\" sh /tmp/$(basename "$inside") $(basename "$deb")" \
  --customize-hook="copy-out /tmp/clean-install.xwd $out" \
  bookworm /dev/null \
  "deb $mirror bookworm main" \
  "deb $mirror bookworm-updates main" \
  "deb $security bookworm-security main"

shot=$out/clean-install.xwd
if command -v convert >/dev/null; then
  convert "xwd:$shot" "png:${shot%.xwd}.png" && shot=${shot%.xwd}.png
fi
echo "clean install: passed; screenshot of the X server: $shot"
