# Helpers of the whole-program benchmarks. Source it from a bench script after setting
# BENCH_BUILD (the build folder). Builds on tests/e2e/lib.sh (display, compositor,
# backdrop, clean-up) and adds: a private session bus for the whole script, fresh private
# XDG folders per run, the program started and stopped, its process tree, and the tree's
# PSS and CPU time. Benchmarks print figures; nothing here asserts.
#
# A script run by bench/run-all.sh reuses the display, backdrop, bus and tools that
# run-all.sh set up (OMBRA_BENCH_DISPLAY, OMBRA_BENCH_TOOLS); run alone it starts its own.

BENCH_BUILD=$(cd "${BENCH_BUILD:?BENCH_BUILD must name the build folder}" && pwd)
BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BENCH_SRC=$(cd "$BENCH_DIR/.." && pwd)
BENCH_BIN="$BENCH_BUILD/ombravista"
BENCH_BACKDROP=2040a0  # "#2040a0": 32 64 160
BENCH_IDENTIFIER=com.ombralabs.ombravista

# One session bus for the whole script (and everything it starts), gone when it ends.
if [ -z "${OMBRA_BENCH_BUS:-}" ]; then
  export OMBRA_BENCH_BUS=1
  # The bus daemon's chatter (service activations) and the X clients' farewells when the
  # display ends are left out of the figures.
  exec dbus-run-session -- bash "$0" "$@" 2> >(grep --line-buffered -v -e '^dbus-daemon\[' -e '^SpiRegistry' \
    -e '^X connection to .* broken' >&2)
fi

export OMBRA_BIN="$BENCH_BIN"
source "$BENCH_SRC/tests/e2e/lib.sh"
# The display helpers ask the end-to-end tests' probe whether the screen is composited: the
# build's own when it has the tests, else one made here for this run.
if [ ! -x "$E2E_TOOLS/xprobe" ]; then
  if [ -x "$BENCH_BUILD/tests/e2e/xprobe" ]; then
    E2E_TOOLS="$BENCH_BUILD/tests/e2e"
  else
    E2E_TOOLS="$E2E_TMP/probe"
    mkdir -p "$E2E_TOOLS"
    cc -O2 -o "$E2E_TOOLS/xprobe" "$BENCH_SRC/tests/e2e/xprobe.c" $(pkg-config --cflags --libs x11 xext) ||
      echo "  (cannot build tests/e2e/xprobe.c: the display helpers cannot tell compositing)" >&2
  fi
fi
# Benchmarks go on after a failed measurement: they report it and continue.
set +e

bench_header() {
  echo "== $1"
  echo "machine: nproc $(nproc), load average $(cut -d' ' -f1-3 /proc/loadavg)"
}

