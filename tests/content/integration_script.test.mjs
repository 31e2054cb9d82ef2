// The integration script in Chromium: the frozen marker and the reload, back
// and forward shortcuts, injected at document start into every frame.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { composedScript, fixture, launchBrowser, servedContext } from "./harness.mjs";

const site = "https://site.test";
const table = {
  [`${site}/shortcuts.html`]: { body: fixture("shortcuts.html") },
  [`${site}/frame-host.html`]: { body: fixture("frame-host.html") },
  // The frame is the shortcuts page again, on another origin of the same site.
  ["https://frames.site.test/shortcuts.html"]: { body: fixture("shortcuts.html") },
};

const platforms = {
  windows: { platform: "Win32", userAgent: "Mozilla/5.0 (Windows NT 10.0; Win64; x64)" },
  mac: { platform: "MacIntel", userAgent: "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)" },
};

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// A context whose every document gets the navigator's platform strings
// emulated, then the integration script, before any script of its own.
async function desktopContext(navigatorStrings = platforms.windows, version = "1.0.0") {
  const served = await servedContext(browser, table);
  await served.context.addInitScript(({ platform, userAgent }) => {
    Object.defineProperty(Navigator.prototype, "platform", { get: () => platform, configurable: true });
    Object.defineProperty(Navigator.prototype, "userAgent", { get: () => userAgent, configurable: true });
  }, navigatorStrings);
  await served.context.addInitScript({ content: composedScript(version) });
  return served.context;
}

// shortcuts.html with history one, two, three, standing on two, so that
// both back and forward have somewhere to go.
async function pageInHistory(context) {
  const page = await context.newPage();
  await page.goto(`${site}/shortcuts.html#one`);
  await page.evaluate(async () => {
    const settled = (move) => new Promise((done) => {
      addEventListener("hashchange", done, { once: true });
      move();
    });
    await settled(() => { location.hash = "two"; });
    await settled(() => { location.hash = "three"; });
    await settled(() => history.back());
  });
  return page;
}

async function focus(page, target) {
  if (target === "body") await page.evaluate(() => document.activeElement?.blur());
  else await page.locator(target).focus();
}

const hashAfter = { back: "#one", forward: "#three", reload: "#two", none: "#two" };

// Presses keys on target and checks what the script did: the action, and
// that the page's own listener got the key with the default action
// cancelled exactly when the script took it.
async function checkShortcut(context, { keys, target = "body", expect }) {
  const page = await pageInHistory(context);
  await focus(page, target);
  const label = `${keys} on ${target}`;
  if (expect === "reload") {
    await Promise.all([page.waitForEvent("load", { timeout: 5000 }), page.keyboard.press(keys)]);
  } else {
    await page.keyboard.press(keys);
    if (expect !== "none")
      await page.waitForFunction((hash) => location.hash === hash, hashAfter[expect], { timeout: 5000 });
  }
  const seen = await page.evaluate(() => ({
    loads: sessionStorage.loads,
    hash: location.hash,
    last: JSON.parse(sessionStorage.keys || "[]").at(-1),
  }));
  assert.equal(seen.loads, expect === "reload" ? "2" : "1", label);
  assert.equal(seen.hash, hashAfter[expect], label);
  assert.ok(seen.last, `${label}: the page's listener got no key`);
  assert.equal(seen.last.prevented, expect !== "none", label);
  await page.close();
}

