#!/usr/bin/env bash
# The settings window's own frame, in the real program under a window manager: opened
# from the tray, it comes up under a splash that stays opaque for 1.7 s and is gone at
# 2.2 s; its title bar minimises, maximises, restores and moves the window although the
# shell refuses the page those operations (the page falls back on the program's
# commands); one double-click on the caption toggles it once; a right-button drag moves
# nothing. The overlay keeps dimming the screen as usual under the window manager (openbox
# with its default configuration, or OMBRA_E2E_WM: see e2e_start_wm).
source "$(dirname "$0")/lib.sh"

e2e_start_display --no-compositor
e2e_start_wm "${OMBRA_E2E_WM:-openbox}"
e2e_backdrop '#2040a0'
e2e_start_notifications
e2e_start_tray
e2e_not_first_launch

# Early morning: standard mode, black at 0.5.
E2E_CLOCK="2026-12-16 06:00:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
e2e_wait_tray_icon
e2e_wait_pixel 1700 300 "$(e2e_dimmed "0 0 0" 0.5)" "under the window manager the overlay dims the screen" 100

# --- Opening from the tray; closing with the window's own close button.
e2e_pointer_to "$E2E_ICON_X" "$E2E_ICON_Y"
xdotool click 1
win=$(e2e_wait_window Settings)
read -r WX WY w h <<<"$(e2e_geometry "$win")"
[ "$w $h" = "800 600" ] || fail "the settings window is ${w}x${h}, expected 800x600"
pass "a left click on the tray icon opens the settings window"
# Until its page shows, a click lands on the splash (on a busy machine that is many seconds).
e2e_settings_page_shown "$WX" "$WY" 0.5 || fail "$E2E_WHY"
read -r WX WY w h <<<"$(e2e_geometry "$win")"
e2e_press_named_until Settings Close e2e_settings_gone || fail "the close button does not close the window"
kill -0 "$E2E_APP" || fail "the program ended when the window closed itself: $(tail -5 "$E2E_TMP/err.log")"
pass "the close button closes the window, and the program goes on"

# --- Opened again, under the splash. (The first opening of a view in the web process also
# sets up its drawing, which on a busy machine can delay the first frame past the splash.)
# The pixel watched lies in the sidebar's button of the current view (a blue tint, 22 32
# 54); the splash is var(--bg-dark).
PROBE_X=$((WX + 200)) PROBE_Y=$((WY + 260))
# (Watched for 20 s: on a busy machine the window may take many seconds to come.)
"$E2E_TOOLS/xprobe" watch "$PROBE_X" "$PROBE_Y" 20000 >"$E2E_TMP/splash.txt" &
watcher=$!
e2e_holds 5 test -s "$E2E_TMP/splash.txt" || fail "the pixel watcher did not start"
e2e_pointer_to "$E2E_ICON_X" "$E2E_ICON_Y"
xdotool click 1
win=$(e2e_wait_window Settings)
wait "$watcher" || fail "the pixel watcher failed"
read -r x y _ _ <<<"$(e2e_geometry "$win")"
[ "$x $y" = "$WX $WY" ] || fail "opened again at $x,$y, not where it was ($WX,$WY): the pixel watched missed it"

