#!/usr/bin/env bash
# Installs everything, builds, checks the style and runs every test: the page and
# end-to-end tests (and the unit tests whose cases depend on the publisher key) against the
# main build, then every unit test and the end-to-end tests again against the
# AddressSanitizer/UBSan build, then a short fuzzing run. Under CI=true a test that skips
# itself fails the run.
#
# Each thing is built once where it runs: the main build (the throwaway test key) builds
# the program, the benchmarks and only the key-bound unit tests, the sanitizer build (no
# key) every unit test and no benchmark. clang-tidy runs beside the tests at the lowest
# priority, on what the waits of the end-to-end tests leave of the processors; its verdict
# is taken at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# The end-to-end tests mostly wait (for a window, a pixel, a line of output) rather than
# work, each on a display, bus and folders of its own: where the build lets them run side by
# side (OMBRA_E2E_SIDE_BY_SIDE, tests/e2e/CMakeLists.txt), more of them run at once than
# there are processors, up to a few (on a loaded machine every one of them waits longer).
e2e_jobs=${OMBRA_E2E_JOBS:-$((2 * jobs < 4 ? 4 : (2 * jobs > 8 ? 8 : 2 * jobs)))}
logs=$(mktemp -d /tmp/ombravista-test.XXXXXX)
lint_pid=""
finish() {
  # (A run stopped early takes the style check with it.)
  [ -z "$lint_pid" ] || [ ! -s "$logs/lint.group" ] || kill -- "-$(cat "$logs/lint.group")" 2>/dev/null || true
  rm -rf "$logs"
}
trap finish EXIT
# How long each phase took, printed as it ends.
phase_start=$SECONDS
phase() {
  echo "== $1 (the phase before took $((SECONDS - phase_start)) s; $SECONDS s so far)"
  phase_start=$SECONDS
}

# Runs ctest with the given arguments, its output also kept in $logs/$1.log; under CI a test
# that did not run (skipped or disabled) fails the run.
run_ctest() {
  local name=$1
  shift
  local rc=0
  ctest "$@" 2>&1 | tee "$logs/$name.log" || rc=$?
  if [ "${CI:-}" = "true" ] && grep -q '^The following tests did not run:' "$logs/$name.log"; then
    echo "FAILED: tests did not run in CI (a skipped test counts as a failure):" >&2
    sed -n '/^The following tests did not run:/,/^$/p' "$logs/$name.log" >&2
    rc=1
  fi
  return "$rc"
}

# The tests sign their fake installers with a throwaway key kept with them; the build under
# test trusts that key. (scripts/run.sh builds with the configured key again.)
OMBRA_PUBLISHER_PUBLIC_KEY=$(cat "$here/tests/updater/keys/test_publisher_ed25519.pub.hex")
export OMBRA_PUBLISHER_PUBLIC_KEY
echo "== build"
OMBRA_UNIT_TESTS=key-bound bash "$here/scripts/build.sh" --tests

phase "style (beside the tests)"
# The native sources against .clang-format, and clang-tidy 16 with .clang-tidy over every
# native translation unit (the pages' ESLint and Prettier check is a test of its own,
# pages_lint). The main build lists every unit test's unit, built or not; the fuzz targets'
# units are compiled only in the fuzzing build, configured here for its compile commands
# (the fuzz smoke run below builds it).
tidy_builds=(--build "$here/build")
if [ -x "$here/fuzz/smoke.sh" ]; then
  bash "$here/fuzz/smoke.sh" --configure-only "$here/build-fuzz" >/dev/null
  tidy_builds+=(--build "$here/build-fuzz")
fi
# In a session of its own (its own process group, ended with the run) whose scheduling group
# is given the lowest share where the kernel groups processes by session, then niced: the
# tests' programs, whose reactions have time limits, keep the processors whenever they want
# them.
setsid -w bash -c 'echo $$ >"$0"; { echo 19 >/proc/self/autogroup; } 2>/dev/null || true; exec nice -n 19 "$@"' \
  "$logs/lint.group" bash "$here/scripts/lint.sh" --all --no-pages "${tidy_builds[@]}" >"$logs/lint.log" 2>&1 &
lint_pid=$!

phase "tests"
run_ctest main --test-dir "$here/build" --output-on-failure -j "$jobs" -LE e2e
run_ctest main-e2e --test-dir "$here/build" --output-on-failure -j "$e2e_jobs" -L e2e

phase "tests under sanitizers"
# This build names no publisher key, as a build without one must refuse every installer. It
# builds every unit test (the main build only the key-bound ones) and no benchmark (the
# main build's are the ones compiled and checked).
cmake -S "$here" -B "$here/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOMBRA_SANITIZE=ON -DOMBRA_PAGES=ON \
  -DOMBRA_TESTS=ON -DOMBRA_UNIT_TESTS=all -DOMBRA_BENCH=OFF -DOMBRA_PUBLISHER_PUBLIC_KEY= >/dev/null
ninja -C "$here/build-asan"
# Any report stops the process that made it, so it fails its test; the suppressions name
# the reports that come from libraries built without the sanitizers, each with its reason.
# (The end-to-end tests that set the clock preload libfaketime ahead of the ASan runtime.)
export ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$here/tests/support/ubsan.supp"
# The leak check at each process's end: allocations' stacks are unwound in full (the toolkit's
# libraries keep no frame pointers, and a stack cut short there cannot tell their memory from
# the program's), and GLib allocates with malloc so each block is seen as its own. The
# updater's and the end-to-end tests take some of this back (tests/CMakeLists.txt and
# tests/e2e/CMakeLists.txt say why).
export LSAN_OPTIONS="fast_unwind_on_malloc=0:malloc_context_size=30:suppressions=$here/tests/support/lsan.supp"
export G_SLICE=always-malloc G_DEBUG=gc-friendly
# An unoptimised build under the sanitizers runs a few times slower: the end-to-end tests'
# limits on the program's own reaction times are widened to match.
export OMBRA_E2E_SLOWDOWN=3
run_ctest asan --test-dir "$here/build-asan" --output-on-failure -j "$jobs" -LE 'pages|e2e'
run_ctest asan-e2e --test-dir "$here/build-asan" --output-on-failure -j "$e2e_jobs" -L e2e
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS G_SLICE G_DEBUG OMBRA_E2E_SLOWDOWN

if [ -x "$here/fuzz/smoke.sh" ]; then
  phase "fuzz smoke run"
  bash "$here/fuzz/smoke.sh" "$here/build-fuzz" "${OMBRA_FUZZ_SECONDS:-20}"
fi

phase "style's verdict"
rc=0
wait "$lint_pid" || rc=$?
lint_pid=""
cat "$logs/lint.log"
[ "$rc" = 0 ] || { echo "FAILED: the style check (scripts/lint.sh) found the problems above" >&2; exit "$rc"; }
phase "done"
