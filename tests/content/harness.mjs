// Shared set-up for the page tests: Debian's Chromium driven by
// playwright-core, with every request answered by page.route so that no
// request ever reaches a network.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run these tests through ctest`);
  return value;
}

export const homeUrl = required("PLENORA_HOME_URL");
export const launchScreen = readFileSync(required("PLENORA_PAGE"));
export const integrationScript = readFileSync(required("PLENORA_INTEGRATION_SCRIPT"), "utf8");

// Where the tests serve the launch screen; the program serves it on its own
// local origin, which the page never looks at.
export const launchUrl = "https://launch.test/index.html";

export function fixture(name) {
  return readFileSync(join(here, "fixtures", name));
}

export function composedScript(version = "1.0.0") {
  return integrationScript.split("__VERSION__").join(version);
}

function findChromium() {
  if (process.env.PLENORA_CHROMIUM) return process.env.PLENORA_CHROMIUM;
  return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: findChromium(),
    args: [
      "--disable-background-networking",
      "--disable-component-update",
      "--no-first-run",
      "--disable-sync",
      "--disable-gpu",
    ],
  });
}

// A browser context whose requests are answered from a table of URL to
// { body, type }. Anything else is refused and remembered in `stray`.
export async function servedContext(browser, table, options = {}) {
  const context = await browser.newContext(options);
  const requests = [];
  const stray = [];
  await context.route("**/*", async (route) => {
    const url = route.request().url();
    requests.push(url);
    const entry = table[url];
    if (!entry) {
      stray.push(url);
      await route.abort("addressunreachable");
      return;
    }
    await route.fulfill({ status: 200, contentType: entry.type ?? "text/html", body: entry.body });
  });
  return { context, requests, stray };
}
