#!/usr/bin/env bash
# The settings window, side by side in one run of the program (with a tray host):
#  - tray click to the window's first frame: from the left click on the tray icon (sent
#    through XTest by the pixel probe itself) to the first colour of the page at a pixel inside where the window opens
#    (its sidebar logo, at 130,72 of a window at 0,0: no window manager places it elsewhere),
#    the empty window's own colours not counted;
#    the window is then closed with its own close button and the next run begins;
#  - the opening step by step, from the same click (OMBRA_BENCH_PROBE=window=settings: the
#    program prints each step on the monotonic clock the pixel probe reads): the click
#    reaches the program (open), the window is built (build), its page's load starts
#    (load-started) and commits (load-committed), the window is shown (shown), mapped
#    (mapped) and drawn for the first time (drawn), its page's load ends (load-finished), the
#    web view first draws the page (page-drawn), the page's first message arrives
#    (page-message: its first render is done); then the first frame on the screen
#    (first-frame); and the longest the program's main loop was held in one go in the
#    opening's first 3 s (stall, with when it began: a window drawn at once must not hold
#    the loop while its page comes up). A build that prints no steps shows "-";
#  - the PSS the open window adds to the whole tree (window open and idle, against the
#    same run before it was first opened);
#  - the whole tree's CPU with the window open and idle (its splash gone) against the same
#    run with the window closed, in turns.
#
#   bench/settings.sh <build-dir> [runs=7] [cpu_seconds=20; 0: no CPU figures]
BENCH_BUILD=${1:?usage: bench/settings.sh <build-dir> [runs] [cpu_seconds]}
RUNS=${2:-7}
CPU_SECONDS=${3:-20}
# After the splash (2.2 s) and the page's opening work.
SETTLE=5
PROBE_X=130 PROBE_Y=72
# The colours of the window before its page has painted (the toolkit's window background,
# the web view's white): the first frame is the first other colour there.
UNPAINTED=f6f5f4,ffffff
# The close button: the last 52 px of the 50 px high title bar of the 800 px wide window.
CLOSE_X=774 CLOSE_Y=25
source "$(dirname "$0")/lib.sh"

bench_header "settings window: tray click to first frame ($RUNS runs), added PSS, idle CPU (${CPU_SECONDS} s each)"
command -v trayer >/dev/null || { echo "  trayer is not installed: skipped"; exit 0; }
bench_display
e2e_start_tray
bench_tools || exit 0
bench_need_program || exit 0
bench_fresh_home
export OMBRA_BENCH_PROBE=window=settings
bench_start_app
unset OMBRA_BENCH_PROBE
bench_wait_overlay 20000 || { bench_stop_tree "$BENCH_APP"; exit 0; }
e2e_wait_tray_icon
for _ in $(seq 100); do [ "$(bench_count_windows '^Accessibility Tool$')" -gt 0 ] && break; sleep 0.1; done
sleep "$SETTLE"

hex_at() { "$PIXEL_PROBE" get "$PROBE_X" "$PROBE_Y" | awk '{ printf "%02x%02x%02x", $1, $2, $3 }'; }
settings_shown() { [ "$(bench_count_windows '^Settings$')" -gt 0 ]; }

pss_kib() { bench_tree_pss "$BENCH_APP" | awk '{ s += $3 } END { print s }'; }
# The tree's private memory (USS, KiB): what the tree alone holds, whatever other programs
# on the machine map the same libraries (which moves PSS).
uss_kib() {
  local pid
  for pid in $(bench_tree_pids "$BENCH_APP"); do
    awk '/^Private_(Clean|Dirty):/ { s += $2 } END { print s + 0 }' "/proc/$pid/smaps_rollup" 2>/dev/null
  done | awk '{ s += $1 } END { print s + 0 }'
}
pss_before=$(pss_kib)
uss_before=$(uss_kib)
pss_lines_before=$(bench_tree_pss "$BENCH_APP")
cpu_closed=()
cpu_open=()
times=()
STEPS="open build load-started load-committed shown mapped drawn load-finished page-drawn page-message"
declare -A step_times=()  # step -> "ms ms ..." over the runs
stalls=()
pss_open=""
before_hex=$(hex_at)
for run in $(seq "$RUNS"); do
  # Closed, idle: the tree as it runs without the window.
  if [ "$run" -le 2 ] && [ "$CPU_SECONDS" != 0 ]; then cpu_closed+=("$(bench_cpu_percent "$CPU_SECONDS" "$BENCH_APP")"); fi
  xdotool mousemove --sync "$E2E_ICON_X" "$E2E_ICON_Y"
  trace_from=$(($(wc -l <"$BENCH_HOME/err.log") + 1))
  # The probe clicks itself, so the time starts at the click (not at the start of a program
  # that would send it).
  out=$(PIXEL_PROBE_CLICK=1 PIXEL_PROBE_AT="$PROBE_X $PROBE_Y" PIXEL_PROBE_NOT_YET="$UNPAINTED" \
    "$PIXEL_PROBE" first-frame "$before_hex" 10000 -- sleep 30)
  ms=$(awk '$1 == "first_frame_ms" && $2 ~ /^[0-9.]+$/ { print $2 }' <<<"$out")
  if [ -n "$ms" ]; then
    times+=("$ms")
    printf '  run %d: tray click to first frame %8.1f ms  (pixel then #%s)\n' "$run" "$ms" "$(awk '$1 == "first_frame_ms" { print $3 }' <<<"$out")"
  else
    echo "  run $run: no first frame ($out)"
  fi
  for _ in $(seq 100); do settings_shown && break; sleep 0.1; done
  sleep "$SETTLE"
  # This opening's steps, from the click.
  started=$(awk '$1 == "started_at_ms" { print $2 }' <<<"$out")
  if [ -n "$started" ]; then
    steps=$(tail -n +"$trace_from" "$BENCH_HOME/err.log" |
      awk -v t0="$started" '$1 == "bench-trace" && !($2 in seen) { seen[$2] = 1; printf "%s %.1f\n", $2, $3 - t0 }')
    line=""
    for step in $STEPS; do
      v=$(awk -v s="$step" '$1 == s { print $2 }' <<<"$steps")
      [ -n "$v" ] && step_times[$step]+="$v "
      line+=" $step ${v:--}"
    done
    [ -n "$steps" ] && echo "    steps (ms from the click):$line"
    stall=$(tail -n +"$trace_from" "$BENCH_HOME/err.log" |
      awk -v t0="$started" '$1 == "bench-stall" { printf "%.1f %.1f\n", $2, $3 - t0; exit }')
    if [ -n "$stall" ]; then
      stalls+=("${stall%% *}")
      echo "    longest main-loop stall: ${stall%% *} ms, from ${stall##* } ms after the click"
    fi
  fi
  if [ "$run" = 1 ]; then
    pss_open=$(pss_kib)
    uss_open=$(uss_kib)
    pss_lines_open=$(bench_tree_pss "$BENCH_APP")
  fi
  if [ "$run" -le 2 ] && [ "$CPU_SECONDS" != 0 ]; then cpu_open+=("$(bench_cpu_percent "$CPU_SECONDS" "$BENCH_APP")"); fi
  xdotool mousemove --sync "$CLOSE_X" "$CLOSE_Y" click 1
  for _ in $(seq 100); do settings_shown || break; sleep 0.1; done
  settings_shown && { echo "  the close button did not close the window: stopped"; break; }
  sleep 1
