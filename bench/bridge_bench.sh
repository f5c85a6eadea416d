#!/usr/bin/env bash
# Round trips of the page bridge: a small command called by the page through
# each transport (the IPC origin, then web messages) of quillo's GTK build
# (Release), side by side with the engine's floor (bench/bridge_floor.c: a
# page posts a message that native code answers at once). Prints the median
# and 99th percentile latency, the calls per second and the ratios.
#   bench/bridge_bench.sh [calls]     (starts Xvfb when DISPLAY is unset)
set -euo pipefail
cd "$(dirname "$0")/.."
calls=${1:-2000}
# A port of its own, so that the desktop tests' fixture may run meanwhile.
port=47828
build="$(pwd)/build/bridge-bench"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLO_TESTS=OFF -DQUILLO_BENCH=OFF \
  -DQUILLO_FRONTEND_ORIGIN="http://127.0.0.1:$port/" -DQUILLO_ACCOUNT_HOST=localhost >/dev/null
cmake --build "$build" --target quillo >/dev/null
# shellcheck disable=SC2046
cc -O2 -o "$build/bridge_floor" bench/bridge_floor.c $(pkg-config --cflags --libs webkit2gtk-4.1)

if [ -z "${DISPLAY:-}" ]; then
  display=":$((90 + RANDOM % 9))"
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY="$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

# The distribution's interpreter: the harness needs its GObject bindings.
QUILLO_BUILD_DIR="$build" /usr/bin/python3 bench/bridge_bench.py \
  "$build/src/quillo" "$build/bridge_floor" "$calls" "$port"
