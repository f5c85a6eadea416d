"""Start-up time and memory of quillo against a minimal WebKitGTK window
(bench/baseline_webview.c) loading the same fixture page, side by side in one
run. Called by bench/startup_bench.sh, which builds both.

Each run gives each program a fresh home of its own (an empty profile, no
caches) and starts it there twice: the first start, and the start a user
makes every later day, with the profile and the caches that the first one
left. The table and the targets are those of the later start; the first
start's time and memory are printed below it.

Time: from just before exec to the fixture's receipt of the page's "loaded"
report (the page's load event), median of the runs.
Memory, 3 s after that report: VmRSS of the program's own process, and the sum
of VmRSS and of PSS (shared pages split between the processes that map them)
over the process and every process it started (the web engine's web and
network processes), median of the runs.
CPU: the program's own processor time (user and system) up to the page's load
finishing, from the start-up trace; it depends far less on the machine's load
than the wall clock does.
Trace: both programs write the start-up trace (QUILLO_STARTUP_TRACE, see
platform/trace.h); each step's median time since exec is printed side by side,
the main page's steps under one name for both.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))

from fixture import Fixture  # noqa: E402
from harness import Desktop  # noqa: E402

SETTLE_SECONDS = 3
TIME_TARGET, MEMORY_TARGET = 1.05, 1.03
TRACE_VARIABLE = "QUILLO_STARTUP_TRACE"
LOADED_STEP = "main page: load finished"


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def kib(path, key):
    try:
        with open(path) as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def memory(pid):
    tree = descendants(pid)
    return {
        "own_rss": kib(f"/proc/{pid}/status", "VmRSS"),
        "tree_rss": sum(kib(f"/proc/{p}/status", "VmRSS") for p in tree),
        "tree_pss": sum(kib(f"/proc/{p}/smaps_rollup", "Pss") for p in tree),
        "processes": len(tree),
    }


def read_trace(path, start_ns, origin):
    """Step name -> (ms since exec, own CPU ms); the first of each name."""
    steps = {}
    main_page, capture_page = f"page {origin}/: ", f"page {origin}/capture: "
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except OSError:
        return steps
    for line in lines:
        ns, cpu_us, name = line.split(" ", 2)
        if name.startswith(main_page):
            name = "main page: " + name[len(main_page):]
        elif name.startswith(capture_page):
            name = "capture page: " + name[len(capture_page):]
        steps.setdefault(name, ((int(ns) - start_ns) / 1e6, int(cpu_us) / 1e3))
    return steps


def measure(desktop, web, argv):
    after = len(web.reports)
    with tempfile.NamedTemporaryFile(prefix="startup-trace-", delete=False) as f:
        trace = f.name
    env = dict(desktop.env, **{TRACE_VARIABLE: trace})
    start_ns = time.monotonic_ns()
    popen = subprocess.Popen(argv, env=env, cwd=desktop.home, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    try:
        report = web.wait_for("loaded", path="/", after=after, timeout=60)
        elapsed = report["received"] - start_ns / 1e9
        time.sleep(SETTLE_SECONDS)
        steps = read_trace(trace, start_ns, web.origin)
        cpu = steps.get(LOADED_STEP, (0, float("nan")))[1] / 1000
        return {"seconds": elapsed, "cpu_seconds": cpu, "steps": steps, **memory(popen.pid)}
    finally:
        popen.terminate()
        try:
            popen.wait(10)
        except subprocess.TimeoutExpired:
            popen.kill()
            popen.wait()
        os.unlink(trace)
        time.sleep(0.5)  # let the engine's processes go


def load():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


def main():
    quillo, baseline, runs, port = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    results = {"quillo": [], "baseline": []}
    first = {"quillo": [], "baseline": []}
    print(f"before: {load()}", flush=True)
    with Fixture(port=port) as web:
        programs = {"quillo": [quillo], "baseline": [baseline, web.origin + "/"]}
        for _ in range(runs):
            for name, argv in programs.items():
                # A home of its own: neither program finds what the other left.
                with Desktop() as desktop:
                    first[name].append(measure(desktop, web, argv))
                    results[name].append(measure(desktop, web, argv))
    print(f"after: {load()}")

    def median(name, key, of=results):
        return statistics.median(r[key] for r in of[name])

    print(f"runs: {runs} each, alternating; page {web.origin}/")
    print(f"{'':34}{'quillo':>12}{'baseline':>12}{'ratio':>8}")
    rows = [("exec to page loaded (ms)", "seconds", 1000.0), ("own CPU to page loaded (ms)", "cpu_seconds", 1000.0),
            ("own VmRSS (MiB)", "own_rss", 1 / 1024), ("with engine, VmRSS (MiB)", "tree_rss", 1 / 1024),
            ("with engine, PSS (MiB)", "tree_pss", 1 / 1024), ("processes", "processes", 1.0)]
    for label, key, scale in rows:
        q, b = median("quillo", key) * scale, median("baseline", key) * scale
        print(f"{label:34}{q:12.1f}{b:12.1f}{q / b if b else float('nan'):8.2f}")
    print(f"target: within {TIME_TARGET}x of the baseline on time, {MEMORY_TARGET}x on own memory")
    print("first start in a fresh home:")
    for label, key, scale in rows[:3]:
        q, b = median("quillo", key, first) * scale, median("baseline", key, first) * scale
        print(f"  {label:32}{q:12.1f}{b:12.1f}{q / b if b else float('nan'):8.2f}")

    # The trace: median time since exec (and own CPU) of each step, in the
    # order the shell reaches them; the floor's steps of the same name beside.
    def step_medians(name):
        names = {}
        for r in results[name]:
            for step, value in r["steps"].items():
                names.setdefault(step, []).append(value)
        return {step: (statistics.median(v[0] for v in values), statistics.median(v[1] for v in values))
                for step, values in names.items()}

    shell, floor = step_medians("quillo"), step_medians("baseline")
    print("\ntrace (median ms since exec, own CPU ms in brackets)")
    print(f"{'step':44}{'quillo':>18}{'baseline':>18}")
    for step, (at, cpu) in sorted(shell.items(), key=lambda item: item[1][0]):
        other = f"{floor[step][0]:9.1f} [{floor[step][1]:6.1f}]" if step in floor else ""
        print(f"{step[:44]:44}{at:9.1f} [{cpu:6.1f}]{other:>18}")
    for step, (at, cpu) in sorted(floor.items(), key=lambda item: item[1][0]):
        if step not in shell:
            print(f"{step[:44]:44}{'':18}{at:9.1f} [{cpu:6.1f}]")


if __name__ == "__main__":
    main()
