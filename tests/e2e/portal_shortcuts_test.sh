#!/usr/bin/env bash
# Global shortcuts in a Wayland session, through the real desktop portal front end
# (/usr/libexec/xdg-desktop-portal) with a GlobalShortcuts back end of the tests' own
# (portal_backend.py, found by the front end through XDG_DESKTOP_PORTAL_DIR): the three
# shortcuts are bound with their ids, descriptions and triggers; an Activated + Deactivated
# pair steps the level by exactly 0.10, a repeated Activated adds nothing and signals from
# another connection are not heeded; while the settings window's recorder listens the
# session is closed and nothing acts; a shortcut recorded and saved is bound in a new
# session, the replaced one no longer acts; the front end restarts and the set is bound once
# more in a new session of the new one, whose reports act; and the quit shortcut ends the
# program. Then a
# Wayland session whose portal offers no GlobalShortcuts: the program says so once on
# standard error, keeps running, and its X grabs still act; once a front end that offers
# them takes the portal's name, the set is bound through it and acts.
#
# The program runs on the Xvfb with WAYLAND_DISPLAY naming a socket that does not exist: the
# session is a Wayland one for the shortcuts, and the toolkit, finding no such socket, opens
# the X display.
source "$(dirname "$0")/lib.sh"
e2e_start_display
e2e_backdrop '#2040a0'

BACKEND_NAME=org.freedesktop.impl.portal.desktop.ombratest
PORTAL=org.freedesktop.portal.Desktop
PORTAL_PATH=/org/freedesktop/portal/desktop
mkdir -p "$E2E_TMP/portals" "$E2E_TMP/no-portals"
cat >"$E2E_TMP/portals/ombratest.portal" <<EOF
[portal]
DBusName=$BACKEND_NAME
Interfaces=org.freedesktop.impl.portal.GlobalShortcuts;
UseIn=ombratest
EOF

name_owned() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}
portal_version() {
  gdbus call --session --dest $PORTAL --object-path $PORTAL_PATH \
    --method org.freedesktop.DBus.Properties.Get org.freedesktop.portal.GlobalShortcuts version 2>&1
}
# Starts the front end with the back ends of folder $1 and waits until it owns its name.
start_front_end() {
  XDG_CURRENT_DESKTOP=ombratest XDG_DESKTOP_PORTAL_DIR=$1 /usr/libexec/xdg-desktop-portal -v \
    >"$E2E_TMP/front-end.$2.log" 2>&1 &
  FRONT_END=$!
  E2E_PIDS+=("$FRONT_END")
  e2e_holds 20 name_owned $PORTAL || fail "the portal front end did not start: $(cat "$E2E_TMP/front-end.$2.log")"
}

# Starts the test's back end on the session bus (run $1; backend.out is that run's record).
start_backend() {
  [ ! -f "$E2E_TMP/backend.out" ] || mv "$E2E_TMP/backend.out" "$E2E_TMP/backend.$1.out"
  /usr/bin/python3 "$(dirname "$0")/portal_backend.py" $BACKEND_NAME >"$E2E_TMP/backend.out" 2>"$E2E_TMP/backend.err" &
  BACKEND=$!
  E2E_PIDS+=("$BACKEND")
  e2e_holds 20 grep -qs '^ready' "$E2E_TMP/backend.out" || fail "the back end did not start: $(cat "$E2E_TMP/backend.err")"
}
name_gone() { ! name_owned $PORTAL; }
start_backend 1
start_front_end "$E2E_TMP/portals" 1
version=$(portal_version || true)
[[ "$version" == *"uint32 1"* ]] || fail "the front end offers no GlobalShortcuts: $version"
pass "the real front end runs with the test's back end and offers GlobalShortcuts"

