#!/usr/bin/env bash
# The tray icon in xfce4-panel 4.18's status tray (its systray plugin, which hosts
# StatusNotifierItems and XEmbed icons both): with the panel's watcher on the bus when the
# program starts, the icon is a StatusNotifierItem and the XEmbed icon stands down; the
# primary activation opens the settings window, the menu's "Dim levels" > "30%" dims the
# screen to 30 % and "Quit Ombravista" ends the program with code 0. The panel's requests
# are made over the session bus as it makes them.
source "$(dirname "$0")/lib.sh"
command -v xfce4-panel >/dev/null || fail "xfce4-panel is not installed (scripts/install-deps.sh --tests)"
command -v gdbus >/dev/null || fail "gdbus is not installed (scripts/install-deps.sh --tests)"

e2e_start_display
e2e_backdrop '#2040a0'
e2e_not_first_launch

# One panel at the bottom with the status tray alone; xfconfd (started by the session bus
# on demand) reads it from the test's own configuration folder.
channel="$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
mkdir -p "$channel"
cat >"$channel/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=960;y=1064"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="length" type="uint" value="20"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
xfce4-panel >"$E2E_TMP/xfce4-panel.log" 2>&1 &
E2E_PIDS+=($!)
e2e_wait_until "the panel's watcher did not appear: $(cat "$E2E_TMP/xfce4-panel.log")" 60 \
  eval 'gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher 2>/dev/null | grep -q true'
pass "xfce4-panel's status tray runs a StatusNotifierWatcher"

# Early morning: standard mode, black at 0.5.
E2E_CLOCK="2026-12-16 06:00:00" e2e_start_app
e2e_wait_window Ombravista >/dev/null
e2e_wait_sni_item
pass "the panel's watcher holds the item $E2E_SNI$E2E_SNI_PATH"
e2e_sni_property Title | grep -qF "'$E2E_TRAY_TITLE'" || fail "Title: $(e2e_sni_property Title)"
# The XEmbed tray of the same panel shows no second icon.
e2e_wait_until "an XEmbed icon shows beside the item" 10 e2e_xembed_icon_gone
pass "one icon: no XEmbed icon beside the item"
e2e_wait_pixel 960 300 "$(e2e_dimmed "0 0 0" 0.5)" "the overlay dims the screen at 50%" 100

e2e_sni_choose "30%"
e2e_wait_line '^Selected dim level: 30% 0\.3$'
e2e_wait_pixel 960 300 "$(e2e_dimmed "0 0 0" 0.3)" "\"Dim levels\" > \"30%\" dims the screen to 30%" 50

# A left click in the panel: Activate at the pointer.
e2e_sni_call Activate 960 1060
e2e_wait_line '^Left click detected!$'
e2e_wait_window Settings >/dev/null
pass "the primary activation opens the settings window"

e2e_sni_choose "Quit Ombravista"
e2e_wait_exit 20
[ "$E2E_RC" = 0 ] || fail "the program ended with code $E2E_RC"
pass "\"Quit Ombravista\" ends the program with code 0"
