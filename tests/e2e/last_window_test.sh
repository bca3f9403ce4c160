#!/usr/bin/env bash
# The program ends by itself, with code 0, once its last window is closed through the
# window manager, and runs on while any window is left. A normal end removes the
# single-instance socket; one left behind by a killed process does not stop the next start.
source "$(dirname "$0")/lib.sh"
e2e_start_display
SOCKET="$XDG_RUNTIME_DIR/com.ombralabs.ombravista.sock"

window_exists() { xdotool search --name "^$1\$" >/dev/null 2>&1; }
# Presses the quit shortcut until the program ends (it acts once the overlay page has
# registered the shortcuts).
quit_by_shortcut() {
  for _ in $(seq 40); do
    kill -0 "$E2E_APP" 2>/dev/null || break
    xdotool key shift+ctrl+q
    sleep 0.5
  done
  e2e_wait_exit 10
}

# --- A first start opens the settings window; closing it leaves the overlay running.
e2e_start_app
e2e_wait_window Ombravista >/dev/null
settings=$(e2e_wait_window Settings)
[ -S "$SOCKET" ] || fail "no single-instance socket at $SOCKET while the program runs"
e2e_close_window "$settings"
for _ in $(seq 50); do window_exists Settings || break; sleep 0.1; done
window_exists Settings && fail "the settings window did not close"
sleep 2
kill -0 "$E2E_APP" 2>/dev/null || fail "the program ended when the settings window closed: $(cat "$E2E_TMP/err.log")"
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
for _ in $(seq 100); do xdotool search --onlyvisible --name '^Ombravista$' >/dev/null 2>&1 || break; sleep 0.1; done
sleep 1
kill -0 "$E2E_APP" 2>/dev/null || fail "the program ended before its window was closed"
start=$(date +%s%N)
e2e_close_window "$updates"
e2e_wait_exit 5
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
[ "$E2E_RC" = 0 ] || fail "the program ended with $E2E_RC: $(cat "$E2E_TMP/err.log")"
[ "$elapsed_ms" -le $((1000 * E2E_SLOWDOWN)) ] || fail "the program ended ${elapsed_ms} ms after its last window closed"
pass "closing the only window of a forced update ends the program with code 0 (${elapsed_ms} ms)"
[ -e "$SOCKET" ] && fail "the single-instance socket is left behind"
pass "and removes the single-instance socket"
echo "1 passed, 0 failed"
