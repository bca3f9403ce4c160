#!/usr/bin/env bash
# The accessibility toolbar on the real program: shown at the top right with the current
# level (its lit bars and its wave), a click on a bar dims the screen to that level, the
# shortcuts move its level, hovering and level changes leave no trail in the pill, a drag
# moves it and a restart opens it where it was left, and the stored switch off hides it.
# Its transparent corner never shows black, from before its first map on; switched off, it
# is never mapped.
source "$(dirname "$0")/lib.sh"
e2e_start_display
e2e_backdrop '#2040a0'
e2e_not_first_launch

# A point of the toolbar's window beside its pill (transparent), read from the start on: the
# backdrop, then the backdrop dimmed by the overlay, never a black window before its page
# has painted.
corner="$E2E_TMP/corner.txt"
"$E2E_TOOLS/xprobe" watch 1741 31 $((6000 * E2E_PATIENCE)) >"$corner" &
corner_watch=$!
# 17:00 is outside the day and night windows: standard mode, black at 0.5.
E2E_CLOCK="2026-12-16 17:00:00" e2e_start_app
id=$(e2e_wait_window "Accessibility Tool")
wait "$corner_watch"
readings=$(paste -sd';' "$corner")
awk '$2 < 8 && $3 < 8 && $4 < 8 { black = 1 } END { exit !black }' "$corner" &&
  fail "the toolbar's transparent corner showed black (ms r g b: $readings)"
awk '$4 > 60 { seen = 1 } END { exit !seen }' "$corner" || fail "the corner never showed the backdrop (ms r g b: $readings)"
pass "the toolbar's transparent corner shows what lies below it from the start ($readings)"

