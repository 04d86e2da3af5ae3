#!/usr/bin/env bash
# Builds the program (only the program) and starts its window.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
pixlovec_build pixlovec
exec ./build/app/pixlovec "$@"
