#!/usr/bin/env bash
# Files the program finds in its folders that it did not write: a store nested far deeper
# than any it writes, FIFOs in place of its files, and a saved toolbar place off every
# screen. Each start goes on with the defaults and a line on standard error, never a crash
# or a wait, and leaves the file as it was; the toolbar opens whole on the screen.
source "$(dirname "$0")/lib.sh"
e2e_start_display
pos_file="$XDG_CONFIG_HOME/Ombravista/floating_pos.json"
mkdir -p "$(dirname "$E2E_STORE")" "$(dirname "$pos_file")"

# Starts the program and waits until its start is done (the toolbar is shown).
start_and_wait() {
  e2e_start_app
  toolbar=$(e2e_wait_window "Accessibility Tool" 60)
  kill -0 "$E2E_APP" 2>/dev/null || fail "$1: the program ended: $(cat "$E2E_TMP/err.log")"
}
stop() { kill "$E2E_APP"; e2e_wait_exit 20; }

# The store: nested 60,000 deep, and a FIFO.
python3 -c 'import sys; d = 60000; sys.stdout.write("{\"v\":" + "[" * d + "]" * d + "}")' >"$E2E_STORE"
sum=$(md5sum <"$E2E_STORE")
start_and_wait "a store nested 60,000 deep"
e2e_wait_line --err "Cannot read the first-launch store: .*nests deeper than 256 levels"
[ "$(md5sum <"$E2E_STORE")" = "$sum" ] || fail "the deep store was rewritten ($(stat -c %s "$E2E_STORE") bytes)"
pass "a store nested 60,000 deep: the start goes on, says why, and leaves the file"
stop

rm -f "$E2E_STORE"
mkfifo "$E2E_STORE"
start_and_wait "a FIFO as the store"
e2e_wait_line --err "Cannot read the first-launch store: .*not a regular file"
[ -p "$E2E_STORE" ] || fail "the FIFO in the store's place was replaced"
pass "a FIFO as the store does not hold the start"
stop

# The toolbar's place: a FIFO, then places off the 1920x1080 screen. The toolbar window
# is 86x260.
rm -f "$E2E_STORE"
e2e_not_first_launch
mkfifo "$pos_file"
start_and_wait "a FIFO as the toolbar's place"
read -r x y _ <<<"$(e2e_geometry "$toolbar")"
[ "$x $y" = "1740 30" ] || fail "with a FIFO as its place the toolbar is at $x,$y, expected the default 1740,30"
e2e_wait_line --err "The toolbar's saved position is not used: .*not a regular file"
pass "a FIFO as the toolbar's place: the default place"
stop
rm -f "$pos_file"

while read -r saved expected; do
  echo "$saved" >"$pos_file"
  start_and_wait "toolbar saved at $saved"
  got=""
  for _ in $(seq 50); do
    read -r x y w h <<<"$(e2e_geometry "$toolbar")"
    got="$x $y"
    [ "$got" = "$expected" ] && break
    sleep 0.1
  done
  [ "$got" = "$expected" ] || fail "saved at $saved, the toolbar is at $got, expected $expected"
  [ "$(cat "$pos_file")" = "$saved" ] || fail "the saved place was changed to $(cat "$pos_file")"
  pass "saved at $saved: shown whole at $expected, the file kept"
  stop
done <<'CASES'
{"x":-500,"y":-100} 0 0
{"x":5000,"y":3000} 1834 820
{"x":2147483647,"y":400} 1834 400
[-3000,500] 0 500
CASES
