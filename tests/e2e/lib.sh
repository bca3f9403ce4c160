# Helpers for end-to-end tests: a private X display with a compositor, a private session
# bus, private XDG folders, and the real program started and watched.
# Source it; call e2e_start_display first. Everything started is stopped on exit.

set -euo pipefail

E2E_TMP=$(mktemp -d /tmp/ombra-e2e.XXXXXX)
E2E_PIDS=()
# The process groups of the programs started (e2e_start_app): each program runs in a group
# of its own with its web processes and whatever wraps it, so that all of them end with the
# test whatever path it takes.
E2E_GROUPS=()
E2E_BIN=${OMBRA_BIN:?OMBRA_BIN must name the program}
E2E_TOOLS=${OMBRA_E2E_TOOLS:-}

e2e_cleanup() {
  local status=$? pid
  trap - TERM INT HUP
  e2e_end_programs || { status=1; E2E_FAILED=$((E2E_FAILED + 1)); }
  # After the programs have ended: the leak check reports as a program exits.
  e2e_sanitizer_reports || { status=1; E2E_FAILED=$((E2E_FAILED + 1)); }
  # A test that stopped on an unexpected error (set -e, a fail in a subshell) counts as one
  # failure more than it reported.
  [ "$status" = 0 ] || [ "$E2E_FAILED" -gt 0 ] || E2E_FAILED=1
  # (A benchmark, which counts nothing, prints no summary.)
  [ $((E2E_PASSED + E2E_FAILED)) = 0 ] || echo "$E2E_PASSED passed, $E2E_FAILED failed"
  [ "$E2E_FAILED" = 0 ] || [ "$status" != 0 ] || status=1
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  # Each gets a moment to end on the signal; whatever is left then is killed.
  local end=$((SECONDS + 2))
  for pid in "${E2E_PIDS[@]}"; do
    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$end" ]; do sleep 0.05; done
    kill -9 "$pid" 2>/dev/null || true
  done
  if [ -n "${E2E_KEEP:-}" ]; then
    echo "kept $E2E_TMP"
  else
    # A web process of a program killed by the test may still be writing its caches for a
    # moment after the program is gone: try again rather than fail on a folder in use.
    local try
    for try in $(seq 30); do rm -rf "$E2E_TMP" 2>/dev/null && break; sleep 0.2; done
    [ ! -e "$E2E_TMP" ] || echo "warning: could not remove $E2E_TMP" >&2
  fi
  exit "$status"
}
trap e2e_cleanup EXIT
# A test stopped from outside (a time-out, Ctrl+C) still cleans up.
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# The processes of a group that are alive (not zombies), one "pid command" a line.
e2e_group_processes() {
  ps -eo pid=,pgid=,stat=,args= | awk -v g="$1" '$2 == g && $3 !~ /^Z/ {$2 = ""; $3 = ""; print}'
}

# Ends every program started by e2e_start_app and checks that nothing of it stays behind:
# of a program that has ended, its web processes must go by themselves; a program still
# running must end on SIGTERM, as at a session's end, with everything it started. False,
# after listing them, when a process outlives that; whatever is left is then killed.
e2e_end_programs() {
  local group ok=0 left i why
  for group in "${E2E_GROUPS[@]}"; do
    if [ -n "$(e2e_group_processes "$group" | awk -v g="$group" '$1 == g')" ]; then
      kill -TERM -- "-$group" 2>/dev/null || true
      why="after SIGTERM"
    else
      why="after the program ended"
    fi
    for i in $(seq $((100 * E2E_SLOWDOWN))); do
      [ -z "$(e2e_group_processes "$group")" ] && break
      sleep 0.1
    done
    left=$(e2e_group_processes "$group")
    if [ -n "$left" ]; then
      echo "FAIL: processes of the program were still running $((10 * E2E_SLOWDOWN))s $why:" >&2
      echo "$left" >&2
      ok=1
      kill -KILL -- "-$group" 2>/dev/null || true
    fi
  done
  return $ok
}

# False, after printing them, when the program's output holds reports of AddressSanitizer
# (its leak check included) or UBSan (a sanitizer build under test).
e2e_sanitizer_reports() {
  local found
  found=$(grep -rlE 'runtime error: |ERROR: (Address|Leak)Sanitizer|SUMMARY: (Address|UndefinedBehavior)Sanitizer' \
    "$E2E_TMP" --include='*.log' --include='*.out' 2>/dev/null || true)
  [ -z "$found" ] && return 0
  local f
  for f in $found; do echo "--- sanitizer report in $(basename "$f"):" >&2; cat "$f" >&2; done
  echo "FAIL: the sanitizers reported errors" >&2
  return 1
}

# What passed and failed; the summary line is printed when the test ends, whichever way.
E2E_PASSED=0 E2E_FAILED=0
fail() {
  echo "FAIL: $* [${SECONDS}s]" >&2
  E2E_FAILED=$((E2E_FAILED + 1))
  exit 1
}
pass() {
  echo "ok: $* [${SECONDS}s]"
  E2E_PASSED=$((E2E_PASSED + 1))
}

# How much slower than a release build the program under test may be: time limits on what
# the program does are multiplied by it (test.sh gives the sanitizer build 3).
E2E_SLOWDOWN=${OMBRA_E2E_SLOWDOWN:-1}
# How much longer than on an idle machine a wait for a condition may take: the slowdown,
# and one more for every time the machine's load is as high as its processors are many
# (up to four more). Only a wait that fails is longer for it.
E2E_PATIENCE=$(awk -v s="$E2E_SLOWDOWN" -v n="$(nproc 2>/dev/null || echo 1)" \
  '{ extra = int($1 / n); if (extra > 4) extra = 4; print s * (1 + extra) }' /proc/loadavg 2>/dev/null || echo "$E2E_SLOWDOWN")

