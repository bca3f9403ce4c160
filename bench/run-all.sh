#!/usr/bin/env bash
# Runs every benchmark and prints all figures: the bench programs of the build
# (<build-dir>/bench/bench_*), then the whole-program benchmarks (start-up, memory, CPU,
# key press to repaint, the settings window, the toolbar) against <build-dir>/ombravista.
# Starts one private X display (Xvfb 1920x1080x24 + xcompmgr, with a backdrop window), one
# session bus and the helper tools, and shares them with every benchmark. Ends with a
# summary table of the resource figures (figure, measured, target, the load average when
# it was measured), gathered from the "FIGURE <name> <value> <unit>" line each bench
# prints. Nothing here asserts.
#
#   bench/run-all.sh <build-dir>
BENCH_BUILD=${1:?usage: bench/run-all.sh <build-dir>}
source "$(dirname "$0")/lib.sh"

bench_header "Ombravista benchmarks: $BENCH_BUILD"
bench_display
bench_tools || echo "  (the whole-program benchmarks need these tools)"
echo "display $DISPLAY (Xvfb 1920x1080x24 + xcompmgr), helper tools in $OMBRA_BENCH_TOOLS"

# "<name> <value> <unit> <load average>" for every FIGURE line seen.
FIGURES="$E2E_TMP/figures"
: >"$FIGURES"
# Passes a bench's output through, noting its FIGURE lines with the load average then.
note_figures() {
  local line
  while IFS= read -r line; do
    printf '%s\n' "$line"
    if [[ $line == FIGURE\ * ]]; then
      printf '%s %s\n' "${line#FIGURE }" "$(cut -d' ' -f1 /proc/loadavg)" >>"$FIGURES"
    fi
  done
}

found=0
for prog in "$BENCH_BUILD"/bench/bench_*; do
  [ -x "$prog" ] || continue
  found=1
  echo
  echo "== $(basename "$prog")"
  "$prog" 2>&1 | note_figures
  rc=${PIPESTATUS[0]}
  [ "$rc" -ne 0 ] && echo "  ($(basename "$prog") ended with status $rc)"
done
[ $found = 1 ] || echo "no bench programs in $BENCH_BUILD/bench (build them: ninja -C $BENCH_BUILD bench/all)"

for script in startup memory cpu key_repaint settings toolbar; do
  echo
  bash "$BENCH_DIR/$script.sh" "$BENCH_BUILD" 2>&1 | note_figures
done

# The summary: the figures of the resources at rest, then any other figure printed.
echo
echo "== summary (load average now $(cut -d' ' -f1-3 /proc/loadavg); \"load\" is the 1-minute load when the figure was printed)"
printf '  %-42s %12s  %-24s %s\n' figure measured target load
row() {
  local name=$1 title=$2 target=$3 found
  found=$(awk -v n="$name" '$1 == n { v = $2 " " $3; l = $4 } END { if (v != "") print v "|" l }' "$FIGURES")
  if [ -n "$found" ]; then
    local value=${found%|*} load=${found#*|}
    [ "${value%% *}" = - ] && value="not measured"
    printf '  %-42s %12s  %-24s %s\n' "$title" "$value" "$target" "$load"
  else
    printf '  %-42s %12s  %-24s\n' "$title" "not printed" "$target"
  fi
}
row pss_overlay_toolbar "PSS, overlay + toolbar" "<= 215 MiB (200)"
row cpu_tree "CPU, default record, tree" "<= 3 %"
row cpu_x_compositor "CPU, X server + compositor" "<= 5 %"
row cpu_tree_border_off "CPU, border effect off, tree" "<= 1 %"
row key_repaint_median "key press -> repaint, median" "<= 33 ms"
row ipc_roundtrip_median "IPC round trip, median" "<= 0.5 ms at load <= 2"
row download_events_ratio "download, every event to a page / curl" ">= 0.9 x at load <= 2"
row startup_page_paint_ratio "start-up: page's first paint / bare view" "<= 1.1 x"
known=" pss_overlay_toolbar cpu_tree cpu_x_compositor cpu_tree_border_off key_repaint_median ipc_roundtrip_median download_events_ratio startup_page_paint_ratio "
awk -v known="$known" 'index(known, " " $1 " ") == 0 { printf "  %-42s %12s  %-24s %s\n", $1, $2 " " $3, "", $4 }' "$FIGURES"
