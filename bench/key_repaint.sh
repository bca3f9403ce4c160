#!/usr/bin/env bash
# Key press to repaint: with the program running on the default record (shortcuts
# control+ArrowUp / control+ArrowDown), presses ctrl+Up and ctrl+Down in turn (through
# XTest, as xdotool does) and times each from sending the press to the first change of the
# screen's centre pixel (the level moves one step). Up and down alternate, so the level
# stays near where it started. Prints the median.
#
#   bench/key_repaint.sh <build-dir> [presses=20]
BENCH_BUILD=${1:?usage: bench/key_repaint.sh <build-dir> [presses]}
PRESSES=${2:-20}
source "$(dirname "$0")/lib.sh"

bench_header "key press to repaint ($PRESSES presses, ctrl+Up and ctrl+Down in turn)"
bench_launch_program || exit 0
if bench_wait_overlay 20000; then
  # The page registers its shortcuts once it runs; give it time to settle.
  sleep 3
  "$PIXEL_PROBE" keys "$PRESSES" 2000 ctrl+Up ctrl+Down >"$BENCH_HOME/keys.log"
  times=$(awk '$1 == "key_ms" && $2 ~ /^[0-9.]+$/ { print $2 }' "$BENCH_HOME/keys.log")
  misses=$(grep -c 'key_ms timeout' "$BENCH_HOME/keys.log")
  n=$(grep -c . <<<"$times")
  echo "  each (ms): $(tr '\n' ' ' <<<"$times")"
  [ "$misses" -gt 0 ] && echo "  $misses presses changed nothing within 2 s"
  echo "  median: $(bench_median <<<"$times") ms over $n presses (min $(sort -n <<<"$times" | head -1), max $(sort -n <<<"$times" | tail -1)) (target <= 33 ms)"
else
  echo "  not measured (target <= 33 ms)"
fi
bench_stop_tree "$BENCH_APP"
bench_figure key_repaint_median "$(grep . <<<"${times:-}" | bench_median)" ms
