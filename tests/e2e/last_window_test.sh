#!/usr/bin/env bash
# The program ends by itself, with code 0, once its last window is closed through the
# window manager, and runs on while any window is left. A normal end removes the
# single-instance socket; one left behind by a killed process does not stop the next start.
source "$(dirname "$0")/lib.sh"
e2e_start_display
SOCKET="$XDG_RUNTIME_DIR/com.ombralabs.ombravista.sock"

# Presses the quit shortcut until the program ends (it acts once the overlay page has
# registered the shortcuts).
quit_by_shortcut() {
  e2e_press_until_exit shift+ctrl+q
  e2e_wait_exit 10
}

# --- A first start opens the settings window; closing it leaves the overlay running.
e2e_start_app
e2e_wait_window Ombravista >/dev/null
settings=$(e2e_wait_window Settings)
[ -S "$SOCKET" ] || fail "no single-instance socket at $SOCKET while the program runs"
e2e_close_window "$settings"
e2e_holds 5 eval '! e2e_window_exists Settings' || fail "the settings window did not close"
# The loop still serves a later event once the close is handled: a second start reaches it.
e2e_second_start_served --after-the-close || fail "the program ended when the settings window closed: $(cat "$E2E_TMP/err.log")"
pass "closing the settings window leaves the program running"

quit_by_shortcut
[ "$E2E_RC" = 0 ] || fail "quit ended the program with $E2E_RC"
[ -e "$SOCKET" ] && fail "the single-instance socket is left behind after a normal exit"
pass "a normal exit removes the single-instance socket"

# --- A killed program leaves its socket; the next start takes its place and serves it.
e2e_start_app
e2e_wait_window Ombravista >/dev/null
kill -9 "$E2E_APP"
e2e_wait_exit 10
[ -S "$SOCKET" ] || fail "the killed program left no socket (the case below would prove nothing)"
e2e_start_app
e2e_wait_window Ombravista >/dev/null
rc=0
timeout 30 "$E2E_BIN" --after-crash >"$E2E_TMP/second.out" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "the second start ended with $rc: $(cat "$E2E_TMP/second.out")"
e2e_wait_line '^Second instance attempted: \[.*"--after-crash"\]$' 10
pass "a socket left by a killed program does not stop the next start"
quit_by_shortcut
[ "$E2E_RC" = 0 ] || fail "quit ended the program with $E2E_RC"

# --- A forced update leaves the update window alone; closing it ends the program.
routes="$E2E_TMP/routes.json"
e2e_offer_update "$routes" true
e2e_start_update_service "$routes" "$E2E_TMP/requests.jsonl"
e2e_not_first_launch
e2e_start_app
updates=$(e2e_wait_window "Check Updates")
e2e_holds 10 eval "! xdotool search --onlyvisible --name '^Ombravista\$' >/dev/null 2>&1" ||
  fail "the overlay stays up beside a forced update"
kill -0 "$E2E_APP" 2>/dev/null || fail "the program ended before its window was closed"
# (The window is asked to close only while it exists: the program is still up then.)
e2e_close_window "$updates"
e2e_wait_exit 10
[ "$E2E_RC" = 0 ] || fail "the program ended with $E2E_RC: $(cat "$E2E_TMP/err.log")"
pass "closing the only window of a forced update ends the program with code 0"
[ -e "$SOCKET" ] && fail "the single-instance socket is left behind"
pass "and removes the single-instance socket"
