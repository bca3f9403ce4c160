#!/usr/bin/env bash
# The level shortcuts pressed in turn while the settings window shows its Schedule tab: every
# press reaches the screen as one full step (both of its reports acted on), the pages stay
# responsive afterwards, and quitting leaves no process of the program behind. The record has
# night mode off, standard mode and the light theme, as a user had it when the pages once
# froze here.
source "$(dirname "$0")/lib.sh"
e2e_start_display
e2e_backdrop '#2040a0'

e2e_local_storage omvst-cfg '{"opacity":0.5,"color":"#000000","mode":"standard","canUseNightMode":false}'
e2e_local_storage ombravista-theme light
# The first start opens the settings window by itself. Early morning: standard mode.
E2E_CLOCK="2026-12-16 06:00:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
win=$(e2e_wait_window Settings)
W=1200 H=800
xdotool windowsize "$win" $W $H
eval "$(xdotool getwindowgeometry --shell "$win")"

# Every process under the program the test started (its web and network processes).
descendants() {
  local pid
  for pid in $(pgrep -P "$1" || true); do echo "$pid"; descendants "$pid"; done
}
# What the program's processes are doing, for a failure's message.
processes() { ps -o pid=,pcpu=,stat=,comm= -p "$(descendants "$E2E_APP" | paste -sd, -)" 2>/dev/null | tr '\n' ';'; }

PX=1600 PY=900
e2e_wait_pixel $PX $PY "$(e2e_dimmed "0 0 0" 0.5)" "standard mode at 0.5 at start" 200

general_end=$(e2e_general_tab_end "$X" "$Y" "$W") || fail "the settings window never showed its General tab"
on_schedule=""
for _ in $(seq 20); do
  xdotool mousemove --window "$win" $((general_end + 30)) 70 click 1
  sleep 0.5
  if [ "$(e2e_selected_tab_end "$X" "$Y" "$W")" -gt "$general_end" ] 2>/dev/null; then on_schedule=1; break; fi
done
[ -n "$on_schedule" ] || fail "the Schedule tab never showed"
pass "the settings window shows its Schedule tab"
# The pointer rests outside the window, where it hovers over nothing of the program's.
xdotool mousemove 1700 100

# 20 presses, up and down in turn, about 1.3 s apart as a user pressed them: each one steps
# the level by 0.10 (0.05 for each of its two reports), so it moves between 0.5 and 0.6.
for i in $(seq 20); do
  if [ $((i % 2)) = 1 ]; then key=ctrl+Up level=0.6; else key=ctrl+Down level=0.5; fi
  since=$(date +%s%N)
  xdotool key "$key"
  expect=$(e2e_dimmed "0 0 0" "$level")
  # shellcheck disable=SC2086
  out=$("$E2E_TOOLS/xprobe" wait-pixel $PX $PY $expect 3 "$since" $((5000 * E2E_PATIENCE))) ||
    fail "press $i ($key): the screen did not reach level $level (pixel ${out#timeout }, expected $expect; processes: $(processes))"
  # The next press comes 1.3 s after this one, however long the screen took.
  while [ $(($(date +%s%N) - since)) -lt 1300000000 ]; do sleep 0.05; done
done
pass "20 presses in turn each moved the level by exactly 0.10"

# (How much of a core the web process takes once the presses are handled is a figure of
# bench/key_repaint.sh.)
mapfile -t helpers < <(descendants "$E2E_APP")
web=""
for pid in "${helpers[@]}"; do
  grep -q WebProcess "/proc/$pid/cmdline" 2>/dev/null && web=$pid
done
[ -n "$web" ] || fail "no web process among the program's children (${helpers[*]:-none})"

# The pages still react: the quit shortcut ends the program, and with it every process it
# started.
xdotool key shift+ctrl+q
e2e_wait_exit $((20 * E2E_SLOWDOWN))
[ "$E2E_RC" = 0 ] || fail "the quit shortcut ended the program with $E2E_RC"
left=()
for _ in $(seq 100); do
  left=()
  for pid in "${helpers[@]}"; do [ -e "/proc/$pid" ] && [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" != Z ] && left+=("$pid"); done
  [ "${#left[@]}" = 0 ] && break
  sleep 0.1
done
[ "${#left[@]}" = 0 ] || fail "processes of the program are left after it quit: $(for p in "${left[@]}"; do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)"
pass "the quit shortcut ends the program and every process it started"