describe("desktop marker", () => {
  test("is frozen, read-only, hidden from enumeration and holds the version", async () => {
    for (const version of ["1.0.0", "2.1.0-beta.2+build.7"]) {
      const context = await desktopContext(platforms.windows, version);
      const page = await context.newPage();
      await page.goto(`${site}/shortcuts.html`);
      const seen = await page.evaluate((version) => {
        const name = "__PLENORA_DESKTOP__";
        const marker = window[name];
        const descriptor = Object.getOwnPropertyDescriptor(window, name);
        const strictError = (attempt) => {
          try { attempt(); return "none"; } catch (e) { return e.constructor.name; }
        };
        const strict = [
          () => { "use strict"; window[name] = { version: "9.9.9" }; },
          () => { "use strict"; delete window[name]; },
          () => { "use strict"; marker.version = "9.9.9"; },
          () => { "use strict"; marker.extra = 1; },
          () => { Object.defineProperty(window, name, { value: {} }); },
        ].map(strictError);
        window[name] = { version: "9.9.9" };  // sloppy mode: silently ignored
        let inForIn = false;
        for (const key in window) if (key === name) inForIn = true;
        return {
          version: marker.version,
          frozen: Object.isFrozen(marker),
          ownNames: Object.getOwnPropertyNames(marker),
          plain: Object.getPrototypeOf(marker) === Object.prototype,
          attributes: {
            writable: descriptor.writable,
            enumerable: descriptor.enumerable,
            configurable: descriptor.configurable,
            accessor: "get" in descriptor || "set" in descriptor,
          },
          inKeys: Object.keys(window).includes(name),
          inForIn,
          strict,
          unchanged: window[name] === marker && marker.version === version,
        };
      }, version);
      assert.deepEqual(seen, {
        version,
        frozen: true,
        ownNames: ["version"],
        plain: true,
        attributes: { writable: false, enumerable: false, configurable: false, accessor: false },
        inKeys: false,
        inForIn: false,
        strict: ["TypeError", "TypeError", "TypeError", "TypeError", "TypeError"],
        unchanged: true,
      }, version);
      await context.close();
    }
  });

  test("a second run in the same document adds nothing", async () => {
    const context = await desktopContext();
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto(`${site}/shortcuts.html#one`);
    await page.evaluate(async () => {
      for (const hash of ["two", "three"]) {
        await new Promise((done) => {
          addEventListener("hashchange", done, { once: true });
          location.hash = hash;
        });
      }
      window.firstMarker = window.__PLENORA_DESKTOP__;
      const back = History.prototype.back;
      window.backs = 0;
      History.prototype.back = function () { window.backs += 1; return back.call(this); };
    });
    await page.addScriptTag({ content: composedScript("2.0.0") });
    await page.keyboard.press("Alt+ArrowLeft");
    await page.waitForFunction(() => location.hash === "#two");
    const seen = await page.evaluate(() => ({
      backs: window.backs,
      same: window.__PLENORA_DESKTOP__ === window.firstMarker,
      version: window.__PLENORA_DESKTOP__.version,
    }));
    assert.deepEqual(seen, { backs: 1, same: true, version: "1.0.0" });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("a frame gets a marker and shortcuts of its own", async () => {
    const context = await desktopContext();
    const page = await context.newPage();
    await page.goto(`${site}/frame-host.html`);
    const frame = page.frame({ url: "https://frames.site.test/shortcuts.html" });
    await frame.waitForLoadState();
    const own = await frame.evaluate(() => ({
      nested: window.top !== window,
      version: Object.getOwnPropertyDescriptor(window, "__PLENORA_DESKTOP__")?.value.version,
    }));
    assert.deepEqual(own, { nested: true, version: "1.0.0" });

    // Reload while the frame has the focus reloads the frame's document only.
    // The frame is of another origin on the same site, so it has storage.
    await frame.locator("#plain").focus();
    const reloaded = page.waitForEvent("framenavigated", { predicate: (f) => f === frame, timeout: 5000 });
    await page.keyboard.press("Control+r");
    await reloaded;
    await frame.waitForLoadState();
    assert.equal(await frame.evaluate(() => sessionStorage.loads), "2");
    assert.equal(await page.evaluate(() => sessionStorage.loads), "1");
    const last = await frame.evaluate(() => JSON.parse(sessionStorage.keys).at(-1));
    assert.deepEqual(last, { key: "r", prevented: true });
    await context.close();
  });
});

describe("shortcuts", () => {
  const windows = [
    { keys: "Control+r", expect: "reload" },
    { keys: "Control+R", expect: "reload" },  // Caps Lock: an upper-case key without Shift
    { keys: "Control+Meta+r", expect: "reload" },
    { keys: "Control+Shift+R", expect: "none" },
    { keys: "Control+Alt+r", expect: "none" },
    { keys: "Meta+r", expect: "none" },
    { keys: "r", expect: "none" },
    { keys: "Alt+ArrowLeft", expect: "back" },
    { keys: "Alt+ArrowRight", expect: "forward" },
    { keys: "Alt+Shift+ArrowLeft", expect: "back" },
    { keys: "Control+Alt+ArrowLeft", expect: "back" },
    { keys: "ArrowLeft", expect: "none" },
    { keys: "Control+ArrowLeft", expect: "none" },
    { keys: "Meta+BracketLeft", expect: "none" },
    // Reload is taken in a field too; back and forward are left to editable targets.
    { keys: "Control+r", target: "#text", expect: "reload" },
    { keys: "Control+r", target: "#rich", expect: "reload" },
    ...["#text", "#area", "#choice", "#check", "#push", "#rich"].map((target) =>
      ({ keys: "Alt+ArrowLeft", target, expect: "none" })),
    { keys: "Alt+ArrowRight", target: "#text", expect: "none" },
    // Neither a button element nor a focusable div is editable.
    { keys: "Alt+ArrowLeft", target: "#button", expect: "back" },
    { keys: "Alt+ArrowLeft", target: "#plain", expect: "back" },
    // A field in a shadow tree: the window's listener sees the shadow host.
    { keys: "Alt+ArrowLeft", target: "#host input", expect: "back" },
    // Capturing at the window sees keys that the page stops from bubbling.
    { keys: "Alt+ArrowLeft", target: "#sealed", expect: "back" },
    { keys: "Control+r", target: "#sealed", expect: "reload" },
  ];
  const mac = [
    { keys: "Meta+r", expect: "reload" },
    { keys: "Meta+R", expect: "reload" },
    { keys: "Meta+Control+r", expect: "reload" },
    { keys: "Meta+r", target: "#text", expect: "reload" },
    { keys: "Control+r", expect: "none" },
    { keys: "Meta+Shift+R", expect: "none" },
    { keys: "Meta+Alt+r", expect: "none" },
    { keys: "Meta+BracketLeft", expect: "back" },
    { keys: "Meta+BracketRight", expect: "forward" },
    { keys: "Meta+Alt+BracketLeft", expect: "back" },
    { keys: "Alt+ArrowLeft", expect: "none" },
    { keys: "Alt+ArrowRight", expect: "none" },
    { keys: "Meta+BracketLeft", target: "#text", expect: "none" },
  ];

  for (const [name, cases] of [["windows", windows], ["mac", mac]]) {
    test(`${name} bindings`, async () => {
      const context = await desktopContext(platforms[name]);
      for (const c of cases) await checkShortcut(context, c);
      await context.close();
    });
  }

  // Which bindings apply: "mac" anywhere in the platform string, in any case;
  // the user agent only when the platform string is empty.
  test("the platform decides the bindings", async () => {
    const cases = [
      { platform: "MacIntel", userAgent: "", mac: true },
      { platform: "macOS", userAgent: "", mac: true },
      { platform: "Win32", userAgent: "Mozilla/5.0 (Macintosh)", mac: false },
      { platform: "Linux x86_64", userAgent: "", mac: false },
      { platform: "", userAgent: "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", mac: true },
      { platform: "", userAgent: "Mozilla/5.0 (X11; Linux x86_64)", mac: false },
      { platform: "", userAgent: "", mac: false },
    ];
    for (const c of cases) {
      const context = await desktopContext(c);
      await checkShortcut(context, { keys: "Meta+BracketLeft", expect: c.mac ? "back" : "none" });
      await checkShortcut(context, { keys: "Alt+ArrowLeft", expect: c.mac ? "none" : "back" });
      await context.close();
    }
  });
});
