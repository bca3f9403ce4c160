#!/usr/bin/env bash
# Memory over a day of settings windows: the window opened from the tray (a left click on
# its icon, as a user opens it) and closed again (as a window manager's close button asks)
# `cycles` times in one run of the program; each opening waits until its page has loaded and
# sent its first message. Prints the whole tree's PSS (and USS, which does not move with
# what other programs share) before the first opening and after it (the growth counts from
# there), every 50 cycles, 5 s after the last one and after a rest of `rest` seconds more,
# each process's part, and the growth per cycle.
#
#   bench/settings_cycles.sh <build-dir> [cycles=200] [rest_s=20]
BENCH_BUILD=${1:?usage: bench/settings_cycles.sh <build-dir> [cycles] [rest_s]}
CYCLES=${2:-200}
REST=${3:-20}
SETTLE=5
source "$(dirname "$0")/lib.sh"

bench_header "settings window opened and closed $CYCLES times: whole-tree memory growth"
command -v trayer >/dev/null || { echo "  trayer is not installed: skipped"; exit 0; }
bench_display
e2e_start_tray
bench_tools || exit 0
bench_need_program || exit 0
bench_fresh_home
# Each opening's steps on standard error: the cycle waits for its page's first message.
export OMBRA_BENCH_PROBE=window=settings
bench_start_app
unset OMBRA_BENCH_PROBE
bench_wait_overlay 20000 || { bench_stop_tree "$BENCH_APP"; exit 0; }
e2e_wait_tray_icon
for _ in $(seq 100); do [ "$(bench_count_windows '^Accessibility Tool$')" -gt 0 ] && break; sleep 0.1; done
sleep "$SETTLE"

kib_of() {
  local pid
  for pid in $(bench_tree_pids "$BENCH_APP"); do
    awk -v k="$1" '$1 ~ k { s += $2 } END { print s + 0 }' "/proc/$pid/smaps_rollup" 2>/dev/null
  done | awk '{ s += $1 } END { print s + 0 }'
}
pss_kib() { kib_of '^Pss:'; }
uss_kib() { kib_of '^Private_(Clean|Dirty):'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
traced() { grep -c "^bench-trace $1 " "$BENCH_HOME/err.log"; }

pss_first=$(pss_kib)
echo "  before the first opening: PSS $(mib "$pss_first") MiB, USS $(mib "$(uss_kib)") MiB"
# One opening and closing; false (after saying why) when the window does not open with its
# page or does not close.
cycle() {
  local messages finished opened=""
  messages=$(traced page-message) finished=$(traced load-finished)
  e2e_pointer_to "$E2E_ICON_X" "$E2E_ICON_Y"
  xdotool click 1
  for _ in $(seq 200); do
    if [ "$(traced page-message)" -gt "$messages" ] && [ "$(traced load-finished)" -gt "$finished" ]; then
      opened=$(xdotool search --onlyvisible --name '^Settings$' 2>/dev/null | head -1)
      [ -n "$opened" ] && break
    fi
    sleep 0.05
  done
  [ -n "$opened" ] || { echo "  the window did not open with its page within 10 s"; return 1; }
  e2e_close_window "$opened"
  for _ in $(seq 200); do [ "$(bench_count_windows '^Settings$')" = 0 ] && return 0; sleep 0.05; done
  echo "  the window did not close"
  return 1
}

# The first opening's own cost (the page's files, fonts and code read for the first time) is
# not the growth looked for: the cycles are counted from after it.
cycle || { bench_stop_tree "$BENCH_APP"; exit 0; }
sleep "$SETTLE"
pss0=$(pss_kib) uss0=$(uss_kib)
lines0=$(bench_tree_pss "$BENCH_APP")
echo "  after a first opening and closing: PSS $(mib "$pss0") MiB (+$(mib $((pss0 - pss_first))) for the first), USS $(mib "$uss0") MiB"
done_cycles=0 started=$SECONDS
for n in $(seq "$CYCLES"); do
  cycle || { echo "  stopped at cycle $n"; break; }
  done_cycles=$n
  [ $((n % 50)) = 0 ] && echo "  after $n cycles ($((SECONDS - started)) s): PSS $(mib "$(pss_kib)") MiB, USS $(mib "$(uss_kib)") MiB"
done
sleep "$SETTLE"
pss1=$(pss_kib) uss1=$(uss_kib)
lines1=$(bench_tree_pss "$BENCH_APP")
sleep "$REST"
pss2=$(pss_kib) uss2=$(uss_kib)
growth=$(mib $((pss1 - pss0))) rested=$(mib $((pss2 - pss0)))
echo "  after $done_cycles cycles: PSS $(mib "$pss1") MiB (+$growth), USS $(mib "$uss1") MiB (+$(mib $((uss1 - uss0))))"
echo "  after $REST s more at rest: PSS $(mib "$pss2") MiB (+$rested), USS $(mib "$uss2") MiB (+$(mib $((uss2 - uss0))))"
[ "$done_cycles" -gt 0 ] &&
  awk -v k=$((pss1 - pss0)) -v n="$done_cycles" 'BEGIN { printf "  PSS growth per cycle: %.1f KiB (target: 200 cycles <= +10 MiB)\n", k / n }'
echo "  per process, after the first opening -> after the cycles:"
join -a 2 <(sort <<<"$lines0") <(sort <<<"$lines1") |
  awk 'NF == 5 { printf "    %-8s %-22s %7.1f -> %7.1f MiB\n", $1, $2, $3 / 1024, $5 / 1024 }
       NF == 3 { printf "    %-8s %-22s     new -> %7.1f MiB\n", $1, $2, $3 / 1024 }'
bench_figure settings_cycles_pss_growth "$growth" MiB settings_cycles_pss_growth_rested "$rested" MiB \
  settings_cycles_uss_growth "$(mib $((uss1 - uss0)))" MiB settings_cycles_done "$done_cycles" cycles
bench_stop_tree "$BENCH_APP"
