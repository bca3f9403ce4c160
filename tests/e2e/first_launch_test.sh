#!/usr/bin/env bash
# The first start opens the settings window and records the first launch; the next start
# does not.
source "$(dirname "$0")/lib.sh"
e2e_start_display
e2e_start_app
e2e_wait_window Ombravista >/dev/null
e2e_wait_window Settings >/dev/null
pass "the first start opens the settings window"
grep -q '"has_launched_before": true' "$E2E_STORE" || fail "the store holds: $(cat "$E2E_STORE" 2>&1)"
pass "the store records the first launch"
kill "$E2E_APP"; e2e_wait_exit 10

e2e_start_app
e2e_wait_window Ombravista >/dev/null
# The settings window of a first launch is built while the program starts, before its loop
# runs: once the loop has served a second start and the toolbar is up, it would exist.
e2e_wait_window "Accessibility Tool" >/dev/null
e2e_second_start_served --after-start || fail "the program does not serve a second start: $E2E_WHY"
xdotool search --name '^Settings$' >/dev/null 2>&1 && fail "the second start opened the settings window"
pass "the second start opens no settings window"
