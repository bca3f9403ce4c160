#!/usr/bin/env bash
# CPU of the whole process tree over a window of time (utime + stime from /proc/<pid>/stat
# of every process of the tree, before and after), as % of one core, with the default
# settings record (border effect on: the overlay page reports it with "prism-border" and
# the native side draws it). The X server and the compositor are shown beside it.
#
#   bench/cpu.sh <build-dir> [seconds=30]
BENCH_BUILD=${1:?usage: bench/cpu.sh <build-dir> [seconds]}
SECONDS_MEASURED=${2:-30}
# The ring stands still for its first 8 s: measure after that.
SETTLE=10
source "$(dirname "$0")/lib.sh"

bench_header "CPU: whole tree over ${SECONDS_MEASURED} s, % of one core"
bench_launch_program || exit 0
if bench_wait_overlay 20000; then
  sleep "$SETTLE"
  rings=$(bench_count_windows '^border ring ')
  if [ "$rings" -gt 0 ]; then
    echo "  default record (border effect on): $rings border-ring windows visible"
  else
    echo "  default record (border effect on), but no border-ring window is visible: the native side"
    echo "    does not draw the border in this build, so this is the static overlay alone"
  fi
  x_roots=()
  if [ -n "${OMBRA_BENCH_XPIDS:-}" ]; then read -r -a x_roots <<<"$OMBRA_BENCH_XPIDS"; fi
  if [ ${#x_roots[@]} -gt 0 ]; then
    # Both windows at once: the program's tree and the X side (Xvfb, xcompmgr).
    bench_cpu_percent "$SECONDS_MEASURED" "${x_roots[@]}" >"$BENCH_HOME/x.cpu" &
    xjob=$!
  fi
  before=$(bench_ticks "$BENCH_APP")
  app=$(bench_cpu_percent "$SECONDS_MEASURED" "$BENCH_APP")
  after=$(bench_ticks "$BENCH_APP")
  if [ "$rings" -gt 0 ]; then
    echo "  border on:  $app % of one core (target <= 3 %)"
  else
    echo "  default record, no ring drawn: $app % of one core (target with the ring <= 3 %)"
  fi
  # Each process of the tree over the same window.
  awk -v hz="$(getconf CLK_TCK)" -v s="$SECONDS_MEASURED" '
    NR == FNR { b[$1] = $2; next }
    { cmd = "cat /proc/" $1 "/comm 2>/dev/null"; name = ""; cmd | getline name; close(cmd)
      printf "      %-8s %-22s %5.2f %%\n", $1, name, ($2 - ($1 in b ? b[$1] : 0)) / hz / s * 100 }' \
    <(echo "$before") <(echo "$after")
  if [ ${#x_roots[@]} -gt 0 ]; then
    wait "$xjob"
    echo "    beside it, X server + compositor: $(cat "$BENCH_HOME/x.cpu") % (target <= 5 %)"
  fi
else
  echo "  border on:  not measured (target <= 3 %)"
fi
echo "  border off: not measured (target <= 1 %): the settings record lives only in the overlay"
echo "    page's local storage, and nothing outside the pages can set it: no command-line"
echo "    option, environment setting or native command gives the page a record (\"config-changed\""
echo "    comes only from the settings page, which is not built yet)"
bench_stop_tree "$BENCH_APP"
bench_figure cpu_tree "${app:-}" % cpu_x_compositor "$(cat "$BENCH_HOME/x.cpu" 2>/dev/null)" %
