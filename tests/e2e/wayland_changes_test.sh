#!/usr/bin/env bash
# The program in a GNOME Wayland session (mutter nested in the test's Xvfb), started as the
# session starts programs, over a Wayland-native window of the tests' own, while the session
# runs on:
#   - an optional update found at start opens the update window: it shows its page over the
#     Wayland window, its "Later" button takes a click and the window closes;
#   - the border switched off on the first launch's settings window takes its ring off the
#     screen's edge; the level raised with the toolbar's plus button and the schedule's night
#     mode coming with the clock change the Wayland window's pixels as they should.
# Pixels are read from the Xvfb's root window, which shows the session as a user sees it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
source "$(dirname "$0")/update_lib.sh"
unset GDK_BACKEND

e2e_start_display --no-compositor
e2e_start_wayland_session mutter
COLOUR="192 128 64"
MX=$((E2E_SESSION_WIDTH / 2)) MY=$((E2E_SESSION_HEIGHT / 2))
e2e_start_wayland_window '#c08040' 800 600 "$MX" "$MY"
# A point well inside the Wayland window.
PX=$((MX - 250)) PY=$((MY - 150))

# The night level 0.3 tells night mode from the standard one at a glance.
e2e_local_storage omvst-cfg '{"opacity":0.5,"color":"#000000","nightOpacity":0.3,"nightColor":"#201b0a"}'
routes="$E2E_TMP/routes.json"
e2e_offer_update "$routes" false
e2e_start_update_service "$routes" "$E2E_TMP/requests.jsonl"
# 17:00 is outside the day and night windows: standard mode, black at 0.5. (Tomorrow's: the
# local service's certificate is valid from now on.)
DAY=$(date -d tomorrow +%F)
E2E_CLOCK="$DAY 17:00:00" e2e_start_app_in_session
e2e_in_session e2e_wait_window Ombravista >/dev/null
toolbar=$(e2e_in_session e2e_wait_window "Accessibility Tool")

# The pixel at x y shows the Wayland window through the overlay in tint `tint` at `level`.
dimmed_at() { e2e_holds 20 e2e_pixel_near "$1" "$2" "$(e2e_dimmed "$4" "$3" "$COLOUR")"; }
shown() { e2e_in_session xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
not_shown() { ! shown "$1"; }

updates=$(e2e_in_session e2e_wait_window "$E2E_UPDATES" 60)

# --- The first launch's settings window: the border switched off on its Schedule tab and
# saved. The ring's left strip (3 px wide) shows at the screen's left edge while it is on:
# there the screen differs from a point just inside, where both show the desktop dimmed.
EDGE=(1 $((E2E_SESSION_HEIGHT - 120))) INSIDE=(40 $((E2E_SESSION_HEIGHT - 120)))
ring_shown() {
  local edge inside
  edge=$(e2e_pixel "${EDGE[@]}") inside=$(e2e_pixel "${INSIDE[@]}")
  E2E_WHY="the edge is $edge, inside $inside"
  ! e2e_close_to "$edge" "$inside" 6
}
# Gone: five captures in a row show no strip (the ring's colours turn, and one of them may
# come near the desktop's for a moment).
ring_gone() {
  local i
  for i in 1 2 3 4 5; do ring_shown && return 1; done
  return 0
}
e2e_check "the border ring shows at the screen's edge" e2e_holds 20 ring_shown
settings_shown() {
  SETTINGS=$(e2e_in_session xdotool search --onlyvisible --name '^Settings$' 2>/dev/null | head -1)
  [ -n "$SETTINGS" ]
}
e2e_holds 60 settings_shown || fail "no settings window at the first launch"
read -r SX SY _ _ <<<"$(e2e_in_session e2e_geometry "$SETTINGS")"
e2e_settings_page_shown "$SX" "$SY" 0.5 || fail "$E2E_WHY"
# Clicks the node named $1 of the settings window (a tab, a switch, a button) where the
# accessibility bus says it is.
click_named() {
  local at
  at=$(python3 "$E2E_A11Y" center-named Settings "$1") || { E2E_WHY="no '$1' in the settings window"; return 1; }
  # shellcheck disable=SC2086
  e2e_pointer_to $at
  xdotool click 1
}
schedule_shown() { python3 "$E2E_A11Y" center-named Settings "Save Configuration" >/dev/null 2>&1; }
open_schedule() { click_named Schedule && e2e_holds 3 schedule_shown; }
e2e_check "the settings window's Schedule tab opens with a click" e2e_holds 30 open_schedule
# The tab's button has the focus now; after it come the standard level and the border switch
# ("Prismatic Effect", a checkbox under the track drawn over it: the keyboard reaches it).
xdotool key --delay 200 Tab Tab space
# A changed control reports its value after a moment and the footer's buttons stay busy for a
# while after a press: the save is pressed again until the ring goes.
save_ends_ring() { click_named "Save Configuration" && e2e_holds 3 ring_gone; }
e2e_check "the border switched off and saved takes the ring off the screen's edge" e2e_holds 30 save_ends_ring
close_settings() {
  e2e_press_named_until Settings Close not_shown "$SETTINGS" && return 0
  E2E_WHY="still shown after presses of its Close button"
  return 1
}
e2e_check "the settings window closes with its close button" close_settings

# --- The update window, opened before the settings window.
e2e_check "the update window shows 'Update Available'" e2e_wait_page_text "Update Available" 90
# Over the Wayland window: the screen shows the window's own pixels, directly or through the
# overlay at 0.5 (the overlay covers every managed window, as under X11). The point is read
# in the window's own picture (from the Xwayland display) and on the screen.
read -r ux uy uw _ <<<"$(e2e_in_session e2e_geometry "$updates")"
own_pixel() {
  e2e_in_session import -silent -window "$updates" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
    sed -n 's/^0,0: (\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | awk '{ printf "%d %d %d\n", $1, $2, $3 }'
}
page_shown() {
  local own
  own=$(own_pixel $((uw / 2)) 20)
  [ -n "$own" ] || { E2E_WHY="the window's picture could not be read"; return 1; }
  e2e_pixel_near $((ux + uw / 2)) $((uy + 20)) "$own" 3 ||
    e2e_pixel_near $((ux + uw / 2)) $((uy + 20)) "$(e2e_dimmed "0 0 0" 0.5 "$own")" 3
}
e2e_check "the update window shows its page over the Wayland window" e2e_holds 20 page_shown
later_closes() {
  not_shown "$updates" && return 0
  e2e_click_button Later
  e2e_holds 10 not_shown "$updates"
}
e2e_check "its 'Later' button takes a click and closes it" e2e_holds 30 later_closes

# --- Level and mode, changed while the session runs.
e2e_check "the Wayland window under the overlay is dimmed at 0.5" dimmed_at $PX $PY 0.5 "0 0 0"
read -r tx ty _ _ <<<"$(e2e_in_session e2e_geometry "$toolbar")"
e2e_holds 20 e2e_pixel_near $((tx + 43)) $((ty + 40)) "255 255 255" 12 || fail "the toolbar's plus button is not drawn"
e2e_check "the toolbar's plus button raises the level to 0.55" e2e_toolbar_plus_raises "$tx" "$ty" "$PX" "$PY"
# 20:00 is inside the night window (19:00 to 04:00): the night tint at the night level.
e2e_set_clock "$DAY 20:00:00"
e2e_check "night mode coming with the clock tints the Wayland window #201b0a at 0.3" \
  dimmed_at $PX $PY 0.3 "32 27 10"

e2e_checks_done