# The figures' lines for bench/run-all.sh's summary: "FIGURE <name> <value> <unit>" for
# each <name> <value> <unit> given (the value "-" when there is none). Every bench prints
# them at its end, so the summary never depends on the wording of the other lines.
bench_figure() {
  while [ $# -ge 3 ]; do
    echo "FIGURE $1 ${2:--} $3"
    shift 3
  done
}

# Median of the numbers on standard input ("-" when there are none).
bench_median() {
  sort -n | awk '{ a[NR] = $1 } END {
    if (NR == 0) { print "-"; exit }
    if (NR % 2) printf "%.1f\n", a[(NR + 1) / 2]; else printf "%.1f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

# The display: the one run-all.sh started, or a new one (1920x1080x24, xcompmgr) with the
# backdrop window below everything.
bench_display() {
  if [ -n "${OMBRA_BENCH_DISPLAY:-}" ] && DISPLAY="$OMBRA_BENCH_DISPLAY" xdpyinfo >/dev/null 2>&1; then
    export DISPLAY="$OMBRA_BENCH_DISPLAY"
  else
    e2e_start_display
    export OMBRA_BENCH_XPIDS="${E2E_PIDS[*]}"  # Xvfb and xcompmgr
    e2e_backdrop "#$BENCH_BACKDROP"
    export OMBRA_BENCH_DISPLAY="$DISPLAY"
  fi
  # The check for updates fails at once: nothing listens there.
  export OMBRA_UPDATE_SERVICE_URL=https://127.0.0.1:9
  export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
}

# The helper programs: built with the project (bench/tools) or compiled here.
bench_tools() {
  if [ -n "${OMBRA_BENCH_TOOLS:-}" ] && [ -x "$OMBRA_BENCH_TOOLS/pixel_probe" ] && [ -x "$OMBRA_BENCH_TOOLS/bare_webview" ]; then
    :
  elif [ -x "$BENCH_BUILD/bench/tools/pixel_probe" ] && [ -x "$BENCH_BUILD/bench/tools/bare_webview" ]; then
    OMBRA_BENCH_TOOLS="$BENCH_BUILD/bench/tools"
  else
    OMBRA_BENCH_TOOLS="$E2E_TMP/tools"
    mkdir -p "$OMBRA_BENCH_TOOLS"
    # shellcheck disable=SC2046
    cc -O2 -o "$OMBRA_BENCH_TOOLS/pixel_probe" "$BENCH_DIR/tools/pixel_probe.c" $(pkg-config --cflags --libs x11 xtst) ||
      { echo "cannot build pixel_probe"; return 1; }
    # shellcheck disable=SC2046
    cc -O2 -o "$OMBRA_BENCH_TOOLS/bare_webview" "$BENCH_DIR/tools/bare_webview.c" \
      $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1) || { echo "cannot build bare_webview"; return 1; }
  fi
  export OMBRA_BENCH_TOOLS
  PIXEL_PROBE="$OMBRA_BENCH_TOOLS/pixel_probe"
  BARE_WEBVIEW="$OMBRA_BENCH_TOOLS/bare_webview"
}

# True when the program is built; otherwise says so.
bench_need_program() {
  [ -x "$BENCH_BIN" ] && return 0
  echo "  no program at $BENCH_BIN (build it: ninja -C $BENCH_BUILD ombravista): skipped"
  return 1
}

# Fresh private XDG folders (a first start) with the first launch marked handled, so no
# settings window opens. BENCH_HOME is the new folder.
bench_fresh_home() {
  BENCH_HOME=$(mktemp -d "$E2E_TMP/home.XXXXXX")
  export XDG_CONFIG_HOME="$BENCH_HOME/config" XDG_DATA_HOME="$BENCH_HOME/data" XDG_CACHE_HOME="$BENCH_HOME/cache"
  export XDG_RUNTIME_DIR="$BENCH_HOME/run" TMPDIR="$BENCH_HOME/tmp"
  mkdir -p "$XDG_CONFIG_HOME/$BENCH_IDENTIFIER" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  echo '{"has_launched_before": true}' >"$XDG_CONFIG_HOME/$BENCH_IDENTIFIER/app-settings.json"
}

# Starts the program in the background; BENCH_APP is its pid.
bench_start_app() {
  "$BENCH_BIN" >"$BENCH_HOME/out.log" 2>"$BENCH_HOME/err.log" &
  BENCH_APP=$!
  E2E_PIDS+=("$BENCH_APP")
}

# The common start of a whole-program bench: the display, the helper tools, the program in
# fresh folders. Fails (the caller then prints nothing more) when a tool or the program is
# missing.
bench_launch_program() {
  bench_display
  bench_tools || return 1
  bench_need_program || return 1
  bench_fresh_home
  bench_start_app
}

# Waits (up to $1 ms) for the overlay's first paint: the centre pixel leaves the backdrop.
bench_wait_overlay() {
  local out
  out=$("$PIXEL_PROBE" wait-not "$BENCH_BACKDROP" "${1:-20000}")
  local rc=$?
  if [ $rc -ne 0 ]; then
    echo "  the overlay painted nothing at the screen's centre within $((${1:-20000} / 1000)) s ($out)"
    echo "  (the overlay page may not paint its tint yet); stderr of the program:"
    tail -5 "$BENCH_HOME/err.log" | sed 's/^/    /'
  fi
  return $rc
}

# Every pid of the tree under $1 (itself first).
bench_tree_pids() {
  ps -e -o pid= -o ppid= | awk -v root="$1" '
    { kids[$2] = kids[$2] " " $1 }
    END {
      n = 1; q[1] = root
      for (i = 1; i <= n; i++) { print q[i]; m = split(kids[q[i]], a, " "); for (j = 1; j <= m; j++) q[++n] = a[j] }
    }'
}

# "pid name pss_kib" for every live process of the tree under $1.
bench_tree_pss() {
  local pid kib name
  for pid in $(bench_tree_pids "$1"); do
    kib=$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null) || continue
    [ -n "$kib" ] || continue
    name=$(cat "/proc/$pid/comm" 2>/dev/null)
    echo "$pid $name $kib"
  done
}

# Prints the tree's total PSS in MiB against the target, then one line per process; the
# total is left in BENCH_PSS_MIB. With a fourth argument, also the line "FIGURE <it> <total>
# MiB".
bench_report_pss() {
  local root=$1 label=$2 target=$3 figure=${4:-} lines total
  lines=$(bench_tree_pss "$root")
  total=$(awk '{ s += $3 } END { printf "%.1f", s / 1024 }' <<<"$lines")
  BENCH_PSS_MIB=$total
  echo "  $label: $total MiB PSS (whole tree; target <= $target MiB)"
  awk '{ printf "    %-8s %-22s %7.1f MiB\n", $1, $2, $3 / 1024 }' <<<"$lines"
  [ -n "$figure" ] && bench_figure "$figure" "$total" MiB
  return 0
}

# "pid ticks" (utime + stime) for every live process under the given roots.
bench_ticks() {
  local root pid
  for root in "$@"; do
    for pid in $(bench_tree_pids "$root"); do
      [ -r "/proc/$pid/stat" ] || continue
      sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | awk -v p="$pid" '{ print p, $12 + $13 }'
    done
  done
}

# CPU of the processes under the roots over $1 seconds, as % of one core: the ticks used
# in the window by every process alive at its end (new ones count from their start).
bench_cpu_percent() {
  local seconds=$1
  shift
  local before after
  before=$(bench_ticks "$@")
  sleep "$seconds"
  after=$(bench_ticks "$@")
  awk -v hz="$(getconf CLK_TCK)" -v s="$seconds" '
    NR == FNR { b[$1] = $2; next }
    { used += $2 - ($1 in b ? b[$1] : 0) }
    END { printf "%.2f", used / hz / s * 100 }' <(echo "$before") <(echo "$after")
}

# Ends the tree under $1 (TERM, then KILL after 5 s) and waits until it is gone.
bench_stop_tree() {
  local root=$1 pids pid
  pids=$(bench_tree_pids "$root")
  # shellcheck disable=SC2086
  kill $pids 2>/dev/null
  for _ in $(seq 50); do
    local alive=0
    for pid in $pids; do
      [ -e "/proc/$pid" ] && [ "$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1)" != Z ] && alive=1
    done
    [ $alive = 0 ] && break
    sleep 0.1
  done
  # shellcheck disable=SC2086
  kill -9 $pids 2>/dev/null
  wait "$root" 2>/dev/null
  return 0
}

# The program's windows visible now, by title pattern; prints how many.
bench_count_windows() {
  xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l
}
