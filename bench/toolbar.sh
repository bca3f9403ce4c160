#!/usr/bin/env bash
# What the accessibility toolbar costs the running program: two runs side by side with the
# default record (border effect on), one with the toolbar shown and its wave animating, one
# with the stored switch off (the page hides its window right after the start). Each prints
# the whole tree's CPU over the same time as % of one core, with the X server and the
# compositor beside it, and the tree's PSS; then the differences.
#
# The two runs alternate, `pairs` times; the figures are the medians.
#
#   bench/toolbar.sh <build-dir> [seconds=30] [pairs=2]
BENCH_BUILD=${1:?usage: bench/toolbar.sh <build-dir> [seconds] [pairs]}
SECONDS_MEASURED=${2:-30}
PAIRS=${3:-2}
# The border ring stands still for its first 8 s and the wave settles: measure after that.
SETTLE=10
source "$(dirname "$0")/lib.sh"

bench_header "toolbar: whole tree over ${SECONDS_MEASURED} s, shown against hidden"
bench_display
bench_tools || exit 0
bench_need_program || exit 0
x_roots=()
if [ -n "${OMBRA_BENCH_XPIDS:-}" ]; then read -r -a x_roots <<<"$OMBRA_BENCH_XPIDS"; fi

# One run: prints "cpu x_cpu pss_mib toolbar_visible".
measure_run() {
  local switch=$1
  bench_fresh_home
  if [ -n "$switch" ]; then e2e_local_storage omvst-accessibility "$switch"; fi
  bench_start_app
  bench_wait_overlay 20000 >/dev/null || { echo "- - - -"; bench_stop_tree "$BENCH_APP"; return; }
  sleep "$SETTLE"
  local shown x_cpu="-" app pss
  shown=$(bench_count_windows '^Accessibility Tool$')
  if [ ${#x_roots[@]} -gt 0 ]; then
    bench_cpu_percent "$SECONDS_MEASURED" "${x_roots[@]}" >"$BENCH_HOME/x.cpu" &
    local xjob=$!
  fi
  app=$(bench_cpu_percent "$SECONDS_MEASURED" "$BENCH_APP")
  if [ ${#x_roots[@]} -gt 0 ]; then
    wait "$xjob"
    x_cpu=$(cat "$BENCH_HOME/x.cpu")
  fi
  pss=$(bench_tree_pss "$BENCH_APP" | awk '{ s += $3 } END { printf "%.1f", s / 1024 }')
  echo "$app $x_cpu $pss $shown"
  bench_stop_tree "$BENCH_APP"
}

: >"$E2E_TMP/on.runs"
: >"$E2E_TMP/off.runs"
for pair in $(seq "$PAIRS"); do
  on=$(measure_run "")
  off=$(measure_run false)
  echo "  pair $pair: shown $on | hidden $off   (tree %, X server + compositor %, PSS MiB, toolbar windows visible)"
  echo "$on" >>"$E2E_TMP/on.runs"
  echo "$off" >>"$E2E_TMP/off.runs"
done
column_median() { awk -v c="$2" '$c != "-" { print $c }' "$1" | bench_median; }
on_cpu=$(column_median "$E2E_TMP/on.runs" 1) on_x=$(column_median "$E2E_TMP/on.runs" 2) on_pss=$(column_median "$E2E_TMP/on.runs" 3)
off_cpu=$(column_median "$E2E_TMP/off.runs" 1) off_x=$(column_median "$E2E_TMP/off.runs" 2)
off_pss=$(column_median "$E2E_TMP/off.runs" 3)
echo "  toolbar shown, wave animating: tree $on_cpu % of one core, X server + compositor $on_x %, PSS $on_pss MiB (medians)"
echo "  toolbar switched off (hidden): tree $off_cpu % of one core, X server + compositor $off_x %, PSS $off_pss MiB"
if [ "$on_cpu" != "-" ] && [ "$off_cpu" != "-" ]; then
  awk -v a="$on_cpu" -v b="$off_cpu" -v xa="$on_x" -v xb="$off_x" -v pa="$on_pss" -v pb="$off_pss" 'BEGIN {
    printf "  the toolbar: %+.2f %% of one core (target <= 3 %%)", a - b
    if (xa != "-" && xb != "-") printf ", X server + compositor %+.2f %%", xa - xb
    printf ", PSS %+.1f MiB while shown\n", pa - pb }'
fi
echo "machine after: load average $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$on_cpu" != "-" ] && [ "$off_cpu" != "-" ] && [ "$on_x" != "-" ] && [ "$off_x" != "-" ]; then
  bench_figure toolbar_shown_cost "$(awk -v a="$on_cpu" -v b="$off_cpu" -v xa="$on_x" -v xb="$off_x" \
    'BEGIN { printf "%.2f", (a - b) + (xa - xb) }')" %
else
  bench_figure toolbar_shown_cost - %
fi
