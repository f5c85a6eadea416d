"""Round trips of the page bridge against the engine's floors, in one run.
Called by bench/bridge_bench.sh, which builds both programs.

Each transport is measured against the floor of its own kind:
- "ipc-origin": quillo's page calls a small command ("plugin:event|emit" of
  an event nobody listens to) through the bridge over the IPC origin ("/");
  its floor, "floor-scheme", is a bare fetch POST with a small JSON body and
  the same kind of headers to a private URI scheme of bench/bridge_floor.c,
  answered at once with a small JSON body ("/floor-scheme");
- "web-messages": the same command on a page whose content security policy
  blocks the IPC origin, so that the bridge uses web messages
  ("/web-messages"); its floor, "floor-message", is a bare script message of
  a text of the envelope's size, answered at once by a script evaluated in
  the page that names the call, as the shell answers ("/floor-message").

Each loop: warm-up calls, then sequential calls (time per call: the mean of
the loop; median and 99th percentile of the latency over blocks of 10 calls,
since the page's clock is coarse), then the same number with 32 calls in
flight (the burst rate, calls per second). A run starts the floor program
and quillo one after the other (in turns, which goes first), each doing its
two loops; the ratios of a run compare figures taken seconds apart, and the
summary gives their median over the runs, with the load average of each run.
"""

import os
import statistics
import subprocess
import sys
import textwrap

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))

from fixture import Fixture, page  # noqa: E402
from harness import Desktop, Process  # noqa: E402

TARGET_TIME_RATIO = 1.5
TARGET_BURST_RATIO = 0.7
WARM_UP = 100
IN_FLIGHT = 32
BLOCK = 10

# The timing loop; `call()` returns a promise of one round trip.
LOOP = textwrap.dedent("""
    <script>
    function timeCalls(name, call, count, done) {
      // The page's clock has a coarse resolution: a latency is the mean of a
      // block of sequential calls.
      var latencies = [], blockStart = 0;
      function sequential(i, end) {
        if (i === end) return Promise.resolve();
        if (i %% %(block)d === 0) blockStart = performance.now();
        return call().then(function () {
          if (i %% %(block)d === %(block)d - 1) latencies.push((performance.now() - blockStart) / %(block)d);
          return sequential(i + 1, end);
        });
      }
      var seqStart;
      sequential(0, %(warm)d).then(function () {
        latencies = [];
        seqStart = performance.now();
        return sequential(0, count);
      }).then(function () {
          var seqSeconds = (performance.now() - seqStart) / 1000;
          var started = 0, finished = 0, burstStart = performance.now();
          return new Promise(function (resolve) {
            function next() {
              if (started === count) return;
              started++;
              call().then(function () { finished++; if (finished === count) resolve(); else next(); });
            }
            for (var k = 0; k < %(flight)d; k++) next();
          }).then(function () {
            fixtureReport('bench', {name: name, latencies: latencies, sequential_seconds: seqSeconds, count: count,
                                    burst_rate: count / ((performance.now() - burstStart) / 1000)});
            if (done) done();
          });
        });
    }
    </script>
""") % {"warm": WARM_UP, "flight": IN_FLIGHT, "block": BLOCK}

BRIDGE_CALL = """
    function call() { return window['__SHELL_BRIDGE__'].invoke('plugin:event|emit', {event: 'bench'}); }
"""

PROTOCOL_PAGE = "<script>" + BRIDGE_CALL + """
    window.addEventListener('load', function () {
      timeCalls('ipc-origin', call, %(count)d, function () { location.href = '/web-messages'; });
    });
</script>"""

WEB_MESSAGE_PAGE = "<script>" + BRIDGE_CALL + """
    window.addEventListener('load', function () {
      // The first call switches the page to web messages.
      call().then(function () { timeCalls('web-messages', call, %(count)d); });
    });
</script>"""

# What the floors' calls carry: the bridge's command, body and header names,
# ids and a key of the same length.
FLOOR_COMMON = """
    var nextId = 1, key = '0123456789abcdefghij';
"""

FLOOR_SCHEME_PAGE = "<script>" + FLOOR_COMMON + """
    function call() {
      var id = nextId; nextId += 2;
      return fetch('floor://localhost/' + encodeURIComponent('plugin:event|emit'), {
        method: 'POST', body: JSON.stringify({event: 'bench'}),
        headers: {'Content-Type': 'application/json', 'Shell-Callback': String(id), 'Shell-Error': String(id + 1),
                  'Shell-Invoke-Key': key}
      }).then(function (response) {
        var ok = response.headers.get('Shell-Response') === 'ok';
        return response.json().then(function (data) { return {ok: ok, data: data}; });
      });
    }
    window.addEventListener('load', function () {
      timeCalls('floor-scheme', call, %(count)d, function () { location.href = '/floor-message'; });
    });
</script>"""

