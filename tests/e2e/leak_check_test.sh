#!/usr/bin/env bash
# The sanitizer build's leak check of the real program. A session as a user has it: the
# overlay and the toolbar come up, a dim level is chosen in the tray's menu, the shortcuts
# step the level, the settings window is opened from the tray and closed, a second start is
# handed over; then "Quit Ombravista". The program checks for leaks as it ends
# (LeakSanitizer, with the library entries of tests/support/lsan.supp; ctest sets the options
# for this test alone): it ends with code 0, no report, and the check has run (it lists the
# library entries it used).
source "$(dirname "$0")/lib.sh"
[[ ${ASAN_OPTIONS:-} == *detect_leaks=1* ]] ||
  fail "leak checking is off (ASAN_OPTIONS=${ASAN_OPTIONS:-}): run this test through ctest in the sanitizer build"

e2e_start_display
e2e_backdrop '#2040a0'
e2e_not_first_launch
e2e_start_tray

# 17:00 is outside the day and night windows: standard mode, black.
E2E_CLOCK="2026-12-16 17:00:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
e2e_wait_window "Accessibility Tool" >/dev/null
e2e_wait_tray_icon
pass "the overlay, the toolbar and the tray icon are up"

menus_are() { [ "$(e2e_menus_open)" = "$1" ]; }
open_menu() {
  e2e_pointer_to "$E2E_ICON_X" "$E2E_ICON_Y"
  xdotool click 3
  e2e_holds 20 menus_are 1 || fail "the tray's menu does not open"
}

# "Dim levels" > "30%".
open_menu
xdotool key Down Right
e2e_holds 20 menus_are 2 || fail "the dim levels do not open"
xdotool key Down Down Return
e2e_wait_line '^Selected dim level: 30% 0\.3$' 60
e2e_holds 20 menus_are 0 || fail "the menu stays open"
e2e_wait_pixel 960 300 "$(e2e_dimmed "0 0 0" 0.3)" "a dim level is chosen in the tray's menu" 100

# A press of Ctrl+Up is reported when the keys go down and when they come up, each a step
# up from 0.3; a release while the shortcuts are being registered again (after the first
# step is stored) is lost, so one step or two.
raised() { e2e_pixel_near 960 300 "$(e2e_dimmed "0 0 0" 0.4)" || e2e_pixel_near 960 300 "$(e2e_dimmed "0 0 0" 0.5)"; }
xdotool keydown ctrl+Up
sleep 0.4
xdotool keyup ctrl+Up
e2e_holds 20 raised || fail "a press of Ctrl+Up does not raise the level: $E2E_WHY"
pass "a press of Ctrl+Up raises the level"

# The settings window, from the tray, closed again.
e2e_pointer_to "$E2E_ICON_X" "$E2E_ICON_Y"
xdotool click 1
settings=$(e2e_wait_window Settings 60)
e2e_close_window "$settings"
e2e_holds 30 eval '! xdotool search --onlyvisible --name "^Settings\$" >/dev/null 2>&1' ||
  fail "the settings window does not close"
pass "the settings window opens and closes"

rc=0
timeout 60 "$E2E_BIN" --from-leak-check >"$E2E_TMP/second.out" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "the second start ended with $rc: $(cat "$E2E_TMP/second.out")"
e2e_wait_line '^Second instance attempted: .*--from-leak-check' 30
pass "a second start is handed over"

# "Quit Ombravista", the last entry of the menu.
open_menu
xdotool key Down Down Down Down Return
# The leak check unwinds every allocation's stack: the end takes a while.
e2e_wait_exit 120
[ "$E2E_RC" = 0 ] || fail "the program ended with code $E2E_RC: $(tail -40 "$E2E_TMP/err.log")"
grep -q 'Suppressions used:' "$E2E_TMP/err.log" ||
  fail "the program's leak check did not run at its end: $(tail -20 "$E2E_TMP/err.log")"
pass "\"Quit Ombravista\" ends the program with code 0 after a leak check without a report"
