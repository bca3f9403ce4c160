#!/usr/bin/env bash
# A language chosen in the settings window: the list shows the flag images; choosing Hindi
# switches the window's texts no sooner than 400 ms later and stores "hi"; the overlay,
# loaded before the choice, still announces the next change of mode in English; after a
# restart the settings window opens in Hindi and the change of mode is announced in Hindi.
#
# No window manager: the settings window opens at 0,0 (800 x 600), below the overlay.
source "$(dirname "$0")/lib.sh"
e2e_start_display
e2e_backdrop '#2040a0'
e2e_start_notifications
e2e_start_tray
e2e_not_first_launch

# Places in the window: a pixel of the sidebar's button of the current view (a blue tint
# once the page is up), the language field, the "Hindi" row of the open list and its flag,
# and a pixel of the "Settings" heading's ink.
BUTTON_X=200 BUTTON_Y=260
FIELD_X=450 FIELD_Y=338
HINDI_X=400 HINDI_Y=437
FLAG_X=690 FLAG_Y=430
HEADING_X=336 HEADING_Y=155
# Day mode's tint and level, through which the window is seen.
DAY_TINT="29 24 18" DAY_LEVEL=0.35

# Opens the settings window from the tray once the overlay is up (so that the window comes
# above it: there is no window manager) and waits for its page.
open_settings() {
  e2e_wait_window Ombravista >/dev/null
  e2e_wait_tray_icon
  e2e_pointer_to "$E2E_ICON_X" "$E2E_ICON_Y"
  xdotool click 1
  e2e_wait_window Settings >/dev/null
  # Past the splash, with the page drawn (seen through the overlay, which stays on top and
  # tints it as day mode does).
  e2e_settings_page_shown 0 0 "$DAY_LEVEL" "$DAY_TINT" || fail "$E2E_WHY"
  e2e_settled "10 10 780 290" || fail "the settings window does not come to rest: $E2E_WHY"
}
# (Away from the screen's edges, where the animated border runs.)
texts_picture() { import -silent -window root -crop 780x290+10+10 +repage "$1"; }
differing() { compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 || true; }
announcements() { e2e_notifications | grep -cF -- "body: '$1'" || true; }
wait_announcement() { # body, count before
  local body=$1 before=$2
  e2e_holds 90 eval '[ "$(announcements "$body")" -gt "$before" ]' && return 0
  fail "no notification '$1' after the choice: $(e2e_notifications)"
}
quit_app() {
  e2e_press_until_exit shift+ctrl+q
  e2e_wait_exit 10
  [ "$E2E_RC" = 0 ] || fail "quit ended the program with $E2E_RC"
  e2e_wait_program_gone
}

# Nothing stored: the settings window is in English. Day mode until 16:00: the clock starts
# well before it and is moved to just before it once the window has been seen in day mode.
E2E_CLOCK="2026-12-16 15:30:00" e2e_start_app
open_settings
texts_picture "$E2E_TMP/texts-en.png"

xdotool mousemove --sync "$FIELD_X" "$FIELD_Y" click 1
# The rows of the ten Indian languages show the Indian flag (saffron at the top).
SAFFRON=$(e2e_dimmed "$DAY_TINT" "$DAY_LEVEL" "255 153 51")
e2e_holds 10 e2e_pixel_near "$FLAG_X" "$FLAG_Y" "$SAFFRON" 15 ||
  fail "the Hindi row shows no Indian flag ($(e2e_pixel "$FLAG_X" "$FLAG_Y"), expected $SAFFRON)"
pass "the open language list shows the flag images"

# A watcher on the heading's ink, started before the click: the click comes at least 500 ms
# after the watcher's start, so a change it sees before 900 ms came sooner than 400 ms
# after the click.
"$E2E_TOOLS/xprobe" watch "$HEADING_X" "$HEADING_Y" 6000 >"$E2E_TMP/heading.txt" &
watcher=$!
for _ in $(seq 100); do [ -s "$E2E_TMP/heading.txt" ] && break; sleep 0.05; done
sleep 0.5
before=$(announcements 'Standard Mode Activated • Brightness: 50%')
xdotool mousemove --sync "$HINDI_X" "$HINDI_Y" click 1
wait "$watcher" || fail "the pixel watcher failed"
changed_at=$(awk 'NR == 2 { print int($1) }' "$E2E_TMP/heading.txt")
[ -n "$changed_at" ] || fail "the heading did not change within 6 s: $(cat "$E2E_TMP/heading.txt")"
[ "$changed_at" -ge 900 ] || fail "the heading changed ${changed_at} ms after the watcher started, sooner than 400 ms after the click"
pass "the texts change no sooner than 400 ms after the choice (${changed_at} ms after the watcher's start, the click after 500 ms)"
e2e_settled "10 10 780 290" || fail "the settings window does not come to rest: $E2E_WHY"
texts_picture "$E2E_TMP/texts-hi.png"
d=$(differing "$E2E_TMP/texts-en.png" "$E2E_TMP/texts-hi.png")
[ "${d%%.*}" -gt 2000 ] 2>/dev/null || fail "the window's texts did not change ($d pixels differ)"
pass "the settings window shows its texts in Hindi ($d pixels differ)"

# The overlay page loaded in English and keeps its language until the next start.
e2e_set_clock "2026-12-16 15:59:58"
wait_announcement 'Standard Mode Activated • Brightness: 50%' "$before"
pass "the next change of mode is still announced in English"
quit_app
[ "$(e2e_page_storage_get ombravista-language)" = hi ] ||
  fail "the stored language is '$(e2e_page_storage_get ombravista-language)'"
pass "the choice is stored as \"hi\""

# The next start: the settings window comes up in Hindi, and the
# overlay announces the change of mode in Hindi.
E2E_CLOCK="2026-12-16 15:30:00" e2e_start_app
open_settings
texts_picture "$E2E_TMP/texts-hi-again.png"
d=$(differing "$E2E_TMP/texts-hi.png" "$E2E_TMP/texts-hi-again.png")
[ "${d%%.*}" -lt 300 ] 2>/dev/null || fail "after the restart the window does not look as in Hindi ($d pixels differ)"
pass "after a restart the settings window opens in Hindi"
e2e_set_clock "2026-12-16 15:59:58"
wait_announcement 'मानक मोड सक्रिय किया गया • Brightness: 50%' 0
pass "after a restart the change of mode is announced in Hindi"
