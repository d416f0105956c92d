#!/usr/bin/env bash
# Runs the end-to-end latency measurements under a private Xvfb with openbox.
# Usage: bench/latency.sh [ROUNDS] [popup|many|hand|paste]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb $wm 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display openbox --sm-disable >/dev/null 2>&1 &
wm=$!
sleep 1
DISPLAY=$display build/bench/vorozo_x11_latency "${1:-30}" ${2:+"$2"}
