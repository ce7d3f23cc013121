#!/usr/bin/env bash
# Installs the Debian 12 packages Quillon needs: without arguments what it takes to build and run
# the program; with --test also the tools the tests, benchmarks and screenshots use (real mail
# servers among them, which a user's machine does not need).
# Only missing packages are installed; apt-get update runs once, and only when something is missing.
set -euo pipefail

RUNTIME_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  qt6-networkauth-dev qt6-multimedia-dev
  qt6-image-formats-plugins qt6-qpa-plugins
  libsqlite3-dev libcurl4-openssl-dev libssl-dev
  libgmime-3.0-dev libzip-dev zlib1g-dev
  qtkeychain-qt6-dev libsodium-dev
)

TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  # real mail servers for the transport tests
  dovecot-pop3d python3-aiosmtpd openssl
  # the command-line curl the mail benchmark compares against
  curl
  # screenshots and driving the program as a user would
  xvfb xauth
  # the end-to-end tests drive the program through accessibility, and close its windows as a
  # window manager does (through the display)
  dbus at-spi2-core python3-pyatspi libxcb1-dev
  # a keyring of the tests' own on a private session bus
  python3-dbus python3-gi
)

PACKAGES=("${RUNTIME_PACKAGES[@]}")
case "${1:-}" in
  "") ;;
  --test) PACKAGES+=("${TEST_PACKAGES[@]}") ;;
  *) echo "usage: $0 [--test]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "Installing packages takes root: run this as root or through sudo." >&2
      exit 1
    fi
    as_root=(sudo DEBIAN_FRONTEND=noninteractive)
  fi
  "${as_root[@]}" apt-get update
  "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