done

first_median=$(printf '%s\n' "${times[@]}" | grep . | bench_median)
first_min=$(printf '%s\n' "${times[@]}" | grep . | sort -n | head -1)
first_max=$(printf '%s\n' "${times[@]}" | grep . | sort -n | tail -1)
echo "  tray click to first frame: median $first_median ms (min ${first_min:--}, max ${first_max:--})" \
  "over ${#times[@]} of $RUNS runs (target <= 150 ms in every run)"
echo "  the opening step by step, medians over the runs (ms from the click):"
step_figures=()
for step in $STEPS; do
  m=$(tr ' ' '\n' <<<"${step_times[$step]:-}" | grep . | bench_median)
  printf '    %-16s %8s\n' "$step" "$m"
  step_figures+=("settings_step_${step//-/_}_ms" "$m" ms)
done
printf '    %-16s %8s\n' first-frame "$first_median"
stall_median=$(printf '%s\n' "${stalls[@]}" | grep . | bench_median)
stall_max=$(printf '%s\n' "${stalls[@]}" | grep . | sort -n | tail -1)
echo "  longest main-loop stall of each opening: median ${stall_median:--} ms, max ${stall_max:--} ms"
if [ -n "$pss_open" ]; then
  pss_added=$(awk -v a="$pss_before" -v b="$pss_open" 'BEGIN { printf "%.1f", (b - a) / 1024 }')
  uss_added=$(awk -v a="$uss_before" -v b="$uss_open" 'BEGIN { printf "%.1f", (b - a) / 1024 }')
  awk -v a="$pss_before" -v b="$pss_open" 'BEGIN {
    printf "  PSS, whole tree: %.1f MiB before the window, %.1f MiB with it open and idle: +%.1f MiB (target <= 25 MiB)\n",
      a / 1024, b / 1024, (b - a) / 1024 }'
  echo "  private memory (USS), whole tree: +$uss_added MiB with the window"
  # Per process: before and with the window.
  join -a 2 <(sort <<<"$pss_lines_before") <(sort <<<"$pss_lines_open") |
    awk 'NF == 5 { printf "    %-8s %-22s %7.1f -> %7.1f MiB\n", $1, $2, $3 / 1024, $5 / 1024 }
         NF == 3 { printf "    %-8s %-22s     new -> %7.1f MiB\n", $1, $2, $3 / 1024 }'
fi
if [ ${#cpu_open[@]} -gt 0 ]; then
  mc=$(printf '%s\n' "${cpu_closed[@]}" | bench_median)
  mo=$(printf '%s\n' "${cpu_open[@]}" | bench_median)
  echo "  CPU, whole tree, % of one core: closed ${cpu_closed[*]} / open and idle ${cpu_open[*]}"
  awk -v c="$mc" -v o="$mo" 'BEGIN { printf "  median closed %.2f %%, open %.2f %%: %+.2f %% with the window (target <= +1 %%)\n", c, o, o - c }'
fi
echo "  machine load average after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
bench_figure settings_first_frame_median "$first_median" ms settings_first_frame_min "$first_min" ms \
  settings_first_frame_max "$first_max" ms "${step_figures[@]}" settings_main_loop_stall_median "$stall_median" ms \
  settings_main_loop_stall_max "$stall_max" ms settings_pss_added "${pss_added:-}" MiB \
  settings_uss_added "${uss_added:-}" MiB
bench_stop_tree "$BENCH_APP"
