#!/usr/bin/env bash
# Memory of the whole process tree (the program, its web and network processes and
# anything else below it): the sum of Pss from /proc/<pid>/smaps_rollup, with the overlay
# shown and settled, and then with the toolbar window too when the program opens it.
#
#   bench/memory.sh <build-dir> [settle_s=5]
BENCH_BUILD=${1:?usage: bench/memory.sh <build-dir> [settle_s]}
SETTLE=${2:-5}
TOOLBAR_WAIT=10
source "$(dirname "$0")/lib.sh"

bench_header "memory: whole-tree PSS"
bench_launch_program || exit 0
if bench_wait_overlay 20000; then
  sleep "$SETTLE"
  if [ "$(bench_count_windows '^Accessibility Tool$')" -gt 0 ]; then
    echo "  (the toolbar opens with the overlay at start: no figure for the overlay alone)"
    bench_report_pss "$BENCH_APP" "overlay + toolbar, ${SETTLE} s after the overlay's first paint" 230 pss_overlay_toolbar
    bench_stop_tree "$BENCH_APP"
    exit 0
  fi
  bench_report_pss "$BENCH_APP" "overlay shown, ${SETTLE} s after its first paint" 200
else
  echo "  overlay: not measured"
fi

# The toolbar ("Accessibility Tool", label "accessibility") exists only when the setup
# opens it.
toolbar=0
for _ in $(seq $((TOOLBAR_WAIT * 10))); do
  [ "$(bench_count_windows '^Accessibility Tool$')" -gt 0 ] && { toolbar=1; break; }
  sleep 0.1
done
if [ $toolbar = 1 ]; then
  sleep "$SETTLE"
  bench_report_pss "$BENCH_APP" "overlay + toolbar, ${SETTLE} s after the toolbar showed" 230 pss_overlay_toolbar
else
  echo "  overlay + toolbar: not measured: no toolbar window (\"Accessibility Tool\") showed within ${TOOLBAR_WAIT} s"
  echo "    of the overlay (the program does not open it at start yet) (target <= 230 MiB)"
fi
bench_stop_tree "$BENCH_APP"
