#!/usr/bin/env bash
# SIGINT (Ctrl+C in a terminal), SIGTERM (a plain kill) and SIGHUP (the session's end) end
# the program as its own quit does: exit code 0, its socket removed, and no process of it
# left, web processes included. The program runs as a background job of this shell, which
# starts it with SIGINT ignored, as shells do.
source "$(dirname "$0")/lib.sh"
e2e_start_display
e2e_not_first_launch
SOCKET="$XDG_RUNTIME_DIR/com.ombralabs.ombravista.sock"

for sig in INT TERM HUP; do
  e2e_start_app
  e2e_wait_window Ombravista >/dev/null
  for _ in $(seq $((300 * E2E_SLOWDOWN))); do
    [ -S "$SOCKET" ] && [[ $(e2e_group_processes "$E2E_APP") == *WebKitWebProcess* ]] && break
    sleep 0.1
  done
  [[ $(e2e_group_processes "$E2E_APP") == *WebKitWebProcess* ]] || fail "SIG$sig: no web process: $(e2e_group_processes "$E2E_APP")"
  [ -S "$SOCKET" ] || fail "SIG$sig: the program made no socket"
  group=$E2E_APP
  kill -"$sig" "$E2E_APP"
  e2e_wait_exit $((20 * E2E_SLOWDOWN))
  [ "$E2E_RC" = 0 ] || fail "SIG$sig ended the program with $E2E_RC"
  [ ! -e "$SOCKET" ] || fail "SIG$sig left the socket behind"
  for _ in $(seq $((100 * E2E_SLOWDOWN))); do [ -z "$(e2e_group_processes "$group")" ] && break; sleep 0.1; done
  left=$(e2e_group_processes "$group")
  [ -z "$left" ] || fail "SIG$sig left processes of the program running: $left"
  pass "SIG$sig ends the program with 0, removes its socket and leaves no process"
done