# Starts Xvfb (1920x1080) and, unless --no-compositor (as before e2e_start_wm), xcompmgr;
# exports DISPLAY. E2E_XVFB is the server's pid. A test may call it again for a new display.
# With E2E_SCREEN_MAX ("3200x1200") the server's screen can grow up to that size while it
# runs (e2e_screen_size); it starts at 1920x1080 all the same.
e2e_start_server() {
  # Xvfb picks a free display number itself and tells it on a pipe, so tests may run side
  # by side. The wait is long: on a loaded machine the server may take a while to start.
  # -noreset: by default the server resets when its last client leaves (here the check
  # below, before the compositor or window manager connects), and a client connecting
  # during the reset is dropped before its setup is answered ("Failed to open the display").
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 "${E2E_SCREEN_MAX:-1920x1080}x24" -nolisten tcp -noreset >"$E2E_TMP/xvfb.log" 2>&1 &
  E2E_XVFB=$!
  E2E_PIDS+=($E2E_XVFB)
  local n=""
  read -r -t 60 n <&"$fd" || fail "Xvfb did not start: $(cat "$E2E_TMP/xvfb.log")"
  exec {fd}<&-
  export DISPLAY=":$n"
  local i
  for i in $(seq 600); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
  xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start"
  [ -z "${E2E_SCREEN_MAX:-}" ] || e2e_screen_size 1920 1080
  [ "${1:-}" = "--no-compositor" ] || e2e_start_compositor
}

# The screen's size as "WxH".
e2e_screen_dimensions() { xdpyinfo | awk '/dimensions:/ {print $2; exit}'; }

# Changes the size of the screen (of e2e_start_server with E2E_SCREEN_MAX) and of its one
# monitor to width x height, as a resolution change does (RandR), and waits until the
# server has it.
e2e_screen_size() {
  local w=$1 h=$2 mode="${1}x${2}"
  # Xvfb knows only the mode it started with: each other size is added once, as a mode of
  # its one output ("screen").
  if ! xrandr | grep -qE "^ +$mode "; then
    xrandr --newmode "$mode" 0 "$w" "$w" "$w" "$w" "$h" "$h" "$h" "$h" 2>/dev/null || true
    xrandr --addmode screen "$mode" || fail "cannot add the mode $mode: $(xrandr 2>&1)"
  fi
  xrandr --output screen --mode "$mode" --fb "$mode" || fail "cannot change the screen to $mode"
  e2e_holds 10 eval '[ "$(e2e_screen_dimensions)" = "$mode" ]' ||
    fail "the screen is $(e2e_screen_dimensions) after the change, expected $mode"
}

# Starts Xvfb (1920x1080) and xcompmgr (none with --no-compositor, as before e2e_start_wm);
# exports DISPLAY, the private folders and a private session bus.
e2e_start_display() {
  e2e_start_server "$@"
  export XDG_CONFIG_HOME="$E2E_TMP/config" XDG_DATA_HOME="$E2E_TMP/data" XDG_CACHE_HOME="$E2E_TMP/cache"
  export XDG_RUNTIME_DIR="$E2E_TMP/run" TMPDIR="$E2E_TMP/tmp"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  E2E_STORE="$XDG_CONFIG_HOME/com.ombralabs.ombravista/app-settings.json"
  # An address where nothing listens: the start-up check fails at once.
  export OMBRA_UPDATE_SERVICE_URL=${OMBRA_UPDATE_SERVICE_URL:-https://127.0.0.1:9}
  export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
  e2e_start_session_bus
}

# A private session bus for the program, the notification daemon and the test's queries.
# (A test that starts a new display after losing one starts a new bus with it: the
# accessibility bus that the old bus started stays bound to the old display, and a program
# asking for it on a new display waits for its registry in vain.)
e2e_start_session_bus() {
  [ -z "${DBUS_SESSION_BUS_PID:-}" ] || kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true
  eval "$(dbus-launch --sh-syntax)"
  E2E_PIDS+=("$DBUS_SESSION_BUS_PID")
}

# A notification daemon on the session bus; e2e_notifications lists what it was shown.
e2e_start_notifications() {
  dunst -print >"$E2E_TMP/dunst.log" 2>&1 &
  E2E_PIDS+=($!)
  local i
  for i in $(seq 50); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
      string:org.freedesktop.Notifications 2>/dev/null | grep -q 'boolean true' && return 0
    sleep 0.1
  done
  fail "the notification daemon did not start"
}
e2e_notifications() { cat "$E2E_TMP/dunst.log"; }

# A full-screen window of one colour below everything the program opens, so that what the
# overlay lets through can be read from the screen ("#2040a0" is 32 64 160).
e2e_backdrop() {
  local colour=$1
  if [ -n "${E2E_WM:-}" ]; then
    # A window manager would frame, place and raise an ordinary window: under one the
    # backdrop is a desktop's background window, which it keeps at the bottom.
    e2e_start_client backdrop "$colour"
    E2E_BACKDROP=$E2E_CLIENT
    return 0
  fi
  convert -size 1920x1080 "xc:$colour" "$E2E_TMP/backdrop.png"
  display -geometry +0+0 -title backdrop "$E2E_TMP/backdrop.png" &
  E2E_PIDS+=($!)
  local i
  for i in $(seq 100); do
    E2E_BACKDROP=$(xdotool search --onlyvisible --name '^backdrop$' 2>/dev/null | head -1 || true)
    [ -n "$E2E_BACKDROP" ] && break
    sleep 0.05
  done
  # Mapped is not yet drawn: wait until its colour shows in the middle of the screen.
  local hex=${colour#\#}
  e2e_holds 10 e2e_pixel_near 960 540 "$((16#${hex:0:2})) $((16#${hex:2:2})) $((16#${hex:4:2}))" ||
    fail "the backdrop does not show: $E2E_WHY"
}

# True once a compositing manager owns the screen's _NET_WM_CM_S0 selection.
e2e_composited() { [ "$("$E2E_TOOLS/xprobe" composited 2>/dev/null)" = yes ]; }

# Waits (up to `timeout` seconds) until `command...` holds; fails with `what` otherwise.
e2e_wait_until() {
  local what=$1 timeout=$2
  shift 2
  e2e_holds "$timeout" "$@" || fail "$what after $((timeout * E2E_PATIENCE))s"
}

# xcompmgr, waited for until it owns the compositing selection.
e2e_start_compositor() {
  xcompmgr >"$E2E_TMP/xcompmgr.log" 2>&1 &
  E2E_PIDS+=($!)
  e2e_wait_until "xcompmgr does not composite: $(cat "$E2E_TMP/xcompmgr.log")" 20 e2e_composited
}

# True once a window manager has announced itself (_NET_SUPPORTING_WM_CHECK on the root
# window naming a window that carries the same property, as the EWMH asks).
e2e_wm_running() {
  local check
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
  [ -n "$check" ] && xprop -id "$check" _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# The window managers the tests run under, each started as its desktop starts it, with its
# own default configuration (the private XDG folders hold none) and no rule for any window
# of the program:
#   openbox   (LXDE, LXQt) with xcompmgr, as those desktops have no compositor of their own
#   xfwm4     (Xfce) as its own compositor (its settings come from xfconfd, which the
#             session bus starts on demand)
#   metacity  (GNOME Flashback) with its compositor off and xcompmgr instead
#   mutter    (GNOME) `--x11 --replace` as its own compositor (it needs the session bus)
E2E_WMS=(openbox xfwm4 metacity mutter)

# Starts window manager NAME (one of E2E_WMS) on a display of e2e_start_display
# --no-compositor, with the compositor that goes with it, and waits until both run.
# Minimising, maximising and moving a window with the pointer go through one; Xvfb alone
# has none, and most tests run without it.
e2e_start_wm() {
  local name=${1:?e2e_start_wm needs a window manager: ${E2E_WMS[*]}} log="$E2E_TMP/$1.log" cmd
  case $name in
    openbox) cmd=(openbox --sm-disable) ;;
    xfwm4) cmd=(xfwm4 --compositor=on) ;;
    metacity) cmd=(metacity --sm-disable --no-composite) ;;
    mutter) cmd=(mutter --x11 --replace --sm-disable) ;;
    *) fail "unknown window manager '$name' (known: ${E2E_WMS[*]})" ;;
  esac
  command -v "${cmd[0]}" >/dev/null || fail "$name is not installed (scripts/install-deps.sh --tests)"
  e2e_composited && fail "e2e_start_wm needs a display without a compositor (e2e_start_display --no-compositor)"
  "${cmd[@]}" >"$log" 2>&1 &
  E2E_PIDS+=($!)
  E2E_WM=$name E2E_WM_PID=$!
  # A loaded machine may take many seconds to bring a window manager up (xfwm4 waits for
  # xfconfd, mutter for its compositor).
  local i
  for i in $(seq 600); do
    e2e_wm_running && break
    kill -0 "$E2E_WM_PID" 2>/dev/null || fail "$name ended at start: $(cat "$log")"
    sleep 0.1
  done
  e2e_wm_running || fail "$name did not start within 60 s: $(cat "$log")"
  local managed
  managed=$("$E2E_TOOLS/xprobe" managed 60000) || fail "$name manages no window ($managed): $(cat "$log")"
  echo "$name runs ($managed)"
  case $name in
    openbox | metacity) e2e_start_compositor ;;
    *) e2e_wait_until "$name does not composite: $(cat "$log")" 60 e2e_composited ;;
  esac
}

