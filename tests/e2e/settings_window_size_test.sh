#!/usr/bin/env bash
# The settings window as it opens and at its smallest, in the real program under a window
# manager: from its first frame it shows the page's dark background, never the toolkit's
# light grey window colour; asked to shrink to 400 x 300 it stays at its least size
# (720 x 520), where its own close button still lies inside it and closes it.
#
# The window opens with no window manager yet, at 0,0 and below the overlay (which dims it
# by the level, 0.5 in standard mode); openbox then takes it over, as the least size is a
# hint for a window manager.
source "$(dirname "$0")/lib.sh"
command -v openbox >/dev/null || fail "openbox is not installed (scripts/install-deps.sh --tests)"

e2e_start_display
e2e_backdrop '#2040a0'

# A pixel in the content area, watched from before the program starts: the first launch
# opens the settings window there.
PROBE_X=500 PROBE_Y=300
"$E2E_TOOLS/xprobe" watch "$PROBE_X" "$PROBE_Y" 15000 >"$E2E_TMP/first-frames.txt" &
watcher=$!
e2e_holds 5 test -s "$E2E_TMP/first-frames.txt" || fail "the pixel watcher did not start"
E2E_CLOCK="2026-12-16 06:00:00" e2e_start_app
win=$(e2e_wait_window Settings 60)
wait "$watcher" || fail "the pixel watcher failed"
python3 - "$E2E_TMP/first-frames.txt" <<'PY' || fail "the window's first frames: $(head -20 "$E2E_TMP/first-frames.txt")"
import sys
rows = [tuple(float(v) for v in line.split()) for line in open(sys.argv[1]) if line.strip()]
near = lambda row, c, tol=6: all(abs(a - b) <= tol for a, b in zip(row[1:], c))
GREY, DARK = (246, 245, 244), (10, 10, 15)
dim = lambda colour: tuple(c * 0.5 for c in colour)  # seen through the overlay
grey = [r for r in rows if near(r, GREY) or near(r, dim(GREY))]
assert not grey, f"the window showed the toolkit's grey at {grey[0][0]:.0f} ms"
assert any(near(r, DARK, 3) or near(r, dim(DARK), 3) for r in rows), "the window never showed the dark background"
PY
pass "the settings window shows the dark background from its first frame, no grey"

# Past the splash.
e2e_settings_page_shown 0 0 0.5 || fail "$E2E_WHY"
openbox --sm-disable >"$E2E_TMP/openbox.log" 2>&1 &
E2E_PIDS+=($!)
e2e_wait_until "openbox did not start: $(cat "$E2E_TMP/openbox.log")" 30 e2e_wm_running
managed() { xprop -id "$win" WM_STATE 2>/dev/null | grep 'window state: Normal' >/dev/null; }
e2e_wait_until "openbox does not manage the settings window" 30 managed
xdotool windowsize "$win" 400 300
for _ in $(seq 50); do
  read -r x y w h <<<"$(e2e_geometry "$win")"
  [ "$w" -lt 800 ] && break
  sleep 0.1
done
[ "$w $h" = "720 520" ] || fail "asked for 400x300 the window is ${w}x${h}, expected its least size 720x520"
pass "the window keeps its least size of 720x520"

# The close button: the rightmost 52 px of the 50 px title bar (pressed again while the
# window stays: the page may take the new size in after the first press).
end=$((SECONDS + 20 * E2E_PATIENCE))
while ! e2e_settings_gone && [ "$SECONDS" -lt "$end" ]; do
  xdotool mousemove --sync $((x + w - 26)) $((y + 25)) click 1
  e2e_holds 3 e2e_settings_gone || true
done
e2e_settings_gone || fail "the close button at the window's least size does not close it"
pass "at its least size the close button lies inside the window and closes it"

