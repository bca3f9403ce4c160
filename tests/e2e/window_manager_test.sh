#!/usr/bin/env bash
# The overlay's contract under a real window manager (OMBRA_E2E_WM: openbox, xfwm4, metacity
# or mutter, started by e2e_start_wm as its desktop runs it, with no rule for any window of
# the program; ctest runs this once for each). With the program dimming at 0.5, an ordinary
# window of the tests' own that counts button presses, mapped after the overlay:
#   - is dimmed by the overlay, and a click at its centre reaches it;
#   - the same after it is raised and activated, and after it is made full screen;
# the toolbar above the overlay takes clicks (its plus button raises the level) and drags;
# the settings window, opened from the tray, closes with its own close button and moves
# with its caption. Each check is counted and the run goes on, so one run tells them all.
source "$(dirname "$0")/lib.sh"
WM=${OMBRA_E2E_WM:?OMBRA_E2E_WM must name the window manager (${E2E_WMS[*]})}

e2e_start_display --no-compositor
e2e_start_wm "$WM"
e2e_backdrop '#2040a0'
e2e_start_tray
e2e_not_first_launch

# 17:00 is outside the day and night windows: standard mode, black at 0.5.
E2E_CLOCK="2026-12-16 17:00:00" e2e_start_app
overlay=$(e2e_wait_window Ombravista)
toolbar=$(e2e_wait_window "Accessibility Tool")
e2e_wait_tray_icon
# Beside every window the backdrop shows through the overlay (else nothing below holds).
e2e_wait_pixel 1500 700 "$(e2e_dimmed "0 0 0" 0.5)" "under $WM the overlay dims the screen" 300

# --- The counting window, mapped after the overlay, wherever the window manager puts it.
COLOUR="192 128 64"
e2e_start_client clicks c08040
client=$E2E_CLIENT
read -r cx cy cw ch <<<"$(e2e_geometry "$client")"
[ "$cw $ch" = "800 600" ] || fail "the counting window is ${cw}x$ch, not 800x600"

# A click at x y reaches the counting window (its count goes up).
click_reaches() {
  local before
  before=$(e2e_presses)
  e2e_pointer_to "$1" "$2"
  xdotool click 1
  e2e_holds 10 presses_above "$before"
  E2E_WHY="$(e2e_presses) presses after the click, $before before"
  [ "$(e2e_presses)" -gt "$before" ]
}
presses_above() { [ "$(e2e_presses)" -gt "$1" ]; }
# The pixel at x y shows the counting window through the overlay at `level`.
dimmed_at() { e2e_holds 20 e2e_pixel_near "$1" "$2" "$(e2e_dimmed "0 0 0" "$3" "$COLOUR")"; }
# The overlay's page window lies above the counting window in the screen's stacking order.
overlay_above() {
  [ "$("$E2E_TOOLS/xprobe" stack "$overlay" "$client")" = above ] && return 0
  E2E_WHY="overlay $overlay, counting window $client; the screen's top-level windows as xwininfo lists them: $(
    xwininfo -root -children 2>/dev/null | grep -E '^ +0x' | head -8 | sed 's/^ *//' | paste -sd';')"
  return 1
}
# (xfwm4 lists a second window after the active one.)
active() { xprop -root _NET_ACTIVE_WINDOW | grep -qiE "# $(printf '0x%x' "$client")(,|\$)"; }
full_screen() {
  xprop -id "$client" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN &&
    [ "$(e2e_geometry "$client")" = "0 0 1920 1080" ]
}

# (Read well inside the window and away from the pointer.)
e2e_check "the counting window under the overlay is dimmed at 0.5" dimmed_at $((cx + 100)) $((cy + 100)) 0.5
e2e_check "a click at its centre reaches it" click_reaches $((cx + cw / 2)) $((cy + ch / 2))

"$E2E_TOOLS/xprobe" activate "$client"
e2e_check "$WM raises and activates it when asked" e2e_holds 20 active
e2e_check "after the raise the overlay still lies above it" e2e_holds 20 overlay_above
e2e_check "after the raise it is still dimmed at 0.5" dimmed_at $((cx + 100)) $((cy + 100)) 0.5
e2e_check "after the raise a click at its centre reaches it" click_reaches $((cx + cw / 2)) $((cy + ch / 2))