# Runs `xprobe KIND COLOUR` (clicks: the counting window; backdrop) and waits until its
# window is mapped; E2E_CLIENT is its window, E2E_CLIENT_PID its pid, and $E2E_TMP/KIND.out
# what it prints.
e2e_start_client() {
  local kind=$1 colour=$2 out="$E2E_TMP/$1.out"
  "$E2E_TOOLS/xprobe" "$kind" "$colour" >"$out" 2>&1 &
  E2E_CLIENT_PID=$!
  E2E_PIDS+=($!)
  e2e_holds 30 grep -q '^window ' "$out" || fail "the $kind window did not map: $(cat "$out")"
  E2E_CLIENT=$(sed -n 's/^window //p' "$out")
}

# The button presses the counting window of e2e_start_client clicks has had.
e2e_presses() {
  local n
  n=$(sed -n 's/^presses //p' "$E2E_TMP/clicks.out" | tail -1)
  echo "${n:-0}"
}

# Moves the pointer to x y and waits until it is there. (xdotool's own wait, --sync, waits
# for a motion: with the pointer already there it gives up only after many seconds.)
e2e_pointer_to() {
  local at
  at=$(xdotool getmouselocation 2>/dev/null | sed -n 's/^x:\([0-9-]*\) y:\([0-9-]*\) .*/\1 \2/p')
  if [ "$at" = "$1 $2" ]; then return 0; fi
  xdotool mousemove --sync "$1" "$2"
}

# A drag with the pointer's `button` from sx,sy by dx,dy in ten steps (E2E_DRAG_STEPS). With a
# condition (`until...`) the button stays down until it holds (for up to 20 s, the pointer
# nudged by a pixel meanwhile): a move that a page starts through the window manager is
# taken by it only a moment later, on a busy machine after the steps.
e2e_drag() {
  local button=$1 sx=$2 sy=$3 dx=$4 dy=$5 step nudge=0 end=$((SECONDS + 20))
  shift 5
  e2e_pointer_to "$sx" "$sy"
  xdotool mousedown "$button"
  local steps=${E2E_DRAG_STEPS:-10}
  for step in $(seq "$steps"); do
    xdotool mousemove --sync $((sx + dx * step / steps)) $((sy + dy * step / steps))
  done
  if [ $# -gt 0 ]; then
    while [ "$SECONDS" -lt "$end" ] && ! "$@"; do
      nudge=$((1 - nudge))
      xdotool mousemove --sync $((sx + dx + nudge)) $((sy + dy))
      sleep 0.1
    done
  fi
  xdotool mouseup "$button"
}

# True when window `id` lies about dx,dy (within 30 px across, 20 down) from x0,y0; E2E_WHY
# tells where it is.
e2e_moved_by() {
  local id=$1 x0=$2 y0=$3 dx=$4 dy=$5 x y
  read -r x y _ _ <<<"$(e2e_geometry "$id")"
  E2E_WHY="moved by $((x - x0)),$((y - y0)), expected about $dx,$dy"
  local ex=$((x - x0 - dx)) ey=$((y - y0 - dy))
  [ "${ex#-}" -le 30 ] && [ "${ey#-}" -le 20 ]
}

# True once the settings window whose top-left corner is at x y shows its page past the
# splash (for up to 60 s): the sidebar's button of the current view (22 32 54, at 200,260 in
# the window) shows, directly or through the overlay at `level` (of the tint "r g b" given
# next, black without one). Clicks on the window before then land on the splash.
e2e_settings_page_shown() {
  local x=$(($1 + 200)) y=$(($2 + 260)) page="22 32 54" dim px
  dim=$(e2e_dimmed "${4:-0 0 0}" "$3" "$page")
  local end=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$end" ]; do
    px=$(e2e_pixel "$x" "$y")
    { e2e_close_to "$px" "$page" 2 || e2e_close_to "$px" "$dim" 2; } && return 0
    sleep 0.1
  done
  E2E_WHY="the settings page does not show: pixel $x,$y is $px, expected $page or $dim"
  return 1
}

# "x y w h" of a window on the screen.
e2e_geometry() {
  xwininfo -id "$1" 2>/dev/null |
    awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF}
         END {print x, y, w, h}'
}

