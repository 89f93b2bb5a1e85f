#!/usr/bin/env bash
# Start-up of the program against a bare Qt window built in the same run: from starting the
# executable to its window being mapped, under Xvfb with a window manager (openbox).
#
#   bench/startup/measure.sh BUILD_FOLDER [RUNS]
#
# BUILD_FOLDER is a build configured with -DKORVIMAG_BENCH=ON (it holds korvimag and
# bench/startup/{time_to_map,bare_window,label_window}). The program runs from a copy in a fresh
# folder of its own, so it starts with no settings and no earlier wallpaper. Everything runs in a
# session bus of its own, as on a desktop (without one, Qt would start a bus daemon for the menu
# bar's first look at it). Printed: the program against the bare window, then the program against
# a window with one line of Japanese text (what the font system's start costs any such window).
set -euo pipefail
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then exec dbus-run-session -- "$0" "$@"; fi
build=$(cd "${1:?usage: measure.sh BUILD_FOLDER [RUNS]}" && pwd)
runs=${2:-9}
work=$(mktemp -d)
display=:$((90 + RANDOM % 9))
cleanup() { kill "${wm:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
Xvfb "$display" -screen 0 1366x768x24 >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
sleep 1
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
cp "$build/korvimag" "$work/korvimag"
echo "korvimag (A) against a bare window (B):"
"$build/bench/startup/time_to_map" --runs "$runs" --a "$work/korvimag" --b "$build/bench/startup/bare_window"
echo "korvimag (A) against a window with one Japanese label (B):"
"$build/bench/startup/time_to_map" --runs "$runs" --a "$work/korvimag" --b "$build/bench/startup/label_window"
