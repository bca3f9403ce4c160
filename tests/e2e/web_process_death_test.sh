#!/usr/bin/env bash
# The pages' web process killed as an out-of-memory kill or a crash would end it: the
# program says so once, loads its pages again in a new web process that they share, the
# overlay at its stored level, the toolbar following it, an open update window showing its
# page again, and the shortcuts and the tray's dim levels act again; the quit shortcut ends
# it with code 0. A web process that keeps dying (three times within a
# minute) ends the program with its line and code 101 instead of a loop.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/update_lib.sh"
command -v trayer >/dev/null || fail "trayer is not installed (scripts/install-deps.sh --tests)"
e2e_start_display
e2e_backdrop '#2040a0'
e2e_start_tray
# Standard mode whatever the time: black at 0.5.
e2e_local_storage omvst-cfg '{"opacity":0.5,"color":"#000000","mode":"standard","canUseDayMode":false,"canUseNightMode":false}'

LOST_LINE="^The pages' web process ended unexpectedly \(it crashed\); loading the pages again$"
END_LINE="^The pages' web process ended unexpectedly \(it crashed\), 3 times within a minute; ending$"

# The web processes the program started, one pid a line.
web_processes() {
  ps -eo pid=,ppid=,stat=,args= | awk -v p="$E2E_APP" '$2 == p && $3 !~ /^Z/ && $4 ~ /WebKitWebProcess$/ { print $1 }'
}
# True once the program has exactly one web process and it is none of the pids given.
one_new_web_process() {
  local now pid
  now=$(web_processes)
  E2E_WHY="the web processes now: ${now:-none}"
  [ "$(grep -c . <<<"$now")" = 1 ] || return 1
  for pid in "$@"; do [ "$now" != "$pid" ] || return 1; done
}
lost_lines() { grep -cE -- "$LOST_LINE" "$E2E_TMP/err.log" || true; }

e2e_not_first_launch
e2e_start_app
toolbar=$(e2e_wait_window "Accessibility Tool")
read -r tx ty _ _ <<<"$(e2e_geometry "$toolbar")"
PX=1000 PY=900
e2e_wait_pixel $PX $PY "$(e2e_dimmed "0 0 0" 0.5)" "the overlay dims at the stored 0.5" 200

# The level bars of the toolbar lit from the top down (the pill at (3, 6) in its window).
lit_bars_are() {
  local out
  out=$(e2e_lit_bars "$tx" "$ty")
  E2E_WHY="lit: '$out', expected '$1'"
  [ "$out" = "$1" ]
}
# The bars lit at a level (0..1): those of its percentage and below.
bars_for() { awk -v l="$1" 'BEGIN { p = l * 100 + 0.5; for (n = 90; n >= 10; n -= 10) if (n != 50 && n <= p) printf "%s%d", s++ ? " " : "", n }'; }
# The level the overlay shows at the pixel, to the nearest 0.05 (the backdrop's blue, 160,
# dimmed by black).
level_now() { e2e_pixel $PX $PY | awk '{ printf "%.2f", int((1 - $3 / 160) * 20 + 0.5) / 20 }'; }
# A press held past the re-registration that storing the level sets off steps by 0.10; one
# whose press and release reach the page apart, by 0.05 each.
settled() { e2e_settled "$((PX - 5)) $((PY - 5)) 10 10" 5; }

e2e_hold_key ctrl+Up
e2e_wait_until "Ctrl+Up does not raise the level" 10 eval '[ "$(level_now)" != 0.50 ]'
settled
stored=$(level_now)
case $stored in 0.55 | 0.60) ;; *) fail "one press of Ctrl+Up brought the level from 0.5 to $stored" ;; esac
e2e_wait_until "the toolbar does not follow the level" 10 lit_bars_are "$(bars_for "$stored")"
pass "Ctrl+Up raises the level to $stored, stored, and the toolbar shows it"

# An update window open when the process dies: the tray's "Check for updates" (below
# "Dim levels"), against no service, shows that the check failed.
tray_menu() {
  e2e_wait_tray_icon
  e2e_pointer_to "$E2E_ICON_X" "$E2E_ICON_Y"
  xdotool click 3
  e2e_wait_until "the tray menu did not open" 10 eval '[ "$(e2e_menus_open)" = 1 ]'
}
tray_menu
xdotool key Down Down Return
e2e_wait_window "$E2E_UPDATES" 60 >/dev/null
e2e_wait_page_text "Update Check Failed" 60
pass "the update window is open"

first=$(web_processes)
[ "$(grep -c . <<<"$first")" = 1 ] || fail "expected one web process shared by the pages, found: ${first:-none}"
# The level's storage reaches the storage process a moment after the press.
sleep 1
kill -9 "$first"
killed_at=$SECONDS
e2e_wait_line --err "$LOST_LINE" 10
pass "the end of the web process is told on standard error"
e2e_check "the pages share one new web process" e2e_holds 10 one_new_web_process "$first"

