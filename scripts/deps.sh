#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Sourced by scripts/test and scripts/run; a no-op when all are present.
set -euo pipefail

QUILLO_PACKAGES=(
  build-essential lld cmake ninja-build pkg-config git
  nlohmann-json3-dev libsodium-dev libasio-dev libicu-dev libpcre2-dev libpng-dev
  libmbedtls-dev zlib1g-dev ca-certificates
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-16 libclang-rt-16-dev
  minisign openssl zip unzip python3
  xvfb xauth xdotool x11-utils x11-xserver-utils dbus dbus-x11 python3-dbus python3-gi gir1.2-glib-2.0 gir1.2-gtk-3.0
  openbox wmctrl imagemagick gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad
  at-spi2-core fonts-dejavu-core
)

# The Windows cross-build (scripts/test's wine step): the mingw-w64 compilers
# (POSIX threads), zlib for Windows, wine to run the tests, and what builds
# and filters the third-party sources the build compiles for Windows.
QUILLO_WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  libz-mingw-w64-dev wine wine64 icu-devtools make autoconf automake libtool wixl
)

# Both builds compile third-party libraries from the distribution's source
# packages (libcurl and libzip on Linux, cmake/linux/libraries.cmake; all of
# them for Windows), so apt needs a deb-src entry for bookworm's main
# component, and dpkg-source to unpack them. The entry is made from the
# machine's own deb entry, whatever mirror that names.
quillo_enable_sources() {
  quillo_install_missing dpkg-dev
  if grep -rqsE '^(deb-src[[:space:]].*bookworm[[:space:]].*main|Types:.*deb-src)' \
      /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 0
  fi
  local uri=""
  uri=$(awk '/^URIs:/ {u=$2} /^Suites:.*bookworm( |$)/ && u!="" {print u; exit}' \
          /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  if [ -z "$uri" ]; then
    uri=$(awk '$1=="deb" && $3=="bookworm" {print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
  fi
  [ -n "$uri" ] || { echo "[deps] no bookworm entry in apt's sources to make a deb-src entry from" >&2; return 1; }
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "[deps] adding a deb-src entry for bookworm main"
  printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' "$uri" |
    $sudo tee /etc/apt/sources.list.d/quillo-sources.sources >/dev/null
  $sudo apt-get update -qq
}

# Installs those of the named packages that are not installed yet.
quillo_install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "[deps] installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# Installs the packages of the Windows cross-build and makes the source
# packages reachable.
quillo_install_windows_deps() {
  quillo_install_missing "${QUILLO_WINDOWS_PACKAGES[@]}"
  quillo_enable_sources
}

quillo_install_deps() {
  local node=()
  # Node.js (with npm) runs the reference implementations the tests compare
  # against; a machine may already have its own build of it.
  if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    node=(nodejs npm)
  fi
  quillo_install_missing "${QUILLO_PACKAGES[@]}" "${node[@]}"
  quillo_enable_sources
}
