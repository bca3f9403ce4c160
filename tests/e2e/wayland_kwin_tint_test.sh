#!/usr/bin/env bash
# The overlay's tint in KDE Plasma's Wayland session (kwin_wayland nested in the test's Xvfb,
# the program started as the session starts programs), where no X window lets a click through
# to a Wayland window below it, at midday (day mode: the tint #1d1812 at 0.35 and the border
# ring), over a Wayland-native window of the tests' own:
#   - drawn by the program's layer-surface helper: the window is dimmed by the day tint, the
#     ring shows at the screen's top edge, a click at the window's centre reaches it, the
#     page window lies off the screen, and nothing is said about the tint on standard error;
#   - the helper ends with the program;
#   - a copy of the program with no helper beside it says so once on standard error and
#     dims as before, with its tint an X window;
#   - a helper that ends while the program runs hands the tint back to the X window: said
#     once, the page window back on the screen, and the screen still dimmed.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
unset GDK_BACKEND

e2e_start_display --no-compositor
e2e_not_first_launch
e2e_start_wayland_session kwin
COLOUR="192 128 64"
MX=$((E2E_SESSION_WIDTH / 2)) MY=$((E2E_SESSION_HEIGHT / 2))
e2e_start_wayland_window '#c08040' 800 600 "$MX" "$MY"
LINE="^The overlay's tint stays an X window"
TINT="29 24 18"

start() {
  E2E_CLOCK="2026-12-16 12:00:00" e2e_start_app_in_session
  e2e_in_session e2e_wait_window "Accessibility Tool" >/dev/null
  OVERLAY=$(e2e_in_session e2e_wait_window Ombravista)
}
# The page window "main" lies on the screen (yes) or wholly off it, left of it (no).
page_on_screen() {
  local x w
  read -r x _ w _ <<<"$(e2e_in_session e2e_geometry "$OVERLAY")"
  E2E_WHY="the page window is at x $x, $w wide"
  if [ "$1" = yes ]; then [ "$x" -ge 0 ]; else [ $((x + w)) -le 0 ]; fi
}
dimmed() { e2e_holds 20 e2e_pixel_near $((MX - 250)) $((MY - 150)) "$(e2e_dimmed "$TINT" 0.35 "$COLOUR")"; }
# (KDE's desktop without its shell is black: the edge shows the tint over black, or the ring.)
ring_at_top() {
  local px
  px=$(e2e_pixel "$MX" 2)
  E2E_WHY="the top edge shows $px, the tint over the desktop"
  ! e2e_close_to "$px" "$(e2e_dimmed "$TINT" 0.35 "0 0 0")" 3
}
presses_above() { [ "$(e2e_wayland_presses)" -gt "$1" ]; }
click_once() {
  local before
  before=$(e2e_wayland_presses)
  e2e_pointer_to "$MX" "$MY"
  xdotool click 1
  e2e_holds 2 presses_above "$before"
  E2E_WHY="$(e2e_wayland_presses) presses after the click, $before before"
  presses_above "$before"
}
said_once() {
  E2E_WHY="said $(grep -c "$LINE" "$E2E_TMP/err.log") times: $(cat "$E2E_TMP/err.log")"
  [ "$(grep -c "$LINE" "$E2E_TMP/err.log")" = 1 ]
}

start
e2e_check "the Wayland window is dimmed by the day tint at 0.35" dimmed
e2e_check "the border ring shows at the top edge" e2e_holds 20 ring_at_top
e2e_check "a click at the Wayland window's centre reaches it" e2e_holds 10 click_once
e2e_check "nothing is said of the tint" eval '! grep "$LINE" "$E2E_TMP/err.log"'
e2e_check "the page window lies off the screen" e2e_holds 10 page_on_screen no
helper_runs() {
  HELPER=$(pgrep -g "$E2E_APP" -f ombravista-layer-tint | head -1)
  [ -n "$HELPER" ]
}
e2e_check "its helper runs in the program's group" helper_runs
kill "$E2E_APP"
e2e_wait_program_gone
# (Gone, or a zombie its new parent has not reaped yet.)
helper_gone() { ! ps -o stat= -p "$HELPER" | grep -qv '^Z'; }
e2e_check "the helper ended with the program" helper_gone

# The program alone, no helper beside it: the tint stays an X window, which dims as before.
mkdir -p "$E2E_TMP/alone"
cp "$E2E_BIN" "$E2E_TMP/alone/ombravista"
E2E_BIN="$E2E_TMP/alone/ombravista"
start
e2e_wait_line --err "$LINE" 30
e2e_check "without its helper the Wayland window is still dimmed at 0.35" dimmed
e2e_check "and the page window is on the screen" page_on_screen yes
e2e_check "and why is said once on standard error" said_once
kill "$E2E_APP"
e2e_wait_program_gone

# The helper ends while the program runs: its X tint window takes over.
E2E_BIN=$OMBRA_BIN
start
e2e_check "the helper runs again" e2e_holds 20 helper_runs
e2e_check "a click reaches the Wayland window again" e2e_holds 10 click_once
kill "$HELPER"
e2e_wait_line --err "$LINE" 30
e2e_check "once the helper ended the page window is back on the screen" e2e_holds 10 page_on_screen yes
e2e_check "and the Wayland window is still dimmed at 0.35" dimmed
e2e_check "and the end is said once on standard error" said_once

kill -0 "$E2E_APP" || fail "the program ended: $(tail -5 "$E2E_TMP/err.log")"
e2e_checks_done
