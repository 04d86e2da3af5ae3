#!/usr/bin/env bash
# Builds the program and its Debian package, build/pixlovec_<version>_amd64.deb,
# and checks the package's desktop entry and AppStream metainfo, and the whole
# package with lintian: any tag it reports that is not overridden (with its
# reason, in cmake/lintian-overrides) fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
pixlovec_install "${pixlovec_package_packages[@]}"
pixlovec_build pixlovec
rm -f build/pixlovec_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/pixlovec_*.deb)

files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
dpkg-deb -x "$deb" "$files"
desktop-file-validate "$files"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$files"/usr/share/metainfo/*.metainfo.xml
dpkg-deb -f "$deb" Package Version Architecture Section Depends
# Errors, warnings and the informational tags fail the script; the overridden
# ones are listed after, with their reasons (lintian would count them as
# failures if listed in the same run).
lintian --display-info --fail-on error,warning,info "$deb"
lintian --show-overrides --fail-on none "$deb" | grep -v '^[EWI]:' || true
echo "$deb"
