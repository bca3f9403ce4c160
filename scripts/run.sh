#!/usr/bin/env bash
# Builds and runs Ombravista. Without a display, starts a virtual one (Xvfb with a
# compositor) and says how to look at it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/build.sh" --tests
if [ -z "${DISPLAY:-}" ]; then
  display=":${OMBRA_DISPLAY:-77}"
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb ${comp:-} 2>/dev/null || true' EXIT
  export DISPLAY="$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xcompmgr >/dev/null 2>&1 &
  comp=$!
  shot=/tmp/ombravista-screen.png
  echo "No display found: running on the virtual display $display."
  echo "To see the screen:  DISPLAY=$display import -window root $shot  (then open $shot)"
fi
if [ -n "${xvfb:-}" ]; then
  # Not exec: the virtual display is stopped when the program ends.
  "$here/build/ombravista"
else
  exec "$here/build/ombravista"
fi
