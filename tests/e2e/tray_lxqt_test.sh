#!/usr/bin/env bash
# The tray icon in lxqt-panel with its Status Notifier plugin alone (no XEmbed tray): the
# panel, started after the program, takes the icon as a StatusNotifierItem; its primary
# activation opens the settings window, its menu's "Dim levels" > "30%" dims the screen to
# 30 % and "Quit Ombravista" ends the program with code 0. The panel's requests are made
# over the session bus as it makes them (its buttons have no windows of their own). Beside
# it an XEmbed tray (trayer) holds the icon until the panel comes, and again while the
# panel is gone.
source "$(dirname "$0")/lib.sh"
command -v lxqt-panel >/dev/null || fail "lxqt-panel is not installed (scripts/install-deps.sh --tests)"
command -v gdbus >/dev/null || fail "gdbus is not installed (scripts/install-deps.sh --tests)"

e2e_start_display
e2e_backdrop '#2040a0'
e2e_not_first_launch

# Early morning: standard mode, black at 0.5.
e2e_start_tray
E2E_CLOCK="2026-12-16 06:00:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
e2e_wait_tray_icon
pass "without a watcher the icon is in the XEmbed tray"
e2e_wait_pixel 960 300 "$(e2e_dimmed "0 0 0" 0.5)" "the overlay dims the screen at 50%" 100
[ -z "$(e2e_sni_items)" ] || fail "a watcher runs before the panel"

# One panel with the Status Notifier plugin only.
mkdir -p "$XDG_CONFIG_HOME/lxqt"
cat >"$XDG_CONFIG_HOME/lxqt/panel.conf" <<'CONF'
[General]
__userfile__=true
panels=panel1

[panel1]
plugins=statusnotifier
position=Bottom
desktop=0
panelSize=32
iconSize=22

[statusnotifier]
type=statusnotifier
alignment=Right
CONF
start_panel() {
  lxqt-panel >>"$E2E_TMP/lxqt-panel.log" 2>&1 &
  E2E_PANEL=$!
  E2E_PIDS+=($!)
}
start_panel
# The XEmbed icon is no longer in the XEmbed tray.

# The watcher that came after the program holds its item, under the program's name.
e2e_wait_sni_item
pass "the panel's watcher holds the item $E2E_SNI$E2E_SNI_PATH"
gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
  --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered |
  grep -q true || fail "the panel registered no host with its watcher"
e2e_wait_until "the XEmbed icon stays in the XEmbed tray" 10 e2e_xembed_icon_gone
pass "the XEmbed icon leaves the XEmbed tray"
e2e_sni_property Category | grep -q "'ApplicationStatus'" || fail "Category: $(e2e_sni_property Category)"
e2e_sni_property ToolTip | grep -qF "'$E2E_TRAY_TITLE'" || fail "ToolTip: $(e2e_sni_property ToolTip)"
e2e_sni_property IconPixmap | grep -q '(16, 16, \[byte' || fail "the item's icon has no 16-pixel image"
pass "the item has the program's category, tooltip and icon"

e2e_sni_choose "30%"
e2e_wait_line '^Selected dim level: 30% 0\.3$'
e2e_wait_pixel 960 300 "$(e2e_dimmed "0 0 0" 0.3)" "\"Dim levels\" > \"30%\" dims the screen to 30%" 50

# A left click in the panel: Activate at the pointer.
e2e_sni_call Activate 1900 1060
e2e_wait_line '^Left click detected!$'
e2e_wait_window Settings >/dev/null
grep -qE '^Event: Click \{.*button: Left, button_state: Down \}$' "$E2E_TMP/out.log" || fail "no Event line for the press"
pass "the primary activation opens the settings window"

# The panel goes: the icon is back in the XEmbed tray; it comes again: the item is back.
kill "$E2E_PANEL"
e2e_wait_tray_icon
pass "with the watcher gone the icon is back in the XEmbed tray"
start_panel
e2e_wait_sni_item
e2e_wait_until "the XEmbed icon stays in the XEmbed tray" 10 e2e_xembed_icon_gone
pass "a new watcher gets the item again"

e2e_sni_choose "Quit Ombravista"
e2e_wait_exit 20
[ "$E2E_RC" = 0 ] || fail "the program ended with code $E2E_RC"
pass "\"Quit Ombravista\" ends the program with code 0"
e2e_holds 10 eval '! e2e_sni_items | grep -qF "$E2E_SNI"' || fail "the watcher still holds the item"
pass "the item leaves the watcher with the program"
