#!/usr/bin/env bash
# The start-up update check of the real program: with no service reachable the program
# reports the failure and starts as usual; a local HTTPS service that offers a forced
# update leaves the update window as the only window; an optional update opens the update
# window beside the normal start.
source "$(dirname "$0")/lib.sh"
e2e_start_display
e2e_not_first_launch

OVERLAY=Ombravista UPDATES="Check Updates" TOOLBAR="Accessibility Tool"

# True when a window with this exact title exists, mapped or not (the toolbar page may keep
# its window hidden), or is shown (GTK's hidden leader window carries the program's name).

# Ends the running program and waits for it, so the next start is a first instance again.
stop_app() {
  kill "$E2E_APP" 2>/dev/null || true
  e2e_wait_exit 10
}

# --- (a) no service reachable: the harness's default address, where nothing listens.
base=$OMBRA_UPDATE_SERVICE_URL
e2e_start_app
e2e_wait_window "$OVERLAY" >/dev/null
e2e_wait_line --err "^Update verification failed: " 20
expected_out="Checking update on: $base/api/update-check
Checking update for: Version:210 Platform:LINUX Origin:Ombravista"
[ "$(head -n 2 "$E2E_TMP/out.log")" = "$expected_out" ] ||
  fail "stdout does not start with the two check lines: $(head -n 3 "$E2E_TMP/out.log")"
err=$(grep '^Update verification failed: ' "$E2E_TMP/err.log")
case "$err" in
  "Update verification failed: error sending request for url ($base/api/update-check)"*) ;;
  *) fail "unexpected failure line: $err" ;;
esac
[ "$(grep -c '^Update verification failed: ' "$E2E_TMP/err.log")" = 1 ] || fail "the failure is reported more than once"
e2e_window_exists "$UPDATES" && fail "an update window opened although the check failed"
kill -0 "$E2E_APP" || fail "the program ended"
pass "no service: the check lines, the failure on stderr, and the overlay comes up"
stop_app

# --- A local HTTPS service with a throwaway CA.
routes="$E2E_TMP/routes.json" requests="$E2E_TMP/requests.jsonl"
e2e_offer_update "$routes" true
e2e_start_update_service "$routes" "$requests"

# --- (b) a forced update: the update window is the only window.
e2e_start_app
e2e_wait_window "$UPDATES" >/dev/null
pass "forced update: the window '$UPDATES' is shown"
# Setup closes the overlay after the update window is up; the toolbar would have been
# built right after that in a normal start.
e2e_holds 10 eval '! e2e_window_shown "$OVERLAY"' || fail "the overlay window stays in a forced update"
pass "forced update: the overlay window is closed"
# Once the loop has served a later event (a second start, which would show the overlay if
# it were only hidden), neither window has come.
e2e_second_start_served --later || fail "the program does not serve a second start: $E2E_WHY"
e2e_window_exists "$TOOLBAR" && fail "a toolbar window exists in a forced update"
e2e_window_shown "$OVERLAY" && fail "the overlay window came back"
kill -0 "$E2E_APP" || fail "the program ended: $(cat "$E2E_TMP/err.log")"
grep -q '^Update verification failed' "$E2E_TMP/err.log" && fail "the check failed: $(cat "$E2E_TMP/err.log")"
pass "forced update: no toolbar window, the program keeps running"

# The service received the exact request.
python3 - "$requests" <<'PY' || fail "the service did not receive the expected request"
import json, sys
entries = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
assert len(entries) == 1, entries
r = entries[0]
assert r["method"] == "POST" and r["target"] == "/api/update-check", (r["method"], r["target"])
assert r["body"] == '{"origin":"Ombravista","platform":"LINUX","version_code":"210"}', r["body"]
types = [v for k, v in r["headers"] if k.lower() == "content-type"]
assert types == ["application/json"], types
PY
pass "the service received the exact request body"
stop_app

# --- (c) an optional update: the update window and the normal start.
e2e_offer_update "$routes" false
e2e_start_app
e2e_wait_window "$UPDATES" >/dev/null
e2e_wait_window "$OVERLAY" >/dev/null
e2e_holds 10 e2e_window_shown "$TOOLBAR" || fail "no toolbar window in a normal start with an optional update"
e2e_window_shown "$OVERLAY" || fail "the overlay window went away"
kill -0 "$E2E_APP" || fail "the program ended"
pass "optional update: '$UPDATES', the overlay and the toolbar come up"
stop_app

