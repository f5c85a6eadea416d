// Differential test of the URL parser against the reference implementation
// (whatwg-url). A seeded, deterministic corpus is built from the
// conformance inputs (tests/data), their mutations and random mixtures of characters that
// steer the parser into its corners; both parsers read it and every
// disagreement is reported. Exits non-zero on any mismatch.
//
//   node url_diff.mjs <url_tool>            run the comparison
//   node url_diff.mjs --corpus [count]      print the corpus as JSON lines
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { URL as ReferenceURL } from "whatwg-url";

const here = path.dirname(fileURLToPath(import.meta.url));
const FIELDS = ["href", "origin", "protocol", "username", "password", "host", "hostname", "port", "pathname",
  "search", "hash"];
const SEED = 0x5eed1e55;
const MUTATIONS_PER_INPUT = 12;
const RANDOM_CASES = 20000;
const SHOWN_MISMATCHES = 25;

// mulberry32: small, fast and the same on every machine.
function rng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Pieces that matter to the parser: delimiters, dot segments, percent
// sequences, host syntax, drive letters, controls and non-ASCII text that
// IDNA maps, rejects or checks for bidi and joiners. Only code points
// assigned long ago, so both sides' Unicode tables agree.
const PIECES = [
  "/", "//", "\\", "\\\\", ".", "..", "/./", "/../", "%2e", "%2E%2e", ".%2E", "%", "%%", "%zz", "%41", "%2f",
  "%00", "%25", "%c3%a9", "%ef%bf%bd", "%e2%98%83", "%ff", "@", ":", "::", "[", "]", "[::1]", "[1:2::3]",
  "[::ffff:1.2.3.4]", "[0:0:0:0:0:0:0:1]", "?", "#", "&", "=", ";", ",", "+", "$", "!", "*", "'", '"', "<", ">",
  "^", "`", "{", "}", "|", "~", " ", "  ", "\t", "\n", "\r", "\u0000", "\u0001", "\u001f", "\u007f", "0", "1",
  "09", "0x", "0x7f", "0X1", "255", "256", "4294967295", "4294967296", "1.2.3.4", "0300.0250.0.1", "1.2", "1.",
  "65535", "65536", "080", "a", "A", "z", "Z", "xn--", "xn--n3h", "XN--zca", "xn--a", "localhost", "LOCALHOST",
  "example", "EXAMPLE.com", "c:", "C|", "c", "|", "-", "_", "é", "É", "ß", "ﬀ", "☃", "💩", "\ufffd", "\u3002",
  "．", "Ｇｏ", "\u00ad", "\u200d", "\u200c", "\u0300", "א", "١", "٢", "日本", "ⅷ", "ǅ", "\u0378", "\ufdfa",
  "http:", "https:", "file:", "ws:", "wss:", "ftp:", "blob:", "data:", "mailto:", "tel:", "about:", "foo:",
  "non-spec:", "javascript:", "sc:", "web+x:",
];
const SCHEMES = ["", "http://", "https://", "HTTP://", "file:", "file://", "file:///", "FILE:\\\\", "ws://",
  "wss://", "ftp://", "blob:", "blob:https://", "data:", "mailto:", "tel:", "about:", "javascript:", "foo://",
  "foo:", "foo:/", "sc://", "non-spec:/.//", "http:", "https:", "//", "\\\\", "/", "?", "#", " "];
const BASES = [null, "http://example.org/foo/bar", "https://user:pw@example.com:8443/a/b/c?q#f", "file:///C:/dir/file",
  "file://host/share/x", "file:///tmp/a/b", "about:blank", "sc://host/p?q", "sc:opaque", "data:text/plain,x",
  "http://[::1]:8080/", "non-spec:/a/b", "mailto:x@y.z"];

function pick(r, list) { return list[Math.floor(r() * list.length)]; }

function mutate(r, s) {
  const cps = Array.from(s);
  const edits = 1 + Math.floor(r() * 3);
  for (let k = 0; k < edits; k++) {
    const at = Math.floor(r() * (cps.length + 1));
    const op = Math.floor(r() * 4);
    if (op === 0 && cps.length) cps.splice(Math.min(at, cps.length - 1), 1);
    else if (op === 1) cps.splice(at, 0, pick(r, PIECES));
    else if (op === 2 && cps.length) cps[Math.min(at, cps.length - 1)] = pick(r, PIECES);
    else cps.splice(at, 0, ...Array.from(pick(r, PIECES)));
  }
  return cps.join("");
}

function randomInput(r) {
  let s = pick(r, SCHEMES);
  const n = 1 + Math.floor(r() * 10);
  for (let i = 0; i < n; i++) s += pick(r, PIECES);
  return s;
}

