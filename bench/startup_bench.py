"""Start-up time and memory of quillo against a minimal WebKitGTK window
(bench/baseline_webview.c) loading the same fixture page, side by side in one
run. Called by bench/startup_bench.sh, which builds both.

Time: from just before exec to the fixture's receipt of the page's "loaded"
report (the page's load event), median of the runs.
Memory, 3 s after that report: VmRSS of the program's own process, and the sum
of VmRSS and of PSS (shared pages split between the processes that map them)
over the process and every process it started (the web engine's web and
network processes), median of the runs.
"""

import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))

from fixture import Fixture  # noqa: E402
from harness import Desktop  # noqa: E402

SETTLE_SECONDS = 3
TARGET_RATIO = 1.2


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


def measure(desktop, web, argv):
    after = len(web.reports)
    start = time.monotonic()
    popen = subprocess.Popen(argv, env=desktop.env, cwd=desktop.home, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    try:
        report = web.wait_for("loaded", path="/", after=after, timeout=60)
        elapsed = report["received"] - start
        time.sleep(SETTLE_SECONDS)
        return {"seconds": elapsed, **memory(popen.pid)}
    finally:
        popen.terminate()
        try:
            popen.wait(10)
        except subprocess.TimeoutExpired:
            popen.kill()
            popen.wait()
        time.sleep(0.5)  # let the engine's processes go


def main():
    quillo, baseline, runs, port = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    results = {"quillo": [], "baseline": []}
    with Fixture(port=port) as web:
        for _ in range(runs):
            # A fresh home each run: both start with an empty profile.
            with Desktop() as desktop:
                results["quillo"].append(measure(desktop, web, [quillo]))
                results["baseline"].append(measure(desktop, web, [baseline, web.origin + "/"]))

    def median(name, key):
        return statistics.median(r[key] for r in results[name])

    print(f"runs: {runs} each, alternating; page {web.origin}/")
    print(f"{'':28}{'quillo':>12}{'baseline':>12}{'ratio':>8}")
    rows = [("exec to page loaded (ms)", "seconds", 1000.0), ("own VmRSS (MiB)", "own_rss", 1 / 1024),
            ("with engine, VmRSS (MiB)", "tree_rss", 1 / 1024), ("with engine, PSS (MiB)", "tree_pss", 1 / 1024),
            ("processes", "processes", 1.0)]
    for label, key, scale in rows:
        q, b = median("quillo", key) * scale, median("baseline", key) * scale
        print(f"{label:28}{q:12.1f}{b:12.1f}{q / b if b else float('nan'):8.2f}")
    print(f"target: within {TARGET_RATIO}x of the baseline on time and memory")


if __name__ == "__main__":
    main()
