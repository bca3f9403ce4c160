#!/usr/bin/env bash
# CPU of the whole process tree over a window of time (utime + stime from /proc/<pid>/stat
# of every process of the tree, before and after), as % of one core, with the default
# settings record (border effect on: the overlay page reports it with "prism-border" and
# the native side draws it), then again with a stored record that turns the border effect
# off. The X server and the compositor are shown beside each.
#
#   bench/cpu.sh <build-dir> [seconds=30]
BENCH_BUILD=${1:?usage: bench/cpu.sh <build-dir> [seconds]}
SECONDS_MEASURED=${2:-30}
# The ring stands still for its first 8 s: measure after that.
SETTLE=10
source "$(dirname "$0")/lib.sh"

bench_header "CPU: whole tree over ${SECONDS_MEASURED} s, % of one core"

# One measurement of a fresh start: $1 is "on" (the default record) or "off" (a stored
# record with the border effect off). Sets APP_CPU and X_CPU ("" when not measured).
measure() {
  local border=$1 target=$2
  APP_CPU="" X_CPU=""
  bench_display
  bench_tools || return 1
  bench_need_program || return 1
  bench_fresh_home
  if [ "$border" = off ]; then e2e_local_storage omvst-cfg '{"isPrismEnabled":false}'; fi
  bench_start_app
  if ! bench_wait_overlay 20000; then
    echo "  border $border: not measured (target <= $target %)"
    bench_stop_tree "$BENCH_APP"
    return 0
  fi
  sleep "$SETTLE"
  local rings
  rings=$(bench_count_windows '^border ring ')
  if [ "$border" = on ] && [ "$rings" -eq 0 ]; then
    echo "  default record (border effect on), but no border-ring window is visible: the native side"
    echo "    does not draw the border in this build, so this is the static overlay alone"
  elif [ "$border" = off ] && [ "$rings" -gt 0 ]; then
    echo "  stored record with the border effect off, yet $rings border-ring windows are visible"
  fi
  local x_roots=() xjob=""
  if [ -n "${OMBRA_BENCH_XPIDS:-}" ]; then read -r -a x_roots <<<"$OMBRA_BENCH_XPIDS"; fi
  if [ ${#x_roots[@]} -gt 0 ]; then
    # Both windows at once: the program's tree and the X side (Xvfb, xcompmgr).
    bench_cpu_percent "$SECONDS_MEASURED" "${x_roots[@]}" >"$BENCH_HOME/x.cpu" &
    xjob=$!
  fi
  local before after
  before=$(bench_ticks "$BENCH_APP")
  APP_CPU=$(bench_cpu_percent "$SECONDS_MEASURED" "$BENCH_APP")
  after=$(bench_ticks "$BENCH_APP")
  if [ "$border" = on ]; then
    echo "  default record (border effect on, $rings border-ring windows visible): $APP_CPU % of one core (target <= $target %)"
  else
    echo "  stored record with the border effect off: $APP_CPU % of one core (target <= $target %)"
  fi
  # Each process of the tree over the same window.
  awk -v hz="$(getconf CLK_TCK)" -v s="$SECONDS_MEASURED" '
    NR == FNR { b[$1] = $2; next }
    { cmd = "cat /proc/" $1 "/comm 2>/dev/null"; name = ""; cmd | getline name; close(cmd)
      printf "      %-8s %-22s %5.2f %%\n", $1, name, ($2 - ($1 in b ? b[$1] : 0)) / hz / s * 100 }' \
    <(echo "$before") <(echo "$after")
  if [ -n "$xjob" ]; then
    wait "$xjob"
    X_CPU=$(cat "$BENCH_HOME/x.cpu")
    echo "    beside it, X server + compositor: $X_CPU % (target <= 5 %)"
  fi
  bench_stop_tree "$BENCH_APP"
}

measure on 3 || exit 0
on_cpu=$APP_CPU on_x=$X_CPU
measure off 1
bench_figure cpu_tree "$on_cpu" % cpu_x_compositor "$on_x" % cpu_tree_border_off "$APP_CPU" %