# The session the back end bound last.
last_session() { awk '$1 == "bound" { s = $2 } END { print s }' "$E2E_TMP/backend.out"; }
# The ids, descriptions and triggers the back end was asked to bind in session $1, one
# "id<TAB>description<TAB>trigger" a line.
binding_of() {
  awk -v s="$1" '$1 == "bind" && $2 == s { sub(/^bind [^ ]* /, ""); print }' "$E2E_TMP/backend.out"
}
# True when the session bound last (LAST_SESSION) holds the binding $1, in any order.
bound_is() {
  local got
  LAST_SESSION=$(last_session)
  got=$(binding_of "$LAST_SESSION" | sort)
  E2E_WHY="the back end last bound: ${got:-nothing}"
  [ -n "$LAST_SESSION" ] && [ "$got" = "$(sort <<<"$1")" ]
}
closed() { grep -qx "close $1" "$E2E_TMP/backend.out"; }
backend() { gdbus call --session --dest $BACKEND_NAME --object-path /control --method "org.ombravista.test.PortalControl.$1" "$2" >/dev/null; }
# One press and release of a bound shortcut, as a person's key-down and key-up.
pair() { backend Press "$1" && backend Release "$1"; }

e2e_local_storage omvst-cfg '{"opacity":0,"color":"#000000","mode":"standard","canUseNightMode":false}'
export WAYLAND_DISPLAY=ombra-e2e-no-such-display
# The first start opens the settings window by itself. Early morning: standard mode.
E2E_CLOCK="2026-12-16 06:00:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
win=$(e2e_wait_window Settings)
xdotool windowsize "$win" 800 600
PX=1500 PY=700
e2e_wait_pixel $PX $PY "32 64 160" "level 0 at start" 200

TAB=$'\t'
DEFAULTS="control+ArrowUp${TAB}Increase Brightness${TAB}CTRL+Up
control+ArrowDown${TAB}Decrease Brightness${TAB}CTRL+Down
shift+control+KeyQ${TAB}Exit Application${TAB}SHIFT+CTRL+q"
e2e_holds 60 bound_is "$DEFAULTS" || fail "the three shortcuts were not bound as expected: $E2E_WHY"
FIRST_SESSION=$LAST_SESSION
pass "the three shortcuts are bound with their ids, descriptions and triggers"
# The program's unique name on the bus, from its session's handle (…/session/1_23/token).
PROGRAM=$(echo "$FIRST_SESSION" | awk -F/ '{ print ":" $(NF - 1) }' | tr _ .)

level_is() { e2e_wait_pixel $PX $PY "$(e2e_dimmed "0 0 0" "$1")" "$2" 100; }
# The pages listen for the reports a moment after they first ask for the shortcuts: pressed
# until the first one acts.
end=$((SECONDS + 30 * E2E_PATIENCE))
until e2e_pixel_near $PX $PY "$(e2e_dimmed "0 0 0" 0.1)"; do
  [ "$SECONDS" -lt "$end" ] || fail "an Activated + Deactivated pair never raised the level to 0.1: $E2E_WHY"
  pair control+ArrowUp
  e2e_holds 2 e2e_pixel_near $PX $PY "$(e2e_dimmed "0 0 0" 0.1)" && break
done
pass "an Activated + Deactivated pair of the increase shortcut acts"
# Each check below ends at a level that no faulty path passes through on its way: a pair that
# stepped by 0.05 or 0.15 would leave 0.2 or 0.4 after two more, and 0.15 or 0.25 after the
# third.
pair control+ArrowUp
pair control+ArrowUp
level_is 0.3 "two more pairs raise the level from 0.1 to 0.3"
pair control+ArrowDown
level_is 0.2 "a pair of the decrease shortcut lowers it to 0.2: each pair steps by exactly 0.10"
pair control+ArrowDown
level_is 0.1 "and another to 0.1"
# Activated and Deactivated for the program's session sent by a connection other than the
# portal's, then a real decrease: the level ends one step lower than it was.
for signal in Activated Deactivated; do
  gdbus emit --session --dest "$PROGRAM" --object-path $PORTAL_PATH \
    --signal "org.freedesktop.portal.GlobalShortcuts.$signal" \
    "objectpath '$FIRST_SESSION'" "'control+ArrowUp'" "uint64 0" "@a{sv} {}" >/dev/null
