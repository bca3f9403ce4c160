# Helpers of the end-to-end tests of the update road. Source it after lib.sh.
#
# The local HTTPS update service (lib.sh's e2e_start_update_service):
#   e2e_start_page_service      starts it; E2E_SERVICE is its base address, E2E_ROUTES its
#                               route file, E2E_REQUESTS its request log
#   e2e_set_routes < ROUTES     replaces the routes (JSON on standard input) atomically
#
# Fake installers signed by the throwaway test publisher (tests/updater/keys/):
#   e2e_fake_installer FILE MARKER BYTES   a shell script of BYTES bytes that appends
#                                          "started <seconds since the epoch>" to MARKER
#                                          when it runs
#   e2e_sign FILE                          writes FILE.sig
#
# The update window's page, read and pressed through the accessibility bus (a11y.py):
#   e2e_page_texts                      its texts, one per line
#   e2e_page_buttons                    its buttons' names, one per line
#   e2e_wait_page_text TEXT [SECONDS]   waits until one of its texts is exactly TEXT
#   e2e_click_button NAME               clicks the button with the pointer (xdotool)
#   e2e_window_shot FILE                saves a picture of the update window

E2E_KEYS="${OMBRA_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}/tests/updater/keys"
E2E_A11Y="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/a11y.py"
E2E_UPDATES="Check Updates"

e2e_set_routes() {
  cat >"$E2E_ROUTES.tmp"
  mv "$E2E_ROUTES.tmp" "$E2E_ROUTES"
}

e2e_start_page_service() {
  E2E_ROUTES="$E2E_TMP/routes.json" E2E_REQUESTS="$E2E_TMP/requests.jsonl"
  [ -f "$E2E_ROUTES" ] || echo '{"routes": {}}' | e2e_set_routes
  e2e_start_update_service "$E2E_ROUTES" "$E2E_REQUESTS"
  E2E_SERVICE=$OMBRA_UPDATE_SERVICE_URL
}

e2e_fake_installer() {
  local file=$1 marker=$2 bytes=$3
  printf '#!/bin/sh\necho "started $(date +%%s.%%N)" >>%q\nexit 0\n' "$marker" >"$file"
  # The rest is never read by the shell: it only makes the body long.
  local have
  have=$(stat -c %s "$file")
  [ "$bytes" -gt "$have" ] && head -c $((bytes - have)) /dev/zero | tr '\0' '#' >>"$file"
  return 0
}

e2e_sign() {
  openssl pkeyutl -sign -rawin -inkey "$E2E_KEYS/test_publisher_ed25519.pem" -in "$1" -out "$1.sig" ||
    fail "cannot sign $1"
}

e2e_page_texts() { python3 "$E2E_A11Y" texts "$E2E_UPDATES"; }
e2e_page_buttons() { python3 "$E2E_A11Y" buttons "$E2E_UPDATES"; }

e2e_wait_page_text() {
  local text=$1 timeout=${2:-60} end
  end=$((SECONDS + timeout))
  while [ $SECONDS -lt $end ]; do
    e2e_page_texts 2>/dev/null | grep -qxF -- "$text" && return 0
    sleep 0.3
  done
  echo "--- the page's texts" >&2; e2e_page_texts >&2 || true
  echo "--- stdout" >&2; cat "$E2E_TMP/out.log" >&2 || true
  echo "--- stderr" >&2; cat "$E2E_TMP/err.log" >&2 || true
  fail "the update page did not show '$text' within ${timeout}s"
}

e2e_click_button() {
  local at
  at=$(python3 "$E2E_A11Y" center "$E2E_UPDATES" "$1") || fail "the update page has no button '$1'"
  # shellcheck disable=SC2086
  xdotool mousemove $at click 1
}

e2e_window_shot() {
  local id
  id=$(xdotool search --onlyvisible --name "^${E2E_UPDATES}\$" | head -1)
  [ -n "$id" ] || fail "no update window to take a picture of"
  import -silent -window "$id" "$1"
  if [ -n "${OMBRA_E2E_SHOTS:-}" ]; then
    mkdir -p "$OMBRA_E2E_SHOTS"
    cp "$1" "$OMBRA_E2E_SHOTS/"
  fi
}
