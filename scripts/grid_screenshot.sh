#!/usr/bin/env bash
# The screenshots of "Náhledy série" in docs/: a series of 24 pictures with
# gaps (missing, a copy, failed, a placeholder, stopped, waiting), at 64 and
# 160 px, in the real window on an X server of its own (Xvfb).
#
#   bash scripts/grid_screenshot.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
pixlovec_install xvfb xauth imagemagick
BUILD=${1:-build}
cmake --build "$BUILD" --target pixlovec_grid_bench >/dev/null
DRIVER=$PWD/$BUILD/bench/pixlovec_grid_bench
work=$(mktemp -d /tmp/pixlovec-grid-shot.XXXXXX)
xvfb=
cleanup() { [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
# Settings, history and thumbnails of its own, not the user's.
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
QT_QPA_PLATFORM=offscreen "$DRIVER" make "$work/series" 24 800 600 2>/dev/null
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1920x900x24 -nolisten tcp &
xvfb=$!
sleep 1
for side in 64 160; do
  DISPLAY=$display QT_QPA_PLATFORM=xcb "$DRIVER" shot "$work/series" "$side" 30000 2>/dev/null &
  shot=$!
  sleep 25   # the thumbnails at nice 19 wait for a busy machine
  DISPLAY=$display import -window root "docs/nahledy-serie-$side.png"
  # Only the two windows, not the empty screen around them.
  convert "docs/nahledy-serie-$side.png" -trim +repage "docs/nahledy-serie-$side.png"
  wait "$shot"
done
echo "docs/nahledy-serie-64.png docs/nahledy-serie-160.png"
