#!/usr/bin/env bash
# The tray icon in a real tray host (trayer): the pointer's moves and clicks reach the
# program as tray events, the right button opens the menu and a dim level chosen in it is
# reported, a left click opens the settings window, and "Quit Ombravista" ends the program
# with exit code 0.
source "$(dirname "$0")/lib.sh"
command -v trayer >/dev/null || fail "trayer is not installed (scripts/install-deps.sh --tests)"

e2e_start_display
e2e_backdrop '#2040a0'
e2e_not_first_launch

e2e_start_tray

# Early morning: standard mode, black at 0.5.
E2E_CLOCK="2026-12-16 06:00:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
e2e_wait_tray_icon
read -r x y w h <<<"$E2E_ICON_GEOMETRY"
cx=$E2E_ICON_X
cy=$E2E_ICON_Y
pass "the icon is in the tray (${w}x${h} at $x,$y)"

wait_menus() {
  local want=$1 i
  for i in $(seq 100); do
    [ "$(e2e_menus_open)" = "$want" ] && return 0
    sleep 0.1
  done
  fail "$(e2e_menus_open) menus open, expected $want"
}
count() { grep -cE -- "$1" "$E2E_TMP/out.log" || true; }

xdotool mousemove --sync "$cx" "$cy"
e2e_wait_line '^Event: Enter \{ id: "[^"]+", position: '
e2e_wait_line '^Event: Move \{ id: "[^"]+", position: '
pass "entering and moving over the icon are reported"

# Right button: the menu opens; choose "Dim levels" > "30%" with the keyboard.
xdotool click 3
e2e_wait_line '^Event: Click \{.*button: Right, button_state: Down \}$'
wait_menus 1
pass "a right click opens the menu"
xdotool key Down Right
wait_menus 2
xdotool key Down Down Return
e2e_wait_line '^Selected dim level: 30% 0\.3$'
wait_menus 0
[ "$(count 'Left click detected!')" = 0 ] || fail "a right click counted as a left click"
pass "choosing 30% reports the level, and the menu closes"
# The overlay stores 0.3 as the standard level and repaints: black at 0.3 over the backdrop.
e2e_wait_pixel 960 300 "$(e2e_dimmed "0 0 0" 0.3)" "the screen repaints at 30%" 50

# Left button: no menu, the settings window opens once.
e2e_pointer_to "$cx" "$cy"
xdotool click 1
e2e_wait_line '^Left click detected!$'
e2e_wait_window Settings >/dev/null
grep -qE '^Event: Click \{.*button: Left, button_state: Down \}$' "$E2E_TMP/out.log" || fail "no Event line for the press"
grep -qE '^Event: Click \{.*button: Left, button_state: Up \}$' "$E2E_TMP/out.log" || fail "no Event line for the release"
[ "$(count 'Left click detected!')" = 1 ] || fail "$(count 'Left click detected!') left clicks for one click"
[ "$(e2e_menus_open)" = 0 ] || fail "a left click opened the menu"
pass "a left click opens the settings window, not the menu"

# "Quit Ombravista" is the last entry: below "Dim levels", "Check for updates", "Settings"
# and the separator.
e2e_pointer_to "$cx" "$cy"
xdotool click 3
wait_menus 1
xdotool key Down Down Down Down Return
# Not in a subshell: only this shell can wait for the program.
e2e_wait_exit 20
[ "$E2E_RC" = 0 ] || fail "the program ended with code $E2E_RC"
grep -q 'Creating window: updates' "$E2E_TMP/out.log" && fail "the quit choice opened the update window"
pass "\"Quit Ombravista\" ends the program with code 0"
