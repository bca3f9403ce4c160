#!/usr/bin/env bash
# Runs every benchmark and prints all figures: the bench programs of the build
# (<build-dir>/bench/bench_*), then the whole-program benchmarks (start-up, memory, CPU,
# key press to repaint, the settings window) against <build-dir>/ombravista. Starts one private X display
# (Xvfb 1920x1080x24 + xcompmgr, with a backdrop window), one session bus and the helper
# tools, and shares them with every benchmark. Nothing here asserts.
#
#   bench/run-all.sh <build-dir>
BENCH_BUILD=${1:?usage: bench/run-all.sh <build-dir>}
source "$(dirname "$0")/lib.sh"

bench_header "Ombravista benchmarks: $BENCH_BUILD"
bench_display
bench_tools || echo "  (the whole-program benchmarks need these tools)"
echo "display $DISPLAY (Xvfb 1920x1080x24 + xcompmgr), helper tools in $OMBRA_BENCH_TOOLS"

found=0
for prog in "$BENCH_BUILD"/bench/bench_*; do
  [ -x "$prog" ] || continue
  found=1
  echo
  echo "== $(basename "$prog")"
  "$prog"
  rc=$?
  [ $rc -ne 0 ] && echo "  ($(basename "$prog") ended with status $rc)"
done
[ $found = 1 ] || echo "no bench programs in $BENCH_BUILD/bench (build them: ninja -C $BENCH_BUILD bench/all)"

for script in startup memory cpu key_repaint settings toolbar; do
  echo
  bash "$BENCH_DIR/$script.sh" "$BENCH_BUILD"
done