# A tray host (trayer) at the bottom right, away from where new windows appear; of a fixed
# width, so that it does not move when the icon arrives.
e2e_start_tray() {
  # Under a window manager the tray is a panel's (a dock, which it leaves in place and
  # undecorated); without one it need not be.
  local dock=false
  [ -z "${E2E_WM:-}" ] || dock=true
  trayer --edge bottom --align right --widthtype pixel --width 40 --height 32 --SetDockType "$dock" \
    --SetPartialStrut false >"$E2E_TMP/trayer.log" 2>&1 &
  E2E_PIDS+=($!)
}

E2E_TRAY_TITLE='Ombravista - Adaptive Brightness Control'

# Waits until the program's icon sits still in the tray; sets E2E_ICON (its window) and
# E2E_ICON_X, E2E_ICON_Y (its centre) and E2E_ICON_GEOMETRY ("x y w h").
e2e_wait_tray_icon() {
  # The icon's window inside the tray carries the tooltip as its title.
  E2E_ICON=$(e2e_wait_window --embedded "$E2E_TRAY_TITLE")
  # The tray lays the icon out after taking it: wait until its place holds still.
  local last="" same=0 now="" x y w h
  for _ in $(seq 100); do
    now=$(e2e_geometry "$E2E_ICON")
    if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; last=$now; fi
    [ "$same" -ge 4 ] && break
    sleep 0.1
  done
  [ "$same" -ge 4 ] || fail "the icon keeps moving: $now"
  read -r x y w h <<<"$last"
  [ "$w" -gt 4 ] && [ "$w" -le 64 ] && [ "$h" -gt 4 ] && [ "$h" -le 64 ] || fail "the icon is ${w}x${h}"
  E2E_ICON_GEOMETRY=$last
  E2E_ICON_X=$((x + w / 2))
  E2E_ICON_Y=$((y + h / 2))
}

# The program's popup menus open now (the tray's menu and its submenus).
e2e_menus_open() {
  local n=0 win
  for win in $(xdotool search --onlyvisible --classname '^ombravista$' 2>/dev/null || true); do
    xprop -id "$win" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_POPUP_MENU && n=$((n + 1))
  done
  echo "$n"
}

# A local HTTPS update service (tests/support/https_service.py) with a throwaway CA,
# answering from the route file $1 and logging each request to $2; the program started
# after this asks it (OMBRA_UPDATE_SERVICE_URL, OMBRA_EXTRA_CA_FILE are exported).
e2e_start_update_service() {
  local routes=$1 requests=$2 support port
  support="${OMBRA_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}/tests/support"
  bash "$support/make_cert.sh" "$E2E_TMP/cert"
  python3 "$support/https_service.py" --routes "$routes" --log "$requests" \
    --cert "$E2E_TMP/cert/leaf.pem" --key "$E2E_TMP/cert/leaf.key" >"$E2E_TMP/service.out" 2>"$E2E_TMP/service.err" &
  E2E_PIDS+=($!)
  for _ in $(seq 100); do grep -q '^PORT ' "$E2E_TMP/service.out" 2>/dev/null && break; sleep 0.05; done
  port=$(sed -n 's/^PORT \([0-9]*\)$/\1/p' "$E2E_TMP/service.out")
  [ -n "$port" ] || fail "the test service did not start: $(cat "$E2E_TMP/service.err")"
  export OMBRA_UPDATE_SERVICE_URL="https://127.0.0.1:$port" OMBRA_EXTRA_CA_FILE="$E2E_TMP/cert/ca.pem"
  export NO_PROXY=127.0.0.1,localhost
}

# Marks the first launch as handled, so no settings window opens.
e2e_not_first_launch() {
  mkdir -p "$(dirname "$E2E_STORE")"
  echo '{"has_launched_before": true}' >"$E2E_STORE"
}

# Stores KEY = VALUE in the pages' local storage before the program starts, as a page's
# localStorage.setItem would (WebKit keeps each value as UTF-16 text in an SQLite table).
e2e_local_storage() {
  local dir="$XDG_DATA_HOME/com.ombralabs.ombravista/webview/localstorage"
  mkdir -p "$dir"
  python3 - "$dir/app_localhost_0.localstorage" "$1" "$2" <<'EOF'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE IF NOT EXISTS ItemTable "
           "(key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON CONFLICT FAIL)")
db.execute("INSERT INTO ItemTable VALUES (?, ?)", (sys.argv[2], sys.argv[3].encode("utf-16-le")))
db.commit()
db.close()
EOF
}

# Starts the program in the background; its output goes to
# $E2E_TMP/out.log and $E2E_TMP/err.log; E2E_APP is its pid. The standard error of a
# program started before is kept beside it (err.<n>.log), so that what the sanitizers
# report as that program ends is still read when the test ends.
# E2E_CLOCK, when set ("2026-12-16 12:00:00"), is the wall-clock time the program and every
# process it starts (its web processes) see at its start; the clock then runs on as usual,
# and e2e_set_clock moves it forward or back while the program runs.
e2e_start_app() {
  local clock=()
  if [ -n "${E2E_CLOCK:-}" ]; then
    e2e_clock_prefix "$E2E_CLOCK"
    clock=("${E2E_CLOCK_PREFIX[@]}")
  fi
  if [ -e "$E2E_TMP/err.log" ]; then
    E2E_STARTS=$((${E2E_STARTS:-0} + 1))
    mv "$E2E_TMP/err.log" "$E2E_TMP/err.$E2E_STARTS.log"
  fi
  # setsid makes the program the leader of a new process group, so E2E_APP is also the
  # group that its web processes join.
  setsid "${clock[@]}" "$E2E_BIN" "$@" >"$E2E_TMP/out.log" 2>"$E2E_TMP/err.log" &
  E2E_APP=$!
  E2E_GROUPS+=($E2E_APP)
}

