#!/usr/bin/env bash
# How quickly the program reacts where the end-to-end tests only wait for the reaction:
# - the end once the last window is closed: a forced update's window (the only one) asked
#   to close as a window manager does, to the program's exit (polled every 10 ms);
# - the dimming once a compositing manager starts: on a display without one, from the
#   moment xcompmgr holds the screen to the moment its centre shows the tint (polled).
# Prints each run and the medians.
#
#   bench/reaction.sh <build-dir> [runs=5]
BENCH_BUILD=${1:?usage: bench/reaction.sh <build-dir> [runs]}
RUNS=${2:-5}
source "$(dirname "$0")/lib.sh"

bench_header "reactions: the end after the last window, the dimming after a compositor starts ($RUNS runs each)"
bench_display
bench_need_program || exit 0
[ -x "$E2E_TOOLS/xprobe" ] || { echo "  no xprobe: skipped"; exit 0; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# --- The end after the last window.
routes="$E2E_TMP/routes.json"
e2e_offer_update "$routes" true
e2e_start_update_service "$routes" "$E2E_TMP/requests.jsonl"
exits=()
for run in $(seq "$RUNS"); do
  bench_fresh_home
  bench_start_app
  win=""
  for _ in $(seq 600); do
    win=$(xdotool search --onlyvisible --name '^Check Updates$' 2>/dev/null | head -1)
    [ -n "$win" ] && ! xdotool search --onlyvisible --name '^Ombravista$' >/dev/null 2>&1 && break
    sleep 0.1
  done
  if [ -z "$win" ]; then
    echo "  run $run: no update window"
    kill "$BENCH_APP" 2>/dev/null
    wait "$BENCH_APP" 2>/dev/null
    continue
  fi
  start=$(now_ms)
  "$E2E_TOOLS/xprobe" delete "$win"
  while kill -0 "$BENCH_APP" 2>/dev/null && [ $(($(now_ms) - start)) -lt 20000 ]; do sleep 0.01; done
  ms=$(($(now_ms) - start))
  if kill -0 "$BENCH_APP" 2>/dev/null; then
    echo "  run $run: still running 20 s after its window closed"
    kill "$BENCH_APP"
  else
    echo "  run $run: ended $ms ms after its last window closed"
    exits+=("$ms")
  fi
  wait "$BENCH_APP" 2>/dev/null
done
exit_median=-
[ "${#exits[@]}" = 0 ] || exit_median=$(printf '%s\n' "${exits[@]}" | bench_median)
echo "median: $exit_median ms from the last window's close to the exit"
export OMBRA_UPDATE_SERVICE_URL=https://127.0.0.1:9
unset OMBRA_EXTRA_CA_FILE

# --- The dimming after a compositor starts, on a display of its own without one.
e2e_start_server --no-compositor
e2e_backdrop "#$BENCH_BACKDROP"
dims=()
backdrop_rgb="32 64 160"
for run in $(seq "$RUNS"); do
  bench_fresh_home
  E2E_CLOCK="2026-12-16 12:00:00"
  e2e_clock_prefix "$E2E_CLOCK"
  setsid "${E2E_CLOCK_PREFIX[@]}" "$BENCH_BIN" \
    >"$BENCH_HOME/out.log" 2>"$BENCH_HOME/err.log" &
  BENCH_APP=$!
  E2E_GROUPS+=("$BENCH_APP")
  # Ready once it has said why the screen is not dimmed and its toolbar is up.
  for _ in $(seq 600); do
    grep -q '^The screen is not dimmed' "$BENCH_HOME/err.log" 2>/dev/null &&
      xdotool search --onlyvisible --name '^Accessibility Tool$' >/dev/null 2>&1 && break
    sleep 0.1
  done
  xcompmgr >/dev/null 2>&1 &
  comp=$!
  for _ in $(seq 1000); do [ "$("$E2E_TOOLS/xprobe" composited)" = yes ] && break; sleep 0.01; done
  start=$(now_ms)
  dimmed=""
  while [ $(($(now_ms) - start)) -lt 20000 ]; do
    px=$("$E2E_TOOLS/xprobe" pixel 960 540)
    e2e_close_to "$px" "$backdrop_rgb" 3 || { dimmed=yes; break; }
    sleep 0.01
  done
  ms=$(($(now_ms) - start))
  if [ -n "$dimmed" ]; then
    echo "  run $run: dimmed $ms ms after the compositor took the screen"
    dims+=("$ms")
  else
    echo "  run $run: not dimmed 20 s after the compositor took the screen"
  fi
  kill "$comp"
  wait "$comp" 2>/dev/null
  kill -TERM -- "-$BENCH_APP" 2>/dev/null
  wait "$BENCH_APP" 2>/dev/null
  for _ in $(seq 100); do [ "$("$E2E_TOOLS/xprobe" composited)" = no ] && break; sleep 0.05; done
done
dim_median=-
[ "${#dims[@]}" = 0 ] || dim_median=$(printf '%s\n' "${dims[@]}" | bench_median)
echo "median: $dim_median ms from a compositor's start to the dimming"

bench_figure reaction_last_window_exit_median "$exit_median" ms reaction_compositor_dim_median "$dim_median" ms
