#!/usr/bin/env bash
# A shortcut that another program holds is skipped; the others work and nothing breaks.
source "$(dirname "$0")/lib.sh"
e2e_start_display
e2e_backdrop '#2040a0'
"$E2E_TOOLS/xprobe" grab Up >"$E2E_TMP/grab.log" 2>&1 &
E2E_PIDS+=($!)
e2e_holds 5 grep -q grabbed "$E2E_TMP/grab.log" || fail "could not hold Ctrl+Up for the test"
e2e_not_first_launch
E2E_CLOCK="2026-12-16 12:00:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
day_pixel() { e2e_dimmed "29 24 18" "$1"; }
wait_pixel() { e2e_wait_pixel 960 540 "$1" "$2"; }
wait_pixel "$(day_pixel 0.35)" "day mode at start"
# (A press is held for 0.4 s: past the re-registration that storing the level sets off.)
# Ctrl+Down, pressed until the pages have registered the shortcuts, lowers the level.
end=$((SECONDS + 60 * E2E_PATIENCE))
until e2e_pixel_near 960 540 "$(day_pixel 0.25)"; do
  [ "$SECONDS" -lt "$end" ] || fail "Ctrl+Down never lowered the level: $E2E_WHY"
  e2e_hold_key ctrl+Down
  e2e_holds 2 e2e_pixel_near 960 540 "$(day_pixel 0.25)" && break
done
pass "the other shortcuts still work"
# Then the taken Ctrl+Up and one more Ctrl+Down: the level ends one step lower. Had Ctrl+Up
# reached the program, its step up would have been taken first and the level would be back
# at 0.25.
e2e_hold_key ctrl+Up
e2e_hold_key ctrl+Down
wait_pixel "$(day_pixel 0.15)" "Ctrl+Up, held by another program, changes nothing; the next Ctrl+Down lowers the level"
pass "the taken shortcut is skipped"
kill -0 "$E2E_APP" || fail "the program ended"