# The faked clock: libfaketime preloaded into the program, and through the environment into
# every process it starts, reads the clock's offset from the real one from a file of the
# start's own (E2E_CLOCK_FILE), again at least every second, so that each process sees the
# same time, whenever it started, and a new offset written there moves all of them (the
# pages' clock is the web process's).
# File times are left as they are (NO_FAKE_STAT), and the monotonic clock is the real one:
# the toolkit's timers and the time limits of waits are not moved with the clock.
# e2e_clock_prefix TIME sets E2E_CLOCK_PREFIX, the command prefix that starts a program at
# TIME, with a new E2E_CLOCK_FILE.
E2E_LIBFAKETIME=""
e2e_clock_prefix() {
  if [ -z "$E2E_LIBFAKETIME" ]; then
    E2E_LIBFAKETIME=$(find /usr/lib /usr/lib64 /usr/local/lib -name libfaketime.so.1 -path '*faketime*' 2>/dev/null | head -n 1)
    [ -n "$E2E_LIBFAKETIME" ] || fail "libfaketime.so.1 is not installed (Debian package libfaketime)"
  fi
  E2E_CLOCKS=$((${E2E_CLOCKS:-0} + 1))
  E2E_CLOCK_FILE="$E2E_TMP/clock.$E2E_CLOCKS"
  e2e_set_clock "$1"
  E2E_CLOCK_PREFIX=(env "LD_PRELOAD=$E2E_LIBFAKETIME${LD_PRELOAD:+:$LD_PRELOAD}"
    "FAKETIME_TIMESTAMP_FILE=$E2E_CLOCK_FILE" FAKETIME_CACHE_DURATION=1
    FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1)
}

# Moves the faked clock of the program started last (E2E_CLOCK_FILE) to TIME
# ("2026-12-16 15:59:59"), from which it runs on; every process of it sees the new time
# within a second.
e2e_set_clock() {
  local offset
  offset=$(($(date -d "$1" +%s) - $(date +%s))) || fail "not a time: $1"
  printf '%+d\n' "$offset" >"$E2E_CLOCK_FILE.new"
  mv -f "$E2E_CLOCK_FILE.new" "$E2E_CLOCK_FILE"
}

# Waits until a visible window with this exact title exists; prints its id. Windows that
# another program embeds (XEmbed plugs) count only with --embedded: the tray icon's plug
# carries the program's name as its title until its own is set, and once a tray host has
# taken it in, it is visible under that name too.
e2e_wait_window() {
  local embedded=false
  if [ "$1" = --embedded ]; then embedded=true; shift; fi
  local title=$1 timeout=$((${2:-60} * E2E_PATIENCE)) id end plug
  end=$((SECONDS + timeout))
  while :; do
    for id in $(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null || true); do
      case $(xprop -id "$id" _XEMBED_INFO 2>/dev/null) in *=*) plug=true ;; *) plug=false ;; esac
      [ "$plug" = "$embedded" ] || continue
      echo "$id"
      return 0
    done
    [ "$SECONDS" -lt "$end" ] || break
    sleep 0.1
  done
  echo "--- stdout" >&2; cat "$E2E_TMP/out.log" >&2 || true
  echo "--- stderr" >&2; cat "$E2E_TMP/err.log" >&2 || true
  # Where each process of the program waits, and each of its threads.
  [ -z "${E2E_APP:-}" ] || {
    echo "--- threads of the program's processes (pid tid state wait name)" >&2
    ps -eL -o pgid=,pid=,tid=,stat=,wchan:24=,comm= | awk -v g="$E2E_APP" '$1 == g {$1 = ""; print}' >&2 || true
  }
  # And the program's windows as the X server has them, mapped or not.
  echo "--- the program's windows" >&2
  local w
  for w in $(xdotool search --class ombravista 2>/dev/null || true); do
    xwininfo -id "$w" 2>/dev/null | grep -E 'Window id|Map State|-geometry' >&2 || true
  done
  fail "no window titled '$title' after ${timeout}s"
}

# Waits for a line matching a pattern in the program's stdout (or stderr with --err).
e2e_wait_line() {
  local file="$E2E_TMP/out.log"
  if [ "$1" = "--err" ]; then file="$E2E_TMP/err.log"; shift; fi
  local pattern=$1 timeout=$((${2:-20} * E2E_PATIENCE)) end
  end=$((SECONDS + timeout))
  while :; do
    grep -qE -- "$pattern" "$file" 2>/dev/null && return 0
    [ "$SECONDS" -lt "$end" ] || break
    sleep 0.1
  done
  echo "--- $(basename "$file")" >&2; cat "$file" >&2 || true
  fail "no line matching '$pattern' after ${timeout}s"
}

# Waits for the program to exit; sets E2E_RC to its exit code. (Call it directly, not in
# a command substitution: only this shell can wait for its child.)
e2e_wait_exit() {
  local timeout=$((${1:-20} * E2E_PATIENCE)) end
  end=$((SECONDS + timeout))
  while :; do
    if ! kill -0 "$E2E_APP" 2>/dev/null; then
      E2E_RC=0
      wait "$E2E_APP" || E2E_RC=$?
      return 0
    fi
    [ "$SECONDS" -lt "$end" ] || break
    sleep 0.1
  done
  fail "the program still runs after ${timeout}s"
}

# Waits until nothing of the last program started is left (its web processes write their
# storage as they end): what it stored may be read after this.
e2e_wait_program_gone() {
  local group=$E2E_APP
  e2e_holds 10 eval '[ -z "$(e2e_group_processes "$group")" ]' ||
    fail "processes of the program still run after it ended: $(e2e_group_processes "$group")"
}