done
pair control+ArrowDown
level_is 0 "signals from another connection than the portal's are not heeded"
pair control+ArrowUp
level_is 0.1 "the level steps up again"
# Activated twice before its Deactivated: one press. Then two of the decrease shortcut: had
# the second Activated counted, the level would stop at 0.05.
backend Press control+ArrowUp
backend Press control+ArrowUp
backend Release control+ArrowUp
pair control+ArrowDown
pair control+ArrowDown
level_is 0 "a repeated Activated adds nothing"
pair control+ArrowUp
level_is 0.1 "the level steps up again"

# --- The recorder: the General tab's shortcut fields, with the window over the whole screen
# and scrolled to its end (as in shortcut_recorder_test.sh).
e2e_settings_page_shown 0 0 0.1 || fail "$E2E_WHY"
PAGE_AREA="200 300 1500 700"
FIELDS="300 730 1400 60"
e2e_whole_screen_at_end "$win" "$PAGE_AREA"
fields_settled() { e2e_settled "$FIELDS" || fail "the shortcut fields do not come to rest: $E2E_WHY"; }
INCREASE=(570 758) SAVE=(1760 852)
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool mousemove --sync "${INCREASE[@]}" click 1
fields_settled
e2e_holds 20 closed "$FIRST_SESSION" || fail "the session was not closed while the recorder listens"
pass "the recorder's pause closes the portal's session"
# The back end signals the session it bound last, closed now: nothing may act (read below,
# once the window no longer covers the screen).
pair control+ArrowUp
pair control+ArrowUp
xdotool key ctrl+F5
fields_settled
xdotool mousemove --sync "${SAVE[@]}" click 1
F5_SET="control+F5${TAB}Increase Brightness${TAB}CTRL+F5
control+ArrowDown${TAB}Decrease Brightness${TAB}CTRL+Down
shift+control+KeyQ${TAB}Exit Application${TAB}SHIFT+CTRL+q"
e2e_holds 30 bound_is "$F5_SET" || fail "the recorded shortcut was not bound after the save: $E2E_WHY"
[ "$LAST_SESSION" != "$FIRST_SESSION" ] || fail "the new set was bound in the old session"
pass "Ctrl+F5, recorded and saved, is bound in a new session in place of Ctrl+Up"
xdotool windowsize "$win" 800 600
level_is 0.1 "no shortcut acted while the recorder listened"
pair control+F5
level_is 0.2 "the recorded shortcut raises the level by 0.10"
# The replaced shortcut, signalled in the new session, then a decrease: one step lower.
pair control+ArrowUp
pair control+ArrowDown
level_is 0.1 "the replaced shortcut no longer acts"

# --- The front end restarts while the program runs: the set is bound again in a new session
# of the new front end, once, and its reports act.
bound_count() { grep -c '^bound ' "$E2E_TMP/backend.out" || true; }
BEFORE_RESTART=$(bound_count)
OLD_SESSION=$LAST_SESSION
kill "$FRONT_END"
e2e_holds 20 name_gone || fail "the portal front end did not end"
start_front_end "$E2E_TMP/portals" 3
rebound() { bound_is "$F5_SET" && [ "$LAST_SESSION" != "$OLD_SESSION" ]; }
e2e_holds 30 rebound || fail "the set was not bound again through the new front end: $E2E_WHY"
[ "$LAST_SESSION" != "$FIRST_SESSION" ] || fail "the new front end's session reuses the first one's id"
pass "after the front end restarts the set is bound in a new session ($LAST_SESSION)"
pair control+F5
level_is 0.2 "the increase shortcut through the new front end raises the level by 0.10"
# The new session's Activated and Deactivated sent by a connection other than the new
# front end's, then a real decrease: one step lower.
for signal in Activated Deactivated; do
  gdbus emit --session --dest "$PROGRAM" --object-path $PORTAL_PATH \
    --signal "org.freedesktop.portal.GlobalShortcuts.$signal" \
    "objectpath '$LAST_SESSION'" "'control+F5'" "uint64 0" "@a{sv} {}" >/dev/null
