#!/usr/bin/env bash
# The global shortcuts and their recorder in the real program: 20 presses of Ctrl+Up from
# level 0 each raise the level by exactly 0.10 until 1; Ctrl+F5 and Ctrl+1 recorded by real
# key presses and saved then raise and lower it, and the old shortcut no longer acts; while
# a recorder has the focus the program's shortcuts stay quiet (the quit combination is
# recorded, not acted on), and they act again once it has lost the focus.
#
# No window manager: the settings window opens at 0,0; the test sizes it to the whole screen
# and scrolls its General tab to the end to reach the shortcut fields, and makes it small
# again to read the level off the screen beside it.
source "$(dirname "$0")/lib.sh"
e2e_start_display
e2e_backdrop '#2040a0'

e2e_local_storage omvst-cfg '{"opacity":0,"color":"#000000","mode":"standard","canUseNightMode":false}'
# The first start opens the settings window by itself. Early morning: standard mode.
E2E_CLOCK="2026-12-16 06:00:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
win=$(e2e_wait_window Settings)
xdotool windowsize "$win" 800 600

PX=1500 PY=700
e2e_wait_pixel $PX $PY "32 64 160" "level 0 at start: the backdrop shows as it is" 200
# Past the splash, and the page's opening work done (its look at rest).
e2e_settings_page_shown 0 0 0 || fail "$E2E_WHY"
e2e_settled "200 60 580 500" || fail "the settings page does not come to rest: $E2E_WHY"

# Presses `key` and waits until the screen shows `level`.
press_to() {
  local key=$1 level=$2 what=$3 since out expect
  expect=$(e2e_dimmed "0 0 0" "$level")
  since=$(date +%s%N)
  xdotool key "$key"
  # shellcheck disable=SC2086
  out=$("$E2E_TOOLS/xprobe" wait-pixel $PX $PY $expect 3 "$since" $((5000 * E2E_PATIENCE))) ||
    fail "$what: $key did not bring the screen to level $level (pixel ${out#timeout }, expected $expect)"
}
# Presses `key`, which must not act, and then `sentinel`, which brings the screen from
# `level` to `next`: keys are handled in order, so once the sentinel has acted the first key
# has been handled too, and had it acted the screen would not show `next`.
press_changes_nothing() {
  local key=$1 level=$2 what=$3 sentinel=$4 next=$5 px expect
  expect=$(e2e_dimmed "0 0 0" "$level")
  px=$(e2e_pixel $PX $PY)
  e2e_close_to "$px" "$expect" 3 || fail "$what: the level is not $level before $key (pixel $px)"
  xdotool key "$key"
  press_to "$sentinel" "$next" "$what: $key, then $sentinel"
}

# --- 20 presses of Ctrl+Up from 0: 0.10 each (the key-down and the key-up report each
# step 0.05), up to 1, where the level stays.
for i in $(seq 10); do
  press_to ctrl+Up "$(awk -v i="$i" 'BEGIN { printf "%.1f", i / 10 }')" "press $i of Ctrl+Up"
done
# Ten more at 1; then Ctrl+Down brings it to 0.9, so the level stayed at 1 (had one of them
# counted, it would now be above 0.9, and the screen is at its darkest from 1 on).
for i in $(seq 11 20); do xdotool key ctrl+Up; done
press_to ctrl+Down 0.9 "Ctrl+Down after 20 presses of Ctrl+Up"
pass "20 presses of Ctrl+Up from 0 each raised the level by exactly 0.10 until 1"

# --- The General tab's shortcut fields, with the window over the whole screen.
# Of the page over the whole screen, the part left of the toolbar (whose wave moves) and
# away from the border ring.
PAGE_AREA="200 300 1500 700"
# The row of the shortcut fields, at rest: a click or a key press there has been drawn.
FIELDS="300 730 1400 60"
fields_settled() { e2e_settled "$FIELDS" || fail "the shortcut fields do not come to rest: $E2E_WHY"; }
click_at() {
  e2e_pointer_to "$1" "$2"
  xdotool click 1
  fields_settled
}
INCREASE=(570 758) DECREASE=(1084 758) QUIT=(1598 758) SAVE=(1760 852)
e2e_whole_screen_at_end "$win" "$PAGE_AREA"
# Without a window manager nothing gives the window the keyboard focus.
xdotool windowfocus --sync "$win" 2>/dev/null || true

# Ctrl+F5 for increase and Ctrl+1 for decrease, recorded by real key presses; the grabs
# of the current shortcuts are paused while a field has the focus, so nothing acts.
click_at "${INCREASE[@]}"
xdotool key ctrl+F5
fields_settled
click_at "${DECREASE[@]}"
xdotool key ctrl+1
fields_settled
# The quit combination pressed inside a recorder: recorded, and the program keeps running.
click_at "${QUIT[@]}"
xdotool key shift+ctrl+q
# Drawn in the field: the page has had the keys. A quit acted on would be closing the window.
fields_settled
kill -0 "$E2E_APP" 2>/dev/null && xdotool search --onlyvisible --name '^Settings$' >/dev/null 2>&1 ||
  fail "the quit combination pressed in a recorder ended the program"
pass "the quit combination pressed in a recorder leaves the program running"
# Ctrl+Down, a shortcut in force, pressed in a recorder: recorded, the level stays.
xdotool key ctrl+Down
fields_settled
import -window root "$E2E_TMP/recorded.png"
# The quit field back to its combination, then save.
xdotool key shift+ctrl+q
fields_settled
e2e_pointer_to "${SAVE[@]}"
xdotool click 1
xdotool windowsize "$win" 800 600
e2e_wait_pixel $PX $PY "$(e2e_dimmed "0 0 0" 0.9)" "no shortcut acted while the recorders listened" 30

# (The tab stays busy for 2 s after a save while the native side registers the new texts:
# pressed until it acts.)
e2e_key_until_pixel ctrl+F5 $PX $PY "$(e2e_dimmed "0 0 0" 1)" || fail "the recorded increase shortcut never acted: $E2E_WHY"
pass "the recorded increase shortcut acts"
press_to ctrl+1 0.9 "the recorded decrease shortcut"
press_to ctrl+1 0.8 "the recorded decrease shortcut again"
pass "Ctrl+F5 and Ctrl+1, recorded and saved, raise and lower the level by 0.10"
press_changes_nothing ctrl+Up 0.8 "the replaced increase shortcut" ctrl+1 0.7
press_changes_nothing ctrl+Down 0.7 "the replaced decrease shortcut" ctrl+F5 0.8
pass "the replaced shortcuts no longer act"

# The quit shortcut acts again once no recorder listens: it ends the program.
xdotool key shift+ctrl+q
e2e_wait_exit 20
[ "$E2E_RC" = 0 ] || fail "the quit shortcut ended the program with $E2E_RC"
pass "the quit shortcut ends the program once no recorder listens"