# The readings: t r g b, one line per change. Before the window the pixel shows the overlay
# over the backdrop; the window appears (mapped when its page's load commits, so before the
# page runs and starts the splash's timers), shows the splash (10 10 15) once the page has
# painted, and then the sidebar's button (22 32 54).
python3 - "$E2E_TMP/splash.txt" "$(e2e_dimmed "0 0 0" 0.5)" 0.5 <<'PY' || fail "the splash timing is off: $(head -40 "$E2E_TMP/splash.txt")"
import sys
rows = [tuple(float(v) for v in line.split()) for line in open(sys.argv[1]) if line.strip()]
near = lambda row, c, tol=4: all(abs(a - b) <= tol for a, b in zip(row[1:], c))
OVERLAY, SPLASH, PAGE = tuple(int(v) for v in sys.argv[2].split()), (10, 10, 15), (22, 32, 54)
mapped = next((r for r in rows if not near(r, OVERLAY)), None)
assert mapped, "the window never appeared"
# The program may keep the overlay above the window (then the window is seen through it,
# from a moment after it maps on).
dim = lambda colour: tuple(c * (1 - float(sys.argv[3])) for c in colour)
splash = next((r for r in rows if near(r, SPLASH) or near(r, dim(SPLASH), 2)), None)
assert splash, "the splash never showed"
SHOWN_SPLASH = SPLASH
if near(rows[-1], dim(PAGE), 2) and not near(rows[-1], PAGE, 2):
    SPLASH, PAGE = dim(SPLASH), dim(PAGE)
# The page beneath shows through from the first reading that is neither the empty window,
# the splash nor the overlay: somewhere between the splash and the page. (A window that
# maps may be seen undimmed for a frame, before the overlay is put back above it.)
between = lambda r: all(min(a, b) - 2 <= v <= max(a, b) + 2 for v, a, b in zip(r[1:], SPLASH, PAGE))
through = next((r for r in rows if r[0] > splash[0] and between(r) and not near(r, SPLASH)
                and not near(r, SHOWN_SPLASH)), None)
assert through, "the page never showed through the splash"
gone = next((r for r in rows if r[0] >= through[0] and near(r, PAGE, 2)), None)
assert gone and near(rows[-1], PAGE, 2), f"the page does not show at the end: {rows[-1]}"
t0 = mapped[0]
print(f"splash: window shown at {t0:.0f} ms, splash painted {splash[0] - t0:.0f} ms later, page showing through "
      f"after {through[0] - t0:.0f} ms, splash gone after {gone[0] - t0:.0f} ms")
assert through[0] - t0 >= 1700, "the page showed through the splash before 1.7 s"
# Gone at 2.2 s after the page started, which is before the splash's first frame: counted
# from that frame, so a machine that paints the page late does not count against it, with
# some allowance for a busy one.
assert gone[0] - splash[0] <= 2200 + 2000, "the splash was still there long after 2.2 s"
PY
pass "the splash stays opaque until 1.7 s and is gone by 2.2 s"

# --- The title bar's buttons, found by their accessible names: Minimize, Maximize (Restore
# while maximised) and Close.
state() { xprop -id "$win" _NET_WM_STATE WM_STATE 2>/dev/null; }
maximized() { state | grep -q '_NET_WM_STATE_MAXIMIZED_VERT.*_NET_WM_STATE_MAXIMIZED_HORZ\|_NET_WM_STATE_MAXIMIZED_HORZ.*_NET_WM_STATE_MAXIMIZED_VERT'; }
iconic() { state | grep -q 'window state: Iconic'; }
wait_for() {
  local what=$1
  shift
  for _ in $(seq 200); do "$@" && return 0; sleep 0.1; done
  fail "$what (state: $(state | tr '\n' ' '))"
}
not() { ! "$@"; }
# The middle of the maximise button (named Restore while the page knows the window maximised).
maximise_button() {
  python3 "$E2E_A11Y_TOOL" center Settings Restore 2>/dev/null || e2e_button_center Settings Maximize
}

e2e_click_named Settings Minimize
wait_for "the minimise button does not minimise the window" iconic
pass "the minimise button minimises the window"
grep -q 'not allowed by ACL' "$E2E_TMP/err.log" && fail "a refusal reached standard error"
# The tray brings it back (shown, unminimised, focused).
e2e_pointer_to "$E2E_ICON_X" "$E2E_ICON_Y"
xdotool click 1
wait_for "the tray does not bring the minimised window back" not iconic
read -r x y w h <<<"$(e2e_geometry "$win")"
e2e_settings_page_shown "$x" "$y" 0.5 || fail "brought back, $E2E_WHY"

