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
sleep 3
xdotool search --onlyvisible --name '^Settings$' >/dev/null 2>&1 && fail "the second start opened the settings window"
pass "the second start opens no settings window"
echo "1 passed, 0 failed"
