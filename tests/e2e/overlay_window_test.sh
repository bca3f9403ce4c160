#!/usr/bin/env bash
# The overlay window comes up from the embedded pages: full screen on the primary monitor,
# above other windows, no taskbar button, click-through, transparent where the page paints
# nothing.
source "$(dirname "$0")/lib.sh"
e2e_start_display
e2e_backdrop '#2040a0'
e2e_not_first_launch

# Midday: the schedule gives day mode (level 0.35, tint #1d1812).
E2E_CLOCK="2026-12-16 12:00:00" e2e_start_app
id=$(e2e_wait_window Ombravista)
pass "window 'Ombravista' is shown"

geo=$(xwininfo -id "$id")
x=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$geo")
y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$geo")
w=$(awk '/Width:/ {print $NF}' <<<"$geo")
h=$(awk '/Height:/ {print $NF}' <<<"$geo")
[ "$x $y $w $h" = "0 0 1920 1080" ] || fail "geometry is $x $y $w $h, expected 0 0 1920 1080"
pass "covers the whole screen"
# Only the band its page can paint (the toast's, at the top) is part of it on the screen:
# the compositor has no full-screen transparent layer to draw.
for _ in $(seq 50); do
  shape=$(xwininfo -shape -id "$id" | awk '/Window shape extents:/ {print $NF}')
  [ "$shape" = "1920x160+0+0" ] && break
  sleep 0.1
done
[ "$shape" = "1920x160+0+0" ] || fail "the window's shape is '$shape', expected the top band 1920x160+0+0"
pass "shaped to the top band, 1920x160"

props=$(xprop -id "$id")
grep -q '_NET_WM_STATE_ABOVE' <<<"$props" || fail "not marked always on top: $(grep _NET_WM_STATE <<<"$props")"
grep -q '_NET_WM_STATE_SKIP_TASKBAR' <<<"$props" || fail "has a taskbar button"
backdrop=$(xdotool search --name '^backdrop$' | head -1)
[ "$("$E2E_TOOLS/xprobe" stack "$id" "$backdrop")" = above ] || fail "not above the other windows"
pass "always on top, no taskbar button"

# Click-through is applied by the setup step right after the window is created.
for _ in $(seq 50); do
  [ "$("$E2E_TOOLS/xprobe" input-shape "$id")" = 0 ] && break
  sleep 0.1
done
[ "$("$E2E_TOOLS/xprobe" input-shape "$id")" = 0 ] || fail "the window takes pointer input"
pass "click-through (empty input shape)"

# The tint at its level over the backdrop: 0.65 * backdrop + 0.35 * day tint (31 50 110).
e2e_wait_pixel 960 540 "$(e2e_dimmed "29 24 18" 0.35)" "the page dims the screen in the day tint and level" 50

kill -0 "$E2E_APP" || fail "the program ended"
