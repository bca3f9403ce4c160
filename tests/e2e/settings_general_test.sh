#!/usr/bin/env bash
# The settings window's General tab in the real program: start at login switched on writes
# the autostart entry and off removes it; the toolbar switch hides and shows the toolbar; a
# shortcut recorded by real key presses and saved steps the overlay's level when pressed,
# and the old one no longer does; the light theme chosen survives closing and reopening.
#
# No window manager: the window opens at 0,0, and the test sizes it to the whole screen
# (1920 x 1080) and scrolls the tab to its end, where every control it uses has a fixed place.
# The overlay stays above it, so its colours are read dimmed by the level; the toolbar,
# above both, waits at the left edge, where the test neither clicks nor reads.
source "$(dirname "$0")/lib.sh"
e2e_start_display
e2e_backdrop '#2040a0'
e2e_start_notifications
e2e_start_tray
e2e_not_first_launch
mkdir -p "$XDG_CONFIG_HOME/Ombravista"
echo '{"x":0,"y":300}' >"$XDG_CONFIG_HOME/Ombravista/floating_pos.json"

# Early morning: standard mode, black at 0.5.
E2E_CLOCK="2026-12-16 06:00:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
e2e_wait_tray_icon
e2e_wait_window "Accessibility Tool" >/dev/null
e2e_wait_pixel 1500 700 "$(e2e_dimmed "0 0 0" 0.5)" "the overlay dims the screen at 0.5" 100

open_settings() {
  e2e_pointer_to "$E2E_ICON_X" "$E2E_ICON_Y"
  xdotool click 1
  win=$(e2e_wait_window Settings)
  # Past the splash (in the light theme, `light`: its background shows), and the page's
  # opening work done (its look at rest).
  if [ "${1:-}" = light ]; then
    e2e_holds 60 pixel_is 280 130 "240 244 248" || fail "the reopened window is not light: $(e2e_pixel 280 130)"
  else
    e2e_settings_page_shown 0 0 "$LEVEL" || fail "$E2E_WHY"
  fi
  e2e_settled "200 60 580 500" || fail "the settings page does not come to rest: $E2E_WHY"
}
# The tab's page over the whole screen, where it is read at rest.
PAGE_AREA="200 60 1700 1000"
# (e2e_pointer_to: the pointer may already be there, where xdotool's --sync would wait.)
click_at() { e2e_pointer_to "$1" "$2"; xdotool click 1; }
# Closes the settings window with its own close button (found by its name).
close_settings() {
  e2e_click_named Settings Close
  e2e_holds 10 e2e_settings_gone || fail "the close button does not close the window"
}
# The pixel at x y is within 12 of the page's colour "r g b" seen through the overlay at
# LEVEL.
LEVEL=0.5
pixel_is() { e2e_close_to "$(e2e_pixel "$1" "$2")" "$(e2e_dimmed "0 0 0" "$LEVEL" "$3")" 12; }
expect_pixel() {
  local x=$1 y=$2 colour=$3 what=$4
  e2e_holds 4 pixel_is "$x" "$y" "$colour" && return 0
  fail "$what: pixel $x,$y is $(e2e_pixel "$x" "$y"), expected about $(e2e_dimmed "0 0 0" "$LEVEL" "$colour")"
}

open_settings
e2e_whole_screen_at_end "$win" "$PAGE_AREA"
# Where the controls are, checked by their colours: the lit "Dark" segment and the
# toolbar switch (on) in the accent colour, the start-at-login switch's knob (off) grey.
ACCENT="102 126 234" KNOB="203 213 225"
expect_pixel 1800 257 "$ACCENT" "the theme switch is not where the test expects it"
expect_pixel 1812 529 "$ACCENT" "the toolbar switch is not where the test expects it"
expect_pixel 1812 393 "$KNOB" "the start-at-login switch is not where the test expects it"
pass "the General tab shows its controls in their places"

# --- Start at login.
ENTRY="$XDG_CONFIG_HOME/autostart/Ombravista.desktop"
[ -e "$ENTRY" ] && fail "an autostart entry exists before the switch"
click_at 1824 393
e2e_holds 5 test -f "$ENTRY" || fail "switching start at login on wrote no $ENTRY"
grep -q "^Exec=.*ombravista" "$ENTRY" || fail "the entry does not start the program: $(cat "$ENTRY")"
pass "start at login switched on writes the autostart entry"
expect_pixel 1812 393 "$ACCENT" "the start-at-login switch does not show it on"
click_at 1824 393
e2e_holds 5 test ! -e "$ENTRY" || fail "switching start at login off left $ENTRY"
pass "switched off, it removes the entry"

