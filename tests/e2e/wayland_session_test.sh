#!/usr/bin/env bash
# The program in a Wayland session (OMBRA_E2E_SESSION: mutter, GNOME's compositor, or kwin,
# KDE Plasma's; ctest runs this once for each), nested in the test's Xvfb and started as such
# a session starts programs: DISPLAY naming its Xwayland, WAYLAND_DISPLAY its socket and no
# GDK_BACKEND. It first launches, dimming at 0.5, over a Wayland-native window of the tests'
# own that counts button presses:
#   - the first launch's settings window moves with its caption, maximises and closes with
#     its title bar's buttons;
#   - the Wayland window is dimmed, never black; a click at its centre reaches it;
#   - the toolbar is drawn above its wave and the overlay, and its plus button raises the
#     level; the click still reaches the window then, and after it goes full screen;
#   - a click on an X11 window under the overlay reaches it.
# Pixels are read from the Xvfb's root window, which shows the session as a user sees it,
# and the pointer is driven there.
#
# Under kwin_wayland 5.27 with Debian 12's Xwayland (22.1) no X window lets a click through to
# a Wayland window below it, whatever its input shape (KWin picks the window under the
# pointer by the Wayland surface's input region, which this Xwayland leaves whole): there the
# tint is a Wayland layer surface of the program's helper and the page window lies off the
# screen, which the test checks too.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
SESSION=${OMBRA_E2E_SESSION:?OMBRA_E2E_SESSION must name the Wayland compositor (mutter or kwin)}
unset GDK_BACKEND

e2e_start_display --no-compositor
e2e_start_wayland_session "$SESSION"
# The Wayland window, 800x600, placed by the compositor about the middle; read at points well
# inside it.
COLOUR="192 128 64"
MX=$((E2E_SESSION_WIDTH / 2)) MY=$((E2E_SESSION_HEIGHT / 2))
e2e_start_wayland_window '#c08040' 800 600 "$MX" "$MY"

# 17:00 is outside the day and night windows: standard mode, black at 0.5.
E2E_CLOCK="2026-12-16 17:00:00" e2e_start_app_in_session
overlay=$(e2e_in_session e2e_wait_window Ombravista)
toolbar=$(e2e_in_session e2e_wait_window "Accessibility Tool")
[ -n "$overlay" ] && [ -n "$toolbar" ]
grep -q 'Gtk-CRITICAL' "$E2E_TMP/err.log" && fail "the program reports: $(grep Gtk-CRITICAL "$E2E_TMP/err.log")"

