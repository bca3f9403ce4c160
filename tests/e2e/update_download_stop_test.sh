#!/usr/bin/env bash
# A download that outlives its reason on the real program: closing the update window during
# "Downloading Update..." stops the transfer and removes the partial file, and its signature
# is never asked for; quitting from the tray and SIGTERM mid-download leave no file either;
# what a killed program left (and a write of the settings store cut short) is cleared at the
# next start, and nothing else is.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/update_lib.sh"
command -v trayer >/dev/null || fail "trayer is not installed (scripts/install-deps.sh --tests)"
e2e_start_display
e2e_not_first_launch
e2e_start_tray
e2e_start_page_service

# An optional update whose installer arrives slowly: 10 KB every 0.1 s of 50 MB, which no
# run of this test waits for.
python3 - "$E2E_SERVICE" <<'PY' | e2e_set_routes
import json, sys
base = sys.argv[1]
record = {"version": "2.2.0", "download_url": base + "/dl/Ombravista-2.2.0.AppImage", "file_type": "AppImage",
          "is_force_update": False, "notes": "Faster start", "size": "50 MB"}
print(json.dumps({"routes": {
    "/api/update-check": {"status": 200, "body": json.dumps({"status": True, "info": record})},
    "/dl/Ombravista-2.2.0.AppImage": {"body_size": 50000000, "chunk_size": 10000, "delay_between_chunks": 0.1},
    "/dl/Ombravista-2.2.0.AppImage.sig": {"body": "x" * 64},
}}))
PY

# The files of downloads in $TMPDIR, one name a line.
part_files() { find "$TMPDIR" -maxdepth 1 -name '.ombravista-download-*' -printf '%f\n'; }
download_files() { { part_files; find "$TMPDIR" -maxdepth 1 -name 'Ombravista-2.2.0.AppImage*' -printf '%f\n'; } | sort; }
no_download_file() { [ -z "$(download_files)" ]; }
# True once the partial file has received some of the body.
receiving() { [ -n "$(find "$TMPDIR" -maxdepth 1 -name '.ombravista-download-*' -size +20k)" ]; }
gets() { python3 -c 'import json, sys
print(sum(1 for e in map(json.loads, open(sys.argv[1])) if e["method"] == "GET" and e["target"] == sys.argv[2]))' \
  "$E2E_REQUESTS" "$1"; }

# Starts the program, presses "Update Now" and waits until the body is arriving.
start_download() {
  e2e_start_app
  E2E_WINDOW=$(e2e_wait_window "$E2E_UPDATES" 60)
  e2e_wait_page_text "Update Available" 90
  e2e_click_button "Update Now"
  e2e_wait_page_text "Downloading Update..." 30
  e2e_holds 30 receiving || fail "no partial file grows in $TMPDIR: $(ls -la "$TMPDIR")"
}

# --- (a) the update window closed by its frame's close button.
start_download
e2e_close_window "$E2E_WINDOW"
e2e_holds 10 no_download_file || fail "closing the window left: $(download_files)"
# Stopped, not finished: the body would take minutes more, and no signature is asked for.
e2e_holds 3 eval '[ -n "$(download_files)" ]' && fail "a file came back after the window closed: $(download_files)"
[ "$(gets /dl/Ombravista-2.2.0.AppImage.sig)" = 0 ] || fail "the signature was fetched after the window closed"
kill -0 "$E2E_APP" 2>/dev/null || fail "closing the update window ended the program"
pass "closing the window mid-download stops it and removes the partial file; no signature is fetched"
kill "$E2E_APP"
e2e_wait_exit 10

# --- (b) a program killed mid-download leaves its partial file, which the next start
# clears; files of other names stay.
start_download
kill -9 "$E2E_APP"
e2e_wait_exit 10
left=$(part_files)
[ -n "$left" ] || fail "a killed download left no file to clear"
echo keep >"$TMPDIR/notes.txt"
echo keep >"$TMPDIR/.ombravista-download-XXXXXX"
echo keep >"$TMPDIR/.ombravista-download-1-abc"
# And a write of the settings store cut short by a process that has ended.
ended=$(sh -c 'echo $$')
store_dir=$(dirname "$E2E_STORE")
store_left="$store_dir/.app-settings.json.$ended-0-0123abcd.tmp"
echo '{"half' >"$store_left"

# --- (c) "Quit Ombravista" from the tray mid-download.
start_download
[ -e "$TMPDIR/$left" ] && fail "the next start kept the leftover $left"
[ -e "$store_left" ] && fail "the next start kept the store's unfinished write"
[ -s "$E2E_STORE" ] || fail "the store itself went"
for f in notes.txt .ombravista-download-XXXXXX .ombravista-download-1-abc; do
  [ "$(cat "$TMPDIR/$f")" = keep ] || fail "the start removed $f, which is not its own leftover"
done
pass "the next start cleared the leftovers of a killed download and of a cut write, and nothing else"
e2e_wait_tray_icon
e2e_pointer_to "$E2E_ICON_X" "$E2E_ICON_Y"
xdotool click 3
for _ in $(seq 100); do [ "$(e2e_menus_open)" = 1 ] && break; sleep 0.1; done
xdotool key Down Down Down Down Return
e2e_wait_exit 20
[ "$E2E_RC" = 0 ] || fail "the quit ended the program with $E2E_RC"
[ "$(part_files | grep -cvxF -e .ombravista-download-XXXXXX -e .ombravista-download-1-abc)" = 0 ] ||
  fail "quitting left: $(part_files)"
[ -e "$TMPDIR/Ombravista-2.2.0.AppImage" ] && fail "quitting left the installer's name"
pass "\"Quit Ombravista\" mid-download leaves no file"

# --- (d) SIGTERM mid-download.
rm -f "$TMPDIR/.ombravista-download-XXXXXX" "$TMPDIR/.ombravista-download-1-abc"
start_download
kill -TERM "$E2E_APP"
e2e_wait_exit 20
no_download_file || fail "SIGTERM left: $(download_files)"
pass "SIGTERM mid-download leaves no file"
