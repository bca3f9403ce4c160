#!/usr/bin/env bash
# Start-up, side by side in one run, alternating: (a) the program, first start (fresh
# private XDG folders, first launch marked handled, the update check failing at once),
# against (b) a bare WebKitGTK window of the same size, transparent, with the program's own
# hardware-acceleration policy (as shell/webview_setup.cpp sets it; or
# OMBRA_BENCH_BARE_POLICY=never|always|on-demand), loading the same built overlay page from
# file://. Two figures per run, both timed from just before the exec:
# - the overlay page's first paint: the moment its first "overlay-tint" report reaches the
#   native side (the page reports its tint in the effect of its first render, right before
#   that render is painted). In (a) the shell prints "bench-mark overlay-tint" then
#   (OMBRA_BENCH_PROBE=event=overlay-tint); in (b) a stand-in bridge does the same. Like with like: the
#   ratio (a)/(b) is taken from this figure.
# - the first frame on the screen: the moment the screen's centre pixel stops being the
#   backdrop colour (polled about every millisecond). In (a) that is the native tint window
#   (painted from the page's report), in (b) the page's own tint.
# Prints each run, the medians and the ratio.
#
#   bench/startup.sh <build-dir> [runs=7]
BENCH_BUILD=${1:?usage: bench/startup.sh <build-dir> [runs]}
RUNS=${2:-7}
TIMEOUT_MS=20000
source "$(dirname "$0")/lib.sh"

bench_header "start to first frame of the overlay page ($RUNS runs each, alternating)"
bench_display
bench_tools || exit 0
bench_need_program || exit 0

PAGES="$BENCH_BUILD/context/pages-dist"
if [ ! -f "$PAGES/index.html" ]; then
  echo "  no built pages in $PAGES (configure with -DOMBRA_PAGES=ON): skipped"
  exit 0
