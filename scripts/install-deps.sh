#!/usr/bin/env bash
# Installs the Debian 12 packages Quillon needs to build, run and test.
# Only missing packages are installed; apt-get update runs once, and only when something is missing.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  qt6-networkauth-dev qt6-multimedia-dev
  qt6-image-formats-plugins qt6-qpa-plugins
  libsqlite3-dev libcurl4-openssl-dev libssl-dev
  libgmime-3.0-dev libzip-dev zlib1g-dev
  qtkeychain-qt6-dev
  libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # real mail servers for the transport tests
  dovecot-pop3d python3-aiosmtpd openssl
  # the command-line curl the mail benchmark compares against
  curl
  # screenshots and driving the program as a user would
  xvfb xauth
  # the end-to-end tests drive the program through accessibility
  dbus at-spi2-core python3-pyatspi
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