# Ctrl+Up again and again until the screen changes: at once when the overlay page is back
# (a press while it loads is not heard). It steps from the stored 0.6: to 0.7, or 0.65 when
# only the release of a press was heard; a page loaded without its record would report
# 0.5 at once.
changed() { [ "$(level_now)" != "$stored" ]; }
end=$((SECONDS + 10 * E2E_PATIENCE))
until changed || [ "$SECONDS" -ge "$end" ]; do
  e2e_hold_key ctrl+Up
  e2e_holds 1 changed && break
done
changed || fail "after the web process died, Ctrl+Up did not change the screen within $((10 * E2E_PATIENCE)) s"
took=$((SECONDS - killed_at))
settled
raised=$(level_now)
up=$(awk -v a="$stored" -v b="$raised" 'BEGIN { d = b - a; print (d > 0.04 && d < 0.11) ? "yes" : "no" }')
[ "$up" = yes ] || fail "after the web process died, Ctrl+Up brought the level from the stored $stored to $raised"
pass "after the web process died, Ctrl+Up raises the level from the stored $stored to $raised (${took} s after the kill)"
# The toolbar's page, back too, follows the next change (the first press may have come
# before it listened again).
e2e_hold_key ctrl+Down
e2e_wait_until "Ctrl+Down does not lower the level" 10 eval '[ "$(level_now)" != "$raised" ]'
settled
lowered=$(level_now)
e2e_check "the toolbar is back and follows the level ($lowered)" e2e_holds 10 lit_bars_are "$(bars_for "$lowered")"
# The update window's page is the new process's: its texts are there again.
e2e_wait_page_text "Update Check Failed" 30
pass "the open update window shows its page again"
# The tray's "Dim levels" > "30%" reaches the overlay page again.
tray_menu
xdotool key Down Right
e2e_wait_until "the dim levels did not open" 10 eval '[ "$(e2e_menus_open)" = 2 ]'
xdotool key Down Down Return
e2e_wait_pixel $PX $PY "$(e2e_dimmed "0 0 0" 0.3)" "after the web process died, the tray's 30% dims the screen at 0.3" 50
lowered=0.30
[ "$(lost_lines)" = 1 ] || fail "one end of the web process was told $(lost_lines) times: $(cat "$E2E_TMP/err.log")"
pass "the end is told once"

xdotool key shift+ctrl+q
e2e_wait_exit $((20 * E2E_SLOWDOWN))
[ "$E2E_RC" = 0 ] || fail "the quit shortcut ended the program with $E2E_RC after the web process died"
pass "Shift+Ctrl+Q ends the program with code 0"
e2e_wait_program_gone

# Three ends within a minute: the pages are loaded again after the first two, and the third
# ends the program.
e2e_start_app
e2e_wait_window "Accessibility Tool" >/dev/null
e2e_wait_until "a new start does not show the stored $lowered" 20 eval '[ "$(level_now)" = "$lowered" ]'
# True once the pages are back: Ctrl+Up, pressed again until it is heard, changes the screen.
pages_answer() {
  local before end
  before=$(level_now)
  end=$((SECONDS + 10 * E2E_PATIENCE))
  until [ "$(level_now)" != "$before" ] || [ "$SECONDS" -ge "$end" ]; do
    e2e_hold_key ctrl+Up
    e2e_holds 1 eval '[ "$(level_now)" != "$before" ]' && break
  done
  [ "$(level_now)" != "$before" ]
}
killed=()
for n in 1 2; do
  web=$(web_processes)
  [ "$(grep -c . <<<"$web")" = 1 ] || fail "expected one web process before end $n, found: ${web:-none}"
  kill -9 "$web"
  killed+=("$web")
  e2e_holds 10 eval '[ "$(lost_lines)" = "$n" ]' || fail "end $n was told $(lost_lines) times: $(cat "$E2E_TMP/err.log")"
  e2e_wait_until "no new web process after end $n ($E2E_WHY)" 10 one_new_web_process "${killed[@]}"
  # The second end comes once the pages answer again; the third as soon as the new process
  # shows, before WebKit may have heard from it: either way the program ends with its line.
  [ "$n" = 2 ] || pages_answer || fail "after end $n, Ctrl+Up did not change the screen within $((10 * E2E_PATIENCE)) s"
done
pass "the first two ends each load the pages again in a new web process"
kill -9 "$(web_processes)"
e2e_wait_exit 10
[ "$E2E_RC" = 101 ] || fail "the third end within a minute ended the program with $E2E_RC, expected 101"
grep -qE -- "$END_LINE" "$E2E_TMP/err.log" || fail "no line about the third end: $(cat "$E2E_TMP/err.log")"
[ "$(lost_lines)" = 2 ] || fail "the pages were loaded again after the third end: $(cat "$E2E_TMP/err.log")"
pass "the third end within a minute ends the program with code 101 and says why"
e2e_checks_done
