#!/usr/bin/env bash
# Installs the system packages the build and the tests need (Debian 12).
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

BUILD_PKGS=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev libx11-dev libnotify-dev
  libcurl4-openssl-dev nlohmann-json3-dev libspdlog-dev libfmt-dev libsodium-dev libxtst-dev
  libgtest-dev libssl-dev brotli curl fonts-noto-color-emoji
  nodejs npm
)
TEST_PKGS=(
  xvfb xcompmgr xdotool x11-utils x11-xserver-utils imagemagick trayer dbus-x11
  dunst faketime openssl clang-16 libclang-rt-16-dev python3 openbox
)

want=("${BUILD_PKGS[@]}")
if [ "${1:-}" = "--tests" ]; then want+=("${TEST_PKGS[@]}"); fi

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