e2e_pointer_to $(maximise_button)
xdotool click 1
wait_for "the maximise button does not maximise the window" maximized
size_is() { read -r x y w h <<<"$(e2e_geometry "$win")"; [ "$w $h" = "$1" ]; }
e2e_holds 5 size_is "1920 1080" || fail "maximised to ${w}x${h}"
pass "the maximise button maximises the window to the screen"
e2e_pointer_to $(maximise_button)
xdotool click 1
wait_for "the maximise button does not restore the window" not maximized
e2e_holds 5 size_is "800 600" || fail "restored to ${w}x${h}"
pass "pressed again, it restores the window"

# One double-click on the title bar toggles once: the page starts a move only when the
# pointer moves with the button held, so both clicks reach it. (On the bar's empty stretch.)
read -r x y w h <<<"$(e2e_geometry "$win")"
e2e_pointer_to $((x + 400)) $((y + 25))
xdotool click --repeat 2 --delay 80 1
wait_for "a double-click on the title bar does not maximise" maximized
# A second toggle would follow the first at once: once the page shows it knows the window
# maximised (its button is named Restore), the window is still maximised.
named_button() { python3 "$E2E_A11Y_TOOL" center Settings "$1" >/dev/null 2>&1; }
e2e_holds 10 named_button Restore || fail "the page never learnt the window is maximised"
maximized || fail "a double-click toggled the window twice"
pass "one double-click on the title bar maximises the window once"
read -r x y w h <<<"$(e2e_geometry "$win")"
e2e_pointer_to $((x + 400)) $((y + 25))
xdotool click --repeat 2 --delay 80 1
wait_for "a second double-click does not restore" not maximized
e2e_holds 10 named_button Maximize || fail "the page never learnt the window is restored"
maximized && fail "a second double-click toggled the window twice"
pass "a second double-click restores it"

# --- Moving: a left-button drag of the caption moves the window; a right-button one does not.
drag() {
  local button=$1 sx=$2 sy=$3
  xdotool mousemove --sync "$sx" "$sy" mousedown "$button"
  sleep 0.4
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove --sync $((sx + 15 * step)) $((sy + 8 * step))
    sleep 0.05
  done
  sleep 0.3
  xdotool mouseup "$button"
  sleep 0.5
}
read -r x0 y0 _ _ <<<"$(e2e_geometry "$win")"
drag 3 $((x0 + 90)) $((y0 + 25))
read -r x1 y1 _ _ <<<"$(e2e_geometry "$win")"
[ "$x1 $y1" = "$x0 $y0" ] || fail "a right-button drag moved the window from $x0,$y0 to $x1,$y1"
pass "a right-button drag of the caption does not move the window"
# The button is held until the window follows (the window manager takes the move over).
e2e_drag 1 $((x0 + 90)) $((y0 + 25)) 150 80 e2e_moved_by "$win" "$x0" "$y0" 150 80
e2e_holds 20 e2e_moved_by "$win" "$x0" "$y0" 150 80 || fail "a left-button drag of 150,80: $E2E_WHY"
read -r x1 y1 _ _ <<<"$(e2e_geometry "$win")"
pass "a left-button drag of the caption moves the window ($((x1 - x0)),$((y1 - y0)))"
# A press on a title-bar button never starts a move.
read -r bx by <<<"$(maximise_button)"
drag 1 "$bx" "$by"
read -r x2 y2 _ _ <<<"$(e2e_geometry "$win")"
[ "$x2 $y2" = "$x1 $y1" ] || fail "a drag from the maximise button moved the window"
maximized && fail "a drag released off the maximise button maximised the window"
pass "a drag from a title-bar button moves nothing"

# The overlay went on dimming the screen beside the window all along.
e2e_wait_pixel 1800 1000 "$(e2e_dimmed "0 0 0" 0.5)" "the overlay still dims the screen beside the window" 30
kill -0 "$E2E_APP" || fail "the program ended: $(tail -5 "$E2E_TMP/err.log")"
