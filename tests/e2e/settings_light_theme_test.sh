#!/usr/bin/env bash
# The settings and update windows in the light theme show it from their first frame: after a
# start with the light theme stored, the windows opened from the tray never show the dark
# theme's background (the window's own colour before its page paints, nor the page's first
# frame).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/update_lib.sh"
e2e_start_display
e2e_backdrop '#2040a0'
e2e_start_tray
e2e_not_first_launch
e2e_local_storage ombravista-theme light

# 17:00 is outside the day and night windows: standard mode, black at 0.5.
E2E_CLOCK="2026-12-16 17:00:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
e2e_wait_tray_icon
# The overlay page has started (it tells the theme as it opens) once it dims the screen.
e2e_wait_pixel 1500 700 "$(e2e_dimmed "0 0 0" 0.5)" "the overlay dims the screen" 300

# The settings window opens at the screen's top left (no window manager places it): a point
# of it away from the splash's logo and the page's texts, read every few milliseconds from
# the click on. Through the overlay the light background reads about 120, the dark one 5.
watch="$E2E_TMP/watch.txt"
"$E2E_TOOLS/xprobe" watch 60 560 $((4000 * E2E_PATIENCE)) >"$watch" &
watcher=$!
e2e_pointer_to "$E2E_ICON_X" "$E2E_ICON_Y"
xdotool click 1
wait "$watcher"
readings=$(paste -sd';' "$watch")
awk '$2 < 40 && $3 < 40 && $4 < 40 { dark = 1 } END { exit !dark }' "$watch" &&
  fail "the settings window showed a dark frame (ms r g b: $readings)"
awk '$2 > 90 && $3 > 90 && $4 > 90 { light = 1 } END { exit !light }' "$watch" ||
  fail "the settings window never showed its light background (ms r g b: $readings)"
pass "from its first frame the settings window shows the light theme ($readings)"
kill -0 "$E2E_APP" || fail "the program ended: $(tail -5 "$E2E_TMP/err.log")"

# The update window opens where the settings window was (closed first): the same point of
# it is away from its glows and its texts, read from the tray menu's choice on.
settings=$(e2e_wait_window Settings)
e2e_close_window "$settings"
e2e_wait_until "the settings window does not close" 20 eval '! xdotool search --onlyvisible --name "^Settings\$" >/dev/null 2>&1'
e2e_pointer_to "$E2E_ICON_X" "$E2E_ICON_Y"
xdotool click 3
e2e_wait_until "the tray menu did not open" 10 eval '[ "$(e2e_menus_open)" = 1 ]'
xdotool key Down Down
"$E2E_TOOLS/xprobe" watch 60 560 $((4000 * E2E_PATIENCE)) >"$watch" &
watcher=$!
xdotool key Return
wait "$watcher"
e2e_wait_window "$E2E_UPDATES" >/dev/null
readings=$(paste -sd';' "$watch")
awk '$2 < 40 && $3 < 40 && $4 < 40 { dark = 1 } END { exit !dark }' "$watch" &&
  fail "the update window showed a dark frame (ms r g b: $readings)"
awk '$2 > 90 && $3 > 90 && $4 > 90 { light = 1 } END { exit !light }' "$watch" ||
  fail "the update window never showed its light background (ms r g b: $readings)"
pass "from its first frame the update window shows the light theme ($readings)"
kill -0 "$E2E_APP" || fail "the program ended: $(tail -5 "$E2E_TMP/err.log")"
