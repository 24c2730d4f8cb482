#!/usr/bin/env bash
# Runs a command with a Secret Service of its own: a private D-Bus session
# bus (dbus-run-session) and a GNOME keyring daemon unlocked with a throwaway
# password, its keyring files in a temporary folder. The tests labelled
# "keyring" run here; every other test runs without one (the fallback path).
set -euo pipefail
if [ -z "${KORVANT_IN_KEYRING_SESSION:-}" ]; then
  exec dbus-run-session -- env KORVANT_IN_KEYRING_SESSION=1 bash "$0" "$@"
fi
store=$(mktemp -d)
trap 'rm -rf "$store"' EXIT
# The daemon forks and stays on the session bus until the bus ends.
# The tests unlock the login collection again with it, as the unlock prompt would.
export KORVANT_KEYRING_PASSWORD="korvant-test-$$"
printf '%s' "$KORVANT_KEYRING_PASSWORD" | XDG_DATA_HOME="$store" gnome-keyring-daemon --unlock --components=secrets >/dev/null
export KORVANT_KEYRING=on
export KORVANT_REQUIRE_KEYRING=1
"$@"
