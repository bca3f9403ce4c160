#!/usr/bin/env bash
# The update window is not minimizable, under a real window manager (OMBRA_E2E_WM: openbox,
# xfwm4, metacity or mutter; ctest runs this once for each): asked to minimise it anyway (as
# its frame's button or a task bar does), it comes straight back; a window manager that
# honours the window's hints offers no minimise action for it at all. (openbox offers it
# for every window that is not a toolbar or a menu, whatever the hints say.)
source "$(dirname "$0")/lib.sh"
WM=${OMBRA_E2E_WM:?OMBRA_E2E_WM must name the window manager (${E2E_WMS[*]})}

e2e_start_display --no-compositor
e2e_start_wm "$WM"
e2e_not_first_launch
# An optional update at start opens the update window beside the normal start.
routes="$E2E_TMP/routes.json"
e2e_offer_update "$routes" false
e2e_start_update_service "$routes" "$E2E_TMP/requests.jsonl"
e2e_start_app
updates=$(e2e_wait_window "Check Updates")

allowed() { xprop -id "$updates" _NET_WM_ALLOWED_ACTIONS 2>/dev/null; }
framed() { allowed | grep -q _NET_WM_ACTION_CLOSE; }
e2e_wait_until "$WM lists no close action for the update window" 20 framed
# (openbox leaves out the minimise action only for toolbars and menus.)
if [ "$WM" != openbox ]; then
  allowed | grep -q _NET_WM_ACTION_MINIMIZE && fail "$WM offers to minimise the update window: $(allowed)"
  pass "$WM offers no minimise action for the update window"
fi

back() {
  E2E_WHY="$(xwininfo -id "$updates" 2>/dev/null | grep 'Map State'; xprop -id "$updates" _NET_WM_STATE 2>/dev/null)"
  xwininfo -id "$updates" 2>/dev/null | grep -q IsViewable &&
    ! xprop -id "$updates" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_HIDDEN
}
above() { xprop -id "$updates" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_ABOVE; }
# Asked as a frame's minimise button asks: a window manager that honours the hints may
# refuse; one that does not hides the window, which must then come back by itself.
"$E2E_TOOLS/xprobe" minimize "$updates"
e2e_wait_until "$WM does not handle the requests to minimise the window and keep it above" 10 above
e2e_holds 10 back || fail "the update window stays minimised under $WM: $E2E_WHY"
pass "asked to minimise, the update window is shown again under $WM"
kill -0 "$E2E_APP" || fail "the program ended: $(tail -5 "$E2E_TMP/err.log")"
