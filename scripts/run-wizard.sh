#!/usr/bin/env bash
# Builds the wizard and runs it on its embedded default scheme on the user's display.
# Without a display, run it under a virtual one: xvfb-run -a scripts/run-wizard.sh
#
# Run it as yourself: only the installation of missing Debian packages asks for sudo. Started
# with sudo, it installs them as root and then builds and runs the wizard as the user who
# called sudo, so that neither the build folder nor the program (the files it writes, what
# its dialogs may open) is root's.
set -euo pipefail
script="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
cd "$(dirname "$script")/.."

if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  scripts/install-deps.sh
  as_user() { runuser -u "$SUDO_USER" -- "$@"; }
  # A fresh environment of the user's, with the session's display and language and the user's
  # runtime folder.
  keep=("HOME=$(getent passwd "$SUDO_USER" | cut -d: -f6)" "USER=$SUDO_USER"
    "LOGNAME=$SUDO_USER" "PATH=/usr/local/bin:/usr/bin:/bin")
  for name in DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM LANG LANGUAGE LC_ALL LC_MESSAGES; do
    if [ -n "${!name:-}" ]; then keep+=("$name=${!name}"); fi
  done
  runtime="/run/user/$(id -u "$SUDO_USER")"
  if [ -d "$runtime" ]; then keep+=("XDG_RUNTIME_DIR=$runtime"); fi
  # A display's key that only root may read (xvfb-run under sudo writes one) is handed over
  # as a copy of the user's own for as long as the wizard runs. Root reads the key and the
  # user writes the copy: the kernel refuses root a write into a file of another user in a
  # shared folder such as /tmp (fs.protected_regular, which Debian sets).
  key=""
  if [ -n "${XAUTHORITY:-}" ] && [ -r "$XAUTHORITY" ]; then
    if as_user test -r "$XAUTHORITY"; then
      keep+=("XAUTHORITY=$XAUTHORITY")
    else
      key="$(as_user mktemp)"
      as_user tee "$key" >/dev/null <"$XAUTHORITY"
      keep+=("XAUTHORITY=$key")
    fi
  fi
  status=0
  as_user env -i "${keep[@]}" "$script" || status=$?
  if [ -n "$key" ]; then rm -f "$key"; fi
  exit "$status"
fi

scripts/install-deps.sh
if [ -e build ] && [ ! -w build ]; then
  echo "The build folder $(pwd)/build belongs to $(stat -c %U build), not to $(id -un)" \
    "(an earlier run as root?): remove it, or run as its owner." >&2
  exit 1
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target quorvane
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found. Run the wizard under a virtual display instead:" >&2
  echo "  xvfb-run -a -s '-screen 0 1280x1024x24' scripts/run-wizard.sh" >&2
  exit 1
fi
exec build/app/quorvane
