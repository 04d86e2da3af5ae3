#!/usr/bin/env bash
# Builds the program and its tests and runs every test; exits non-zero when one fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
pixlovec_install "${pixlovec_test_packages[@]}"
pixlovec_build all
cd build
ctest --output-on-failure
