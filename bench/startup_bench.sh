#!/usr/bin/env bash
# Start-up time and memory of quillo (GTK build, Release, front end pointed at
# the local fixture) against a minimal WebKitGTK window loading the same page
# (bench/baseline_webview.c), N runs each, alternating, and prints the medians
# and their ratios (see bench/startup_bench.py for what is counted).
#   bench/startup_bench.sh [runs]     (starts Xvfb when DISPLAY is unset)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
# A port of its own, so that the desktop tests' fixture (47801) may run meanwhile.
port=47802
build="$(pwd)/build/startup-bench"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLO_TESTS=OFF -DQUILLO_BENCH=OFF \
  -DQUILLO_FRONTEND_ORIGIN="http://127.0.0.1:$port/" -DQUILLO_ACCOUNT_HOST=localhost >/dev/null
cmake --build "$build" --target quillo >/dev/null
# shellcheck disable=SC2046
cc -O2 -o "$build/baseline_webview" bench/baseline_webview.c $(pkg-config --cflags --libs webkit2gtk-4.1)

if [ -z "${DISPLAY:-}" ]; then
  display=":$((90 + RANDOM % 9))"
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY="$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

# The distribution's interpreter: the harness needs its GObject bindings.
QUILLO_BUILD_DIR="$build" /usr/bin/python3 bench/startup_bench.py \
  "$build/src/quillo" "$build/baseline_webview" "$runs" "$port"
