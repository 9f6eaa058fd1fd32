#!/usr/bin/env bash
# Runs a test program on a private X server (Xvfb, display number of its own choosing) with a
# small window manager, so windows get focus as on a desktop; both end with the program.
# Exits 77 (skipped) when Xvfb is not installed.
set -u
program=$1
shift
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is not installed: the desktop suite is skipped"
  exit 77
fi
work=$(mktemp -d)
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset 5>"$work/display" 2>"$work/xvfb.log" &
server=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "Xvfb did not start:"; cat "$work/xvfb.log"
  kill "$server" 2>/dev/null; rm -rf "$work"; exit 1
fi
display=":$(head -n1 "$work/display")"
manager=
if command -v openbox >/dev/null 2>&1; then
  DISPLAY=$display openbox >"$work/openbox.log" 2>&1 &
  manager=$!
  sleep 0.3
fi
ZEDGE_DESKTOP_DISPLAY=$display "$program" "$@"
status=$?
[ -n "$manager" ] && kill "$manager" 2>/dev/null
kill "$server" 2>/dev/null
wait 2>/dev/null
rm -rf "$work"
exit $status
