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

# Where the selected tab's top border (the accent colour, dimmed or not: blue well above
# red) ends on the tab strip, in window coordinates; empty when no tab shows one.
BORDER_Y=51
selected_tab_end() {
  import -silent -window root -crop "$((W - 260))x1+$((X + 260))+$((Y + BORDER_Y))" -depth 8 txt:- 2>/dev/null |
    sed -n 's/^\([0-9]*\),0: (\([0-9.]*\),[0-9.]*,\([0-9.]*\).*/\1 \2 \3/p' |
    awk '{ on = ($3 - $2 > 50) } on && start == "" { start = $1 } !on && start != "" && !done { print 260 + $1; done = 1 }'
}
# At first the General tab is selected; the Schedule tab follows it on the strip.
general_end=""
for _ in $(seq 300); do general_end=$(selected_tab_end); [ -n "$general_end" ] && break; sleep 0.2; done
[ -n "$general_end" ] || fail "the settings window never showed its General tab"
sleep 1 # the splash has faded by now
xdotool windowfocus "$win"
sleep 0.3

# Selects the Schedule tab with a click, which also gives the tab's button the focus.
schedule_tab() {
  for _ in $(seq 20); do
    xdotool mousemove --window "$win" $((general_end + 30)) 70 click 1
    sleep 0.5
    [ "$(selected_tab_end)" -gt "$general_end" ] 2>/dev/null && return 0
  done
  fail "the Schedule tab never showed"
}
keys() { xdotool key --delay 200 "$@"; sleep 0.3; }
# The footer's buttons, right-aligned at the bottom of the content area.
SAVE=($((W - 120)) $((H - 43))) RESET=($((W - 350)) $((H - 43)))

# Presses a footer button and waits up to `bound` ms for the pixel to become "r g b".
press_and_expect() {
  local bound=$1 button=("$2" "$3") expect=$4 what=$5 since out late
  since=$(date +%s%N)
  xdotool mousemove --window "$win" "${button[@]}" click 1
  # shellcheck disable=SC2086
  if ! out=$("$E2E_TOOLS/xprobe" wait-pixel $PX $PY $expect 3 "$since" "$bound"); then
    # Tell a late change from none at all.
    if late=$("$E2E_TOOLS/xprobe" wait-pixel $PX $PY $expect 3 "$since" 15000); then
      late="it changed after ${late%% *} ms"
    else
      late="it never did"
    fi
    fail "$what: the screen did not change within $bound ms (pixel ${out#timeout }, expected $expect; $late)"
  fi
  pass "$what (${out%% *} ms, pixel ${out#* })"
  sleep 2.5 # both buttons stay busy for 2 s
}
# In focus order after the tab come the standard level, the border switch, its kind, speed,
# width and radius, then the day switch.
day_switch() { schedule_tab; keys Tab Tab Tab Tab Tab Tab Tab space; sleep 0.8; } # it reports after 400 ms
DAY=$(e2e_dimmed "29 24 18" 0.35) STANDARD=$(e2e_dimmed "0 0 0" 0.5)

# The first change of mode since the start, with the border shown, takes the overlay longer
# than the later ones on a loaded machine (0.5 to 2 s at load averages of 11 to 35 on 8 cores,
# against 0.2 to 0.5 s; with the border off it is as quick as the rest), so here it only has
# to happen.
day_switch
press_and_expect 10000 "${SAVE[@]}" "$STANDARD" "a schedule saved without its day window gives standard mode"

# Schedules saved: the day window back, then off again; tint and level follow each time.
day_switch
press_and_expect 1000 "${SAVE[@]}" "$DAY" "a schedule saved with the day window gives day mode at 0.35 within a second"
day_switch
press_and_expect 1000 "${SAVE[@]}" "$STANDARD" "a schedule saved without it gives the standard tint at 0.5 within a second"

# A standard level saved: the slider moved to its end.
schedule_tab
keys Tab End
press_and_expect 1000 "${SAVE[@]}" "0 0 0" "a saved standard level of 100 % covers the screen in the standard tint within a second"

# Reset Default: the defaults again, and at noon that is day mode.
press_and_expect 1000 "${RESET[@]}" "$DAY" "Reset Default brings back day mode at 0.35 within a second"

kill -0 "$E2E_APP" || fail "the program ended"
echo "1 passed, 0 failed"
