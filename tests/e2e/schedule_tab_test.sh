#!/usr/bin/env bash
# The Schedule tab in the real program: a saved schedule, a saved level and a reset each
# reach the overlay on the screen.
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

# At first the General tab is selected; the Schedule tab follows it on the strip.
general_end=$(e2e_general_tab_end "$X" "$Y" "$W") || fail "the settings window never showed its General tab"
# (Away from the screen's edges, where the border ring runs.)
e2e_settled "$((X + 270)) $((Y + 60)) $((W - 300)) $((H - 120))" || fail "the settings page does not come to rest: $E2E_WHY"
xdotool windowfocus --sync "$win" 2>/dev/null || true

# Selects the Schedule tab with a click, which also gives the tab's button the focus.
schedule_tab() {
  for _ in $(seq 20); do
    xdotool mousemove --window "$win" $((general_end + 30)) 70 click 1
    sleep 0.5
    [ "$(e2e_selected_tab_end "$X" "$Y" "$W")" -gt "$general_end" ] 2>/dev/null && return 0
  done
  fail "the Schedule tab never showed"
}
keys() { xdotool key --delay 200 "$@"; }
# The footer's buttons, right-aligned at the bottom of the content area.
SAVE=($((W - 120)) $((H - 43))) RESET=($((W - 350)) $((H - 43)))

# Presses a footer button until the pixel becomes "r g b": both buttons stay busy for 2 s
# after a press, and a changed control reports its value after 400 ms, so a press may come
# too early and is repeated (saving the same values again changes nothing). How soon the
# screen follows is a figure of the benchmarks, not a condition here.
press_and_expect() {
  local button=("$1" "$2") expect=$3 what=$4 since out="" end
  end=$((SECONDS + 30 * E2E_PATIENCE))
  while :; do
    since=$(date +%s%N)
    xdotool mousemove --window "$win" "${button[@]}" click 1
    # shellcheck disable=SC2086
    out=$("$E2E_TOOLS/xprobe" wait-pixel $PX $PY $expect 3 "$since" $((3000 * E2E_PATIENCE))) && break
    [ "$SECONDS" -lt "$end" ] || fail "$what: the screen did not change (pixel ${out#timeout }, expected $expect)"
  done
  pass "$what (${out%% *} ms after the last press, pixel ${out#* })"
}
# In focus order after the tab come the standard level, the border switch, its kind, speed,
# width and radius, then the day switch and the hours of the day window's start.
day_switch() { schedule_tab; keys Tab Tab Tab Tab Tab Tab Tab space; }
DAY=$(e2e_dimmed "29 24 18" 0.35) STANDARD=$(e2e_dimmed "0 0 0" 0.5)

day_switch
press_and_expect "${SAVE[@]}" "$STANDARD" "a schedule saved without its day window gives standard mode"

# Schedules saved: the day window back, then off again; tint and level follow each time.
day_switch
press_and_expect "${SAVE[@]}" "$DAY" "a schedule saved with the day window gives day mode at 0.35"
day_switch
press_and_expect "${SAVE[@]}" "$STANDARD" "a schedule saved without it gives the standard tint at 0.5"

# A standard level saved: the slider moved to its end.
schedule_tab
keys Tab End
press_and_expect "${SAVE[@]}" "0 0 0" "a saved standard level of 100 % covers the screen in the standard tint"

# Reset Default: the defaults again, and at noon that is day mode.
press_and_expect "${RESET[@]}" "$DAY" "Reset Default brings back day mode at 0.35"

# A start of the day window typed digit by digit: "1300" fills its hours, moves on by itself
# and fills its minutes, so the window starts after noon.
schedule_tab
keys Tab Tab Tab Tab Tab Tab Tab Tab 1 3 0 0
press_and_expect "${SAVE[@]}" "$STANDARD" "a day window typed to start at 13:00 gives standard mode at noon"

kill -0 "$E2E_APP" || fail "the program ended"
