#!/usr/bin/env bash
# A forced update found when the settings window opens: the window's own update check
# (the local HTTPS service offers nothing at the program's start, then a forced update)
# closes the overlay, the toolbar and the settings window itself, hides the tray icon and
# leaves the update window alone; the program goes on running.
source "$(dirname "$0")/lib.sh"
e2e_start_display
e2e_start_notifications
e2e_start_tray
e2e_not_first_launch

routes="$E2E_TMP/routes.json" requests="$E2E_TMP/requests.jsonl"
# The service's reply to the check: no record ("none") or a forced one ("forced").
offer() {
  python3 - "$routes" "$1" <<'PY'
import json, os, sys
path, what = sys.argv[1], sys.argv[2]
record = {"version": "2.2.0", "download_url": "https://127.0.0.1:9/ombravista-2.2.0.AppImage",
          "file_type": "AppImage", "is_force_update": True, "notes": "Fixes", "size": "12 MB"}
reply = {"status": True, "info": record if what == "forced" else None}
with open(path + ".tmp", "w") as f:
    json.dump({"routes": {"/api/update-check": {"status": 200, "body": json.dumps(reply)}}}, f)
os.replace(path + ".tmp", path)
PY
}
offer none
e2e_start_update_service "$routes" "$requests"


e2e_start_app
e2e_wait_window Ombravista >/dev/null
e2e_wait_tray_icon
e2e_holds 10 e2e_window_exists "Accessibility Tool" || fail "no toolbar window at the normal start"
e2e_window_exists "Check Updates" && fail "an update window opened although nothing was offered"
pass "nothing offered at start: the overlay, the toolbar and the tray icon come up"

offer forced
e2e_pointer_to "$E2E_ICON_X" "$E2E_ICON_Y"
xdotool click 1
e2e_wait_window "Check Updates" >/dev/null
pass "the settings window's check opens the update window"
for _ in $(seq 100); do
  e2e_window_shown Settings || e2e_window_shown Ombravista || e2e_window_exists "Accessibility Tool" || e2e_window_shown "$E2E_TRAY_TITLE" || break
  sleep 0.1
done
for title in Settings Ombravista; do e2e_window_shown "$title" && fail "the window '$title' stays open in a forced update"; done
e2e_window_exists "Accessibility Tool" && fail "the toolbar window stays in a forced update"
e2e_window_shown "$E2E_TRAY_TITLE" && fail "the tray icon stays in a forced update"
pass "the overlay, the toolbar and the settings window are closed, and the tray icon is gone"
# Once the loop has served a later event (a second start, which would show the overlay if it
# were only hidden), the update window is still the only one.
e2e_second_start_served --later || fail "the program does not serve a second start: $E2E_WHY"
for title in Settings Ombravista; do e2e_window_shown "$title" && fail "the window '$title' came back"; done
e2e_window_shown "Check Updates" || fail "the update window went away"
kill -0 "$E2E_APP" || fail "the program ended: $(tail -5 "$E2E_TMP/err.log")"
[ "$(grep -c '"target": "/api/update-check"' "$requests")" = 2 ] || fail "expected two checks: $(cat "$requests")"
pass "the update window stays alone and the program keeps running"
