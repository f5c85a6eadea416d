"""Round trips of the page bridge against the engine's floor, in one run.
Called by bench/bridge_bench.sh, which builds both programs.

The fixture's pages time, with performance.now(), a small command called
through the bridge ("plugin:event|emit" of an event nobody listens to):
first over the IPC origin ("/"), then, on a page whose content security
policy blocks the IPC origin, over web messages ("/web-messages"). The floor
page ("/floor") times the same loop over a bare script message handler that
native code answers at once. Each loop: warm-up calls, then sequential calls
(latency median and 99th percentile over blocks of 10 calls, since the
page's clock counts whole milliseconds; calls per second) and the same number
with 32 calls in flight (calls per second).
"""

import os
import statistics
import subprocess
import sys
import textwrap

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))

from fixture import Fixture, page  # noqa: E402
from harness import Desktop  # noqa: E402

TARGET_RATIO = 1.5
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
      function sequential(i) {
        if (i === count) return Promise.resolve();
        if (i %% %(block)d === 0) blockStart = performance.now();
        return call().then(function () {
          if (i >= %(warm)d && i %% %(block)d === %(block)d - 1) latencies.push((performance.now() - blockStart) / %(block)d);
          return sequential(i + 1);
        });
      }
      var seqStart;
      Promise.resolve().then(function () { seqStart = performance.now(); return sequential(0); })
        .then(function () {
          var seqSeconds = (performance.now() - seqStart) / 1000;
          var started = 0, finished = 0, concStart = performance.now();
          return new Promise(function (resolve) {
            function next() {
              if (started === count) return;
              started++;
              call().then(function () { finished++; if (finished === count) resolve(); else next(); });
            }
            for (var k = 0; k < %(flight)d; k++) next();
          }).then(function () {
            fixtureReport('bench', {name: name, latencies: latencies, sequential_rate: count / seqSeconds,
                                    concurrent_rate: count / ((performance.now() - concStart) / 1000)});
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

FLOOR_PAGE = """<script>
    var pending = new Map(), nextId = 1;
    window.floorAnswer = function (id) { var r = pending.get(id); pending.delete(id); r(); };
    function call() {
      return new Promise(function (resolve) {
        var id = nextId++;
        pending.set(id, resolve);
        window.webkit.messageHandlers.floor.postMessage(String(id));
      });
    }
    window.addEventListener('load', function () { timeCalls('floor', call, %(count)d); });
</script>"""

CSP = "default-src 'self' 'unsafe-inline'"


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def summary(report):
    lat = report["data"]["latencies"]
    return {"median": statistics.median(lat), "p99": percentile(lat, 99),
            "sequential": report["data"]["sequential_rate"], "concurrent": report["data"]["concurrent_rate"]}


def main():
    quillo, floor, count, port = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    count += WARM_UP
    results = {}
    with Desktop() as desktop, Fixture(port=port) as web:
        web.add_page("/", LOOP + PROTOCOL_PAGE % {"count": count})
        web.add_route("/web-messages", page(LOOP + WEB_MESSAGE_PAGE % {"count": count}),
                      headers={"Content-Security-Policy": CSP})
        web.add_page("/floor", LOOP + FLOOR_PAGE % {"count": count})
        for argv, names in (([floor, f"http://127.0.0.1:{port}/floor"], ["floor"]),
                            ([quillo], ["ipc-origin", "web-messages"])):
            after = len(web.reports)
            proc = subprocess.Popen(argv, env=desktop.env, cwd=desktop.home, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            try:
                for name in names:
                    results[name] = summary(wait_named(web, name, after))
            finally:
                proc.terminate()
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
    base = results["floor"]
    print(f"{count - WARM_UP} calls per loop after {WARM_UP} warm-up calls; {IN_FLIGHT} in flight for the concurrent rate")
    print(f"{'transport':<14}{'median ms':>11}{'p99 ms':>9}{'calls/s':>10}{'conc. calls/s':>15}"
          f"{'median x':>10}{'p99 x':>8}{'rate x':>8}")
    for name in ("floor", "ipc-origin", "web-messages"):
        r = results[name]
        print(f"{name:<14}{r['median']:>11.3f}{r['p99']:>9.3f}{r['sequential']:>10.0f}{r['concurrent']:>15.0f}"
              f"{r['median'] / base['median']:>10.2f}{r['p99'] / base['p99']:>8.2f}"
              f"{base['sequential'] / r['sequential']:>8.2f}")
    ratio = results["ipc-origin"]["median"] / base["median"]
    verdict = "within" if ratio <= TARGET_RATIO else "over"
    print(f"IPC origin round trip: {ratio:.2f} times the floor's median ({verdict} the {TARGET_RATIO} target)")


def wait_named(web, name, after):
    while True:
        report = web.wait_for("bench", after=after, timeout=600)
        if report["data"]["name"] == name:
            return report
        after = web.reports.index(report) + 1


if __name__ == "__main__":
    main()
