// Differential test: runs every case of url_pattern_cases.json, and cases
// generated from a fixed seed, through the reference URL pattern
// implementation and through the C++ one (the executable given as the first
// argument), and fails on any difference in the compiled components, in
// whether a pattern compiles, or in any match.
// A case with "expected" is one where the reference still follows an older
// rule of the standard (its "why" says which): ours must give the members
// listed there instead; "error": true means the pattern must not compile.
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

// Patterns and URLs put together from pieces of pattern syntax and URL
// text, from a fixed seed, so that every run checks the same cases.
function generated(count) {
  let seed = 20261216;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const pick = (a) => a[Math.floor(random() * a.length)];
  const join = (pieces, most) => {
    let s = '';
    for (let n = 1 + Math.floor(random() * most); n > 0; --n) s += pick(pieces);
    return s;
  };
  const pathPieces = ['/', 'a', 'b', '.', '-', ':x', ':y', ':z', '*', '(\\d+)', '(.*)', '([a-c]+)', '{', '}', '?', '+',
    '\\:', '%20', ' ', '\u00e9', '..', '=', '&', '@'];
  const hostPieces = ['a', 'b', '.', '-', ':h', '*', '{', '}', '?', 'example', 'com', '(x|y)'];
  const paths = ['/', '/a', '/a/b', '/ab', '/a.b', '/12', '/a/12', '/a-b', '/x/y/z', '/aa/bb/cc', '/a%20b', '/\u00e9',
    '/a=b&c', '/a.b.c'];
  const hosts = ['a.com', 'a.example.com', 'b.a.example.com', 'example.com', 'x.com', 'ab-c.com'];
  const out = [];
  for (let i = 0; i < count; ++i) {
    const kind = random();
    let pattern;
    if (kind < 0.4) pattern = { pathname: join(pathPieces, 7) };
    else if (kind < 0.6) pattern = { hostname: join(hostPieces, 6) };
    else if (kind < 0.8) pattern = { search: join(pathPieces, 5), hash: join(pathPieces, 3) };
    else pattern = 'https://' + join(hostPieces, 4) + join(pathPieces, 5) + (random() < 0.3 ? '?' + join(pathPieces, 3) : '');
    const inputs = [];
    for (let j = 0; j < 4; ++j)
      inputs.push(['https://' + pick(hosts) + pick(paths) + (random() < 0.5 ? '?' + pick(paths).slice(1) : '') +
        (random() < 0.3 ? '#' + pick(paths).slice(1) : '')]);
    inputs.push([{ pathname: pick(paths), hostname: pick(hosts) }]);
    out.push({ pattern, inputs, ignoreCase: random() < 0.2 });
  }
  return out;
}

const cases = [...JSON.parse(readFileSync(join(here, 'url_pattern_cases.json'), 'utf8')), ...generated(1500)];
const run = spawnSync(process.argv[2], [], {
  input: cases.map((c) => JSON.stringify(c)).join('\n') + '\n',
  maxBuffer: 1 << 28,
});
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
  const pick = (v) => (c.expected ? Object.fromEntries(Object.keys(c.expected).map((k) => [k, v[k] ?? null])) : v);
  const want = canonical(c.expected ?? reference(c));
  const got = canonical(pick(actual[i]));
  if (want !== got) {
    ++failed;
    console.error(`case ${i}: ${JSON.stringify(c)}\n  ${c.expected ? 'expected' : 'reference'}: ${want}\n  ours:      ${got}`);
  }
});
console.log(`url pattern cases: ${cases.length - failed} agree, ${failed} differ`);
process.exit(failed ? 1 : 0);
