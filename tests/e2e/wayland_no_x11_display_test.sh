#!/usr/bin/env bash
# Started where no X11 display can be opened, the program ends at once with one line that
# says it needs one and a code other than 0, before its start-up update check and without
# the toolkit's complaints: with only WAYLAND_DISPLAY set (a Wayland session without
# Xwayland, here GNOME's compositor nested in the test's Xvfb), with a DISPLAY that names
# no server, and with neither.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
unset GDK_BACKEND
LINE="Ombravista needs an X11 display (in a Wayland session, Xwayland), and none can be opened"

e2e_start_display --no-compositor
e2e_start_wayland_session mutter
# An update service that logs each request: none may come.
e2e_offer_update "$E2E_TMP/routes.json" false
e2e_start_update_service "$E2E_TMP/routes.json" "$E2E_TMP/requests.log"

ends_with_the_line() {
  local what=$1 outer=$DISPLAY a
  shift
  unset DISPLAY WAYLAND_DISPLAY
  for a in "$@"; do export "${a?}"; done
  e2e_start_app
  export DISPLAY=$outer
  unset WAYLAND_DISPLAY
  e2e_wait_exit 10
  [ "$E2E_RC" != 0 ] || fail "$what: the program ended with 0"
  [ "$(cat "$E2E_TMP/err.log")" = "$LINE" ] ||
    fail "$what: its standard error is not the one line: $(cat "$E2E_TMP/err.log")"
  [ ! -s "$E2E_TMP/out.log" ] || fail "$what: it printed: $(cat "$E2E_TMP/out.log")"
  [ ! -s "$E2E_TMP/requests.log" ] || fail "$what: it asked the update service: $(cat "$E2E_TMP/requests.log")"
  pass "$what: it ends with code $E2E_RC and the line"
}
ends_with_the_line "only WAYLAND_DISPLAY set" WAYLAND_DISPLAY="$E2E_WAYLAND_DISPLAY"
ends_with_the_line "DISPLAY naming no server" DISPLAY=:9999
ends_with_the_line "neither set"