# Where the toolbar window is (its outer top-left corner) and how big.
geometry() { xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
  /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'; }
read -r wx wy ww wh <<<"$(geometry)"
[ "$wx $wy" = "1740 30" ] || fail "the toolbar is at $wx,$wy, expected near the top right at 1740,30"
[ "$ww $wh" = "86 260" ] || fail "the toolbar window is ${ww}x$wh, expected 86x260 (the pill and its outline)"
pass "the toolbar opens at the top right, 86x260"

e2e_wait_pixel 960 540 "$(e2e_dimmed "0 0 0" 0.5)" "the overlay dims at 0.5"

# The bars lit from the top down, as seen on the screen.
lit_bars() { e2e_lit_bars "$wx" "$wy"; }
wait_lit() {
  local want=$1 what=$2 got=""
  for _ in $(seq 50); do
    got=$(lit_bars)
    [ "$got" = "$want" ] && { pass "$what (lit: $got)"; return 0; }
    sleep 0.1
  done
  fail "$what: lit bars '$got', expected '$want'"
}
# The wave: deep blue below its surface, the pill's dark fill above it (beside the buttons).
blue() { local c=($1); [ "${c[2]}" -ge 150 ] && [ "${c[0]}" -le 40 ]; }
# (The centre button's glow warms the fill beside it a little.)
dark() { local c=($1); [ "${c[0]}" -le 60 ] && [ "${c[1]}" -le 60 ] && [ "${c[2]}" -le 60 ]; }
# Rows (in the window) that lie well above and well below the wave's surface at a level.
wave_at() {
  local level=$1 what=$2 above below a b ax=18
  # The surface settles at 7 + 248 * (1 - level) and swings by up to 10 px.
  above=$(awk -v l="$level" 'BEGIN { printf "%d", 7 + 248 * (1 - l) - 16 }')
  below=$(awk -v l="$level" 'BEGIN { printf "%d", 7 + 248 * (1 - l) + 16 }')
  # Near the top the round end leaves only the middle, above the plus button.
  [ "$above" -lt 21 ] && ax=43
  for _ in $(seq 50); do
    a=$(e2e_pixel $((wx + ax)) $((wy + above)))
    b=$(e2e_pixel $((wx + 18)) $((wy + below)))
    dark "$a" && blue "$b" && { pass "$what (row $above: $a, row $below: $b)"; return 0; }
    sleep 0.1
  done
  fail "$what: row $above is $a (expected the dark fill), row $below is $b (expected the blue wave)"
}

wait_lit "40 30 20 10" "the toolbar shows the level, 50 %"
wave_at 0.5 "the wave stands at half the pill"

# A click on the 30 bar: the overlay repaints at 0.3 and the toolbar follows.
xdotool mousemove $((wx + 43)) $((wy + $(e2e_bar_row 30))) click 1
e2e_wait_pixel 960 540 "$(e2e_dimmed "0 0 0" 0.3)" "a click on the 30 bar dims the screen at 0.3"
xdotool mousemove 960 540
wait_lit "30 20 10" "the toolbar shows 30 %"
wave_at 0.3 "the wave sinks to 30 %"

# Ctrl+Up held past the re-registration steps twice: 0.4.
xdotool keydown ctrl+Up; sleep 0.4; xdotool keyup ctrl+Up
e2e_wait_pixel 960 540 "$(e2e_dimmed "0 0 0" 0.4)" "Ctrl+Up raises the level to 0.4"
wait_lit "40 30 20 10" "the toolbar shows the new level"
wave_at 0.4 "the wave rises to 40 %"

# No trail: the pill's upper part (above the wave at 0.4) looks the same after a hover over
# a bar and a trip of the wave to the top and back.
shot() { import -silent -window root -crop "86x120+$wx+$wy" "$E2E_TMP/$1.png"; }
pill="$wx $wy 86 120"
e2e_settled "$pill" || fail "the toolbar does not come to rest: $E2E_WHY"
shot before
xdotool mousemove $((wx + 43)) $((wy + $(e2e_bar_row 90)))
e2e_settled "$pill" || fail "the hovered toolbar does not come to rest: $E2E_WHY"
shot hover
xdotool click 1
e2e_wait_pixel 960 540 "$(e2e_dimmed "0 0 0" 0.9)" "a click on the 90 bar dims at 0.9"
wave_at 0.9 "the wave rises near the top"
xdotool mousemove $((wx + 43)) $((wy + $(e2e_bar_row 40))) click 1
e2e_wait_pixel 960 540 "$(e2e_dimmed "0 0 0" 0.4)" "a click on the 40 bar dims at 0.4"
xdotool mousemove 960 540
wave_at 0.4 "the wave sinks back to 40 %"
e2e_settled "$pill" || fail "the toolbar does not come to rest: $E2E_WHY"
shot after
hovered=$(compare -metric AE -fuzz 2% "$E2E_TMP/before.png" "$E2E_TMP/hover.png" null: 2>&1 || true)
[ "${hovered%%.*}" -gt 20 ] || fail "hovering a bar changed nothing in the pill ($hovered pixels)"
left=$(compare -metric AE -fuzz 2% "$E2E_TMP/before.png" "$E2E_TMP/after.png" null: 2>&1 || true)
[ "${left%%.*}" -le 10 ] || fail "the hover and the level changes left a trail: $left pixels differ"
pass "hovering and level changes leave no trail ($left of 10320 pixels differ)"

# A drag: a press on the pill's side (not a button), 3 px (nothing moves), then on.
xdotool mousemove $((wx + 8)) $((wy + 130)) mousedown 1
xdotool mousemove $((wx + 5)) $((wy + 130))
sleep 0.5
[ "$(geometry)" = "1740 30 86 260" ] || fail "a 3 px movement moved the toolbar: $(geometry)"
xdotool mousemove $((wx - 40)) $((wy + 160))
sleep 0.2
xdotool mousemove $((wx - 140)) $((wy + 220))
sleep 0.5
xdotool mouseup 1
expect_x=$((1740 - 148)) expect_y=$((30 + 90))
for _ in $(seq 50); do [ "$(geometry)" = "$expect_x $expect_y 86 260" ] && break; sleep 0.1; done
[ "$(geometry)" = "$expect_x $expect_y 86 260" ] || fail "the drag left the toolbar at $(geometry)"
pos_file="$XDG_CONFIG_HOME/Ombravista/floating_pos.json"
[ "$(cat "$pos_file")" = "{\"x\":$expect_x,\"y\":$expect_y}" ] || fail "floating_pos.json holds $(cat "$pos_file")"
pass "a drag moves the toolbar to $expect_x,$expect_y and saves the place"
xdotool mousemove 960 540
# The wave (a window of its own below the toolbar) went with it, and stays below it: the
# bars still show over the wave.
wx=$expect_x wy=$expect_y
wave_at 0.4 "the wave moved with the toolbar"
wait_lit "40 30 20 10" "the bars show over the moved wave"

# After a restart it opens where it was left.
xdotool key shift+ctrl+q
e2e_wait_exit 10
E2E_CLOCK="2026-12-16 17:00:00" e2e_start_app
id=$(e2e_wait_window "Accessibility Tool")
read -r wx wy ww wh <<<"$(geometry)"
[ "$wx $wy" = "$expect_x $expect_y" ] || fail "after a restart the toolbar is at $wx,$wy, expected $expect_x,$expect_y"
pass "after a restart the toolbar opens where it was left"
wait_lit "40 30 20 10" "and shows the stored level, 40 %"
wave_at 0.4 "with its wave at the stored place"

# The stored switch off: the toolbar hides itself right after the start.
xdotool key shift+ctrl+q
e2e_wait_exit 10
e2e_local_storage omvst-accessibility false
# Every window mapped from before the start on.
"$E2E_TOOLS/xprobe" maps >"$E2E_TMP/maps.txt" &
maps_watch=$!
E2E_PIDS+=("$maps_watch")
e2e_wait_until "the map watcher does not listen" 10 grep -qx ready "$E2E_TMP/maps.txt"
E2E_CLOCK="2026-12-16 17:00:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
e2e_wait_pixel 960 540 "$(e2e_dimmed "0 0 0" 0.4)" "the overlay dims at the stored 0.4"
for _ in $(seq 100); do
  hidden=$(xdotool search --name '^Accessibility Tool$' 2>/dev/null | head -1 || true)
  [ -n "$hidden" ] && ! xdotool search --onlyvisible --name '^Accessibility Tool$' >/dev/null 2>&1 && break
  hidden=""
  sleep 0.1
done
[ -n "$hidden" ] || fail "with the switch off the toolbar is still shown (or was never built)"
# Once the loop has served a later event, it is still hidden.
e2e_second_start_served --later || fail "the program does not serve a second start: $E2E_WHY"
xdotool search --onlyvisible --name '^Accessibility Tool$' >/dev/null 2>&1 && fail "the hidden toolbar came back"
xdotool search --onlyvisible --name '^toolbar wave$' >/dev/null 2>&1 && fail "the hidden toolbar's wave is shown"
grep -q '^map 0x[0-9a-f]* Ombravista$' "$E2E_TMP/maps.txt" || fail "the watcher saw no map of the overlay: $(cat "$E2E_TMP/maps.txt")"
grep -qE '^map 0x[0-9a-f]+ (Accessibility Tool|toolbar wave)$' "$E2E_TMP/maps.txt" &&
  fail "the switched-off toolbar was mapped at start: $(paste -sd';' "$E2E_TMP/maps.txt")"
pass "the stored switch off keeps the toolbar and its wave off the screen from the start (never mapped)"
