#!/usr/bin/env bash
# The overlay's toast on the real program: announced at a change of mode, it shows at the
# top centre with its dark fill, and once it has faded out the band it covered shows the
# plain tint again, with no trace of the toast or its shadow, and stays so.
source "$(dirname "$0")/lib.sh"
e2e_start_display
e2e_backdrop '#2040a0'
e2e_not_first_launch

# Day mode until 16:00: the clock starts well before it and, once the overlay shows, is moved
# to just before it; the schedule check after 16:00 switches to standard mode (black at 0.5)
# and shows the toast.
E2E_CLOCK="2026-12-16 15:30:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
e2e_set_clock "2026-12-16 15:59:58"

# The band under the toast and its shadow, away from the ring at the screen's edge.
band="800x140+560+12"
dimmed=$(e2e_dimmed "0 0 0" 0.5)
solid="$E2E_TMP/solid.png"
read -r r g b <<<"$dimmed"
convert -size 800x140 "xc:rgb($r,$g,$b)" "$solid"
# How many pixels of the band differ from the plain tint.
stray() {
  import -silent -window root -crop "$band" +repage "$1"
  compare -metric AE -fuzz 2% "$1" "$solid" null: 2>&1 || true
}

# Read fast (the toast stays 3.5 s): one pixel above its text.
seen=$("$E2E_TOOLS/xprobe" wait-pixel 960 26 27 29 39 6 "$(date +%s%N)" 60000) ||
  fail "no toast at the top centre within 60 s: $seen"
pass "the toast shows at the top centre ($seen)"
import -silent -window root -crop "$band" +repage "$E2E_TMP/toast.png"

# It stays 3.5 s and fades in 0.25 s.
e2e_wait_pixel 960 26 "$dimmed" "the toast is gone" 100
e2e_settled "560 12 800 140" || fail "the band under the toast does not come to rest: $E2E_WHY"
left=$(stray "$E2E_TMP/after.png")
[ "${left%%.*}" -le 10 ] || fail "the toast left a trace: $left of 112000 pixels differ from the tint"
pass "nothing of the toast is left ($left of 112000 pixels differ from the tint)"
# Later: once the program has served a second start (which shows the overlay again and
# has it drawn anew), the band is still plain.
e2e_second_start_served --later || fail "the program does not serve a second start: $E2E_WHY"
e2e_settled "560 12 800 140" || fail "the band does not come to rest: $E2E_WHY"
left=$(stray "$E2E_TMP/later.png")
[ "${left%%.*}" -le 10 ] || fail "later $left pixels differ from the tint"
pass "and the band stays plain ($left pixels differ)"