# --- The toolbar switch.
toolbar_shown() { xdotool search --onlyvisible --name '^Accessibility Tool$' >/dev/null 2>&1; }
toolbar_shown || fail "no toolbar before the switch"
click_at 1824 529
e2e_holds 5 eval '! toolbar_shown' || fail "the toolbar switch off leaves the toolbar shown"
e2e_settled "1700 500 200 60" || fail "the toolbar switch does not come to rest: $E2E_WHY"
click_at 1824 529
e2e_holds 5 toolbar_shown || fail "the toolbar switch on does not show the toolbar again"
pass "the toolbar switch hides and shows the toolbar"

# --- A shortcut recorded by real key presses and saved: increase becomes ctrl+alt+k
# ("control+alt+KeyK", in the order the native side reports it).
xdotool windowfocus --sync "$win" 2>/dev/null || true
click_at 571 758
# (The field shows that it records once its look has come to rest.)
e2e_settled "300 730 600 60" || fail "the shortcut field does not come to rest: $E2E_WHY"
xdotool key ctrl+alt+k
e2e_settled "300 730 600 60" || fail "the recorded shortcut does not come to rest: $E2E_WHY"
click_at 1760 852
xdotool windowsize "$win" 800 600
e2e_holds 5 e2e_size_is "$win" "800 600" || fail "the window was not sized back"
level_of() { # the level the pixel at 1500,700 shows, from 0.50 to 0.70 in steps of 0.05
  local px l
  px=$(e2e_pixel 1500 700)
  for l in 0.50 0.55 0.60 0.65 0.70; do e2e_close_to "$px" "$(e2e_dimmed "0 0 0" "$l")" 2 && { echo "$l"; return; }; done
  echo "? ($px)"
}
# The place the window gave up shows the overlay over the backdrop once the screen has been
# drawn anew, which a loaded machine takes a moment for; then it is at 0.50.
e2e_holds 10 eval '[[ "$(level_of)" != "?"* ]]' || true
[ "$(level_of)" = 0.50 ] || fail "the level is $(level_of) before the new shortcut"
# Saving keeps the tab busy for 2 s, and the native side registers the new texts meanwhile:
# pressed until it acts (each press steps the level once or twice: down and up).
end=$((SECONDS + 30 * E2E_PATIENCE))
while [ "$(level_of)" = 0.50 ] && [ "$SECONDS" -lt "$end" ]; do
  xdotool key ctrl+alt+k
  e2e_holds 2 eval '[ "$(level_of)" != 0.50 ]' || true
done
e2e_settled "1500 700 1 1" || true
after=$(level_of)
case $after in 0.55 | 0.60) ;; *) fail "the recorded shortcut left the level at $after" ;; esac
pass "the shortcut recorded and saved raises the level (to $after)"
LEVEL=$after
xdotool key ctrl+Up
# Once the program has served a later event and the screen is at rest, the level is as it was.
e2e_second_start_served --after-ctrl-up || fail "$E2E_WHY"
e2e_settled "1500 700 1 1" || true
[ "$(level_of)" = "$after" ] || fail "the old shortcut still changes the level (now $(level_of))"
pass "the old shortcut no longer does"

# --- The light theme survives closing and reopening.
close_settings
open_settings
e2e_whole_screen_at_end "$win" "$PAGE_AREA"
expect_pixel 1800 257 "$ACCENT" "the theme switch is not where the test expects it"
DARK_BG="10 10 15" LIGHT_BG="240 244 248"
expect_pixel 1000 1060 "$DARK_BG" "the page is not dark at first"
click_at 1710 257
expect_pixel 1000 1060 "$LIGHT_BG" "choosing Light does not make the page light"
pass "choosing Light makes the page light"
xdotool windowsize "$win" 800 600
e2e_holds 5 e2e_size_is "$win" "800 600" || fail "the window was not sized back"
close_settings
open_settings light
expect_pixel 280 130 "$LIGHT_BG" "the reopened window is not light"
pass "the reopened settings window starts in the light theme"
kill -0 "$E2E_APP" || fail "the program ended: $(tail -5 "$E2E_TMP/err.log")"
