#!/usr/bin/env bash
# Round trips of the page bridge: a small command called by the page through
# each transport of quillo's GTK build (Release), each side by side with the
# engine's floor of its own kind (bench/bridge_floor.c: a bare POST to a
# private URI scheme answered at once, and a bare script message answered by
# a script evaluated in the page). Prints, per run and as the median of the
# runs, the time per call, the median and 99th percentile latency, the burst
# rate and the ratios to the floors, with the load average of each run.
#   bench/bridge_bench.sh [calls] [runs]     (starts Xvfb when DISPLAY is unset)
set -euo pipefail
cd "$(dirname "$0")/.."
calls=${1:-2000}
runs=${2:-5}
# A port of its own, so that the desktop tests' fixture may run meanwhile
# (QUILLO_BENCH_PORT chooses another, for two checkouts' benches at once).
port=${QUILLO_BENCH_PORT:-47828}
build="$(pwd)/build/bridge-bench"
source bench/desktop_bench_lib.sh
bench_build "$build" "$port" bench/bridge_floor.c bridge_floor
bench_display

# The distribution's interpreter: the harness needs its GObject bindings.
QUILLO_BUILD_DIR="$build" /usr/bin/python3 bench/bridge_bench.py \
  "$build/src/quillo" "$build/bridge_floor" "$calls" "$port" "$runs"
