// Benchmark: ns per URL for our parser (build/bench/bench-url) and Node's URL
// on the same corpus in the same run: the suite's valid inputs and realistic
// navigation URLs. Usage: node bench/url/bench.mjs [path to bench-url]
import { spawnSync } from "node:child_process";
import { readFileSync, writeFileSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..", "..");
const binary = process.argv[2] ?? join(root, "build", "bench", "bench-url");

const suite = JSON.parse(readFileSync(join(root, "tests/data/wpt-url/urltestdata.json"), "utf8"))
  .filter((c) => typeof c === "object" && !c.failure)
  .map((c) => ({ input: c.input, base: c.base ?? null }));
const navigation = readFileSync(join(here, "navigation-urls.txt"), "utf8").split("\n")
  .filter((l) => l !== "" && !l.startsWith("#")).map((input) => ({ input, base: null }));
const corpus = [...suite, ...navigation];

// Length-prefixed records, lengths in UTF-8 bytes.
const parts = [];
for (const { input, base } of corpus) {
  const i = Buffer.from(input, "utf8"), b = base === null ? null : Buffer.from(base, "utf8");
  parts.push(Buffer.from(`${i.length} ${b === null ? -1 : b.length}\n`), i);
  if (b !== null) parts.push(b);
}
const file = join(mkdtempSync(join(tmpdir(), "bench-url-")), "corpus");
writeFileSync(file, Buffer.concat(parts));

function nodeNsPerUrl(rounds = 20) {
  let sink = 0, best = Infinity;
  for (let round = 0; round < rounds; ++round) {
    const start = process.hrtime.bigint();
    for (let k = 0; k < 10; ++k) {
      for (const { input, base } of corpus) {
        try { sink += (base === null ? new URL(input) : new URL(input, base)).href.length; } catch {}
      }
    }
    best = Math.min(best, Number(process.hrtime.bigint() - start) / (10 * corpus.length));
  }
  return { best, sink };
}

const ours = spawnSync(binary, [file], { encoding: "utf8" });
if (ours.status !== 0) { console.error(ours.stderr || `cannot run ${binary}`); process.exit(1); }
const result = JSON.parse(ours.stdout);
const node = nodeNsPerUrl();
console.log(`url: ${corpus.length} URLs (${suite.length} from the suite, ${navigation.length} navigation URLs)`);
console.log(`url: plenora  ${result.ns_per_url.toFixed(1)} ns/URL`);
console.log(`url: node ${process.versions.node} URL  ${node.best.toFixed(1)} ns/URL`);
console.log(`url: ratio plenora/node = ${(result.ns_per_url / node.best).toFixed(2)} (below 1 is faster)`);
console.log(`url: heap allocations per ASCII URL parse: ${result.allocations_per_ascii_url.toFixed(2)} ` +
            `(most ${result.most_allocations}; the result's own string is 1; IDNA hosts left out)`);
