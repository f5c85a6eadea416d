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
source bench/desktop_bench_lib.sh
bench_build "$build" "$port" bench/bridge_floor.c bridge_floor
bench_display

# The distribution's interpreter: the harness needs its GObject bindings.
QUILLO_BUILD_DIR="$build" /usr/bin/python3 bench/bridge_bench.py \
  "$build/src/quillo" "$build/bridge_floor" "$calls" "$port"