not_shown() { ! e2e_in_session xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
settings_shown() {
  SETTINGS=$(e2e_in_session xdotool search --onlyvisible --name '^Settings$' 2>/dev/null | head -1)
  [ -n "$SETTINGS" ]
}
# The pixel at x y shows the Wayland window through the overlay at `level`.
dimmed_at() { e2e_holds 20 e2e_pixel_near "$1" "$2" "$(e2e_dimmed "0 0 0" "$3" "$COLOUR")"; }
presses_above() { [ "$(e2e_wayland_presses)" -gt "$1" ]; }
# A click at x y reaches the Wayland window (its count goes up).
click_once() {
  local before
  before=$(e2e_wayland_presses)
  e2e_pointer_to "$1" "$2"
  xdotool click 1
  e2e_holds 2 presses_above "$before"
  E2E_WHY="$(e2e_wayland_presses) presses after the click, $before before"
  presses_above "$before"
}
# The same, clicking again every 2 s for up to 10 s: the overlay lets clicks through a moment
# after its windows first show, and after any other window over them (the toolbar's tooltip)
# goes.
click_reaches() { e2e_holds 10 click_once "$1" "$2"; }

# --- The first launch's settings window, over everything else, an ordinary window of the
# session: its caption moves it, its maximise button fills the screen with it, its close
# button closes it.
settings_ready() {
  e2e_holds 60 settings_shown || { E2E_WHY="no settings window at the first launch"; return 1; }
  read -r SX SY _ _ <<<"$(e2e_in_session e2e_geometry "$SETTINGS")"
  e2e_settings_page_shown "$SX" "$SY" 0.5
}
caption_moves() {
  e2e_drag 1 $((SX + 90)) $((SY + 25)) 150 80 e2e_in_session e2e_moved_by "$SETTINGS" "$SX" "$SY" 150 80
  e2e_holds 20 e2e_in_session e2e_moved_by "$SETTINGS" "$SX" "$SY" 150 80
}
maximised() {
  E2E_WHY="the window is at $(e2e_in_session e2e_geometry "$SETTINGS")"
  [ "$(e2e_in_session e2e_geometry "$SETTINGS")" = "0 0 $E2E_SESSION_WIDTH $E2E_SESSION_HEIGHT" ]
}
e2e_check "in the $SESSION session the first launch's settings window shows its page" settings_ready
e2e_check "a drag of its caption moves it by as much" caption_moves
# (Its page listens by now: the drag went through it.)
maximises() {
  e2e_click_named Settings Maximize
  e2e_holds 20 maximised
}
e2e_check "its maximise button fills the screen with it" maximises
e2e_check "its close button closes it" e2e_close_settings not_shown "$SETTINGS"

# --- The overlay over the Wayland window.
e2e_check "the Wayland window under the overlay is dimmed at 0.5, not black" dimmed_at $((MX - 250)) $((MY - 150)) 0.5
# (KDE's desktop without its shell is black; GNOME's is not.)
[ "$SESSION" = kwin ] ||
  e2e_check "the screen beside it is not black either" eval '! e2e_pixel_near 20 $((E2E_SESSION_HEIGHT - 20)) "0 0 0" 2'
e2e_check "a click at the Wayland window's centre reaches it" click_reaches "$MX" "$MY"

# --- The toolbar: drawn above its wave and the overlay, its plus button (at 43,40 in its
# window, a white cross) raises the level by 5 %.
read -r tx ty _ _ <<<"$(e2e_in_session e2e_geometry "$toolbar")"
plus_drawn() { e2e_holds 20 e2e_pixel_near $((tx + 43)) $((ty + 40)) "255 255 255" 12; }
e2e_check "the toolbar's plus button is drawn above its wave, undimmed" plus_drawn
e2e_check "the toolbar's plus button raises the level to 0.55" e2e_toolbar_plus_raises "$tx" "$ty" $((MX - 250)) $((MY - 150))
e2e_check "after the level changed a click at its centre reaches it" click_reaches "$MX" "$MY"

# --- Full screen: the overlay still covers the Wayland window, which still takes clicks.
e2e_check "the Wayland window goes full screen" e2e_wayland_fullscreen
e2e_check "the full-screen Wayland window is dimmed at 0.55" dimmed_at 200 $((E2E_SESSION_HEIGHT - 100)) 0.55
e2e_check "a click at its centre reaches the full-screen Wayland window" click_reaches "$MX" "$MY"
kill "$E2E_WL_PID"

# --- An X11 window, mapped after the overlay: dimmed, and its clicks pass.
COLOUR="0 128 255"
DISPLAY=$E2E_XWAYLAND_DISPLAY XAUTHORITY=${E2E_XWAYLAND_AUTH:-} e2e_start_client clicks 0080ff
read -r cx cy cw ch <<<"$(e2e_in_session e2e_geometry "$E2E_CLIENT")"
e2e_check "an X11 window mapped after the overlay is dimmed at 0.55" dimmed_at $((cx + 100)) $((cy + 100)) 0.55
x11_click_reaches() {
  local before
  before=$(e2e_presses)
  e2e_pointer_to "$1" "$2"
  xdotool click 1
  e2e_holds 10 eval '[ "$(e2e_presses)" -gt '"$before"' ]'
  E2E_WHY="$(e2e_presses) presses after the click, $before before"
  [ "$(e2e_presses)" -gt "$before" ]
}
e2e_check "a click at the X11 window's centre reaches it" x11_click_reaches $((cx + cw / 2)) $((cy + ch / 2))

# After all of that the page window's input shape is still empty (nothing gave it one back).
input_empty() {
  E2E_WHY="its input shape has $(e2e_in_session "$E2E_TOOLS/xprobe" input-shape "$overlay") rectangles"
  [ "$(e2e_in_session "$E2E_TOOLS/xprobe" input-shape "$overlay")" = 0 ]
}
e2e_check "the overlay's page window still lets every click through" input_empty

kill -0 "$E2E_APP" || fail "the program ended: $(tail -5 "$E2E_TMP/err.log")"
e2e_checks_done
