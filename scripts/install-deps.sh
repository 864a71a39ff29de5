#!/usr/bin/env bash
# Installs the Debian packages Dialtrove builds, tests and runs with, when missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-l10n-tools libqt6network6
  # the report charts; Debian's qt6-charts-dev leaves out the OpenGL one its CMake files need
  qt6-charts-dev libqt6opengl6-dev
  firebird-dev firebird3.0-server-core firebird3.0-server firebird3.0-utils firebird3.0-common
  libpcre2-dev libzip-dev zip unzip libssl-dev
  xvfb xauth
  # the Debian package: dpkg-shlibdeps (dpkg-dev) while building it, checks of the result
  dpkg-dev lintian desktop-file-utils
  # mail: SMTP through libcurl, and a real SMTP server for the tests
  libcurl4-openssl-dev python3-aiosmtpd
  # scheduled reports: PDF pages read back in tests
  poppler-utils
  # the Excel export; its read-back in the tests
  libxlsxwriter-dev python3-openpyxl
  # the toolbar and menu icons (freedesktop theme names) and Qt's SVG icon engine that draws them
  breeze-icon-theme libqt6svg6
  # the web view's HTTPS server; its browser tests drive Debian's chromium headless
  libcpp-httplib-dev chromium chromium-driver python3-selenium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; else SUDO=; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