function corpus(randomCount = RANDOM_CASES) {
  const data = JSON.parse(fs.readFileSync(path.join(here, "..", "data", "urltestdata.json"), "utf8"));
  const tests = data.filter((t) => typeof t === "object");
  const r = rng(SEED);
  const cases = [];
  for (const t of tests) {
    cases.push({ input: t.input, base: t.base });
    for (let i = 0; i < MUTATIONS_PER_INPUT; i++) {
      const base = r() < 0.25 ? pick(r, BASES) : t.base;
      cases.push({ input: mutate(r, t.input), base });
    }
  }
  for (let i = 0; i < randomCount; i++) cases.push({ input: randomInput(r), base: pick(r, BASES) });
  // JSON text cannot carry lone surrogates into UTF-8; mutations never make them, but be sure.
  return cases.filter((c) => c.input.isWellFormed() && (c.base === null || c.base.isWellFormed()));
}

function reference(c) {
  try {
    const u = c.base === null ? new ReferenceURL(c.input) : new ReferenceURL(c.input, c.base);
    return Object.fromEntries(FIELDS.map((f) => [f, u[f]]));
  } catch {
    return { failure: true };
  }
}

function builtin(c) {
  try {
    const u = c.base === null ? new URL(c.input) : new URL(c.input, c.base);
    return Object.fromEntries(FIELDS.map((f) => [f, u[f]]));
  } catch {
    return { failure: true };
  }
}

const USERINFO_FIELDS = new Set(["href", "username", "password"]);

// Two differences are set aside, and counted:
// - "opaque-path spaces": the shared conformance data drops spaces that end an
//   opaque path before a query or fragment ("sc:x  ?q" is "sc:x?q"); the
//   reference implementation percent-encodes the last of them instead. The
//   data is what the parser follows.
// - "astral user info": the reference implementation garbles a code point
//   beyond U+FFFF in the user name or password (it emits U+FFFD after it and
//   drops a later character); set aside only when the rest agrees and Node's
//   own URL class agrees with ours on every component.
function knownDifference(c, ours, theirs) {
  if (ours.failure || theirs.failure) return null;
  if (/[\u{10000}-\u{10FFFF}]/u.test(c.input) && (ours.username !== theirs.username || ours.password !== theirs.password) &&
      FIELDS.every((f) => USERINFO_FIELDS.has(f) || ours[f] === theirs[f])) {
    const node = builtin(c);
    if (!node.failure && FIELDS.every((f) => node[f] === ours[f])) return "astral user info";
  }
  const { protocol, pathname: spaced, href } = theirs;
  if (spaced.startsWith("/") || !href.startsWith(protocol + spaced) || !/[?#]/.test(href.slice((protocol + spaced).length)))
    return null;
  const pathname = spaced.replace(/( |%20)+$/, "");
  if (pathname === spaced) return null;
  const adjusted = { ...theirs, pathname, href: protocol + pathname + href.slice((protocol + spaced).length) };
  if (protocol === "blob:") adjusted.origin = builtinOrigin(pathname);
  return FIELDS.every((f) => adjusted[f] === ours[f]) ? "opaque-path spaces" : null;
}

// A blob URL's origin is that of the http(s) URL its path names.
function builtinOrigin(path) {
  try {
    const inner = new ReferenceURL(path);
    return inner.protocol === "http:" || inner.protocol === "https:" ? inner.origin : "null";
  } catch {
    return "null";
  }
}

function main() {
  const args = process.argv.slice(2);
  if (args[0] === "--corpus") {
    for (const c of corpus(args[1] ? Number(args[1]) : RANDOM_CASES)) process.stdout.write(JSON.stringify(c) + "\n");
    return 0;
  }
  if (args.length !== 1) {
    console.error("usage: node url_diff.mjs <url_tool> | --corpus [count]");
    return 2;
  }
  const cases = corpus();
  const run = spawnSync(args[0], [], {
    input: cases.map((c) => JSON.stringify(c)).join("\n") + "\n",
    maxBuffer: 1 << 30,
    encoding: "utf8",
  });
  if (run.status !== 0) {
    console.error(`[url_diff] ${args[0]} exited with ${run.status}: ${run.stderr}`);
    return 1;
  }
  const lines = run.stdout.split("\n").filter(Boolean);
  if (lines.length !== cases.length) {
    console.error(`[url_diff] ${lines.length} results for ${cases.length} cases`);
    return 1;
  }
  let mismatches = 0;
  const setAside = {};
  cases.forEach((c, i) => {
    const ours = JSON.parse(lines[i]);
    const theirs = reference(c);
    const same = ours.failure || theirs.failure ? !!ours.failure === !!theirs.failure
      : FIELDS.every((f) => ours[f] === theirs[f]);
    if (same) return;
    const known = knownDifference(c, ours, theirs);
    if (known) {
      setAside[known] = (setAside[known] ?? 0) + 1;
      return;
    }
    if (++mismatches <= SHOWN_MISMATCHES) {
      console.log(`mismatch: input ${JSON.stringify(c.input)} base ${JSON.stringify(c.base)}`);
      console.log(`  ours:      ${JSON.stringify(ours)}`);
      console.log(`  reference: ${JSON.stringify(theirs)}`);
    }
  });
  const aside = Object.entries(setAside).map(([k, n]) => `${n} ${k}`).join(", ") || "none";
  console.log(`[url_diff] ${cases.length} cases, ${mismatches} mismatches; set aside: ${aside}`);
  return mismatches === 0 ? 0 : 1;
}

process.exitCode = main();
