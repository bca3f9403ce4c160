#!/usr/bin/env bash
# Key press to repaint: with the program running on the default record (shortcuts
# control+ArrowUp / control+ArrowDown), presses ctrl+Up and ctrl+Down in turn (through
# XTest, as xdotool does) and times each from sending the press to the first change of the
# screen's centre pixel (the level moves one step). Up and down alternate, so the level
# stays near where it started. Prints the median, then the median of each step on the way,
# from the program's step marks (OMBRA_BENCH_PROBE=steps) lined up with the moment each press was
# sent (a build without the marks gives the whole only). Then the share of a core the pages'
# web process takes over the 2 s after the last press (it rests once the presses are
# handled; a page that kept working after them once froze the settings window):
#   grab     press sent -> the shortcut's press seen by the program (X server, grab, read)
#   to page  -> the event evaluated in the overlay's page (the queue to the pages)
#   page_in  -> the page's first report received (the web process takes the event, the
#               page handles it up to its report of the new level)
#   page_out -> the page's tint report received (the answer to that report, the level
#               stored, the page drawn)
#   tint     -> the tint window filled and flushed (the native listener)
#   screen   -> the pixel changed (X server, compositor, probe's read)
#   web rest -> the web process's CPU over 2 s after the presses, % of one core
#
#   bench/key_repaint.sh <build-dir> [presses=20]
BENCH_BUILD=${1:?usage: bench/key_repaint.sh <build-dir> [presses]}
PRESSES=${2:-20}
source "$(dirname "$0")/lib.sh"

STEPS="grab to_page page_in page_out tint screen"

bench_header "key press to repaint ($PRESSES presses, ctrl+Up and ctrl+Down in turn)"
export OMBRA_BENCH_PROBE=steps
bench_launch_program || exit 0
if bench_wait_overlay 20000; then
  # The page registers its shortcuts once it runs; give it time to settle.
  sleep 3
  marks_from=$(wc -l <"$BENCH_HOME/err.log")
  "$PIXEL_PROBE" keys "$PRESSES" 2000 ctrl+Up ctrl+Down >"$BENCH_HOME/keys.log"
  times=$(awk '$1 == "key_ms" && $2 ~ /^[0-9.]+$/ { print $2 }' "$BENCH_HOME/keys.log")
  misses=$(grep -c 'key_ms timeout' "$BENCH_HOME/keys.log")
  n=$(grep -c . <<<"$times")
  echo "  each (ms): $(tr '\n' ' ' <<<"$times")"
  [ "$misses" -gt 0 ] && echo "  $misses presses changed nothing within 2 s"
  echo "  median: $(bench_median <<<"$times") ms over $n presses (min $(sort -n <<<"$times" | head -1), max $(sort -n <<<"$times" | tail -1)) (target <= 16.7 ms)"
  # The pages' web process (the one child of the program that runs the WebProcess).
  web=""
  for pid in $(bench_tree_pids "$BENCH_APP"); do
    grep -q WebProcess "/proc/$pid/cmdline" 2>/dev/null && web=$pid
  done
  if [ -n "$web" ]; then
    web_rest=$(bench_cpu_percent 2 "$web")
    echo "  web process after the presses: $web_rest % of one core over 2 s (target < 30 %)"
  else
    echo "  web process after the presses: no web process found"
  fi
  # Per press: "<step> <ms>" for each step whose marks all fell between sending and seeing.
  tail -n +"$((marks_from + 1))" "$BENCH_HOME/err.log" | grep '^step ' >"$BENCH_HOME/marks.log"
  awk '
    FNR == NR { n[$2]++; at[$2, n[$2]] = $3; next }
    # The first mark of `name` at or after `from`, or -1.
    function first(name, from,   i) {
      for (i = 1; i <= n[name]; i++) if (at[name, i] >= from) return at[name, i]
      return -1
    }
    $1 == "key_ms" && $3 == "sent" {
      sent = $4; seen = $4 + $2
      g = first("shortcut-pressed", sent)
      d = g < 0 ? -1 : first("delivered:shortcut-triggered", g)
      o = d < 0 ? -1 : first("page-emitted:shortcut-opacity", d)
      r = o < 0 ? -1 : first("page-emitted:overlay-tint", o)
      f = r < 0 ? -1 : first("tint-filled", r)
      if (f < 0 || f > seen + 0.5) next
      printf "grab %.2f\nto_page %.2f\npage_in %.2f\npage_out %.2f\ntint %.2f\nscreen %.2f\n", g - sent, d - g, o - d, r - o, f - r, seen - f
    }' "$BENCH_HOME/marks.log" "$BENCH_HOME/keys.log" >"$BENCH_HOME/steps.log"
  if [ -s "$BENCH_HOME/steps.log" ]; then
    echo "  steps, median over $(grep -c '^grab ' "$BENCH_HOME/steps.log") presses (ms):"
    for s in $STEPS; do
      printf '    %-8s %s\n' "$s" "$(awk -v s="$s" '$1 == s { print $2 }' "$BENCH_HOME/steps.log" | bench_median)"
    done
  else
    echo "  steps: no step marks from this build"
  fi
else
  echo "  not measured (target <= 16.7 ms)"
fi
bench_stop_tree "$BENCH_APP"
bench_figure key_repaint_median "$(grep . <<<"${times:-}" | bench_median)" ms
bench_figure key_repaint_web_rest "${web_rest:-}" %
for s in $STEPS; do
  bench_figure "key_step_$s" "$(awk -v s="$s" '$1 == s { print $2 }' "$BENCH_HOME/steps.log" 2>/dev/null | bench_median)" ms
done
