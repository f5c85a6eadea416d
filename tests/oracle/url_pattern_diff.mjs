// Differential test: runs every case of url_pattern_cases.json through the
// reference URL pattern implementation and through the C++ one (the
// executable given as the first argument), and fails on any difference in
// the compiled components, in whether a pattern compiles, or in any match.
// Exits 77 (skipped) when the reference packages are not installed.
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
if (!existsSync(join(here, 'node_modules', 'urlpattern-polyfill'))) {
  console.log('reference packages not installed (npm ci in tests/oracle); skipping');
  process.exit(77);
}
const { URLPattern } = await import('urlpattern-polyfill/urlpattern');

const components = ['protocol', 'username', 'password', 'hostname', 'port', 'pathname', 'search', 'hash'];

function reference(c) {
  let pattern;
  try {
    const options = { ignoreCase: !!c.ignoreCase };
    pattern = typeof c.pattern === 'string'
      ? (c.base !== undefined ? new URLPattern(c.pattern, c.base, options) : new URLPattern(c.pattern, options))
      : new URLPattern(c.pattern, options);
  } catch {
    return { error: true };
  }
  const out = {};
  for (const k of components) out[k] = pattern[k];
  out.hasRegExpGroups = pattern.hasRegExpGroups;
  out.results = (c.inputs ?? []).map(([input, base]) => {
    const r = base !== undefined ? pattern.exec(input, base) : pattern.exec(input);
    if (!r) return null;
    const m = {};
    for (const k of components) {
      const groups = {};
      for (const [name, value] of Object.entries(r[k].groups)) groups[name] = value === undefined ? null : value;
      m[k] = { input: r[k].input, groups };
    }
    return m;
  });
  return out;
}

// JSON with sorted keys, so that member order does not count.
function canonical(v) {
  if (Array.isArray(v)) return `[${v.map(canonical).join(',')}]`;
  if (v && typeof v === 'object')
    return `{${Object.keys(v).sort().map((k) => `${JSON.stringify(k)}:${canonical(v[k])}`).join(',')}}`;
  return JSON.stringify(v);
}

const cases = JSON.parse(readFileSync(join(here, 'url_pattern_cases.json'), 'utf8'));
const run = spawnSync(process.argv[2], [], { input: cases.map((c) => JSON.stringify(c)).join('\n') + '\n' });
if (run.status !== 0) {
  console.error(`url_pattern_tool failed (status ${run.status}): ${run.stderr}`);
  process.exit(1);
}
const actual = run.stdout.toString().trim().split('\n').map((l) => JSON.parse(l));
if (actual.length !== cases.length) {
  console.error(`expected ${cases.length} answers, got ${actual.length}`);
  process.exit(1);
}
let failed = 0;
cases.forEach((c, i) => {
  const want = canonical(reference(c));
  const got = canonical(actual[i]);
  if (want !== got) {
    ++failed;
    console.error(`case ${i}: ${JSON.stringify(c)}\n  reference: ${want}\n  ours:      ${got}`);
  }
});
console.log(`url pattern cases: ${cases.length - failed} agree, ${failed} differ`);
process.exit(failed ? 1 : 0);
