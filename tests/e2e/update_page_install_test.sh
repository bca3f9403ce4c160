#!/usr/bin/env bash
# The update page on the real program, from an optional update found at start to the
# installer started: "Update Available" with the version and size pills and the notes;
# "Update Now" downloads with the bar moving, the signature verifies, the signed fake
# installer runs, the page shows "Installing Update..." and the program ends with code 0
# about 3 s later. Then an installer without a signature: "Installation Failed" with the
# verification text, the refused installer removed, and the program goes on.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/update_lib.sh"
e2e_start_display
e2e_not_first_launch
e2e_start_page_service

mkdir -p "$E2E_TMP/files"
signed="$E2E_TMP/files/Ombravista-2.2.0.AppImage" unsigned="$E2E_TMP/files/Ombravista-2.3.0.AppImage"
marker="$E2E_TMP/installer.ran"
# 80 pieces of 4 KiB, one every 0.2 s: the bar has time to move on screen, and to be read
# through the accessibility bus on a busy machine.
e2e_fake_installer "$signed" "$marker" 327680
e2e_sign "$signed"
e2e_fake_installer "$unsigned" "$marker" 20000

# Routes: the check offers `version` with its installer; the installers and one signature.
offer() {
  python3 - "$E2E_SERVICE" "$1" "$2" "$signed" "$unsigned" <<'PY' | e2e_set_routes
import base64, json, sys
base, version, name, signed, unsigned = sys.argv[1:6]
b64 = lambda p: base64.b64encode(open(p, "rb").read()).decode()
record = {"version": version, "download_url": base + "/dl/" + name, "file_type": "AppImage",
          "is_force_update": False, "notes": "Faster start\nFewer stalls", "size": "320 KB"}
print(json.dumps({"routes": {
    "/api/update-check": {"status": 200, "body": json.dumps({"status": True, "info": record})},
    "/dl/Ombravista-2.2.0.AppImage": {"body_base64": b64(signed), "chunk_size": 4096, "delay_between_chunks": 0.2},
    "/dl/Ombravista-2.2.0.AppImage.sig": {"body_base64": b64(signed + ".sig")},
    "/dl/Ombravista-2.3.0.AppImage": {"body_base64": b64(unsigned)},
}}))
PY
}

# --- (a) an optional update, installed.
offer 2.2.0 Ombravista-2.2.0.AppImage
e2e_start_app
e2e_wait_window "$E2E_UPDATES" 60 >/dev/null
e2e_wait_page_text "Update Available" 90
texts=$(e2e_page_texts)
for want in "A new version of Ombravista is ready for installation." "New Version: v2.2.0" "320 KB" \
  "Faster start Fewer stalls"; do
  grep -qxF -- "$want" <<<"$texts" || fail "the page does not show '$want': $texts"
done
[ "$(e2e_page_buttons | paste -sd,)" = "Later,Update Now" ] || fail "buttons: $(e2e_page_buttons | paste -sd,)"
pass "optional update: 'Update Available', the version and size pills, the notes, Later and Update Now"
e2e_window_shot "$E2E_TMP/update-available.png"

# The heading and the bar as the page shows them, from the click until the program ends.
python3 "$E2E_A11Y" watch "$E2E_UPDATES" 120 >"$E2E_TMP/watch.log" 2>"$E2E_TMP/watch.err" &
watcher=$!
E2E_PIDS+=($watcher)
e2e_click_button "Update Now"
for _ in $(seq 100); do grep -q '^progress [1-9]' "$E2E_TMP/watch.log" && break; sleep 0.1; done
e2e_window_shot "$E2E_TMP/downloading.png"
e2e_wait_line '^Installer Type: AppImage$' 90
e2e_wait_exit 20
ended=$(date +%s.%N)
[ "$E2E_RC" = 0 ] || fail "the program ended with $E2E_RC: $(tail -5 "$E2E_TMP/err.log")"
wait "$watcher" 2>/dev/null || true
[ -f "$marker" ] || fail "the installer did not run"
[ "$(grep -c '^started ' "$marker")" = 1 ] || fail "the installer did not run exactly once: $(cat "$marker")"
# The installer notes when it started; the exit is seen here within a tenth of a second.
started=$(sed -n 's/^started //p' "$marker")
awk -v a="$started" -v b="$ended" 'BEGIN { d = b - a; exit !(d >= 2.5 && d <= 8) }' ||
  fail "the program ended $(awk -v a="$started" -v b="$ended" 'BEGIN { print b - a }') s after the installer started"
