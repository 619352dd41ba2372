#!/bin/sh
# Runs PROGRAM on a session bus of its own, with GNOME Keyring's Secret Service unlocked by a
# made-up password, under a temporary HOME: no user's keyring is ever reached. The keyring daemon
# leaves with the bus when PROGRAM ends. Without dbus-run-session or gnome-keyring-daemon,
# PROGRAM runs as it is (and skips what needs the keyring).
set -eu
if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
  exec "$@"
fi
home=$(mktemp -d /tmp/zorvane-keyring.XXXXXX)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
HOME=$home XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run ZORVANE_TEST_KEYRING=1 \
  dbus-run-session -- sh -c \
  'printf made-up | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' \
  sh "$@"
