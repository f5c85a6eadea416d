#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Sourced by scripts/test and scripts/run; a no-op when all are present.
set -euo pipefail

QUILLO_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libfmt-dev nlohmann-json3-dev libcurl4-openssl-dev libsodium-dev libzip-dev libasio-dev libicu-dev libpcre2-dev libpng-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-16 libclang-rt-16-dev
  minisign openssl zip unzip python3
  xvfb xauth xdotool x11-utils x11-xserver-utils dbus dbus-x11 python3-dbus python3-gi gir1.2-glib-2.0 gir1.2-gtk-3.0
  openbox wmctrl imagemagick gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad
  at-spi2-core fonts-dejavu-core
)

quillo_install_deps() {
  local missing=()
  for p in "${QUILLO_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  # Node.js (with npm) runs the reference implementations the tests compare
  # against; a machine may already have its own build of it.
  if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    missing+=(nodejs npm)
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "[deps] installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}
