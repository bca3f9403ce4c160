#!/usr/bin/env bash
# A shortcut that another program holds is skipped; the others work and nothing breaks.
source "$(dirname "$0")/lib.sh"
e2e_start_display
e2e_backdrop '#2040a0'
"$E2E_TOOLS/xprobe" grab Up >"$E2E_TMP/grab.log" 2>&1 &
E2E_PIDS+=($!)
for _ in $(seq 50); do grep -q grabbed "$E2E_TMP/grab.log" && break; sleep 0.1; done
grep -q grabbed "$E2E_TMP/grab.log" || fail "could not hold Ctrl+Up for the test"
e2e_not_first_launch
E2E_CLOCK="2026-12-16 12:00:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
day_pixel() { e2e_dimmed "29 24 18" "$1"; }
wait_pixel() { e2e_wait_pixel 960 540 "$1" "$2"; }
wait_pixel "$(day_pixel 0.35)" "day mode at start"
sleep 1
xdotool keydown ctrl+Up; sleep 0.4; xdotool keyup ctrl+Up
sleep 1.5
wait_pixel "$(day_pixel 0.35)" "Ctrl+Up, held by another program, changes nothing"
pass "the taken shortcut is skipped"
xdotool keydown ctrl+Down; sleep 0.4; xdotool keyup ctrl+Down
wait_pixel "$(day_pixel 0.25)" "Ctrl+Down still lowers the level"
pass "the other shortcuts still work"
kill -0 "$E2E_APP" || fail "the program ended"
echo "1 passed, 0 failed"
