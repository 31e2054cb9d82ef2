// Differential test: url-probe against Node's built-in URL (which follows the
// WHATWG URL Standard) on the suite's inputs, mutations of them and of typical
// navigation URLs. Every difference is a bug in one of the two; the classes we
// have investigated are listed in KNOWN with their verdict, anything else fails.
//
//   node differential.mjs <url-probe> <urltestdata.json> [mutations per seed]
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";

const [probe, suitePath, perSeedArg] = process.argv.slice(2);
const perSeed = Number(perSeedArg ?? 40);
const FIELDS = ["href", "origin", "protocol", "username", "password", "host", "hostname",
                "port", "pathname", "search", "hash"];

// Investigated classes of difference. Each `adjust` takes Node's answer and
// returns what it would be without that bug (or null where it does not apply);
// a difference is explained when the adjustments together turn Node's answer
// into ours. `verdict` records whose bug it is and why.
const KNOWN = [
  {
    name: "\"^\" in a path",
    verdict: "Node 20 (ada 2.9) predates \"^\" joining the path percent-encode set; the suite " +
             "encodes it (its cases of every printable character in the paths of \"foo://host/\" " +
             "and \"wss://host/\" give \"%5E\"). Node's bug.",
    adjust: (c, node) => {
      if (node.failure || !node.pathname.startsWith("/") || !node.pathname.includes("^")) return null;
      const pathname = node.pathname.replaceAll("^", "%5E");
      return { ...node, pathname, href: node.href.replace(node.pathname, () => pathname) };
    },
  },
  {
    name: "spaces ending an opaque path before a query or fragment",
    verdict: "Node 20 (ada 2.9) keeps them; the suite (\"non-special:opaque  ?hi\" -> " +
             "\"non-special:opaque?hi\") drops them, as we do. Node's bug.",
    adjust: (c, node) => {
      if (node.failure || node.pathname.startsWith("/") || !/ $/.test(node.pathname) ||
          (node.search === "" && node.hash === "" && !/[?#]/.test(node.href))) return null;
      const pathname = node.pathname.replace(/ +$/, "");
      return { ...node, pathname, href: node.href.replace(node.pathname, () => pathname) };
    },
  },
  {
    name: "input with a \"#\" after its start, against a base with an opaque path",
    verdict: "Node 20 (ada 2.9) resolves it (\"h@#m\" against \"about:blank\" gives " +
             "\"about:blank/h@#m\"); the Standard's no scheme state fails unless the input " +
             "begins with \"#\". Node's bug.",
    adjust: (c, node) => {
      if (node.failure || c.base === null || !c.input.includes("#")) return null;
      const base = new URL(c.base);
      const opaque = !base.pathname.startsWith("/") && base.host === "" && !c.base.includes(":/");
      return opaque && !/^[\u0000-\u0020]*#/.test(c.input.replace(/[\t\n\r]/g, "")) &&
             !/^[a-zA-Z][a-zA-Z0-9+.-]*:/.test(c.input.replace(/[\t\n\r]/g, "").trimStart())
        ? { failure: true } : null;
    },
  },
  {
    name: "dot segments left in a path",
    verdict: "Node 20 (ada 2.9) sometimes skips path normalisation (\"http://example.com/foo/.m:443/a/./b/../c\" " +
             "keeps \"./b/../\"); the Standard's path state removes every \".\" and \"..\" segment. Node's bug.",
    adjust: (c, node) => {
      if (node.failure || !node.pathname.startsWith("/")) return null;
      const segments = node.pathname.slice(1).split("/");
      if (!segments.some((s) => isDot(s) || isDoubleDot(s))) return null;
      const path = [];
      segments.forEach((s, i) => {
        const last = i === segments.length - 1;
        const driveLetter = node.protocol === "file:" && path.length === 1 && /^[a-z]:$/i.test(path[0]);
        if (isDoubleDot(s)) { if (!driveLetter) path.pop(); if (last) path.push(""); }
        else if (isDot(s)) { if (last) path.push(""); }
        else path.push(s);
      });
      const pathname = path.length === 0 ? "" : "/" + path.join("/");
      return { ...node, pathname, href: node.href.replace(node.pathname, () => pathname) };
    },
  },
  {
    name: "a path that ends in \"..\" after its segments are gone",
    verdict: "Node 20 (ada 2.9) gives an empty path for \"h:/..\" or \"x://h/a/../..\"; the Standard's " +
             "path state appends an empty segment after a final \"..\", so the path is \"/\". Node's bug.",
    adjust: (c, node) => {
      if (node.failure || node.pathname !== "") return null;
      const path = c.input.replace(/[\t\n\r]/g, "").replace(/[?#].*$/s, "").replace(/[\u0000-\u0020]+$/, "");
      if (!/\/(\.|%2e)(\.|%2e)$/i.test(path)) return null;
      // With an empty path, the path's place is the first "?" or "#" (the authority has none).
      const rest = node.href.slice(node.protocol.length).search(/[?#]/);
      const at = rest < 0 ? node.href.length : node.protocol.length + rest;
      return { ...node, pathname: "/", href: node.href.slice(0, at) + "/" + node.href.slice(at) };
    },
  },
  {
    name: "the Bidi rule (RFC 5893) in labels with right-to-left text or Arabic digits",
    verdict: "Node 20's own IDNA code accepts labels that break RFC 5893: an Arabic-Indic digit " +
             "(class AN) beginning a label (\"\\u0661\") or inside a left-to-right one " +
             "(\"co\\u0661\"), a Hebrew letter inside a left-to-right label (\"examp\\u05d0\"); " +
             "ICU 72's CheckBidi refuses them (UIDNA_ERROR_BIDI), as UTS #46 asks. Node's bug; the " +
             "suite's one Bidi case that ICU 72 gets wrong (\"1.\\u064a\") is listed in wpt_test.cpp.",
    adjust: (c, node, ours) => {
      if (node.failure || !RTL.test(c.input)) return null;
      if (ours.failure && node.hostname.includes("xn--")) return { failure: true };
      // A blob URL's origin comes from the URL in its path.
      if (ours.origin === "null" && node.origin.includes("xn--")) return { ...node, origin: "null" };
      return null;
    },
  },
  {
    name: "an ACE label that is not valid Punycode or decodes to ASCII only",
    verdict: "Node 20 (ada 2.9) accepts \"xn--ab--\", \"xn--a-\" or \"xn--pokxncvksa+b-\" as a host; UTS #46 " +
             "records an error for an \"xn--\" label whose Punycode does not decode or decodes to " +
             "nothing but ASCII, and ICU refuses it (UIDNA_ERROR_PUNYCODE, UIDNA_ERROR_INVALID_ACE_LABEL). " +
             "Node's bug.",
    adjust: (c, node, ours) =>
      !node.failure && ours.failure && node.hostname.split(".").some((l) => l.startsWith("xn--"))
        ? { failure: true } : null,
  },
  {
    name: "\"..\" after a first file path segment that begins like a drive letter",
    verdict: "Node 20 (ada 2.9) keeps \"e:65535xample.org\" when a later \"..\" should remove it, as if it " +
             "were a drive letter; the Standard's shorten keeps only a segment that is exactly a " +
             "normalized drive letter (\"e:\"). Node's bug.",
    adjust: (c, node) => {
      if (node.failure || node.protocol !== "file:" || !c.input.includes("..")) return null;
      // Node's answer with that first segment gone, as the ".." should have done.
      const kept = node.pathname.match(/^\/[a-zA-Z]:[^/]+/);
      if (kept === null) return null;
      const pathname = node.pathname.slice(kept[0].length) || "/";
      return { ...node, pathname, href: node.href.replace(node.pathname, () => pathname) };
    },
  },
];

// Right-to-left letters and Arabic digits, raw or percent-encoded as UTF-8.
const RTL = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufeff]|%D[6-9A-F]%[89AB]|%E0%A[0-3]/i;
const isDot = (s) => s === "." || s.toLowerCase() === "%2e";
const isDoubleDot = (s) => ["..", ".%2e", "%2e.", "%2e%2e"].includes(s.toLowerCase());

// --- Inputs -------------------------------------------------------------------

let state = 0x9e3779b9;
function random(n) {  // xorshift32: the same inputs on every run
  state ^= state << 13; state >>>= 0;
  state ^= state >>> 17;
  state ^= state << 5; state >>>= 0;
  return state % n;
}
const pick = (list) => list[random(list.length)];

const PIECES = [":", "/", "//", "\\", "?", "#", "@", ":@", "[", "]", "%", "%2e", "%2E", ".", "..",
  "%41", "%00", "%zz", " ", "\t", "\n", "\u0000", "\u001f", "\u007f", "0x", "0", "1", "255",
  "256", "4294967295", "4294967296", "::", "::1", "1.2.3.4", "xn--", "xn--zca", "ß", "\u00e9",
  "\u0661", "\u200c", "\u200d", "\u0130", "\u03c2", "\u00ad", "\u200b", "\u05d0", "\u4e2d",
  "\u0301", "\uff21", "\u2488", "\ufe0f", "\u1e9e", "\u0627\u0644", "xn--mnchen-3ya", "%C3%A9", "%e2%80%8d", "\u3002", "\uff0e", "\ufffd", "\ud83d\ude00", "\ud800", "|",
  "C:", "c|", "localhost", "file:", "http:", "https:", "ws:", "ftp:", "blob:", "data:",
  "mailto:", "javascript:", "a+b-c.d:", "80", ":443", ":65535", ":65536", "^", "`", "{", "}",
  "'", "\"", "<", ">", "=", ";", ",", "&", "$", "+", "~", "!", "*", "(", ")"];

const NAVIGATION = [
  "https://plenora.com/", "https://www.plenora.com/app/home?tab=1#top",
  "https://agent.plenora.com/session/42?token=abc", "https://download.plenora.com/files/report.pdf",
  "http://plenora.com", "https://PLENORA.com:443/a/./b/../c", "https://user:pw@plenora.com/x",
  "https://plenora.com.evil.example/", "https://xn--plenra-wxa.com/", "https://plenöra.com/",
  "mailto:someone@example.com?subject=Hi", "tel:+1-555-0100", "sms:+15550100",
  "file:///home/user/report.pdf", "file:///C:/Users/a/b.txt", "about:blank", "about:srcdoc",
  "data:text/html,<p>hi</p>", "blob:https://plenora.com/6c5b1c1e-2d0f-4f7e-9a52-aa1b6f0d4e1f",
  "javascript:alert(1)", "plenora://callback?code=1", "http://127.0.0.1:8080/x",
  "http://[::1]:3000/", "http://0x7f.1/", "https://example.com/%7Euser/index.html",
  "https://example.com/search?q=a b&x=\u00e9", "ws://plenora.com/socket", "wss://agent.plenora.com:8443/",
  "ftp://files.example.com/pub/", "https://example.com/a?b#c#d", "//plenora.com/path", "/relative/path",
  "?only=query", "#only-fragment", "../up/one", "https://example.com\\back\\slash",
];
const BASES = [null, "https://plenora.com/app/page?x=1#y", "file:///C:/dir/file", "about:blank",
  "sc://host/a/b", "nonspecial:/p/q"];

function mutate(text) {
  const chars = Array.from(text);  // code points, though a piece may split a pair
  const at = random(chars.length + 1);
  switch (random(6)) {
    case 0: chars.splice(at, 0, pick(PIECES)); break;
    case 1: chars.splice(at, 1); break;
    case 2: chars.splice(at, 1, pick(PIECES)); break;
    case 3: { const len = random(4) + 1; chars.splice(at, 0, ...chars.slice(at, at + len)); break; }
    case 4: return text.slice(0, random(text.length + 1)) + pick(PIECES) + text.slice(random(text.length + 1));
    default: { const other = pick(NAVIGATION); return text.slice(0, at) + other.slice(random(other.length)); }
  }
  return chars.join("");
}

const suite = JSON.parse(readFileSync(suitePath, "utf8")).filter((c) => typeof c === "object");
const cases = [];
for (const c of suite) cases.push({ input: c.input, base: c.base ?? null });
for (const url of NAVIGATION) for (const base of BASES) cases.push({ input: url, base });
const seeds = [...suite.map((c) => c.input), ...NAVIGATION];
for (const seed of seeds) {
  for (let i = 0; i < perSeed; ++i) {
    let text = seed;
    const rounds = random(3) + 1;
    for (let r = 0; r < rounds; ++r) text = mutate(text);
    cases.push({ input: text, base: random(3) === 0 ? pick(BASES) : null });
  }
}

// --- Both parsers -------------------------------------------------------------

function nodeAnswer({ input, base }) {
  try {
    const url = base === null ? new URL(input) : new URL(input, base);
    return Object.fromEntries(FIELDS.map((f) => [f, url[f]]));
  } catch {
    return { failure: true };
  }
}

const lines = cases.map(({ input, base }) => JSON.stringify(base === null ? [input] : [input, base]));
const run = spawnSync(probe, [], { input: lines.join("\n") + "\n", maxBuffer: 1 << 30 });
if (run.status !== 0) {
  console.error(`url-probe exited with ${run.status} ${run.signal ?? ""}`);
  process.exit(1);
}
const answers = run.stdout.toString("utf8").split("\n").slice(0, -1).map((l) => JSON.parse(l));
if (answers.length !== cases.length) {
  console.error(`url-probe answered ${answers.length} of ${cases.length} lines`);
  process.exit(1);
}

const same = (a, b) => (a.failure || b.failure) ? !!a.failure === !!b.failure
                                                 : FIELDS.every((f) => a[f] === b[f]);
const perClass = new Map(KNOWN.map((k) => [k.name, 0]));
const unexplained = [];
for (let i = 0; i < cases.length; ++i) {
  const ours = answers[i];
  let node = nodeAnswer(cases[i]);
  if (same(ours, node)) continue;
  const used = [];
  for (const k of KNOWN) {
    const adjusted = k.adjust(cases[i], node, ours);
    if (adjusted !== null) { node = adjusted; used.push(k.name); }
  }
  if (used.length > 0 && same(ours, node)) {
    for (const name of used) perClass.set(name, perClass.get(name) + 1);
    // DIFFERENTIAL_SHOW=<part of a class name> prints that class's cases.
    if (process.env.DIFFERENTIAL_SHOW && used.some((n) => n.includes(process.env.DIFFERENTIAL_SHOW)))
      console.log(JSON.stringify({ ...cases[i], ours, node: nodeAnswer(cases[i]) }));
  }
  else unexplained.push({ ...cases[i], ours, node: nodeAnswer(cases[i]) });
}

console.log(`${cases.length} inputs compared`);
for (const [name, count] of perClass) console.log(`  known difference, ${count}x: ${name}`);
if (unexplained.length > 0) {
  console.log(`${unexplained.length} unexplained difference(s); the first:`);
  for (const d of unexplained.slice(0, 15)) console.log(JSON.stringify(d));
  process.exit(1);
}
