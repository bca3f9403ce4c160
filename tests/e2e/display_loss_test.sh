#!/usr/bin/env bash
# Whatever the program is doing when its X display goes, it ends within seconds, and so
# does every process it started: while a change of mode is announced in another language
# (the notification and the toast), while the pages register the shortcuts at start, and
# while it quits. Each case kills the X server under a running program.
source "$(dirname "$0")/lib.sh"
e2e_start_display
e2e_not_first_launch

# Kills the X server and waits for the program's group (faketime's wrapper, the program,
# its web processes) to be gone; $1 says what the program was doing.
lose_display() {
  local what=$1 group=$E2E_APP i
  kill -TERM "$E2E_XVFB"
  for i in $(seq $((100 * E2E_SLOWDOWN))); do [ -z "$(e2e_group_processes "$group")" ] && break; sleep 0.1; done
  local left
  left=$(e2e_group_processes "$group")
  [ -z "$left" ] || fail "$what: $((10 * E2E_SLOWDOWN))s after the display went these still run: $left
$(cat "$E2E_TMP/err.log")"
  E2E_RC=0
  wait "$E2E_APP" || E2E_RC=$?
  pass "$what: the program ended (code $E2E_RC) with its display"
}

# While a change of mode is announced in Hindi: the notification is out, the toast shows.
e2e_start_notifications
e2e_local_storage ombravista-language hi
E2E_CLOCK="2026-12-16 15:59:30" e2e_start_app
e2e_wait_window Ombravista >/dev/null
for _ in $(seq $((900 * E2E_SLOWDOWN))); do grep -qF 'मानक मोड सक्रिय किया गया' "$E2E_TMP/dunst.log" && break; sleep 0.1; done
grep -qF 'मानक मोड सक्रिय किया गया' "$E2E_TMP/dunst.log" || fail "no announcement in Hindi: $(e2e_notifications)"
lose_display "while the change of mode is announced and its toast shows"

# While the start registers the shortcuts: the display goes as soon as the overlay shows.
e2e_start_server
E2E_CLOCK="2026-12-16 12:00:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
lose_display "at start, while the shortcuts are registered"

# While it quits: the quit shortcut (pressed until the pages have registered it), and the
# display gone as soon as the overlay closes.
e2e_start_server
E2E_CLOCK="2026-12-16 12:00:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
for _ in $(seq $((300 * E2E_SLOWDOWN))); do
  xdotool key shift+ctrl+q 2>/dev/null || true
  xdotool search --onlyvisible --name '^Ombravista$' >/dev/null 2>&1 || break
  sleep 0.1
done
lose_display "while it quits"
echo "1 passed, 0 failed"
