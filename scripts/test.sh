#!/usr/bin/env bash
# Installs everything, builds, and runs every test: unit, page and end-to-end tests,
# then the unit tests again under AddressSanitizer/UBSan, then a short fuzzing run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# The tests sign their fake installers with a throwaway key kept with them; the build under
# test trusts that key. (scripts/run.sh builds with the configured key again.)
OMBRA_PUBLISHER_PUBLIC_KEY=$(cat "$here/tests/updater/keys/test_publisher_ed25519.pub.hex")
export OMBRA_PUBLISHER_PUBLIC_KEY
bash "$here/scripts/build.sh" --tests

echo "== tests"
ctest --test-dir "$here/build" --output-on-failure -j "$jobs"

echo "== tests under sanitizers"
# This build names no publisher key, as a build without one must refuse every installer.
cmake -S "$here" -B "$here/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOMBRA_SANITIZE=ON -DOMBRA_PAGES=ON \
  -DOMBRA_PUBLISHER_PUBLIC_KEY= >/dev/null
ninja -C "$here/build-asan"
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir "$here/build-asan" --output-on-failure -j "$jobs" -LE 'e2e|pages'

if [ -x "$here/fuzz/smoke.sh" ]; then
  echo "== fuzz smoke run"
  bash "$here/fuzz/smoke.sh" "$here/build-fuzz" "${OMBRA_FUZZ_SECONDS:-20}"
fi
