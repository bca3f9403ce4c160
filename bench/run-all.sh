#!/usr/bin/env bash
# Runs every benchmark and prints all figures: the bench programs of a build
# (<build-dir>/bench/bench_*), then the whole-program benchmarks (start-up, memory, CPU,
# key press to repaint, the settings window, its 200 openings, the toolbar) against
# <build-dir>/ombravista.
# With a second build (the one before a change), runs each benchmark for both builds in
# turn, OMBRA_BENCH_RUNS times each (default 2), the order of the two swapped every run so
# neither always goes first, on the same display and with the same scripts and tools (this
# checkout's), so the two differ only by the program measured.
# Starts one private X display (Xvfb 1920x1080x24 + xcompmgr, with a backdrop window), one
# session bus and the helper tools, and shares them with every benchmark. Ends with one
# table: each figure (from the "FIGURE <name> <value> <unit>" lines the benches print), the
# median over the runs of each build, the goal, and the 1-minute load averages at the
# moments it was printed. Nothing here asserts.
#
# OMBRA_BENCH_ONLY="key_repaint bench_shell_ipc_roundtrip ..." runs only the benchmarks
# named (scripts by their name without .sh, bench programs by their file name).
#
#   bench/run-all.sh <build-dir> [<before-build-dir>]
BENCH_BUILD=${1:?usage: bench/run-all.sh <build-dir> [<before-build-dir>]}
BEFORE_BUILD=${2:-}
RUNS=${OMBRA_BENCH_RUNS:-2}
if [ -n "$BEFORE_BUILD" ]; then
  BEFORE_BUILD=$(cd "$BEFORE_BUILD" && pwd) || exit 2
fi
source "$(dirname "$0")/lib.sh"

bench_header "Ombravista benchmarks: $BENCH_BUILD${BEFORE_BUILD:+ against $BEFORE_BUILD}, $RUNS run(s) each"
bench_display
bench_tools || echo "  (the whole-program benchmarks need these tools)"
echo "display $DISPLAY (Xvfb 1920x1080x24 + xcompmgr), helper tools in $OMBRA_BENCH_TOOLS"

# "<side> <name> <value> <unit> <load average>" for every FIGURE line seen.
FIGURES="$E2E_TMP/figures"
: >"$FIGURES"
# Passes a bench's output through, noting its FIGURE lines for `side` with the load then.
note_figures() {
  local side=$1 line
  while IFS= read -r line; do
    printf '%s\n' "$line"
    if [[ $line == FIGURE\ * ]]; then
      printf '%s %s %s\n' "$side" "${line#FIGURE }" "$(cut -d' ' -f1 /proc/loadavg)" >>"$FIGURES"
    fi
  done
}

wanted() { [ -z "${OMBRA_BENCH_ONLY:-}" ] || [[ " $OMBRA_BENCH_ONLY " == *" $1 "* ]]; }

# The sides of run `run`: "after" alone, or both, the first one swapped every run.
sides_of_run() {
  if [ -z "$BEFORE_BUILD" ]; then
    echo after
  elif [ $(($1 % 2)) = 1 ]; then
    echo before after
  else
    echo after before
  fi
}
build_of() { if [ "$1" = before ]; then echo "$BEFORE_BUILD"; else echo "$BENCH_BUILD"; fi; }

# The bench programs: those of the build measured, and for the build before the ones of
# the same name it has.
programs=()
for prog in "$BENCH_BUILD"/bench/bench_*; do
  [ -x "$prog" ] && wanted "$(basename "$prog")" && programs+=("$(basename "$prog")")
