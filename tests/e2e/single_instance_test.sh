#!/usr/bin/env bash
# One instance, always. A second start hands its arguments to the running program, whatever
# their bytes, and ends with code 0; six starts at once over a socket left by a crash make
# exactly one instance; a first instance that is stopped is not replaced; idle connections
# to its socket do not cost it a thread each.
source "$(dirname "$0")/lib.sh"
e2e_start_display
e2e_not_first_launch
SOCKET="$XDG_RUNTIME_DIR/com.ombralabs.ombravista.sock"

# Waits until the file $1 holds the line $2 exactly (bytes, no pattern).
wait_exact_line() {
  local file=$1 line=$2 i
  for i in $(seq $((300 * E2E_SLOWDOWN))); do
    grep -qxF -- "$line" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "--- $(basename "$file")" >&2; cat "$file" >&2 || true
  fail "no line '$line' in $(basename "$file")"
}

wait_socket() {
  for _ in $(seq $((300 * E2E_SLOWDOWN))); do [ -S "$SOCKET" ] && return 0; sleep 0.1; done
  fail "the program made no socket at $SOCKET"
}

# Ends the running program (E2E_APP) with SIGTERM and checks that it ended with code 0.
end_program() {
  kill -TERM "$E2E_APP"
  e2e_wait_exit $((20 * E2E_SLOWDOWN))
  [ "$E2E_RC" = 0 ] || fail "SIGTERM ended the program with $E2E_RC"
}

alive_count() {
  local n=0 pid
  for pid in "$@"; do kill -0 "$pid" 2>/dev/null && n=$((n + 1)); done
  echo "$n"
}

threads_of() { awk '/^Threads:/ {print $2}' "/proc/$1/status"; }

# --- A second start with arguments that are not UTF-8 (file names are bytes).
e2e_start_app
e2e_wait_window Ombravista >/dev/null
wait_socket
rc=0
timeout $((60 * E2E_SLOWDOWN)) "$E2E_BIN" $'\xff' $'caf\xe9.txt' "two words" >"$E2E_TMP/second.out" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "the second start ended with $rc: $(cat "$E2E_TMP/second.out")"
wait_exact_line "$E2E_TMP/out.log" \
  "$(printf 'Second instance attempted: ["%s", "\xef\xbf\xbd", "caf\xef\xbf\xbd.txt", "two words"]' "$E2E_BIN")"
pass "a second start with arguments that are not UTF-8 ends with 0 and reaches the running program"

# --- Idle connections: the program reads second starts on its event loop, not one thread
# each, and drops a peer that says nothing.
threads=$(threads_of "$E2E_APP")
python3 - "$SOCKET" "$E2E_TMP/idle.ready" >"$E2E_TMP/idle.out" 2>&1 <<'PY' &
import socket, sys, time
held = []
deadline = time.monotonic() + 8
while len(held) < 300 and time.monotonic() < deadline:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(0.2)  # a full queue makes connect wait: try again
    try:
        s.connect(sys.argv[1])
    except OSError:
        s.close()
        continue
    held.append(s)
open(sys.argv[2], "w").write(str(len(held)))
time.sleep(6)
PY
idle=$!
E2E_PIDS+=($idle)
for _ in $(seq 200); do [ -e "$E2E_TMP/idle.ready" ] && break; sleep 0.1; done
most=$threads
for _ in $(seq 30); do
  now=$(threads_of "$E2E_APP")
  [ "$now" -gt "$most" ] && most=$now
  sleep 0.1
done
[ "$most" -le $((threads + 4)) ] ||
  fail "300 idle connections ($(cat "$E2E_TMP/idle.ready" 2>/dev/null)) took the program from $threads to $most threads"
wait "$idle" || true
rc=0
timeout $((60 * E2E_SLOWDOWN)) "$E2E_BIN" --after-idle >"$E2E_TMP/after-idle.out" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "a start after the idle connections ended with $rc: $(cat "$E2E_TMP/after-idle.out")"
wait_exact_line "$E2E_TMP/out.log" "$(printf 'Second instance attempted: ["%s", "--after-idle"]' "$E2E_BIN")"
pass "300 idle connections cost no thread each ($threads threads, at most $most), and a later start still gets through"

# --- A stopped first instance: the second start leaves its arguments and ends; it does not
# take the instance over, and the first reads them when it goes on.
first_socket=$(stat -c %i "$SOCKET")
kill -STOP "$E2E_APP"
rc=0
timeout $((60 * E2E_SLOWDOWN)) "$E2E_BIN" --while-stopped >"$E2E_TMP/stopped.out" 2>&1 || rc=$?
kill -CONT "$E2E_APP"
[ "$rc" = 0 ] || fail "the start beside a stopped instance ended with $rc (124: it took over): $(cat "$E2E_TMP/stopped.out")"
[ "$(stat -c %i "$SOCKET")" = "$first_socket" ] || fail "the socket of the stopped instance was replaced"
wait_exact_line "$E2E_TMP/out.log" "$(printf 'Second instance attempted: ["%s", "--while-stopped"]' "$E2E_BIN")"
pass "a stopped first instance is not replaced, and gets the second start's arguments when it goes on"
end_program
[ ! -e "$SOCKET" ] || fail "the socket is left after the program ended"

# --- Six starts at once over a socket left by a program that died: one instance.
for round in 1 2 3 4; do
  rm -f "$SOCKET"
  python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$SOCKET"
  pids=()
  for i in 1 2 3 4 5 6; do
    setsid "$E2E_BIN" --round "$round" --start "$i" >"$E2E_TMP/start-$i.out" 2>"$E2E_TMP/start-$i.err" &
    pids+=($!)
    E2E_GROUPS+=($!)
  done
  # The five that hand over end; two instances would both stay, and this wait time out.
  e2e_holds 90 eval '[ "$(alive_count "${pids[@]}")" -le 1 ]' || true
  [ "$(alive_count "${pids[@]}")" = 1 ] || fail "round $round: $(alive_count "${pids[@]}") of six starts are running"
  winner=""
  for i in 0 1 2 3 4 5; do
    if kill -0 "${pids[$i]}" 2>/dev/null; then
      winner=$((i + 1)); E2E_APP=${pids[$i]}
    else
      rc=0; wait "${pids[$i]}" || rc=$?
      [ "$rc" = 0 ] || fail "round $round: start $((i + 1)) ended with $rc: $(cat "$E2E_TMP/start-$((i + 1)).err")"
    fi
  done
  for _ in $(seq $((300 * E2E_SLOWDOWN))); do
    [ "$(grep -c '^Second instance attempted' "$E2E_TMP/start-$winner.out")" = 5 ] && break
    sleep 0.1
  done
  [ "$(grep -c '^Second instance attempted' "$E2E_TMP/start-$winner.out")" = 5 ] ||
    fail "round $round: the instance got $(grep -c '^Second instance attempted' "$E2E_TMP/start-$winner.out") of five second starts"
  end_program
done
pass "six starts at once over a stale socket made one instance in each of 4 rounds"
