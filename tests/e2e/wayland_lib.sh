# Helpers for end-to-end tests in a Wayland session: a nested Wayland compositor (mutter as
# GNOME runs it, or kwin_wayland as KDE Plasma does) drawing the session into a window of the
# test's Xvfb, its Xwayland display, and a Wayland-native window of the tests' own.
# Source it after lib.sh and call e2e_start_wayland_session after e2e_start_display
# --no-compositor.
#
# Two X displays are then in play: the outer one (the Xvfb, E2E_OUTER_DISPLAY), whose root
# window shows the session as a user sees it and whose pointer drives the session's input,
# and the session's Xwayland display (E2E_XWAYLAND_DISPLAY), where the program's windows
# live. DISPLAY stays the outer one: pixels (e2e_pixel) and clicks (xdotool) go there; a
# query of the program's windows runs under e2e_in_session. The session's output is as large
# as E2E_SESSION_WIDTH x E2E_SESSION_HEIGHT and lies at the outer screen's top left corner,
# so a point has the same coordinates on both displays.

# (Wide enough that the toolbar, at the right, leaves the settings window's title bar free.)
E2E_SESSION_WIDTH=1600 E2E_SESSION_HEIGHT=900

# Runs `command...` against the session's Xwayland display.
e2e_in_session() {
  DISPLAY=$E2E_XWAYLAND_DISPLAY XAUTHORITY=${E2E_XWAYLAND_AUTH:-} "$@"
}

# True once the session's Xwayland display answers.
e2e_xwayland_up() { e2e_in_session xdpyinfo >/dev/null 2>&1; }

# Starts the nested compositor NAME (mutter or kwin) on the outer display with its own
# runtime folder, and waits until its Wayland socket and its Xwayland display answer; sets
# E2E_WAYLAND_DISPLAY (the socket's name), E2E_XWAYLAND_DISPLAY and E2E_XWAYLAND_AUTH (the
# display's authority file, empty when it needs none).
e2e_start_wayland_session() {
  local name=$1 log="$E2E_TMP/$1.log" i
  E2E_OUTER_DISPLAY=$DISPLAY
  E2E_WAYLAND_DISPLAY="wayland-e2e-$$"
  # A session's runtime folder of its own: the compositor's socket, Xwayland's authority
  # file and the program's single-instance socket go there.
  export XDG_RUNTIME_DIR="$E2E_TMP/session-run"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  case $name in
    mutter)
      command -v mutter >/dev/null || fail "mutter is not installed (scripts/install-deps.sh --tests)"
      # (GNOME Shell itself needs systemd-logind; mutter is the compositor it runs on.)
      MUTTER_DEBUG_DUMMY_MODE_SPECS="${E2E_SESSION_WIDTH}x$E2E_SESSION_HEIGHT" \
        mutter --nested --wayland --wayland-display="$E2E_WAYLAND_DISPLAY" >"$log" 2>&1 </dev/null &
      E2E_SESSION_PID=$!
      E2E_PIDS+=($E2E_SESSION_PID)
      # It starts Xwayland on the lowest free display number and says which.
      for i in $(seq $((600 * E2E_PATIENCE))); do
        grep -q 'Using public X11 display' "$log" 2>/dev/null && break
        kill -0 "$E2E_SESSION_PID" 2>/dev/null || fail "mutter ended at start: $(cat "$log")"
        sleep 0.1
      done
      E2E_XWAYLAND_DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$log" | head -1)
      [ -n "$E2E_XWAYLAND_DISPLAY" ] || fail "mutter named no Xwayland display: $(cat "$log")"
      E2E_XWAYLAND_AUTH=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name '.mutter-Xwaylandauth.*' | head -1)
      ;;
    kwin)
      command -v kwin_wayland >/dev/null || fail "kwin_wayland is not installed (scripts/install-deps.sh --tests)"
      # The packaged binary carries a file capability (cap_sys_resource) that a container
      # without it in its bounding set refuses to execute ("Operation not permitted"); a
      # copy carries none. Its platform plugin serves only a program named kwin_wayland.
      mkdir -p "$E2E_TMP/kwin"
      cp "$(command -v kwin_wayland)" "$E2E_TMP/kwin/kwin_wayland"
      # It starts the program given once Wayland and Xwayland run, with DISPLAY (and
      # XAUTHORITY when there is one) set for Xwayland: that tells the display.
      # (--no-lockscreen: the session locks itself after some minutes without input, and
      # its locker cannot unlock here without logind.)
      "$E2E_TMP/kwin/kwin_wayland" --x11-display "$E2E_OUTER_DISPLAY" --xwayland --no-lockscreen \
        --socket "$E2E_WAYLAND_DISPLAY" --width "$E2E_SESSION_WIDTH" --height "$E2E_SESSION_HEIGHT" \
        "sh -c 'echo \"\$DISPLAY \${XAUTHORITY:-}\" >\"$E2E_TMP/kwin/xwayland\"'" \
        >"$log" 2>&1 </dev/null &
      E2E_SESSION_PID=$!
      E2E_PIDS+=($E2E_SESSION_PID)
      for i in $(seq $((600 * E2E_PATIENCE))); do
        [ -s "$E2E_TMP/kwin/xwayland" ] && break
        kill -0 "$E2E_SESSION_PID" 2>/dev/null || fail "kwin_wayland ended at start: $(cat "$log")"
        sleep 0.1
      done
      read -r E2E_XWAYLAND_DISPLAY E2E_XWAYLAND_AUTH <"$E2E_TMP/kwin/xwayland" ||
        fail "kwin_wayland started no Xwayland: $(cat "$log")"
      ;;
    *) fail "unknown Wayland compositor '$name' (known: mutter, kwin)" ;;
  esac
  e2e_wait_until "the Xwayland display $E2E_XWAYLAND_DISPLAY of $name does not answer: $(cat "$log")" 60 \
    e2e_xwayland_up
  [ -S "$XDG_RUNTIME_DIR/$E2E_WAYLAND_DISPLAY" ] || fail "$name has no Wayland socket: $(cat "$log")"
  echo "$name runs: Wayland display $E2E_WAYLAND_DISPLAY, Xwayland $E2E_XWAYLAND_DISPLAY"
}