# True once the screen area "x y w h" looks the same in two pictures taken 0.3 s apart (an
# animation, a fade or a layout has come to rest), tried for up to `timeout` seconds.
e2e_settled() {
  local area=($1) timeout=${2:-10} a="$E2E_TMP/settle-a.rgb" b="$E2E_TMP/settle-b.rgb" end
  local crop="${area[2]}x${area[3]}+${area[0]}+${area[1]}"
  end=$((SECONDS + timeout * E2E_PATIENCE))
  import -silent -window root -crop "$crop" -depth 8 "rgb:$a" 2>/dev/null || return 1
  while :; do
    sleep 0.3
    import -silent -window root -crop "$crop" -depth 8 "rgb:$b" 2>/dev/null || return 1
    cmp -s "$a" "$b" && return 0
    [ "$SECONDS" -lt "$end" ] || { E2E_WHY="the area $1 kept changing"; return 1; }
    mv "$b" "$a"
  done
}

# "x y": the screen point at the middle of the push button named NAME (its accessible name)
# in the window titled WINDOW, for up to `timeout` seconds while the page builds it.
E2E_A11Y_TOOL="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/a11y.py"
e2e_button_center() {
  local window=$1 name=$2 timeout=${3:-20} at end
  end=$((SECONDS + timeout * E2E_PATIENCE))
  while :; do
    at=$(python3 "$E2E_A11Y_TOOL" center "$window" "$name" 2>/dev/null) && [ -n "$at" ] && { echo "$at"; return 0; }
    [ "$SECONDS" -lt "$end" ] || break
    sleep 0.3
  done
  fail "the window '$window' has no button '$name': $(python3 "$E2E_A11Y_TOOL" buttons "$window" 2>&1 | paste -sd,)"
}

# Clicks the button named NAME of the window titled WINDOW with the pointer, as a person would.
e2e_click_named() {
  local at
  at=$(e2e_button_center "$1" "$2") || exit 1
  # shellcheck disable=SC2086
  xdotool mousemove --sync $at click 1
}

# Presses the button named NAME of the window titled WINDOW, again every few seconds while
# `command...` does not hold, for up to 20 s: on a busy machine the first press may come
# before the page listens to it. False when it never held.
e2e_press_named_until() {
  local window=$1 name=$2 end=$((SECONDS + 20 * E2E_PATIENCE)) at
  shift 2
  while [ "$SECONDS" -lt "$end" ]; do
    # shellcheck disable=SC2086
    at=$(python3 "$E2E_A11Y_TOOL" center "$window" "$name" 2>/dev/null) && xdotool mousemove --sync $at click 1
    e2e_holds 3 "$@" && return 0
  done
  "$@"
}

# Presses `keys` (a shortcut that quits) until the program ends: it acts once the overlay
# page has registered the shortcuts, which on a busy machine may take long.
e2e_press_until_exit() {
  local end=$((SECONDS + 30 * E2E_PATIENCE))
  while kill -0 "$E2E_APP" 2>/dev/null && [ "$SECONDS" -lt "$end" ]; do
    xdotool key "$@" 2>/dev/null || true
    sleep 0.3
  done
}

# True once a second start with the one argument `tag` has reached the running program (it
# prints "Second instance attempted: [..., "tag"]"): a later event that its loop handled,
# so whatever was asked of it before has been handled too. The second start shows the
# overlay window, as it always does.
e2e_second_start_served() {
  local tag=$1 rc=0
  # (A start after the program has ended would become the first instance itself.)
  kill -0 "$E2E_APP" 2>/dev/null || { E2E_WHY="the program has ended"; return 1; }
  # (Its own update check at start goes nowhere: a test's update service sees only the
  # program's.)
  OMBRA_UPDATE_SERVICE_URL=https://127.0.0.1:9 timeout $((30 * E2E_PATIENCE)) "$E2E_BIN" "$tag" \
    >"$E2E_TMP/second-start.out" 2>&1 || rc=$?
  [ "$rc" = 0 ] || { E2E_WHY="the second start ended with $rc: $(cat "$E2E_TMP/second-start.out")"; return 1; }
  e2e_holds 10 grep -qF -- "\"$tag\"]" "$E2E_TMP/out.log"
}

# The colour of one screen pixel as "r g b" (0-255).
e2e_pixel() {
  local x=$1 y=$2
  import -silent -window root -crop "1x1+$x+$y" -depth 8 txt:- 2>/dev/null |
    sed -n '2s/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | awk '{printf "%d %d %d\n", $1, $2, $3}'
}

# What a colour BASE "r g b" (by default the backdrop of e2e_backdrop '#2040a0', 32 64 160)
# looks like through a tint "r g b" at level L.
e2e_dimmed() {
  local tint=($1) base=(${3:-32 64 160})
  awk -v l="$2" -v r="${tint[0]}" -v g="${tint[1]}" -v b="${tint[2]}" \
    -v R="${base[0]}" -v G="${base[1]}" -v B="${base[2]}" \
    'BEGIN { printf "%d %d %d\n", R+(r-R)*l+0.5, G+(g-G)*l+0.5, B+(b-B)*l+0.5 }'
}

# Waits (up to `tries` tenths of a second, longer on a loaded machine) until the pixel at x y is within 3 of `expect`;
# then passes with `what`, else fails.
e2e_wait_pixel() {
  local x=$1 y=$2 expect=$3 what=$4 tries=${5:-60} px="" end
  end=$((SECONDS + (tries + 9) / 10 * E2E_PATIENCE))
  while :; do
    px=$(e2e_pixel "$x" "$y")
    e2e_close_to "$px" "$expect" 3 && { pass "$what ($px)"; return 0; }
    [ "$SECONDS" -lt "$end" ] || break
    sleep 0.1
  done
  fail "$what: pixel $x,$y is $px, expected $expect"
}

# True when the pixel at x y is within `tol` (3) of `expect`; E2E_WHY tells what it was.
e2e_pixel_near() {
  local px
  px=$(e2e_pixel "$1" "$2")
  E2E_WHY="pixel $1,$2 is $px, expected $3"
  e2e_close_to "$px" "$3" "${4:-3}"
}

# True once `command...` holds, tried for up to `timeout` seconds of the clock (not a count
# of tries: on a busy machine each try takes long) and once more at the end.
e2e_holds() {
  local end=$((SECONDS + $1 * E2E_PATIENCE))
  shift
  while [ "$SECONDS" -lt "$end" ]; do "$@" && return 0; sleep 0.1; done
  "$@"
}

