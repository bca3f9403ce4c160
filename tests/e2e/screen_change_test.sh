#!/usr/bin/env bash
# The overlay follows the screen: with the screen grown and shrunk while the program runs (a
# resolution change of its one monitor, through RandR), the overlay's windows (the page
# window, the tint, the ring's four strips and its label) cover the new screen exactly and
# dim it to its far corner; a toolbar the change left off the screen comes back onto it and
# still works, and its position file stays as it was.
source "$(dirname "$0")/lib.sh"
E2E_SCREEN_MAX=2560x1200
e2e_start_display
# A desktop's background, which covers the screen whatever its size.
e2e_start_client backdrop '#2040a0'
e2e_not_first_launch
# A remembered place for the toolbar, in a form the program would not write itself: any
# write would show.
pos_file="$XDG_CONFIG_HOME/Ombravista/floating_pos.json"
mkdir -p "$(dirname "$pos_file")"
printf '{ "x": 1740,  "y": 30 }\n' >"$pos_file"
cp "$pos_file" "$E2E_TMP/pos.before"

# 17:00 is outside the day and night windows: standard mode, black at 0.5.
E2E_CLOCK="2026-12-16 17:00:00" e2e_start_app
main=$(e2e_wait_window Ombravista)
toolbar=$(e2e_wait_window "Accessibility Tool")
e2e_wait_pixel 960 540 "$(e2e_dimmed "0 0 0" 0.5)" "the overlay dims at 0.5"

# The overlay's windows: the page window and the tint below it (the only one without a
# name) cover the screen; the strips and the label are the ring's.
overlay_window() {
  local name=$1 w
  for w in $(xdotool search --onlyvisible --class '^ombravista$' 2>/dev/null || true); do
    if [ -z "$name" ]; then
      xwininfo -id "$w" 2>/dev/null | grep -q '(has no name)' && { echo "$w"; return 0; }
    elif [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$name" ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}
tint=$(overlay_window "") || fail "no tint window"
declare -A ring
for side in top bottom left right label; do
  ring[$side]=$(overlay_window "border ring $side") || fail "no ring window '$side'"
done

# True when every overlay window has its place on a W x H screen; E2E_WHY tells which not.
# The ring is 3 px wide (the default), its strips 3 px thick, the label centred with its
# bottom 3 px above the screen's bottom.
covers() {
  local W=$1 H=$2 x y w h shape
  E2E_WHY=""
  [ "$(e2e_geometry "$main")" = "0 0 $W $H" ] || E2E_WHY+=" main is $(e2e_geometry "$main");"
  [ "$(e2e_geometry "$tint")" = "0 0 $W $H" ] || E2E_WHY+=" the tint is $(e2e_geometry "$tint");"
  shape=$(xwininfo -shape -id "$main" | awk '/Window shape extents:/ {print $NF}')
  [ "$shape" = "${W}x160+0+0" ] || E2E_WHY+=" main's shape is $shape;"
  [ "$(e2e_geometry "${ring[top]}")" = "0 0 $W 3" ] || E2E_WHY+=" top strip $(e2e_geometry "${ring[top]}");"
  [ "$(e2e_geometry "${ring[bottom]}")" = "0 $((H - 3)) $W 3" ] ||
    E2E_WHY+=" bottom strip $(e2e_geometry "${ring[bottom]}");"
  [ "$(e2e_geometry "${ring[left]}")" = "0 3 3 $((H - 6))" ] || E2E_WHY+=" left strip $(e2e_geometry "${ring[left]}");"
  [ "$(e2e_geometry "${ring[right]}")" = "$((W - 3)) 3 3 $((H - 6))" ] ||
    E2E_WHY+=" right strip $(e2e_geometry "${ring[right]}");"
  read -r x y w h <<<"$(e2e_geometry "${ring[label]}")"
  local off_centre=$((2 * x + w - W))
  { [ "${off_centre#-}" -le 2 ] && [ $((y + h)) = $((H - 3)) ]; } ||
    E2E_WHY+=" the label is at $x $y $w $h;"
  [ -z "$E2E_WHY" ]
}

# True when the toolbar lies whole on a W x H screen.
toolbar_on_screen() {
  local W=$1 H=$2 x y w h
  read -r x y w h <<<"$(e2e_geometry "$toolbar")"
  E2E_WHY="the toolbar is at $x $y $w $h on a ${W}x$H screen"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$W" ] && [ $((y + h)) -le "$H" ]
}

e2e_check "at start the overlay covers the 1920x1080 screen" covers 1920 1080

# Each change: the windows follow within a second (the watch gathers a burst of reports
# for at most half of one), and the far corner, inside the ring, is dimmed.
change_to() {
  local W=$1 H=$2 level=$3
  e2e_screen_size "$W" "$H"
  e2e_check "the overlay covers the ${W}x$H screen" e2e_holds 5 covers "$W" "$H"
  e2e_check "the far corner of the ${W}x$H screen is dimmed" \
    e2e_holds 5 e2e_pixel_near $((W - 20)) $((H - 20)) "$(e2e_dimmed "0 0 0" "$level")"
  e2e_check "the toolbar is on the ${W}x$H screen" e2e_holds 5 toolbar_on_screen "$W" "$H"
}

change_to 2560 1200 0.5
# Grown, the toolbar stays where it was.
e2e_check "the grown screen leaves the toolbar in place" eval '[ "$(e2e_geometry "$toolbar")" = "1740 30 86 260" ]'

# Shrunk below the toolbar's place: it comes back whole, at the nearest place on the screen.
change_to 1600 900 0.5
e2e_check "the toolbar is back at the screen's right edge" eval '[ "$(e2e_geometry "$toolbar")" = "1514 30 86 260" ]'
# Its plus button (at 43,40 in its window) still works: the level rises by 5 %.
xdotool mousemove --sync $((1514 + 43)) $((30 + 40)) click 1
xdotool mousemove 800 450
e2e_wait_pixel 800 450 "$(e2e_dimmed "0 0 0" 0.55)" "the toolbar's plus button raises the level to 0.55"

change_to 1920 1080 0.55
cmp -s "$pos_file" "$E2E_TMP/pos.before" || fail "the position file changed: $(cat "$pos_file")"
pass "the position file is as it was"
kill -0 "$E2E_APP" || fail "the program ended"
e2e_checks_done
