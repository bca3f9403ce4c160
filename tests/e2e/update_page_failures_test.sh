#!/usr/bin/env bash
# The update page on the real program when an update cannot go ahead: a download cut in the
# middle of its body shows "Download Failed" with the connection text and "Close"; a forced
# update shows "Update Required" without "Later", and "Close Application" ends the program
# with code 0.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/update_lib.sh"
e2e_start_display
e2e_not_first_launch
e2e_start_page_service

# Routes: the check offers one record; its installer's body is cut after 100000 of 400000
# bytes.
offer() {
  python3 - "$E2E_SERVICE" "$1" <<'PY' | e2e_set_routes
import json, sys
base, forced = sys.argv[1], sys.argv[2] == "true"
record = {"version": "2.2.0", "download_url": base + "/dl/Ombravista-2.2.0.AppImage", "file_type": "AppImage",
          "is_force_update": forced, "notes": "Faster start", "size": None}
print(json.dumps({"routes": {
    "/api/update-check": {"status": 200, "body": json.dumps({"status": True, "info": record})},
    "/dl/Ombravista-2.2.0.AppImage": {"body_size": 400000, "chunk_size": 10000, "delay_between_chunks": 0.05,
                                      "reset_after": 100000},
}}))
PY
}

# --- (a) a download cut in the middle.
offer false
e2e_start_app
e2e_wait_window "$E2E_UPDATES" 60 >/dev/null
e2e_wait_page_text "Update Available" 90
e2e_click_button "Update Now"
e2e_wait_page_text "Download Failed" 90
texts=$(e2e_page_texts)
connection="Download interrupted due to connection loss. Please verify your network connection and try again."
[ "$(grep -cxF -- "$connection" <<<"$texts")" = 2 ] || fail "the connection text is not the subtitle and the error: $texts"
grep -qxF "New Version: v2.2.0" <<<"$texts" || fail "the version pill went away: $texts"
[ "$(e2e_page_buttons | paste -sd,)" = "Close" ] || fail "buttons: $(e2e_page_buttons | paste -sd,)"
kill -0 "$E2E_APP" 2>/dev/null || fail "the program ended after a failed download"
pass "a cut download: 'Download Failed' with the connection text and 'Close'"
e2e_window_shot "$E2E_TMP/download-failed.png"
kill "$E2E_APP"
e2e_wait_exit 10

# --- (b) a forced update: no way on but the update, and a way out.
offer true
e2e_start_app
e2e_wait_window "$E2E_UPDATES" 60 >/dev/null
e2e_wait_page_text "Update Required" 90
texts=$(e2e_page_texts)
grep -qxF "A mandatory update is required to continue using Ombravista. All functionality is disabled until the application is updated." <<<"$texts" ||
  fail "no mandatory-update text: $texts"
[ "$(e2e_page_buttons | paste -sd,)" = "Update Now,Close Application" ] || fail "buttons: $(e2e_page_buttons | paste -sd,)"
pass "forced update: 'Update Required', no 'Later', 'Update Now' and 'Close Application'"
e2e_window_shot "$E2E_TMP/update-required.png"
e2e_click_button "Close Application"
e2e_wait_exit 20
[ "$E2E_RC" = 0 ] || fail "'Close Application' ended the program with $E2E_RC"
pass "'Close Application' ends the program with code 0"

