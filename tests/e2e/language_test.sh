#!/usr/bin/env bash
# The pages' language follows the code stored under "ombravista-language": with "hi" stored,
# the next start announces a change of mode in Hindi, in the desktop notification and in the
# toast on the overlay; the stored code stays as it is.
source "$(dirname "$0")/lib.sh"
e2e_start_display
e2e_start_notifications
e2e_backdrop '#2040a0'
e2e_not_first_launch

# Day mode until 16:00: each start is on a clock well before it, moved to just before it
# once the overlay shows; the schedule check after 16:00 switches to standard mode at 0.5
# and announces it.

# Keeps a picture of the toast at the top of the screen in $1, taken once it has faded in:
# the check reads the picture itself, so a slow screen grab cannot miss the toast. Fails
# (returns 1) when no toast is seen within its 3.5 s and a margin.
toast_picture() {
  local px="" i
  for i in $(seq 25); do
    import -silent -window root -crop 800x48+560+12 +repage "$1"
    px=$(convert "$1" -crop 1x1+400+14 -depth 8 txt:- |
      sed -n '2s/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | awk '{printf "%d %d %d", $1, $2, $3}')
    e2e_close_to "$px" "27 29 39" 6 && return 0
    sleep 0.1
  done
  echo "no toast seen at the top of the screen ($px)"
  return 1
}

announcements() { e2e_notifications | grep -cF -- "body: '$1'" || true; }

# Starts the program, waits for the announcement of the change to standard mode with the
# body $1 and the title $2, keeps a picture of its toast in $3, and quits. On a loaded
# machine the page may draw the short-lived toast too late to be seen; then it starts
# again (a later start announces the change again: the stored mode is the one before it).
announced_run() {
  local body=$1 title=$2 picture=$3 attempt before seen
  for attempt in 1 2 3; do
    before=$(announcements "$body")
    E2E_CLOCK="2026-12-16 15:30:00" e2e_start_app
    e2e_wait_window Ombravista >/dev/null
    e2e_set_clock "2026-12-16 15:59:58"
    e2e_holds 90 eval '[ "$(announcements "$body")" -gt "$before" ]' || fail "no notification '$body': $(e2e_notifications)"
    e2e_notifications | grep -qF -- "summary: '$title'" || fail "no notification titled '$title': $(e2e_notifications)"
    seen=yes
    toast_picture "$picture" || seen=""
    e2e_press_until_exit shift+ctrl+q
    e2e_wait_exit 10
    [ "$E2E_RC" = 0 ] || fail "quit ended the program with $E2E_RC"
    e2e_wait_program_gone
    [ -n "$seen" ] && return 0
    echo "start $attempt: the toast was not seen in time; starting again"
  done
  fail "the toast of '$body' was not seen in three starts"
}

# Nothing stored: English.
announced_run 'Standard Mode Activated • Brightness: 50%' 'Ombravista · Virtual Brightness Control' "$E2E_TMP/toast-en.png"
pass "with no language stored the change of mode is announced in English"
[ -z "$(e2e_page_storage_get ombravista-language)" ] || fail "a language was stored without a choice"

# "hi" stored: Hindi from the first moment of the next start; the fixed parts stay English.
e2e_local_storage ombravista-language hi
announced_run 'मानक मोड सक्रिय किया गया • Brightness: 50%' 'Ombravista · आभासी चमक नियंत्रण' "$E2E_TMP/toast-hi.png"
pass "with \"hi\" stored the notification is in Hindi, with the fixed parts in English"
# The toast shows the same text as the notification: its picture is no longer the English one.
changed=$(compare -metric AE "$E2E_TMP/toast-en.png" "$E2E_TMP/toast-hi.png" null: 2>&1 || true)
[ "${changed%%.*}" -gt 300 ] 2>/dev/null || fail "the toast looks as in English ($changed pixels differ)"
pass "the toast shows the Hindi text ($changed pixels differ from the English toast)"
[ "$(e2e_page_storage_get ombravista-language)" = hi ] || fail "the stored language changed: $(e2e_page_storage_get ombravista-language)"
pass "the stored code stays \"hi\""
