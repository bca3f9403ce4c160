#!/usr/bin/env bash
# Frame-by-frame comparison of the native animations (the border ring's strips and label,
# the toolbar's wave) between two builds: each runs with the default record under a frame
# clock that shows the frame of an exact time (bench/tools/frame_clock.c, preloaded), the
# same frames are taken from the screen in both (bench/tools/frame_grab.c), and every
# pixel of one is held against the same pixel of the other. The first 46 frames show the
# wave rising, the next ones the ring leaving its still start (8 s) and turning.
#
#   bench/frames.sh <build-dir> <other-build-dir> [steps=0-45,236-330]
# Prints the largest difference of a channel per window; "FIGURE frames_beyond_1 <n> pixels"
# counts the pixels that differ by more than 1 of 255.
BENCH_BUILD=${1:?usage: bench/frames.sh <build-dir> <other-build-dir> [steps]}
OTHER_BUILD=$(cd "${2:?usage: bench/frames.sh <build-dir> <other-build-dir> [steps]}" && pwd)
STEPS=${3:-0-45,236-330}
source "$(dirname "$0")/lib.sh"

bench_header "frames: the ring and the wave, $BENCH_BUILD against $OTHER_BUILD"
bench_display
bench_tools || exit 0
GRAB_DIR="$E2E_TMP/frames"
mkdir -p "$GRAB_DIR"
cc -O2 -shared -fPIC -o "$GRAB_DIR/frame_clock.so" "$BENCH_DIR/tools/frame_clock.c" -ldl ||
  { echo "  cannot build the frame clock"; exit 0; }
# shellcheck disable=SC2046
cc -O2 -o "$GRAB_DIR/frame_grab" "$BENCH_DIR/tools/frame_grab.c" $(pkg-config --cflags --libs x11) ||
  { echo "  cannot build frame_grab"; exit 0; }

# Captures the frames of the program $1 into $2.
capture() {
  local bin=$1 out=$2 clock
  bench_fresh_home
  clock="$BENCH_HOME/clock"
  echo 0 >"$clock"
  FRAME_CLOCK_FILE="$clock" LD_PRELOAD="$GRAB_DIR/frame_clock.so" "$bin" >"$BENCH_HOME/out.log" 2>"$BENCH_HOME/err.log" &
  BENCH_APP=$!
  E2E_PIDS+=("$BENCH_APP")
  if ! bench_wait_overlay 30000 >/dev/null; then
    echo "  $bin: the overlay never showed"
    bench_stop_tree "$BENCH_APP"
    return 1
  fi
  local waited=0
  until [ "$(bench_count_windows '^toolbar wave$')" -ge 1 ] && [ "$(bench_count_windows '^border ring ')" -ge 5 ]; do
    sleep 0.2
    waited=$((waited + 1))
    [ $waited -gt 100 ] && { echo "  $bin: the ring or the wave never showed"; bench_stop_tree "$BENCH_APP"; return 1; }
  done
  # The pages settle (fonts, the toolbar's layout) while the clock stands at 0.
  sleep 2
  echo "  $bin: $("$GRAB_DIR/frame_grab" capture "$clock" "$out" "$STEPS")"
  bench_stop_tree "$BENCH_APP"
}

capture "$BENCH_BIN" "$GRAB_DIR/this.frames" || exit 0
capture "$OTHER_BUILD/ombravista" "$GRAB_DIR/other.frames" || exit 0
report=$("$GRAB_DIR/frame_grab" compare "$GRAB_DIR/this.frames" "$GRAB_DIR/other.frames")
rc=$?
sed 's/^/  /' <<<"$report"
beyond=$(awk '/pixels beyond 1/ { s += $(NF - 3) } END { print s + 0 }' <<<"$report")
[ $rc -eq 0 ] && echo "  no pixel differs by more than 1 of 255" || echo "  THE FRAMES DIFFER"
echo "machine after: load average $(cut -d' ' -f1-3 /proc/loadavg)"
bench_figure frames_beyond_1 "$beyond" pixels
