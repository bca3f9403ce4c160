#!/usr/bin/env bash
# Whatever the program is doing when its X display goes, it ends within seconds, and so
# does every process it started: while a worker thread downloads, while a change of mode is
# announced in another language (the notification and the toast), while the pages register
# the shortcuts at start, while the language changes in the settings window, while a
# shortcut is held down (its release awaited), and while it quits. Each case kills the X
# server under a running program, which ends with code 1 (0 when its quit came first).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/update_lib.sh"
e2e_start_display
e2e_not_first_launch

# Kills the X server and waits for the program's group (the program, its web processes) to
# be gone; $1 says what the program was doing, $2 the exit codes that may be (1, as a
# program whose display is gone ends; a crash or a signal says otherwise).
lose_display() {
  local what=$1 codes=${2:-1} group=$E2E_APP left
  kill -TERM "$E2E_XVFB"
  e2e_holds 10 eval '[ -z "$(e2e_group_processes "$group")" ]' || true
  left=$(e2e_group_processes "$group")
  [ -z "$left" ] || fail "$what: $((10 * E2E_PATIENCE))s after the display went these still run: $left
$(cat "$E2E_TMP/err.log")"
  E2E_RC=0
  wait "$E2E_APP" || E2E_RC=$?
  [[ " $codes " == *" $E2E_RC "* ]] || fail "$what: the program ended with code $E2E_RC, not $codes: $(tail -5 "$E2E_TMP/err.log")"
  pass "$what: the program ended (code $E2E_RC) with its display"
}

# While a worker thread downloads: an update's installer that comes a piece a second. (First:
# the update page is pressed through the accessibility bus, which goes with the first display.)
e2e_start_page_service
head -c 200000 /dev/zero >"$E2E_TMP/slow.AppImage"
python3 - "$E2E_SERVICE" "$E2E_TMP/slow.AppImage" <<'PY' | e2e_set_routes
import base64, json, sys
base, path = sys.argv[1:3]
record = {"version": "2.2.0", "download_url": base + "/dl/Ombravista-2.2.0.AppImage", "file_type": "AppImage",
          "is_force_update": False, "notes": "", "size": "200 KB"}
print(json.dumps({"routes": {
    "/api/update-check": {"status": 200, "body": json.dumps({"status": True, "info": record})},
    "/dl/Ombravista-2.2.0.AppImage": {"body_base64": base64.b64encode(open(path, "rb").read()).decode(),
                                      "chunk_size": 1024, "delay_between_chunks": 1},
}}))
PY
# (On the real clock: the service's certificate is made for now.)
e2e_start_app
e2e_wait_window "$E2E_UPDATES" 60 >/dev/null
e2e_wait_page_text "Update Available" 90
e2e_click_button "Update Now"
e2e_holds 30 grep -q '/dl/Ombravista-2.2.0.AppImage' "$E2E_REQUESTS" || fail "the download did not start"
lose_display "while a worker thread downloads"
unset OMBRA_UPDATE_SERVICE_URL OMBRA_EXTRA_CA_FILE
export OMBRA_UPDATE_SERVICE_URL=https://127.0.0.1:9

# While a change of mode is announced in Hindi: the notification is out, the toast shows.
e2e_start_server
e2e_start_session_bus
e2e_start_notifications
e2e_local_storage ombravista-language hi
E2E_CLOCK="2026-12-16 15:30:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
e2e_set_clock "2026-12-16 15:59:58"
e2e_holds 90 grep -qF 'मानक मोड सक्रिय किया गया' "$E2E_TMP/dunst.log" || fail "no announcement in Hindi: $(e2e_notifications)"
lose_display "while the change of mode is announced and its toast shows"

# While the start registers the shortcuts: the display goes as soon as the overlay shows.
e2e_start_server
e2e_start_session_bus
E2E_CLOCK="2026-12-16 12:00:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
lose_display "at start, while the shortcuts are registered"

# While the language changes: Hindi chosen in the settings window (which switches its texts
# some 400 ms later and stores the choice), the display gone right after the click. (No
# window manager: the window opens at 0,0; the language field and the list's Hindi row.)
e2e_start_server
e2e_start_session_bus
e2e_start_tray
# (In English to begin with: the language stored above is dropped.)
rm -rf "$XDG_DATA_HOME/com.ombralabs.ombravista/webview/localstorage"
E2E_CLOCK="2026-12-16 12:00:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
e2e_wait_tray_icon
e2e_pointer_to "$E2E_ICON_X" "$E2E_ICON_Y"
xdotool click 1
e2e_wait_window Settings >/dev/null
e2e_settings_page_shown 0 0 0.35 "29 24 18" || fail "$E2E_WHY"
e2e_settled "10 10 780 290" || fail "the settings window does not come to rest: $E2E_WHY"
# The list is open once its Hindi row shows the flag's saffron (through the day tint); the
# field is clicked again when a first click came before the page listened.
list_open() { e2e_pixel_near 690 430 "$(e2e_dimmed "29 24 18" 0.35 "255 153 51")" 15; }
for _ in 1 2 3; do
  xdotool mousemove --sync 450 338 click 1
  e2e_holds 10 list_open && break
done
list_open || fail "the language list did not open: $E2E_WHY"
xdotool mousemove --sync 400 437 click 1
lose_display "while the language changes"

# While a shortcut is held: Ctrl+Up down (it has acted: the level rose), its release awaited.
e2e_start_server
e2e_start_session_bus
e2e_backdrop '#2040a0'
E2E_CLOCK="2026-12-16 12:00:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
e2e_wait_pixel 960 540 "$(e2e_dimmed "29 24 18" 0.35)" "day mode at 0.35 at start" 300
# Pressed until the pages have registered the shortcut; then held.
held=""
end=$((SECONDS + 60 * E2E_PATIENCE))
while [ "$SECONDS" -lt "$end" ]; do
  xdotool keydown ctrl+Up
  if e2e_holds 2 eval '! e2e_pixel_near 960 540 "$(e2e_dimmed "29 24 18" 0.35)"'; then held=yes; break; fi
  xdotool keyup ctrl+Up
done
[ -n "$held" ] || fail "Ctrl+Up never changed the level"
lose_display "while a shortcut is held down"

# While it quits: the quit shortcut (pressed until the pages have registered it), and the
# display gone as soon as the overlay closes.
e2e_start_server
e2e_start_session_bus
E2E_CLOCK="2026-12-16 12:00:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
end=$((SECONDS + 30 * E2E_PATIENCE))
while [ "$SECONDS" -lt "$end" ] && xdotool search --onlyvisible --name '^Ombravista$' >/dev/null 2>&1; do
  xdotool key shift+ctrl+q 2>/dev/null || true
  sleep 0.1
done
# (Its quit may be over by then: code 0.)
lose_display "while it quits" "0 1"