done
pair control+ArrowDown
level_is 0.1 "after the restart only the new front end's signals are heeded"
count=$(($(bound_count) - BEFORE_RESTART))
[ "$count" = 1 ] || fail "the new front end was asked to bind $count times: $(cat "$E2E_TMP/backend.out")"
pass "the set is bound once through the new front end"

pair shift+control+KeyQ
e2e_wait_exit $((20 * E2E_SLOWDOWN))
[ "$E2E_RC" = 0 ] || fail "the quit shortcut ended the program with $E2E_RC"
pass "the quit shortcut through the portal ends the program with code 0"
grep -q 'GlobalShortcuts' "$E2E_TMP/err.log" && fail "the program said the portal is missing: $(cat "$E2E_TMP/err.log")"
e2e_wait_program_gone

# --- A Wayland session whose portal offers no GlobalShortcuts (as GNOME's before 48): a new
# bus with the front end alone.
kill "$FRONT_END" "$BACKEND" 2>/dev/null || true
e2e_start_session_bus
start_front_end "$E2E_TMP/no-portals" 2
version=$(portal_version || true)
[[ "$version" == *"uint32"* ]] && fail "the front end without a back end offers GlobalShortcuts: $version"
e2e_not_first_launch
E2E_CLOCK="2026-12-16 06:00:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
LINE="global shortcuts: this Wayland session's desktop portal offers no GlobalShortcuts interface; the shortcuts act only while a window of an X11 program has the keyboard focus"
e2e_wait_line --err "^${LINE}\$" 30
level_is 0.1 "the level of the first run at start"
# The X grabs hold on: with the Xvfb's keyboard they act (pressed until the pages have
# registered the shortcuts).
e2e_key_until_pixel ctrl+F5 $PX $PY "$(e2e_dimmed "0 0 0" 0.2)" ||
  fail "the recorded shortcut never acted through its X grab: $E2E_WHY"
pass "without the portal's GlobalShortcuts the X grabs still act"
kill -0 "$E2E_APP" 2>/dev/null || fail "the program ended"
count=$(grep -cx "$LINE" "$E2E_TMP/err.log" || true)
[ "$count" = 1 ] || fail "the missing portal was said $count times: $(cat "$E2E_TMP/err.log")"
pass "a Wayland session without the portal's GlobalShortcuts: said once on standard error, the program runs on"

# --- A front end with GlobalShortcuts takes the portal's name after the program started: the
# set is bound through it, once, and its reports act.
start_backend 2
kill "$FRONT_END"
e2e_holds 20 name_gone || fail "the front end without a back end did not end"
start_front_end "$E2E_TMP/portals" 4
e2e_holds 30 bound_is "$F5_SET" || fail "the set was not bound through the front end that came: $E2E_WHY"
pass "a front end with GlobalShortcuts that comes after the start gets the set bound"
pair control+F5
level_is 0.3 "the increase shortcut through it raises the level by 0.10"
pair control+ArrowDown
level_is 0.2 "and the decrease shortcut lowers it"
count=$(bound_count)
[ "$count" = 1 ] || fail "the front end that came was asked to bind $count times: $(cat "$E2E_TMP/backend.out")"
count=$(grep -cx "$LINE" "$E2E_TMP/err.log" || true)
[ "$count" = 1 ] || fail "the missing portal was said $count times: $(cat "$E2E_TMP/err.log")"
pass "the set is bound once, and the missing portal was said only at start"
