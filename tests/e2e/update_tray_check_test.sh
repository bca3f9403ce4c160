#!/usr/bin/env bash
# The tray's "Check for updates" on the real program: a check that gets no usable answer
# (no service listening, a reply that is no JSON, one too large) shows that the check failed, with what to
# do, and never "You're Up to Date"; a service that answers that no update is offered
# shows "You're Up to Date" with the running version.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/update_lib.sh"
command -v trayer >/dev/null || fail "trayer is not installed (scripts/install-deps.sh --tests)"
e2e_start_display
e2e_not_first_launch
e2e_start_tray

failed_text='Ombravista could not get an answer from the update service. Check your internet connection, then choose "Check for updates" in the tray menu to try again.'

# Opens the tray menu and chooses "Check for updates" (the second entry, below "Dim levels").
tray_check() {
  e2e_wait_tray_icon
  e2e_pointer_to "$E2E_ICON_X" "$E2E_ICON_Y"
  xdotool click 3
  for _ in $(seq 100); do [ "$(e2e_menus_open)" = 1 ] && break; sleep 0.1; done
  [ "$(e2e_menus_open)" = 1 ] || fail "the tray menu did not open"
  xdotool key Down Down Return
  e2e_wait_window "$E2E_UPDATES" 60 >/dev/null
}

# One start of the program whose start-up check and tray check meet the same service:
# waits until the update page shows `title`, and checks what else it shows.
check_shows() {
  local name=$1 title=$2 texts
  e2e_start_app
  e2e_wait_window Ombravista >/dev/null
  tray_check
  e2e_wait_page_text "$title" 90
  texts=$(e2e_page_texts)
  if [ "$title" = "Update Check Failed" ]; then
    grep -qxF -- "$failed_text" <<<"$texts" || fail "$name: no text of what to do: $texts"
    grep -qF "You're Up to Date" <<<"$texts" && fail "$name: the page reads as up to date: $texts"
    grep -q "latest version" <<<"$texts" && fail "$name: the page names a latest version: $texts"
    [ "$(e2e_page_buttons | paste -sd,)" = "Close" ] || fail "$name: buttons: $(e2e_page_buttons | paste -sd,)"
  else
    grep -qxF "Ombravista is running the latest version (2.1.0)" <<<"$texts" || fail "$name: no version text: $texts"
    grep -qF "Update Check Failed" <<<"$texts" && fail "$name: the page reads as a failed check: $texts"
  fi
  e2e_window_shot "$E2E_TMP/tray-check-${name// /-}.png"
  kill -0 "$E2E_APP" 2>/dev/null || fail "$name: the program ended"
  pass "$name: the tray's check shows '$title'"
  kill "$E2E_APP"
  e2e_wait_exit 10
}

# --- no service listening: the harness's default address, where nothing listens.
check_shows "no service" "Update Check Failed"

# --- a service that answers garbage, then one that answers "no update".
e2e_start_page_service
echo '{"routes": {"/api/update-check": {"status": 200, "body": "<html>surprise</html>"}}}' | e2e_set_routes
check_shows "garbage reply" "Update Check Failed"

# A reply larger than the check reads (1 MiB).
echo '{"routes": {"/api/update-check": {"status": 200, "body_size": 2000000}}}' | e2e_set_routes
check_shows "oversized reply" "Update Check Failed"

echo '{"routes": {"/api/update-check": {"status": 200, "body": "{\"status\": true, \"info\": null}"}}}' | e2e_set_routes
check_shows "no update" "You're Up to Date"
