#!/usr/bin/env bash
# Builds the program (pages included) into build/, installing what is missing first.
#   scripts/build.sh                    the program alone
#   scripts/build.sh --virtual-display  the same, and what a run without a display needs
#   scripts/build.sh --tests            the program, its tests and benchmarks
# OMBRA_UNIT_TESTS=key-bound (CMakeLists.txt) builds only the unit tests that depend on the
# publisher key (scripts/test.sh runs the others in its sanitizer build).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh" "$@"
if [ ! -d "$here/pages/node_modules" ]; then
  (cd "$here/pages" && npm ci --no-audit --no-fund)
fi
tests=OFF targets=(ombravista)
if [ "${1:-}" = "--tests" ]; then tests=ON targets=(); fi
# The publisher key is always given explicitly, so a build folder never keeps a key from an
# earlier configuration (the tests configure the throwaway test key).
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRA_PAGES=ON \
  "-DOMBRA_TESTS=$tests" "-DOMBRA_UNIT_TESTS=${OMBRA_UNIT_TESTS:-all}" \
  "-DOMBRA_PUBLISHER_PUBLIC_KEY=${OMBRA_PUBLISHER_PUBLIC_KEY:-}" >/dev/null
ninja -C "$here/build" "${targets[@]}"