# A check that does not end the test: passes when `command...` holds, else counts a failure
# (with the predicate's E2E_WHY) and goes on, so that one run tells every check's result.
# e2e_checks_done ends the test with the count.
e2e_check() {
  local what=$1
  shift
  E2E_WHY=""
  # (With the seconds since the test began: a check that waits out its time shows.)
  if "$@"; then
    pass "$what"
  else
    echo "FAIL: $what${E2E_WHY:+ ($E2E_WHY)} [${SECONDS}s]" >&2
    E2E_FAILED=$((E2E_FAILED + 1))
  fi
}
e2e_checks_done() { [ "$E2E_FAILED" = 0 ]; }

# True when two colours differ by at most `tol` in every channel.
e2e_close_to() {
  local a=($1) b=($2) tol=${3:-3} i d
  for i in 0 1 2; do
    d=$(( ${a[$i]} - ${b[$i]} )); d=${d#-}
    [ "$d" -le "$tol" ] || return 1
  done
}

# The web view's storage file of the pages' local storage; it exists once a page has
# stored something (the overlay stores its settings record at every start).
e2e_page_storage() {
  local found=()
  mapfile -t found < <(find "$XDG_DATA_HOME" -path '*/localstorage/*.localstorage' -type f 2>/dev/null)
  [ "${#found[@]}" = 1 ] || fail "expected one page storage file, found: ${found[*]:-none}"
  echo "${found[0]}"
}

# Reads one key of the pages' local storage while the program is stopped (the web view
# keeps each value as UTF-16 text in an SQLite table; e2e_local_storage sets one).
e2e_page_storage_get() {
  python3 - "$(e2e_page_storage)" "$1" <<'PY'
import sqlite3, sys
row = sqlite3.connect(sys.argv[1]).execute("SELECT value FROM ItemTable WHERE key = ?", (sys.argv[2],)).fetchone()
print("" if row is None else bytes(row[0]).decode("utf-16-le"))
PY
}

# Writes the route file $1 of e2e_start_update_service: the start-up check is answered with
# version 2.2.0, a forced update when $2 is true, an optional one otherwise. The file may be
# rewritten while the service runs.
e2e_offer_update() {
  python3 - "$1" "$2" <<'PY'
import json, os, sys
path, forced = sys.argv[1], sys.argv[2] == "true"
record = {"version": "2.2.0", "download_url": "https://127.0.0.1:9/ombravista-2.2.0.AppImage",
          "file_type": "AppImage", "is_force_update": forced, "notes": "Fixes", "size": "12 MB"}
routes = {"routes": {"/api/update-check": {"status": 200, "body": json.dumps({"status": True, "info": record})}}}
with open(path + ".tmp", "w") as f:
    json.dump(routes, f)
os.replace(path + ".tmp", path)
PY
}

# Asks a window to close as a window manager does when its close button is pressed.
e2e_close_window() {
  "$E2E_TOOLS/xprobe" delete "$1" || fail "window $1 cannot be asked to close (xprobe: $?)"
}

# The colours of several screen pixels from one capture, one "r g b" line per "x y" point:
#   e2e_screen_pixels "960 540" "2 540"
e2e_screen_pixels() {
  local raw="$E2E_TMP/screen.rgb" width p
  width=$(xdpyinfo | awk '/dimensions:/ && !w {split($2, d, "x"); w = d[1]} END {print w}')
  import -silent -window root -depth 8 "rgb:$raw" 2>/dev/null || return 1
  for p in "$@"; do
    set -- $p
    od -An -tu1 -j $((($2 * width + $1) * 3)) -N 3 "$raw" | awk '{printf "%d %d %d\n", $1, $2, $3}'
  done
}


# ---- StatusNotifierItem trays: what a panel's watcher holds, and calls as a panel makes them

# The watcher's registered items, one a line (as it lists them: "name" or "name/path").
e2e_sni_items() {
  gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems \
    2>/dev/null | grep -oE "'[^']+'" | tr -d "'" || true
}

# The first item the watcher holds that a process of the program's group (by default the
# last program started) registered: its name carries the process's pid.
e2e_sni_item_of() {
  local group=${1:-$E2E_APP} entry pid
  for entry in $(e2e_sni_items); do
    [[ $entry =~ ^org\.kde\.StatusNotifierItem-([0-9]+)-[0-9]+(/|$) ]] || continue
    pid=${BASH_REMATCH[1]}
    [ "$(ps -o pgid= -p "$pid" 2>/dev/null | tr -d ' ')" = "$group" ] && { echo "$entry"; return 0; }
  done
  return 1
}

# Waits until the watcher holds an item of the program; sets E2E_SNI (its bus name),
# E2E_SNI_PATH (its object path) and E2E_SNI_MENU (its menu's).
e2e_wait_sni_item() {
  local entry=""
  e2e_holds 30 eval 'entry=$(e2e_sni_item_of)' ||
    fail "the watcher holds no item of the program after $((30 * E2E_PATIENCE))s: $(e2e_sni_items | paste -sd' ')"
  E2E_SNI=${entry%%/*}
  E2E_SNI_PATH=/StatusNotifierItem
  [ "$entry" = "$E2E_SNI" ] || E2E_SNI_PATH=/${entry#*/}
  E2E_SNI_MENU=$(e2e_sni_property Menu | sed -n "s/.*objectpath '\([^']*\)'.*/\1/p")
  [ -n "$E2E_SNI_MENU" ] || fail "the item $E2E_SNI names no menu"
}

# One property of the item of e2e_wait_sni_item, as gdbus prints it.
e2e_sni_property() {
  gdbus call --session --dest "$E2E_SNI" --object-path "$E2E_SNI_PATH" \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"
}

# Calls a method of the item (Activate 10 10, ContextMenu 10 10, ...).
e2e_sni_call() {
  local method=$1
  shift
  gdbus call --session --dest "$E2E_SNI" --object-path "$E2E_SNI_PATH" \
    --method "org.kde.StatusNotifierItem.$method" "$@" >/dev/null
}

# The dbusmenu id of the menu entry whose label is $1, from the menu's whole layout.
e2e_sni_menu_id() {
  gdbus call --session --dest "$E2E_SNI" --object-path "$E2E_SNI_MENU" \
    --method com.canonical.dbusmenu.GetLayout 0 -- -1 '[]' |
    python3 -c '
import re, sys
text, label = sys.stdin.read(), sys.argv[1]
# Each item is "(id, {properties}, [children])"; a properties dict holds no braces.
for m in re.finditer(r"\((\d+), \{([^{}]*)\}", text):
    if re.search(r"'"'"'label'"'"': <'"'"'" + re.escape(label) + r"'"'"'>", m.group(2)):
        print(m.group(1))
        break
' "$1"
}

# Chooses the menu entry labelled $1 as a panel does: the dbusmenu event "clicked" for it.
e2e_sni_choose() {
  local id
  id=$(e2e_sni_menu_id "$1")
  [ -n "$id" ] || fail "the item's menu has no entry '$1'"
  gdbus call --session --dest "$E2E_SNI" --object-path "$E2E_SNI_MENU" \
    --method com.canonical.dbusmenu.Event "$id" clicked '<int32 0>' 0 >/dev/null
}

# --- Checks and steps several scripts share.

# Whether a window titled exactly `name` exists, shown or not.
e2e_window_exists() { xdotool search --name "^$1\$" >/dev/null 2>&1; }
# Whether a window titled exactly `name` is shown.
e2e_window_shown() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
# Whether no settings window exists.
e2e_settings_gone() { ! xdotool search --name '^Settings$' >/dev/null 2>&1; }
# Whether the window `win` is `"width height"` in size.
e2e_size_is() {
  local _x _y w h
  read -r _x _y w h <<<"$(e2e_geometry "$1")"
  [ "$w $h" = "$2" ]
}
# Sizes the window `win` to the whole 1920 x 1080 screen and scrolls its page to the end,
# each time waiting for `area` ("x y width height") to come to rest; the pointer then rests
# where it changes nothing.
e2e_whole_screen_at_end() {
  local win=$1 area=$2
  xdotool windowsize "$win" 1920 1080
  e2e_holds 5 e2e_size_is "$win" "1920 1080" || fail "the window was not sized to the screen"
  e2e_settled "$area" || fail "the resized page does not come to rest: $E2E_WHY"
  xdotool mousemove --sync 900 600
  for _ in $(seq 15); do xdotool click 5; done
  xdotool mousemove --sync 900 1075
  e2e_settled "$area" || fail "the scrolled page does not come to rest: $E2E_WHY"
}
# Whether no XEmbed tray shows an icon of the program.
e2e_xembed_icon_gone() {
  local w
  for w in $(xdotool search --onlyvisible --name "^${E2E_TRAY_TITLE}\$" 2>/dev/null || true); do
    xprop -id "$w" _XEMBED_INFO 2>/dev/null | grep -q = && return 1
  done
  return 0
}
# Holds `key` down for a moment and lets it go, as a person presses it.
e2e_hold_key() {
  xdotool keydown "$1"
  sleep 0.4
  xdotool keyup "$1"
}
# Where the selected tab's top border (the accent colour, dimmed or not: blue well above
# red) ends on the tab strip of the settings window at `x y width`, in window coordinates;
# empty when no tab shows one.
e2e_selected_tab_end() {
  local x=$1 y=$2 w=$3
  import -silent -window root -crop "$((w - 260))x1+$((x + 260))+$((y + 51))" -depth 8 txt:- 2>/dev/null |
    sed -n 's/^\([0-9]*\),0: (\([0-9.]*\),[0-9.]*,\([0-9.]*\).*/\1 \2 \3/p' |
    awk '{ on = ($3 - $2 > 50) } on && start == "" { start = $1 } !on && start != "" && !done { print 260 + $1; done = 1 }'
}
# Waits (up to 60 s) for the settings window at `x y width` to show its General tab, the
# first one, selected, and prints where its border ends; fails when it never shows.
e2e_general_tab_end() {
  local end="" _
  for _ in $(seq 300); do
    end=$(e2e_selected_tab_end "$@")
    [ -n "$end" ] && break
    sleep 0.2
  done
  [ -n "$end" ] && echo "$end"
}
# The toolbar's level bars (90 at the top, 10 at the bottom; no 50), lit from the top down,
# of the toolbar window at `x y` as seen on the screen: "90 80 70", say. The pill (80 x 248)
# lies at (3, 6) in its window; a bar is read at the middle of its row.
e2e_lit_bars() {
  local x=$1 y=$2 n row out="" c
  for n in 90 80 70 60 40 30 20 10; do
    row=$(e2e_bar_row "$n")
    read -r -a c <<<"$(e2e_pixel $((x + 43)) $((y + row)))"
    [ "${c[0]:-0}" -ge 245 ] && [ "${c[1]:-0}" -ge 245 ] && [ "${c[2]:-0}" -ge 245 ] && out="$out $n"
  done
  echo "${out# }"
}
# The row of the toolbar's level bar `n` (10 to 90, no 50) in its window.
e2e_bar_row() {
  case $1 in 90) echo 70 ;; 80) echo 80 ;; 70) echo 90 ;; 60) echo 100 ;;
    40) echo 159 ;; 30) echo 169 ;; 20) echo 179 ;; 10) echo 189 ;; esac
}
# Presses `key` until the pixel at `x y` shows `colour` (e2e_pixel_near), waiting up to 2 s
# after each press, for at most 30 s: for a shortcut that acts only once the pages have
# registered it. Fails with E2E_WHY when it never does.
e2e_key_until_pixel() {
  local key=$1 x=$2 y=$3 colour=$4
  local end=$((SECONDS + 30 * E2E_PATIENCE))
  until e2e_pixel_near "$x" "$y" "$colour"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    xdotool key "$key"
    e2e_holds 2 e2e_pixel_near "$x" "$y" "$colour" && break
  done
}
# Presses the settings window's Close button until `command...` holds (the window gone, as
# the caller sees it); fails with E2E_WHY when it never does.
e2e_close_settings() {
  e2e_press_named_until Settings Close "$@" && return 0
  E2E_WHY="still shown after presses of its Close button"
  return 1
}
