#!/usr/bin/env bash
# Installs what the program needs (not the test tools), builds Quillon and starts it. Installing takes
# root: run this as root or through sudo. Quillon itself runs as the user who called sudo; run as root, it
# runs as root and says so in one line. Quillon keeps its own files
# (history, options, mail accounts) in the folder it is started in: $QUILLON_HOME, by default ~/Quillon.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

# Who Quillon runs as, decided before anything is installed or built.
user="$(id -un)"
other=""
if [ "$(id -u)" -eq 0 ]; then
  if [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    user="$SUDO_USER"
  else
    other="$(getent passwd | awk -F: '$3 >= 1000 && $3 < 65534 { print $1; exit }')"
  fi
fi
as_user() {
  if [ "$user" = "$(id -un)" ]; then "$@"; else runuser -u "$user" -- "$@"; fi
}

bash "$here/scripts/install-deps.sh"
# Built by the user when the user may write here, so that later builds by hand need no root.
if as_user test -w "$here" && { [ ! -e "$here/build" ] || as_user test -w "$here/build"; }; then
  as_user bash "$here/scripts/build.sh" -DQUILLON_BUILD_TESTS=OFF
else
  bash "$here/scripts/build.sh" -DQUILLON_BUILD_TESTS=OFF
fi

home="$(getent passwd "$user" | cut -d: -f6)"
work="${QUILLON_HOME:-$home/Quillon}"
as_user mkdir -p "$work"
cd "$work"
if [ "$user" = root ]; then
  if [ -n "$other" ]; then
    echo "Starting Quillon as root: run this through sudo from your own account to start it as you."
  else
    echo "Starting Quillon as root: this machine has no other user."
  fi
  exec "$here/build/src/app/Quillon"
fi
if [ "$user" != "$(id -un)" ]; then
  # The user's own session bus and runtime folder (the keyring answers there), where the user has them.
  uid="$(id -u "$user")"
  if [ -d "/run/user/$uid" ]; then
    export XDG_RUNTIME_DIR="/run/user/$uid"
    [ -S "/run/user/$uid/bus" ] && export DBUS_SESSION_BUS_ADDRESS="unix:path=/run/user/$uid/bus"
  fi
  exec runuser -u "$user" -- "$here/build/src/app/Quillon"
fi
exec "$here/build/src/app/Quillon"
