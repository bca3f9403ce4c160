#!/usr/bin/env bash
# The Schedule tab in the real program: a saved schedule, a saved level and a reset each
# reach the overlay on the screen within a second.
source "$(dirname "$0")/lib.sh"
e2e_start_display
e2e_backdrop '#2040a0'

# The first start opens the settings window by itself. At noon the schedule gives day mode.
E2E_CLOCK="2026-12-16 12:00:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
win=$(e2e_wait_window Settings)
# Wider than 900 px, so the window has its full layout: the sidebar (260 px) on the left,
# the title bar (50 px) on top, the tab strip under it, the footer at the bottom.
W=1200 H=800
xdotool windowsize "$win" $W $H
eval "$(xdotool getwindowgeometry --shell "$win")"

# A point of the screen outside the settings window, where the overlay dims the backdrop.
PX=1600 PY=900
e2e_wait_pixel $PX $PY "$(e2e_dimmed "29 24 18" 0.35)" "day mode at 0.35 at start" 200

# True when the window's pixel at x,y is the accent colour (dimmed or not): blue well above red.
accent_at() {
  local c
  read -r -a c <<<"$(e2e_pixel $((X + $1)) $((Y + $2)))"
  [ "${#c[@]}" = 3 ] && [ $((c[2] - c[0])) -gt 50 ]
}
# Top borders of the two tabs: the selected one is drawn in the accent colour.
GENERAL=(272 51) SCHEDULE=(365 51)
for _ in $(seq 300); do accent_at "${GENERAL[@]}" && break; sleep 0.2; done
accent_at "${GENERAL[@]}" || fail "the settings window never showed its General tab"
sleep 1 # the splash has faded by now
xdotool windowfocus "$win"
sleep 0.3

# Selects the Schedule tab with a click, which also gives the tab's button the focus.
schedule_tab() {
  for _ in $(seq 20); do
    xdotool mousemove --window "$win" "${SCHEDULE[0]}" 70 click 1
    sleep 0.5
    accent_at "${SCHEDULE[@]}" && return 0
  done
  fail "the Schedule tab never showed"
}
keys() { xdotool key --delay 200 "$@"; sleep 0.3; }
# The footer's buttons, right-aligned at the bottom of the content area.
SAVE=($((W - 120)) $((H - 43))) RESET=($((W - 350)) $((H - 43)))

# Presses a footer button and waits up to a second for the pixel to become "r g b".
press_and_expect() {
  local button=("$1" "$2") expect=$3 what=$4 since out
  since=$(date +%s%N)
  xdotool mousemove --window "$win" "${button[@]}" click 1
  # shellcheck disable=SC2086
  out=$("$E2E_TOOLS/xprobe" wait-pixel $PX $PY $expect 3 "$since" 1000) ||
    fail "$what: the screen did not change within a second (pixel $out, expected $expect)"
  pass "$what (${out%% *} ms, pixel ${out#* })"
  sleep 2.5 # both buttons stay busy for 2 s
}

# A schedule saved: the day window switched off. In focus order after the tab come the
# standard level, the border switch, its kind, speed, width and radius, then the day switch.
schedule_tab
keys Tab Tab Tab Tab Tab Tab Tab space
sleep 0.8 # the switch reports after 400 ms
press_and_expect "${SAVE[@]}" "$(e2e_dimmed "0 0 0" 0.5)" "a saved schedule without its day window dims in the standard tint at 0.5"

# A standard level saved: the slider moved to its end.
schedule_tab
keys Tab End
press_and_expect "${SAVE[@]}" "0 0 0" "a saved standard level of 100 % covers the screen in the standard tint"

# Reset Default: the defaults again, and at noon that is day mode.
press_and_expect "${RESET[@]}" "$(e2e_dimmed "29 24 18" 0.35)" "Reset Default brings back day mode at 0.35"

kill -0 "$E2E_APP" || fail "the program ended"
echo "1 passed, 0 failed"