# Maps the tests' Wayland-native window (wayland_window.py, GTK 3 on its Wayland backend) of
# colour COLOUR ("#c08040") and size W x H, and waits until it shows that colour at x y of the
# outer display. E2E_WL_PID is its pid; $E2E_TMP/wayland-window.out gets a "presses N" line
# at each button press it takes and "fullscreen" once it is full screen (e2e_wayland_fullscreen).
E2E_WL_TOOL="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wayland_window.py"
e2e_start_wayland_window() {
  local colour=$1 width=$2 height=$3 x=$4 y=$5 hex=${1#\#}
  # Debian's own python: the one with PyGObject (python3-gi); another on PATH may lack it.
  env -u DISPLAY GDK_BACKEND=wayland WAYLAND_DISPLAY="$E2E_WAYLAND_DISPLAY" \
    /usr/bin/python3 "$E2E_WL_TOOL" "$colour" "$width" "$height" >"$E2E_TMP/wayland-window.out" 2>&1 &
  E2E_WL_PID=$!
  E2E_PIDS+=($E2E_WL_PID)
  e2e_holds 30 grep -q '^mapped' "$E2E_TMP/wayland-window.out" ||
    fail "the Wayland window did not map: $(cat "$E2E_TMP/wayland-window.out")"
  e2e_holds 30 e2e_pixel_near "$x" "$y" "$((16#${hex:0:2})) $((16#${hex:2:2})) $((16#${hex:4:2}))" ||
    fail "the Wayland window does not show: $E2E_WHY"
}

# The button presses the Wayland window has taken.
e2e_wayland_presses() {
  local n
  n=$(sed -n 's/^presses //p' "$E2E_TMP/wayland-window.out" | tail -1)
  echo "${n:-0}"
}

# Asks the Wayland window to go full screen and waits until its toolkit says it is.
e2e_wayland_fullscreen() {
  kill -USR1 "$E2E_WL_PID"
  e2e_holds 20 grep -q '^fullscreen' "$E2E_TMP/wayland-window.out"
}

# Starts the program as a Wayland session starts a program: DISPLAY naming Xwayland,
# WAYLAND_DISPLAY the session's socket, no GDK_BACKEND.
e2e_start_app_in_session() {
  DISPLAY=$E2E_XWAYLAND_DISPLAY XAUTHORITY=${E2E_XWAYLAND_AUTH:-} WAYLAND_DISPLAY=$E2E_WAYLAND_DISPLAY \
    e2e_start_app "$@"
}

# Clicks the toolbar's plus button (at 43,40 in its window at TX TY) until pixel PX,PY shows
# the Wayland window of colour $COLOUR through the black tint at 0.55 instead of 0.5. Under
# mutter the program maps its windows again 300 ms and 2 s after any other window goes, and a
# click that comes while the toolbar is being mapped again is lost. A lost click changes
# nothing, so the plus is clicked again while the level stays at 0.5, three times at most.
e2e_toolbar_plus_raises() {
  local tx=$1 ty=$2 px=$3 py=$4 try
  for try in 1 2 3; do
    xdotool mousemove --sync $((tx + 43)) $((ty + 40)) click 1
    e2e_holds 20 e2e_pixel_near "$px" "$py" "$(e2e_dimmed "0 0 0" 0.55 "$COLOUR")" && return 0
    e2e_pixel_near "$px" "$py" "$(e2e_dimmed "0 0 0" 0.5 "$COLOUR")" || break
  done
  E2E_WHY="pixel $px,$py is $(e2e_pixel "$px" "$py") after $try clicks"
  return 1
}
