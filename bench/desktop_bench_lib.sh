# Shared steps of the desktop benchmarks; sourced from the repository root.

# bench_build <build folder> <port> <floor source> <floor program>: a Release
# GTK build of quillo whose front end is the local fixture on <port> and
# whose update check goes to a loopback name nothing answers, and the bare
# WebKitGTK program it is compared with.
bench_build() {
  local build=$1 port=$2 floor_src=$3 floor_bin=$4
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLO_TESTS=OFF -DQUILLO_BENCH=OFF \
    -DQUILLO_FRONTEND_ORIGIN="http://127.0.0.1:$port/" -DQUILLO_ACCOUNT_HOST=localhost \
    -DQUILLO_UPDATE_ENDPOINT=https://updates.localhost:9/releases/latest.json >/dev/null
  cmake --build "$build" --target quillo >/dev/null
  # shellcheck disable=SC2046
  cc -O2 -o "$build/$floor_bin" "$floor_src" $(pkg-config --cflags --libs webkit2gtk-4.1)
}

# bench_display: starts Xvfb when DISPLAY is unset, stopping it at exit.
bench_display() {
  [ -z "${DISPLAY:-}" ] || return 0
  local display=":$((90 + RANDOM % 9))"
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  bench_xvfb_pid=$!
  trap 'kill $bench_xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY="$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}