fi
# The built pages name their files from the site root ("/assets/main.js"), which under
# file:// is the file system's root: the copy for (b) names them relative to the page.
FILE_PAGES="$E2E_TMP/pages-file"
cp -r "$PAGES" "$FILE_PAGES"
sed -i 's#"/assets/#"./assets/#g' "$FILE_PAGES"/*.html
sed -i 's#url(/assets/#url(./#g' "$FILE_PAGES"/assets/*.css
# The program paints the tint natively from what the page reports; the bare window has no
# native side, so its copy paints the default tint in the page itself, from a module script
# that runs right after the page's own (modules run in document order), as a plain page would.
sed -i 's#</body>#<script type="module">document.body.style.background = "rgba(0, 0, 0, 0.5)";</script></body>#' \
  "$FILE_PAGES/index.html"
BARE_URI="file://$FILE_PAGES/index.html"

# The same acceleration policy as the program's views, read from where the shell sets it.
POLICY_SOURCE="the program's own, as shell/webview_setup.cpp sets it"
POLICY=$(grep -o 'hardware_acceleration_policy(g_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_[A-Z_]*' \
  "$BENCH_SRC/shell/webview_setup.cpp" 2>/dev/null | head -1 | sed 's/.*_POLICY_//' | tr 'A-Z_' 'a-z-')
if [ -n "${OMBRA_BENCH_BARE_POLICY:-}" ]; then
  POLICY=$OMBRA_BENCH_BARE_POLICY
  POLICY_SOURCE="from OMBRA_BENCH_BARE_POLICY"
elif [ -z "$POLICY" ]; then
  POLICY=never
  POLICY_SOURCE="the program's policy could not be read from shell/webview_setup.cpp"
fi

echo "  (a) $BENCH_BIN, first start: fresh XDG folders, first launch marked handled,"
echo "      OMBRA_UPDATE_SERVICE_URL=$OMBRA_UPDATE_SERVICE_URL (nothing listens: the update check fails at once)"
echo "  (b) bare WebKitGTK window 1920x1080, transparent, acceleration policy $POLICY ($POLICY_SOURCE):"
echo "      $BARE_URI"
echo "      (a copy of $PAGES with its root-relative file names made relative)"
echo "  both: WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1, one private session bus, timeout $((TIMEOUT_MS / 1000)) s"

# One measurement: MS is the milliseconds, or empty (with a note) when there was none.
measure() {
  local who=$1 run=$2
  shift 2
  bench_fresh_home
  # The started process writes to the same files; the probe's lines are found among them.
  OMBRA_BENCH_PROBE=event=overlay-tint PIXEL_PROBE_MARK_FILE="$BENCH_HOME/err.log" \
    PIXEL_PROBE_MARK_TEXT="bench-mark overlay-tint" \
    "$PIXEL_PROBE" first-frame "$BENCH_BACKDROP" "$TIMEOUT_MS" -- "$@" >"$BENCH_HOME/out.log" 2>"$BENCH_HOME/err.log"
  local out ms colour
  out=$(grep -m1 '^first_frame_ms' "$BENCH_HOME/out.log")
  ms=$(awk '$1 == "first_frame_ms" && $2 ~ /^[0-9.]+$/ { print $2 }' <<<"$out")
  colour=$(awk '{ print $3 }' <<<"$out")
  MS=$ms
  MARK=$(awk '$1 == "mark_ms" && $2 ~ /^[0-9.]+$/ { print $2; exit }' "$BENCH_HOME/out.log")
  local mark_text
  if [ -n "$MARK" ]; then
    mark_text=$(printf '%8.1f ms' "$MARK")
  else
    mark_text="  none ($(grep -m1 '^mark_ms' "$BENCH_HOME/out.log" | cut -d' ' -f2- || true))"
  fi
  if [ -n "$ms" ]; then
    printf '  run %d %s: page first paint %s | first frame %8.1f ms  (centre pixel then #%s)\n' "$run" "$who" \
      "$mark_text" "$ms" "$colour"
  else
    local why=${out#first_frame_ms }
    case $why in
      timeout*) why="no first frame within $((TIMEOUT_MS / 1000)) s (the centre pixel stayed the backdrop colour: does the overlay page paint its tint yet?)" ;;
      exited*) why="the process ended before its first frame (exit status ${why#exited })" ;;
      no-backdrop*) why="the backdrop did not show before the start (centre pixel #${why#no-backdrop })" ;;
      "") why="the probe gave no answer" ;;
    esac
    printf '  run %d %s: %s\n' "$run" "$who" "$why"
    tail -3 "$BENCH_HOME/err.log" 2>/dev/null | sed 's/^/      /'
  fi
}

A=()
B=()
PA=()
PB=()
for run in $(seq "$RUNS"); do
  measure "(a) program" "$run" "$BENCH_BIN"
  [ -n "$MS" ] && A+=("$MS")
  [ -n "$MARK" ] && PA+=("$MARK")
  measure "(b) bare   " "$run" "$BARE_WEBVIEW" "--policy=$POLICY" "$BARE_URI" 1920 1080
  [ -n "$MS" ] && B+=("$MS")
  [ -n "$MARK" ] && PB+=("$MARK")
done

ma=$(printf '%s\n' "${A[@]}" | grep . | bench_median)
mb=$(printf '%s\n' "${B[@]}" | grep . | bench_median)
pa=$(printf '%s\n' "${PA[@]}" | grep . | bench_median)
pb=$(printf '%s\n' "${PB[@]}" | grep . | bench_median)
echo "  exec to the overlay page's first paint (its first \"overlay-tint\" report at the native side):"
echo "    median (a) program: $pa ms (${#PA[@]} of $RUNS runs)"
echo "    median (b) bare:    $pb ms (${#PB[@]} of $RUNS runs)"
ratio=-
if [ "$pa" != - ] && [ "$pb" != - ]; then
  ratio=$(awk -v a="$pa" -v b="$pb" 'BEGIN { printf "%.2f", a / b }')
  echo "    ratio (a)/(b): ${ratio}x (target <= 1.1x)"
else
  echo "    ratio (a)/(b): not available (target <= 1.1x)"
fi
echo "  exec to the first frame on the screen (the centre pixel; (a) shows the native tint window):"
echo "    median (a) program: $ma ms (${#A[@]} of $RUNS runs)"
echo "    median (b) bare:    $mb ms (${#B[@]} of $RUNS runs)"
if [ "$ma" != - ] && [ "$mb" != - ]; then
  awk -v a="$ma" -v b="$mb" 'BEGIN { printf "    ratio (a)/(b): %.2fx\n", a / b }'
fi
bench_figure startup_page_paint_ratio "$ratio" x
