#!/usr/bin/env bash
# Installs the system packages the program needs (Debian 12); with --tests also what the
# tests and benchmarks need, with --virtual-display what a run without a display needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

# What the program needs to build and to run. (fonts-symbola has the border label's
# three mode glyphs.)
BUILD_PKGS=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev libx11-dev libxext-dev libnotify-dev
  libgtk-layer-shell-dev
  libcurl4-openssl-dev nlohmann-json3-dev libspdlog-dev libfmt-dev libsodium-dev
  fonts-noto-color-emoji fonts-symbola
  nodejs npm
  # Glyphs of the pages' languages beyond Latin and Devanagari (Poppins): Indic scripts,
  # Arabic and Cyrillic (Noto core), Chinese, Japanese and Korean (Noto CJK).
  fonts-noto-core fonts-noto-cjk
)
# A virtual display with a compositor.
DISPLAY_PKGS=(xvfb xcompmgr)
# The tests and benchmarks.
TEST_PKGS=(
  libgtest-dev libxtst-dev libssl-dev brotli curl
  xdotool x11-utils x11-xserver-utils imagemagick trayer dbus-x11
  dunst faketime openssl clang-16 libclang-rt-16-dev python3
  at-spi2-core systemd clang-format clang-tidy-16
  # The window managers the end-to-end tests run under (tests/e2e/lib.sh, e2e_start_wm):
  # xfwm4 reads its settings from xfconfd, mutter and metacity theirs from dconf, each over
  # the session bus of dbus-x11's dbus-launch.
  openbox xfwm4 xfconf metacity mutter dconf-service
  # The desktop portal's front end and the GlobalShortcuts back end of the tests' own
  # (tests/e2e/portal_shortcuts_test.sh: Debian's python3 with GLib's Gio; gdbus drives it).
  xdg-desktop-portal python3-gi libglib2.0-bin
  # The tray hosts of the StatusNotifierItem tests: lxqt-panel's Status Notifier plugin and
  # xfce4-panel's status tray (its settings from xfconfd); gdbus reads what their watchers
  # hold and calls the item as they do; dbus-daemon runs the unit tests' private bus.
  lxqt-panel xfce4-panel dbus-daemon
  # The Wayland sessions they run in (tests/e2e/wayland_lib.sh): GNOME's compositor (mutter,
  # above) and KDE Plasma's, each nested in the Xvfb with its Xwayland, and the tests' own
  # Wayland window (GTK 3 through PyGObject).
  kwin-wayland xwayland python3-gi gir1.2-gtk-3.0
)

want=("${BUILD_PKGS[@]}")
case "${1:-}" in
  --tests) want+=("${DISPLAY_PKGS[@]}" "${TEST_PKGS[@]}") ;;
  --virtual-display) want+=("${DISPLAY_PKGS[@]}") ;;
  "") ;;
  *) echo "usage: $0 [--tests | --virtual-display]" >&2; exit 2 ;;
esac

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# node may come from outside Debian's packages; then skip Debian's nodejs/npm.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [ "$p" = nodejs ] || [ "$p" = npm ] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi

if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
