#!/usr/bin/env bash
# Without a compositing manager the overlay's transparent windows would paint the screen
# black: the program keeps them hidden, says why on standard error and runs on; a
# compositing manager started later brings the dimming, and stopping it hides it again.
source "$(dirname "$0")/lib.sh"
e2e_start_display --no-compositor
e2e_backdrop '#2040a0'
e2e_not_first_launch
BACKDROP="32 64 160"
LINE='^The screen is not dimmed: no compositing manager is running'

# Points of the screen: the centre (tint), the middle of each edge (the border ring, 3 px
# wide; the backdrop's own 2 px frame lies at its top and left), the bottom centre (the
# ring's label). The toolbar sits at the top right, away from all of them.
POINTS=("960 540" "960 2" "2 540" "1917 540" "960 1077" "960 1068")
# True when every point has the colour `expect`; SEEN holds what the capture showed.
screen_is() {
  local expect=$1 px
  SEEN=$(e2e_screen_pixels "${POINTS[@]}") || return 1
  while read -r px; do e2e_close_to "$px" "$expect" 3 || return 1; done <<<"$SEEN"
}
# Waits for the whole screen to turn `expect`, timed from `since` (ns) for the record (how
# soon is a figure of bench/reaction.sh; the wait is long enough for a busy machine).
screen_turns() {
  local expect=$1 since=$2 what=$3
  e2e_holds 20 screen_is "$expect" ||
    fail "$what: the screen shows $(tr '\n' ';' <<<"$SEEN") (points ${POINTS[*]}), not $expect"
  pass "$what ($((($(date +%s%N) - since) / 1000000)) ms)"
}

# Waits until a compositing manager holds the screen (yes) or none does (no): the times
# below are taken from then on, not from the start of its process.
composited_is() { [ "$("$E2E_TOOLS/xprobe" composited)" = "$1" ]; }
wait_composited() { e2e_holds 10 composited_is "$1" || fail "the screen's compositing did not become '$1'"; }
# Each time is taken once the capture that shows the change has ended.

# Midday: day mode, the tint #1d1812 at 0.35.
# (The shell marks on stderr the first time the overlay page reports its tint.)
OMBRA_BENCH_PROBE=event=overlay-tint E2E_CLOCK="2026-12-16 12:00:00" e2e_start_app
e2e_wait_line --err "$LINE" 30
e2e_wait_window "Accessibility Tool" >/dev/null
e2e_wait_line --err '^bench-mark overlay-tint$' 60
# Once the loop has served a later event (a second start, which asks the overlay to show),
# nothing has painted the screen.
e2e_second_start_served --after-the-tint || fail "the program does not serve a second start: $E2E_WHY"
screen_is "$BACKDROP" || fail "the screen changed although nothing composites it: $(tr '\n' ';' <<<"$SEEN")"
xdotool search --onlyvisible --name '^Ombravista$' >/dev/null 2>&1 && fail "the overlay window is shown"
[ "$(grep -c "$LINE" "$E2E_TMP/err.log")" = 1 ] || fail "the reason is not given in one line: $(cat "$E2E_TMP/err.log")"
kill -0 "$E2E_APP" 2>/dev/null || fail "the program ended"
pass "no compositor: the screen keeps its pixels, the reason is on stderr, the toolbar is up"

# A compositing manager starts: the screen dims, the day tint at 0.35 in the middle, the
# border ring at the edges.
xcompmgr >"$E2E_TMP/xcompmgr.log" 2>&1 &
comp=$!
E2E_PIDS+=($comp)
wait_composited yes
started=$(date +%s%N)
dimmed=$(e2e_dimmed "29 24 18" 0.35)
e2e_holds 20 e2e_pixel_near 960 540 "$dimmed" || fail "a compositing manager started and $E2E_WHY"
pass "a compositing manager starts: the screen dims ($((($(date +%s%N) - started) / 1000000)) ms)"
edge=$(e2e_screen_pixels "960 2")
e2e_close_to "$edge" "$dimmed" 3 && fail "no border ring at the top edge ($edge)"
pass "the border ring shows ($edge)"
# The overlay mapped after the toolbar: the toolbar stays above it, its plus sign undimmed.
read -r tx ty < <(xwininfo -name "Accessibility Tool" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }')
e2e_holds 5 e2e_pixel_near $((tx + 43)) $((ty + 40)) "255 255 255" 10 || fail "the overlay covers the toolbar: $E2E_WHY"
pass "the toolbar stays above the overlay that mapped after it"

# It stops: the screen gets its own pixels back, and the reason is given again.
kill "$comp"
wait_composited no
screen_turns "$BACKDROP" "$(date +%s%N)" "the compositing manager stops: the screen gets its pixels back"
e2e_wait_line --err "$LINE" 5
[ "$(grep -c "$LINE" "$E2E_TMP/err.log")" = 2 ] || fail "the reason is not given once more: $(cat "$E2E_TMP/err.log")"
kill -0 "$E2E_APP" 2>/dev/null || fail "the program ended"
pass "and the program runs on"
