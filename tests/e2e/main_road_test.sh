#!/usr/bin/env bash
# The main road: the overlay dims in the current mode, a change of mode is announced, the
# shortcuts step the level, clicks reach the windows below, a second start is handed to
# the running instance, and the quit shortcut ends the program with code 0.
source "$(dirname "$0")/lib.sh"
e2e_start_display
e2e_start_notifications
e2e_backdrop '#2040a0'
# A window below the overlay that reports the clicks it receives.
xev -geometry 200x200+100+100 -event button >"$E2E_TMP/xev.log" 2>&1 &
E2E_PIDS+=($!)
e2e_wait_window "Event Tester" >/dev/null
e2e_not_first_launch

# Before the end of day mode (16:00): the page starts in day mode with the day tint
# (#1d1812) at 0.35; with the clock then moved to just before 16:00, the first schedule check
# (every 10 s) after 16:00 switches to standard mode (#000000 at 0.5) and announces it.
E2E_CLOCK="2026-12-16 15:30:00" e2e_start_app
id=$(e2e_wait_window Ombravista)

# Pixels over the backdrop (32 64 160) for a level L of the day tint (29 24 18) and of the
# standard tint (black).
day_pixel() { e2e_dimmed "29 24 18" "$1"; }
std_pixel() { e2e_dimmed "0 0 0" "$1"; }
wait_pixel() { e2e_wait_pixel 960 540 "$1" "$2"; }

wait_pixel "$(day_pixel 0.35)" "day mode at 0.35 at start"
e2e_set_clock "2026-12-16 15:59:58"

# The change to standard mode: a desktop notification and a toast near the top.
e2e_holds 70 eval 'e2e_notifications | grep -q "Standard Mode Activated"' || true
notes=$(e2e_notifications)
grep -q 'Standard Mode Activated • Brightness: 50%' <<<"$notes" || fail "no notification of standard mode: $notes"
grep -q 'Ombravista · Virtual Brightness Control' <<<"$notes" || fail "the notification's title is wrong: $notes"
pass "the change of mode is notified"
# The toast's background, rgba(28, 28, 36, 0.92), over the dimmed screen. It shows for
# 3.5 s once the notification has been handed over, which can take seconds on a busy
# machine: the one pixel is polled fast (a whole-screen grab could miss the toast), for up
# to 20 s.
for _ in $(seq 400); do
  toast=$("$E2E_TOOLS/xprobe" pixel 960 26)
  e2e_close_to "$toast" "27 29 39" 6 && break
  sleep 0.05
done
e2e_close_to "$toast" "27 29 39" 6 || fail "no toast at the top of the screen ($toast)"
pass "a toast shows the change ($toast)"
wait_pixel "$(std_pixel 0.5)" "standard mode at 0.5 after the change"
# The toast stays 3.5 s and fades; then its place shows the plain tint.
e2e_holds 20 e2e_pixel_near 960 26 "$(std_pixel 0.5)" && e2e_settled "560 12 800 140" ||
  fail "the toast left a trace: $(e2e_pixel 960 26)"
pass "the toast goes away without a trace"

# One press of Ctrl+Up reports twice, when the keys go down and when they come up: held
# past the re-registration that storing the level sets off, it raises the level by 0.10.
xdotool keydown ctrl+Up; sleep 0.4; xdotool keyup ctrl+Up
wait_pixel "$(std_pixel 0.6)" "a press of Ctrl+Up raises the level to 0.6"
# Each press follows once the one before has shown (a press while the shortcuts are being
# registered again is lost, and made again).
press_to() {
  local key=$1 level=$2 end=$((SECONDS + 20 * E2E_PATIENCE))
  until e2e_pixel_near 960 540 "$(std_pixel "$level")"; do
    [ "$SECONDS" -lt "$end" ] || fail "$key does not bring the level to $level: $E2E_WHY"
    xdotool keydown "$key"; sleep 0.4; xdotool keyup "$key"
    e2e_holds 2 e2e_pixel_near 960 540 "$(std_pixel "$level")" && break
  done
}
press_to ctrl+Down 0.5
press_to ctrl+Down 0.4
wait_pixel "$(std_pixel 0.4)" "two presses of Ctrl+Down lower it to 0.4"
# A quick tap usually releases while the shortcuts are being registered again: one step.
# When the program is slow to take the press (a loaded machine), the release still reaches
# the grab and reports too: two steps. Either is right; more is not.
xdotool key ctrl+Up
one=$(std_pixel 0.45) two=$(std_pixel 0.5) px=""
for _ in $(seq 60); do
  px=$(e2e_pixel 960 540)
  e2e_close_to "$px" "$one" 3 && break
  sleep 0.1
done
if ! e2e_close_to "$px" "$one" 3; then
  e2e_close_to "$px" "$two" 3 || fail "a quick tap of Ctrl+Up: pixel 960,540 is $px, expected $one (or $two)"
fi
pass "a quick tap of Ctrl+Up raises it by a step or two ($px)"

# The overlay lets clicks through to the window below.
xdotool mousemove 150 150 click 1
e2e_holds 5 grep -q ButtonPress "$E2E_TMP/xev.log" || fail "the click did not reach the window below"
pass "a click on the screen reaches the window below"

# A second start hands its arguments over and ends with code 0.
rc=0
timeout 30 "$E2E_BIN" --from-test "two words" >"$E2E_TMP/second.out" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "the second start ended with $rc: $(cat "$E2E_TMP/second.out")"
e2e_wait_line "^Second instance attempted: \[\"$E2E_BIN\", \"--from-test\", \"two words\"\]$" 10
pass "a second start is handed to the running instance and exits 0"
kill -0 "$E2E_APP" || fail "the first instance ended"

# The quit shortcut ends the program with code 0.
xdotool key shift+ctrl+q
e2e_wait_exit 10
[ "$E2E_RC" = 0 ] || fail "quit ended the program with $E2E_RC"
pass "Shift+Ctrl+Q ends the program with code 0"
