#!/usr/bin/env bash
# Start-up time and memory of quillo (GTK build, Release, front end pointed at
# the local fixture) against a minimal WebKitGTK window loading the same page
# (bench/baseline_webview.c), N runs each, alternating, each program started
# twice per run in a fresh home of its own, and prints the medians,
# their ratios and the start-up trace of both side by side (see
# bench/startup_bench.py for what is counted).
#   bench/startup_bench.sh [runs]     (9 by default; starts Xvfb when DISPLAY is unset)
#   QUILLO_BENCH_PORT=<port>           the fixture's port, when 47802 is taken
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
# A port of its own, so that the desktop tests' fixture (47801) may run meanwhile.
port=${QUILLO_BENCH_PORT:-47802}
build="$(pwd)/build/startup-bench"
source bench/desktop_bench_lib.sh
bench_build "$build" "$port" bench/baseline_webview.c baseline_webview
bench_display

# The distribution's interpreter: the harness needs its GObject bindings.
QUILLO_BUILD_DIR="$build" /usr/bin/python3 bench/startup_bench.py \
  "$build/src/quillo" "$build/baseline_webview" "$runs" "$port"