FLOOR_MESSAGE_PAGE = "<script>" + FLOOR_COMMON + """
    // The text begins with the call's id, which the answer names.
    var pending = new Map();
    window.floorAnswer = function (id, data) { var resolve = pending.get(id); pending.delete(id); resolve(data); };
    function call() {
      var id = nextId; nextId += 2;
      return new Promise(function (resolve) {
        pending.set(id, resolve);
        window.webkit.messageHandlers.floor.postMessage(id + '\\n' + JSON.stringify({
          cmd: 'plugin:event|emit', callback: id, error: id + 1, payload: {event: 'bench'},
          options: {headers: {}, customProtocolIpcBlocked: true}, __SHELL_INVOKE_KEY__: key}));
      });
    }
    window.addEventListener('load', function () { timeCalls('floor-message', call, %(count)d); });
</script>"""

CSP = "default-src 'self' 'unsafe-inline'"

# Each transport and its floor, in the order printed.
PAIRS = (("ipc-origin", "floor-scheme"), ("web-messages", "floor-message"))


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def summary(report):
    data = report["data"]
    lat = data["latencies"]
    return {"median": statistics.median(lat), "p99": percentile(lat, 99),
            "per_call": data["sequential_seconds"] * 1000 / data["count"], "burst": data["burst_rate"]}


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def run_program(desktop, web, argv, names):
    after = len(web.reports)
    proc = subprocess.Popen(argv, env=desktop.env, cwd=desktop.home, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        return {name: summary(wait_named(web, name, after)) for name in names}
    finally:
        Process(proc, os.devnull).stop()


def print_run(index, load, results):
    print(f"run {index + 1} (load average {load:.1f})")
    print(f"  {'loop':<15}{'median ms':>10}{'p99 ms':>8}{'ms/call':>9}{'burst/s':>9}")
    for shell, floor in PAIRS:
        for name in (floor, shell):
            r = results[name]
            print(f"  {name:<15}{r['median']:>10.3f}{r['p99']:>8.3f}{r['per_call']:>9.3f}{r['burst']:>9.0f}")
    for shell, floor in PAIRS:
        s, f = results[shell], results[floor]
        print(f"  {shell} / {floor}: time per call x{s['per_call'] / f['per_call']:.2f}, "
              f"median x{s['median'] / f['median']:.2f}, burst rate x{s['burst'] / f['burst']:.2f}")


def main():
    quillo, floor, count, port, runs = (sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]),
                                        int(sys.argv[5]))
    every = []
    with Desktop() as desktop, Fixture(port=port) as web:
        web.add_page("/", LOOP + PROTOCOL_PAGE % {"count": count})
        web.add_route("/web-messages", page(LOOP + WEB_MESSAGE_PAGE % {"count": count}),
                      headers={"Content-Security-Policy": CSP})
        web.add_page("/floor-scheme", LOOP + FLOOR_SCHEME_PAGE % {"count": count})
        web.add_page("/floor-message", LOOP + FLOOR_MESSAGE_PAGE % {"count": count})
        programs = [([floor, f"http://127.0.0.1:{port}/floor-scheme"], ["floor-scheme", "floor-message"]),
                    ([quillo], ["ipc-origin", "web-messages"])]
        print(f"{count} calls per loop after {WARM_UP} warm-up calls; {IN_FLIGHT} in flight for the burst rate; "
              f"{runs} runs")
        for index in range(runs):
            load = load_average()
            results = {}
            for argv, names in (programs if index % 2 == 0 else programs[::-1]):
                results.update(run_program(desktop, web, argv, names))
            every.append(results)
            print_run(index, (load + load_average()) / 2, results)
            sys.stdout.flush()
    print(f"median over {runs} runs (targets: time per call at most x{TARGET_TIME_RATIO}, "
          f"burst rate at least x{TARGET_BURST_RATIO} of the floor's)")
    for shell, floor in PAIRS:
        time_ratio = statistics.median(r[shell]["per_call"] / r[floor]["per_call"] for r in every)
        median_ratio = statistics.median(r[shell]["median"] / r[floor]["median"] for r in every)
        p99_ratio = statistics.median(r[shell]["p99"] / r[floor]["p99"] for r in every)
        burst_ratio = statistics.median(r[shell]["burst"] / r[floor]["burst"] for r in every)
        verdict = "within" if time_ratio <= TARGET_TIME_RATIO and burst_ratio >= TARGET_BURST_RATIO else "outside"
        print(f"  {shell:<13} time per call x{time_ratio:.2f}  median x{median_ratio:.2f}  p99 x{p99_ratio:.2f}  "
              f"burst rate x{burst_ratio:.2f}  ({verdict} the targets)")
        for name in (floor, shell):
            print(f"    {name:<14} ms/call {statistics.median(r[name]['per_call'] for r in every):.3f}  "
                  f"median {statistics.median(r[name]['median'] for r in every):.3f} ms  "
                  f"p99 {statistics.median(r[name]['p99'] for r in every):.3f} ms  "
                  f"burst {statistics.median(r[name]['burst'] for r in every):.0f}/s")


def wait_named(web, name, after):
    while True:
        report = web.wait_for("bench", after=after, timeout=600)
        if report["data"]["name"] == name:
            return report
        after = web.reports.index(report) + 1


if __name__ == "__main__":
    main()