# --- The toolbar: its plus button (at 43,40 in its window) raises the level by 5 %.
read -r tx ty _ _ <<<"$(e2e_geometry "$toolbar")"
xdotool mousemove --sync $((tx + 43)) $((ty + 40)) click 1
e2e_check "the toolbar's plus button raises the level to 0.55" dimmed_at $((cx + 100)) $((cy + 100)) 0.55
xdotool mousemove --sync 1500 700

# A drag from the pill's side (not a button) moves the toolbar by as much as the pointer.
toolbar_at() {
  E2E_WHY="the toolbar is at $(e2e_geometry "$toolbar"), expected $1,$2"
  read -r x y _ _ <<<"$(e2e_geometry "$toolbar")"
  [ "$x $y" = "$1 $2" ]
}
e2e_drag 1 $((tx + 8)) $((ty + 130)) -150 90
e2e_check "a drag of -150,90 moves the toolbar by as much" e2e_holds 20 toolbar_at $((tx - 150)) $((ty + 90))
xdotool mousemove --sync 1500 700

# --- Full screen: the overlay still covers the window, which still takes clicks.
"$E2E_TOOLS/xprobe" fullscreen "$client"
e2e_check "$WM makes the counting window full screen when asked" e2e_holds 20 full_screen
e2e_check "over the full-screen window the overlay still lies above it" e2e_holds 20 overlay_above
e2e_check "the full-screen window is dimmed at 0.55" dimmed_at 300 700 0.55
e2e_check "a click at its centre reaches the full-screen window" click_reaches 960 540

not_shown() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
kill "$E2E_CLIENT_PID"
e2e_wait_until "the counting window stays" 20 not_shown "$client"

# --- The settings window, from the tray: its close button closes it, its caption moves it.
settings_shown() { SETTINGS=$(xdotool search --onlyvisible --name '^Settings$' 2>/dev/null | head -1); [ -n "$SETTINGS" ]; }
open_settings() {
  e2e_pointer_to "$E2E_ICON_X" "$E2E_ICON_Y"
  xdotool click 1
  e2e_holds 60 settings_shown || { E2E_WHY="no settings window after a click on the tray icon"; return 1; }
  read -r sx sy sw sh <<<"$(e2e_geometry "$SETTINGS")"
  e2e_settings_page_shown "$sx" "$sy" 0.55 || return 1
  # (The window manager may have placed it meanwhile.)
  read -r sx sy sw sh <<<"$(e2e_geometry "$SETTINGS")"
}
e2e_check "a click on the tray icon opens the settings window, and its page shows" open_settings
if [ -n "${SETTINGS:-}" ]; then
  e2e_check "the settings window's close button closes it" e2e_close_settings not_shown "$SETTINGS"

  e2e_check "the tray icon opens it again" open_settings
  caption_moves() {
    e2e_drag 1 $((sx + 90)) $((sy + 25)) 150 80 e2e_moved_by "$SETTINGS" "$sx" "$sy" 150 80
    e2e_holds 20 e2e_moved_by "$SETTINGS" "$sx" "$sy" 150 80
  }
  e2e_check "a drag of the caption moves the settings window by as much" caption_moves
  # In one jump the pointer is far along before the page's request reaches the window
  # manager: the spot pressed still ends up under the pointer.
  # The window's place unchanged for half a second. A window manager that lags behind the
  # pointer is still finishing the move before (seen under mutter: the last 15,8 of it came
  # after the check), and a press meanwhile may go to its grab rather than to the window.
  settled() {
    local before
    before=$(e2e_geometry "$SETTINGS")
    sleep 0.5
    [ "$(e2e_geometry "$SETTINGS")" = "$before" ]
  }
  quick_caption_moves() {
    e2e_holds 20 settled || { E2E_WHY="the window kept moving after the drag before"; return 1; }
    read -r sx sy _ _ <<<"$(e2e_geometry "$SETTINGS")"
    E2E_DRAG_STEPS=1 e2e_drag 1 $((sx + 200)) $((sy + 25)) -120 60 e2e_moved_by "$SETTINGS" "$sx" "$sy" -120 60
    e2e_holds 20 e2e_moved_by "$SETTINGS" "$sx" "$sy" -120 60
  }
  e2e_check "a quick drag of the caption moves it by as much" quick_caption_moves
else
  e2e_check "the settings window's close button closes it" false
  e2e_check "a drag of the caption moves the settings window" false
  e2e_check "a quick drag of the caption moves it" false
fi

kill -0 "$E2E_APP" || fail "the program ended: $(tail -5 "$E2E_TMP/err.log")"
e2e_checks_done
