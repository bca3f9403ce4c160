#!/usr/bin/env bash
# Builds and runs Ombravista. Without a display, starts a virtual one (Xvfb with a
# compositor) on a free display number, or on the one OMBRA_DISPLAY names, and says how to
# look at it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "${DISPLAY:-}" ]; then
  bash "$here/scripts/build.sh"
  exec "$here/build/ombravista"
fi

bash "$here/scripts/build.sh" --virtual-display
requested=${OMBRA_DISPLAY:-}
requested=${requested#:}
if [ -n "$requested" ] && ! [[ "$requested" =~ ^[0-9]+$ ]]; then
  echo "OMBRA_DISPLAY must be a display number such as 77 (or :77), not '$OMBRA_DISPLAY'." >&2
  exit 2
fi
log=$(mktemp /tmp/ombravista-xvfb.XXXXXX)
# Xvfb writes the display number on this pipe once it serves it; without a number given it
# picks a free one itself. A display that another server has makes it end without a word.
exec {fd}<> <(:)
if [ -n "$requested" ]; then
  Xvfb ":$requested" -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$log" 2>&1 &
else
  Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$log" 2>&1 &
fi
xvfb=$!
trap 'kill $xvfb ${comp:-} 2>/dev/null || true; rm -f "$log"' EXIT
number=""
for _ in $(seq 200); do
  read -r -t 0.1 number <&"$fd" && break
  kill -0 "$xvfb" 2>/dev/null || break
done
exec {fd}<&-
if [ -z "$number" ]; then
  if [ -n "$requested" ]; then
    echo "Cannot start a virtual display on :$requested (OMBRA_DISPLAY): another X server has it." >&2
    echo "Name a free display number, or leave OMBRA_DISPLAY unset to pick one." >&2
  else
    echo "Cannot start a virtual display: $(tail -n 3 "$log")" >&2
  fi
  exit 1
fi
export DISPLAY=":$number"
xcompmgr >/dev/null 2>&1 &
comp=$!
shot=/tmp/ombravista-screen-$number.png
echo "No display found: running on the virtual display $DISPLAY."
echo "To see the screen (with ImageMagick):  DISPLAY=$DISPLAY import -window root $shot"
# Not exec: the virtual display is stopped when the program ends.
"$here/build/ombravista"
