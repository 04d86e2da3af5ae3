#!/usr/bin/env bash
# Builds the program and its Debian package, build/pixlovec_<version>_amd64.deb,
# and checks the package's desktop entry and AppStream metainfo.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
# dpkg-shlibdeps and file compute the package's Depends; the validators check its files.
pixlovec_install dpkg-dev file desktop-file-utils appstream
pixlovec_build pixlovec
rm -f build/pixlovec_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/pixlovec_*.deb)

files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
dpkg-deb -x "$deb" "$files"
desktop-file-validate "$files"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$files"/usr/share/metainfo/*.metainfo.xml
dpkg-deb -f "$deb" Package Version Architecture Depends
echo "$deb"
