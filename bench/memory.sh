#!/usr/bin/env bash
# Memory of the whole process tree (the program, its web and network processes and
# anything else below it): the sum of Pss from /proc/<pid>/smaps_rollup, with the overlay
# shown and settled, and then with the toolbar window too when the program opens it; after
# each figure, a table of each process's memory by mapping kind.
#
#   bench/memory.sh <build-dir> [settle_s=5]
BENCH_BUILD=${1:?usage: bench/memory.sh <build-dir> [settle_s]}
SETTLE=${2:-5}
TOOLBAR_WAIT=10
source "$(dirname "$0")/lib.sh"

# Memory by mapping kind for each process of the tree under $1, from /proc/<pid>/smaps
# (PSS, MiB), one row per process and one for the tree:
#   GL      Mesa (gallium/llvmpipe and LLVM), EGL/GL/GLX, glapi, gbm, drm, epoxy, /dev/dri
#   WebKit  libwebkit2gtk, libjavascriptcoregtk and WebKit's helper programs
#   heap    [heap] and anonymous memory: malloc arenas, large buffers, the JS heap, stacks
#   pixels  shared memory: memfd, /dev/shm and X shared-memory (SYSV) segments
#   speech  speech libraries (spiel, flite, espeak, speech-dispatcher, piper)
#   other   every other file mapping: the program, GTK, cairo, fonts, ICU data, ...
# and the process's private memory (USS: its pages no other process maps), which does not
# move with what other programs on the machine share with it.
bench_memory_table() {
  local pid name rows=""
  for pid in $(bench_tree_pids "$1"); do
    name=$(cat "/proc/$pid/comm" 2>/dev/null) || continue
    rows+=$(awk -v pid="$pid" -v name="$name" '
      function kind(path) {
        if (path ~ /libgallium|libLLVM|libEGL|libGLX|libGL\.|libGLESv|libglapi|libgbm|libdrm|\/dri\/|libepoxy|\/dev\/dri/) return 1
        if (path ~ /libwebkit2gtk|libjavascriptcoregtk|WebKit(Web|Network|GPU)Process|webkit2gtk-4/) return 2
        if (path ~ /^\/memfd:|^\/dev\/shm\/|^\/?SYSV/) return 4
        if (path ~ /libspiel|libflite|libespeak|libspeechd|libpiper/) return 5
        if (path == "" || path ~ /^\[/) return 3
        return 6
      }
      /^[0-9a-f]+-[0-9a-f]+ / { path = ""; for (i = 6; i <= NF; i++) path = path (i > 6 ? " " : "") $i; k = kind(path); next }
      /^Pss:/ { kib[k] += $2 }
      /^Private_(Clean|Dirty):/ { kib[7] += $2 }
      END { if (NR) { printf "%s %s", pid, name; for (k = 1; k <= 7; k++) printf " %d", kib[k]; print "" } }' \
      "/proc/$pid/smaps" 2>/dev/null)$'\n'
  done
  awk 'function row(p, n, a,   k, t) { printf "    %-8s %-18s", p, n; t = 0
         for (k = 1; k <= 6; k++) { printf " %7.1f", a[k] / 1024; t += a[k] }; printf " %7.1f %8.1f\n", t / 1024, a[7] / 1024 }
    BEGIN { printf "    %-8s %-18s %7s %7s %7s %7s %7s %7s %7s %8s\n", "pid", "process", "GL", "WebKit", "heap", "pixels", "speech",
            "other", "all", "private" }
    NF == 9 { for (k = 1; k <= 7; k++) { a[k] = $(k + 2); s[k] += a[k] }; row($1, $2, a) }
    END { row("", "tree", s) }' <<<"$rows"
}

bench_header "memory: whole-tree PSS"
bench_launch_program || exit 0
if bench_wait_overlay 20000; then
  sleep "$SETTLE"
  if [ "$(bench_count_windows '^Accessibility Tool$')" -gt 0 ]; then
    echo "  (the toolbar opens with the overlay at start: no figure for the overlay alone)"
    bench_report_pss "$BENCH_APP" "overlay + toolbar, ${SETTLE} s after the overlay's first paint" 215 pss_overlay_toolbar
    bench_memory_table "$BENCH_APP"
    bench_stop_tree "$BENCH_APP"
    exit 0
  fi
  bench_report_pss "$BENCH_APP" "overlay shown, ${SETTLE} s after its first paint" 200
  bench_memory_table "$BENCH_APP"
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
  bench_report_pss "$BENCH_APP" "overlay + toolbar, ${SETTLE} s after the toolbar showed" 215 pss_overlay_toolbar
  bench_memory_table "$BENCH_APP"
else
  echo "  overlay + toolbar: not measured: no toolbar window (\"Accessibility Tool\") showed within ${TOOLBAR_WAIT} s"
  echo "    of the overlay (the program does not open it at start yet) (target <= 215 MiB)"
fi
bench_stop_tree "$BENCH_APP"
