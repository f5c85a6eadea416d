#!/usr/bin/env bash
# Parses the URL differential corpus (tests/oracle/url_diff.mjs --corpus)
# with this parser (tests/parsers/url_tool.cpp, Release build in build/url-bench)
# and with Node.js's own URL class in the same run, and prints URLs per
# second for both and their ratio.
#   bench/url_bench.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-20}
build=build/url-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLO_GTK=OFF -DQUILLO_BENCH=OFF >/dev/null
cmake --build "$build" --target url_tool >/dev/null
corpus=$(mktemp)
trap 'rm -f "$corpus"' EXIT
node tests/oracle/url_diff.mjs --corpus > "$corpus"

"$build/tests/url_tool" --bench 1 < "$corpus" >/dev/null  # warm-up
ours=$("$build/tests/url_tool" --bench "$rounds" < "$corpus")
theirs=$(node - "$corpus" "$rounds" <<'JS'
const fs = require("node:fs");
const [file, rounds] = process.argv.slice(2);
const cases = fs.readFileSync(file, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l));
function round() {
  let sink = 0;
  for (const c of cases) {
    try {
      sink += (c.base === null ? new URL(c.input) : new URL(c.input, c.base)).href.length;
    } catch {
      sink += 1;
    }
  }
  return sink;
}
round();  // warm-up
const start = process.hrtime.bigint();
let sink = 0;
for (let r = 0; r < Number(rounds); r++) sink += round();
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
console.log(JSON.stringify({ urls: cases.length * Number(rounds), seconds, checksum: sink }));
JS
)
node - "$ours" "$theirs" <<'JS'
const [ours, theirs] = process.argv.slice(2).map((s) => JSON.parse(s));
const rate = (r) => r.urls / r.seconds;
const fmt = (n) => Math.round(n).toLocaleString("en-US");
console.log(`parses per side: ${ours.urls} (corpus of tests/oracle/url_diff.mjs, base parsed with each)`);
console.log(`quillo url_parse: ${fmt(rate(ours))} URLs/s`);
console.log(`Node.js ${process.version} URL: ${fmt(rate(theirs))} URLs/s`);
console.log(`ratio (quillo / Node.js): ${(rate(ours) / rate(theirs)).toFixed(2)}`);
JS
