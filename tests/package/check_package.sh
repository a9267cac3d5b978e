#!/usr/bin/env bash
# check_package.sh BUILD_DIR: packs BUILD_DIR with cpack and checks the two .deb files, lintian
# included (no errors, no warnings).
set -euo pipefail
BUILD=$(cd "$1" && pwd)
WORK=$(mktemp -d /tmp/rovlane-package.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect() { # expect TEXT PATTERN WHAT
  grep -qE -- "$2" <<<"$1" || fail "$3: no match for '$2' in: $1"
}

(cd "$BUILD" && cpack -G DEB -B "$WORK/out" >"$WORK/cpack.log" 2>&1) || { cat "$WORK/cpack.log"; exit 1; }
client=$(ls "$WORK"/out/rovlane_*.deb)
sim=$(ls "$WORK"/out/rovlane-fleetsim_*.deb)
echo "packages: $(basename "$client") $(basename "$sim")"

# Control fields.
expect "$(dpkg-deb -f "$client" Package)" '^rovlane$' "client Package"
expect "$(dpkg-deb -f "$sim" Package)" '^rovlane-fleetsim$' "fleetsim Package"
expect "$(dpkg-deb -f "$client" Version)" '^[0-9]+\.[0-9]+\.[0-9]+$' "client Version"
depends=$(dpkg-deb -f "$client" Depends)
for d in libqt6core6 libqt6widgets6 libqt6webenginewidgets6 libqt6multimedia6 'libcurl4( |,|$)' \
         'libgdal[0-9]+' libssl3 libqt6webenginecore6-bin libqt6svg6 gstreamer1.0-plugins-good \
         'xdg-utils' 'fonts-noto-cjk \|'; do
  expect "$depends" "$d" "client Depends"
done
simdepends=$(dpkg-deb -f "$sim" Depends)
expect "$simdepends" libqt6sql6-sqlite "fleetsim Depends"
expect "$simdepends" libqt6network6 "fleetsim Depends"
grep -q webengine <<<"$simdepends" && fail "fleetsim Depends carries the web engine: $simdepends"

# File lists: the simulator only in its own package.
clientfiles=$(dpkg-deb -c "$client")
for f in './usr/lib/rovlane/Rovlane$' './usr/lib/rovlane/Update$' \
         './usr/bin/rovlane -> ../lib/rovlane/Rovlane$' './usr/share/applications/rovlane.desktop$' \
         './usr/share/icons/hicolor/scalable/apps/rovlane.svg$' \
         './usr/share/icons/hicolor/48x48/apps/rovlane.png$' './usr/share/man/man1/rovlane.1.gz$' \
         './usr/share/doc/rovlane/copyright$' './usr/share/doc/rovlane/changelog.gz$'; do
  expect "$clientfiles" "$f" "client files"
done
grep -q fleetsim <<<"$clientfiles" && fail "the client package carries fleetsim"
simfiles=$(dpkg-deb -c "$sim")
expect "$simfiles" './usr/bin/fleetsim$' "fleetsim files"
expect "$simfiles" './usr/share/man/man1/fleetsim.1.gz$' "fleetsim files"
expect "$simfiles" './usr/share/doc/rovlane-fleetsim/copyright$' "fleetsim files"

# Debian's own check of the packages.
if command -v lintian >/dev/null; then
  for deb in "$client" "$sim"; do
    echo "lintian $(basename "$deb"):"
    lintian --fail-on error,warning --display-info "$deb" || fail "lintian $(basename "$deb")"
  done
else
  fail "lintian is not installed (./scripts/setup installs it)"
fi

# Installed into an empty root by dpkg itself (the dependencies are the host's).
ROOT=$WORK/root
mkdir -p "$ROOT/var/lib/dpkg/info" "$ROOT/var/lib/dpkg/updates"
touch "$ROOT/var/lib/dpkg/status"
dpkg --root="$ROOT" --log=/dev/null --force-depends --force-not-root -i "$client" "$sim" \
  >"$WORK/dpkg.log" 2>&1 || { cat "$WORK/dpkg.log"; fail "dpkg could not install the packages"; }
status=$(dpkg --root="$ROOT" -l 'rovlane*' 2>/dev/null || true)
expect "$status" '^ii +rovlane ' "installed client"
expect "$status" '^ii +rovlane-fleetsim ' "installed fleetsim"

desktop=$ROOT/usr/share/applications/rovlane.desktop
for k in '^Name=' '^Exec=rovlane$' '^Icon=rovlane$' '^Categories=.+;$' '^Type=Application$'; do
  expect "$(cat "$desktop" 2>/dev/null)" "$k" "desktop entry"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
fi
expect "$(head -c 200 "$ROOT/usr/share/icons/hicolor/scalable/apps/rovlane.svg")" '^<svg ' "icon"
expect "$(gzip -dc "$ROOT/usr/share/man/man1/fleetsim.1.gz" | head -1)" '^\.TH FLEETSIM 1 ' "man page"
expect "$(gzip -dc "$ROOT/usr/share/man/man1/rovlane.1.gz" | head -1)" '^\.TH ROVLANE 1 ' "man page"
# A PNG's width and height are the big-endian words at bytes 16 and 20.
expect "$(od -An -tx1 -j12 -N12 "$ROOT/usr/share/icons/hicolor/48x48/apps/rovlane.png" | tr -d ' \n')" \
  '^494844520000003000000030$' "48x48 icon"
for name in rovlane rovlane-fleetsim; do
  copyright=$ROOT/usr/share/doc/$name/copyright
  expect "$(head -1 "$copyright")" '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
    "$name copyright"
done
copyright=$(cat "$ROOT/usr/share/doc/rovlane/copyright")
for l in 'Files: mapres/leaflet/\*' 'Files: mapres/geoman/\*' 'License: BSD-2-Clause' 'License: CC-BY-4.0' \
         'GeoNames' 'Natural Earth' 'License: Unicode-DFS'; do
  expect "$copyright" "$l" "client copyright"
done

# The installed programs run.
expect "$("$ROOT/usr/bin/rovlane" --version 2>&1)" '^Rovlane [0-9]+$' "rovlane --version"
expect "$(QT_QPA_PLATFORM=offscreen "$ROOT/usr/bin/fleetsim" --help 2>&1)" '--monitor-port' \
  "fleetsim --help"

if ((failures)); then
  echo "package: $failures check(s) failed"
  exit 1
fi
echo "package: all checks passed"