pass "the signed installer ran and the program ended with code 0 about 3 s later"

grep -qxF "title Downloading Update..." "$E2E_TMP/watch.log" || fail "no 'Downloading Update...': $(cat "$E2E_TMP/watch.log")"
grep -qxF "title Installing Update..." "$E2E_TMP/watch.log" || fail "no 'Installing Update...': $(cat "$E2E_TMP/watch.log")"
values=$(sed -n 's/^progress //p' "$E2E_TMP/watch.log")
distinct=$(sort -un <<<"$values" | grep -cv '^0$' || true)
[ "$distinct" -ge 3 ] || fail "the bar showed fewer than three values: $(paste -sd' ' <<<"$values")"
sort -nc <<<"$values" || fail "the bar went back: $(paste -sd' ' <<<"$values")"
[ "$(tail -1 <<<"$values")" = 100 ] || fail "the bar did not end at 100: $(paste -sd' ' <<<"$values")"
pass "the bar moved through $(paste -sd' ' <<<"$values"); the page showed 'Downloading Update...', then 'Installing Update...'"

python3 - "$E2E_REQUESTS" <<'PY' || fail "the service did not see the installer and its signature fetched"
import json, sys
gets = [e["target"] for e in map(json.loads, open(sys.argv[1])) if e["method"] == "GET"]
assert gets == ["/dl/Ombravista-2.2.0.AppImage", "/dl/Ombravista-2.2.0.AppImage.sig"], gets
PY
cmp -s "$signed" "$TMPDIR/Ombravista-2.2.0.AppImage" || fail "the saved installer differs from the one served"

# --- (b) an installer without a signature is not started.
rm -f "$marker"
offer 2.3.0 Ombravista-2.3.0.AppImage
e2e_start_app
e2e_wait_window "$E2E_UPDATES" 60 >/dev/null
e2e_wait_page_text "New Version: v2.3.0" 90
e2e_click_button "Update Now"
e2e_wait_page_text "Installation Failed" 90
texts=$(e2e_page_texts)
grep -q '^Could not start installer: Installer verification failed: ' <<<"$texts" ||
  fail "no verification text: $texts"
# The service has no signature for it (404): the page says so, once.
missing="Could not start installer: Installer verification failed: the update's signature could not be downloaded (the server answered 404)"
[ "$(grep -cxF -- "$missing" <<<"$texts")" = 1 ] || fail "the missing signature is not named once: $texts"
grep -qxF "The update was not installed. Ombravista keeps running the current version." <<<"$texts" ||
  fail "no subtitle of the failed installation: $texts"
[ "$(e2e_page_buttons | paste -sd,)" = "Close" ] || fail "buttons: $(e2e_page_buttons | paste -sd,)"
[ -f "$marker" ] && fail "an unsigned installer ran"
[ -e "$TMPDIR/Ombravista-2.3.0.AppImage" ] && fail "the refused installer stays in the temporary folder"
[ -e "$TMPDIR/Ombravista-2.2.0.AppImage" ] || fail "the installer that was verified and started is gone"
# A second start served after the refusal: the program's loop went on past it.
e2e_second_start_served --after-the-refusal || fail "the program ended after a refused installer: $E2E_WHY"
pass "unsigned installer: 'Installation Failed' with $(grep -m1 '^Could not start installer' <<<"$texts"), and it is removed"
e2e_click_button "Close"
for _ in $(seq 100); do xdotool search --onlyvisible --name "^${E2E_UPDATES}\$" >/dev/null 2>&1 || break; sleep 0.1; done
xdotool search --onlyvisible --name "^${E2E_UPDATES}\$" >/dev/null 2>&1 && fail "'Close' left the update window open"
kill -0 "$E2E_APP" 2>/dev/null || fail "'Close' of an optional update ended the program"
pass "'Close' closes the update window and the program goes on"
kill "$E2E_APP"
e2e_wait_exit 10