done
[ -n "${OMBRA_BENCH_ONLY:-}" ] || [ ${#programs[@]} -gt 0 ] ||
  echo "no bench programs in $BENCH_BUILD/bench (build them: ninja -C $BENCH_BUILD bench/all)"
scripts=()
for script in startup memory cpu key_repaint settings settings_cycles toolbar reaction; do
  wanted "$script" && scripts+=("$script")
done

for run in $(seq "$RUNS"); do
  for name in "${programs[@]}"; do
    for side in $(sides_of_run "$run"); do
      prog="$(build_of "$side")/bench/$name"
      echo
      echo "== $name ($side, run $run)"
      if [ ! -x "$prog" ]; then
        echo "  (not in the $side build)"
        continue
      fi
      "$prog" 2>&1 | note_figures "$side"
      rc=${PIPESTATUS[0]}
      [ "$rc" -ne 0 ] && echo "  ($name ended with status $rc)"
    done
  done
  for script in "${scripts[@]}"; do
    for side in $(sides_of_run "$run"); do
      echo
      echo "== $script ($side, run $run)"
      bash "$BENCH_DIR/$script.sh" "$(build_of "$side")" 2>&1 | note_figures "$side"
    done
  done
done

# The ring and the wave, frame by frame, against the build before (once: it compares pixels,
# not times).
if [ -n "$BEFORE_BUILD" ] && wanted frames; then
  echo
  echo "== frames (after against before)"
  bash "$BENCH_DIR/frames.sh" "$BENCH_BUILD" "$BEFORE_BUILD" 2>&1 | note_figures after
fi

# The goal of each figure; figures without one are listed after these, in the order seen.
goals=(
  "pss_overlay_toolbar|PSS, overlay + toolbar|<= 215 MiB"
  "cpu_tree|CPU, default record, tree|<= 2 %"
  "cpu_x_compositor|CPU, X server + compositor|<= 2.5 %"
  "cpu_tree_border_off|CPU, border effect off, tree|<= 1 %"
  "toolbar_shown_cost|toolbar shown vs hidden, tree + X|<= +0.8 %"
  "key_repaint_median|key press -> repaint, median|<= 16.7 ms"
  "key_repaint_web_rest|web process CPU over 2 s after the presses|< 30 %"
  "settings_first_frame_median|settings: click -> first frame, median|<= 150 ms"
  "settings_first_frame_max|settings: click -> first frame, slowest|<= 150 ms"
  "settings_pss_added|settings window open: PSS added|<= 25 MiB"
  "settings_cycles_pss_growth|settings: 200 openings, PSS growth|<= 10 MiB"
  "ipc_roundtrip_median|IPC round trip, median|<= 0.5 ms at load <= 2"
  "download_events_ratio|download, every event to a page / curl|>= 0.9 x at load <= 2"
  "startup_page_paint_ratio|start-up: page's first paint / bare view|<= 1.1 x"
  "frames_beyond_1|ring and wave frames, pixels off by more than 1|0 pixels"
)

# "<median> <unit>" of the figure `name` for `side` over the runs ("-" when none).
median_of() {
  local side=$1 name=$2 values unit
  values=$(awk -v s="$side" -v n="$name" '$1 == s && $2 == n && $3 != "-" { print $3 }' "$FIGURES")
  unit=$(awk -v n="$name" '$2 == n { u = $4 } END { print u }' "$FIGURES")
  if [ -z "$values" ]; then
    echo "-"
  else
    echo "$(bench_median <<<"$values") $unit ($(grep -c . <<<"$values"))"
  fi
}
loads_of() {
  awk -v n="$1" '$2 == n { printf "%s%s", sep, $5; sep = " " }' "$FIGURES"
}

echo
echo "== summary over $RUNS run(s) (load average now $(cut -d' ' -f1-3 /proc/loadavg); the median is followed by the number of runs"
echo "   that gave a value; \"loads\" are the 1-minute load averages when the figure was printed, in the order of the runs)"
printf '  %-34s %-30s %-18s %-18s %-22s %s\n' figure name before after goal loads
row() {
  local name=$1 title=$2 goal=$3 before=-
  [ -n "$BEFORE_BUILD" ] && before=$(median_of before "$name")
  printf '  %-34s %-30s %-18s %-18s %-22s %s\n' "$title" "$name" "$before" "$(median_of after "$name")" "$goal" \
    "$(loads_of "$name")"
}
known=" "
for g in "${goals[@]}"; do
  IFS='|' read -r name title goal <<<"$g"
  known+="$name "
  row "$name" "$title" "$goal"
done
for name in $(awk '!seen[$2]++ { print $2 }' "$FIGURES"); do
  [[ $known == *" $name "* ]] && continue
  row "$name" "" ""
done
