// The launch screen in Chromium: it replaces itself with the home URL, or
// shows the offline notice until the engine reports the machine online.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { fixture, homeUrl, launchBrowser, launchScreen, launchUrl, servedContext } from "./harness.mjs";

const table = {
  [launchUrl]: { body: launchScreen },
  [homeUrl]: { body: fixture("home.html") },
};

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// Opens the launch screen as the first entry of a fresh tab's history, as
// the main window does, so "back" has only what the page leaves behind.
async function open(contextOptions = {}, setup = async () => {}) {
  const served = await servedContext(browser, table, contextOptions);
  const page = await served.context.newPage();
  await setup(page);
  await page.evaluate((url) => location.replace(url), launchUrl);
  return { ...served, page };
}

function launchRequests(requests) {
  return requests.filter((url) => url === launchUrl).length;
}

// Replaced, not pushed: the launch screen is not in the history any more.
async function assertNothingToGoBackTo(page) {
  assert.equal(await page.evaluate(() => history.length), 1);
  assert.equal(await page.goBack(), null);
  assert.equal(page.url(), homeUrl);
}

describe("launch screen", () => {
  test("online: replaces itself with the home URL, leaving nothing to go back to", async () => {
    const { context, page, requests, stray } = await open();
    await page.waitForURL(homeUrl);
    await page.locator("#home").waitFor();
    await assertNothingToGoBackTo(page);
    assert.equal(launchRequests(requests), 1);
    assert.deepEqual(stray, []);
    await context.close();
  });

  test("offline: shows the notice as an alert, then goes on by itself when online", async () => {
    const { context, page, requests, stray } = await open({ offline: true });
    await page.waitForURL(launchUrl);
    const alert = page.getByRole("alert");
    await alert.waitFor({ state: "visible" });
    assert.equal(await alert.getAttribute("id"), "offline");
    assert.equal(await alert.locator("h1").textContent(), "You're offline");
    assert.equal(await alert.locator("p").textContent(),
      "Plenora needs the internet. It opens by itself as soon as you're back online.");
    const retry = page.getByRole("button", { name: "Try again" });
    assert.equal(await retry.getAttribute("type"), "button");
    assert.equal(page.url(), launchUrl);
    assert.deepEqual(requests, [launchUrl]);

    await context.setOffline(false);
    await page.waitForURL(homeUrl);
    await page.locator("#home").waitFor();
    await assertNothingToGoBackTo(page);
    assert.deepEqual(stray, []);
    await context.close();
  });

  // An alert shown while the page still loads is not announced: the button takes
  // the focus and is read with the notice, as the accessibility tree has it.
  test("offline: \"Try again\" takes the focus, described by the heading and sentence", async () => {
    const { context, page } = await open({ offline: true });
    await page.getByRole("alert").waitFor({ state: "visible" });
    assert.equal(await page.evaluate(() => document.activeElement.id), "retry");
    const cdp = await context.newCDPSession(page);
    const { root } = await cdp.send("DOM.getDocument");
    const { nodes } = await cdp.send("Accessibility.queryAXTree",
      { nodeId: root.nodeId, accessibleName: "Try again", role: "button" });
    assert.equal(nodes.length, 1);
    assert.equal(nodes[0].description?.value,
      "You're offline Plenora needs the internet. It opens by itself as soon as you're back online.");
    assert.equal(nodes[0].properties.find((p) => p.name === "focused")?.value.value, true);
    await context.close();
  });

  test("\"Try again\" navigates even while the engine reports offline", async () => {
    const { context, page, requests } = await open({ offline: true });
    await page.getByRole("alert").waitFor({ state: "visible" });
    await page.getByRole("button", { name: "Try again" }).click();
    await page.waitForURL(homeUrl);
    assert.ok(requests.includes(homeUrl));
    assert.equal(await page.evaluate(() => navigator.onLine), false);
    await assertNothingToGoBackTo(page);
    await context.close();
  });

  // Only an online flag of exactly false holds the page back.
  for (const [name, value] of [["no online flag at all", undefined], ["a null online flag", null]]) {
    test(`${name} counts as online`, async () => {
      const { context, page } = await open({}, (p) =>
        p.addInitScript((flag) => {
          Object.defineProperty(Navigator.prototype, "onLine", { get: () => flag, configurable: true });
        }, value));
      await page.waitForURL(homeUrl);
      await context.close();
    });
  }

  test("draws the mark over 1 s, the cross bar .45 s later; reduced motion shows it complete", async () => {
    const drawing = async (reducedMotion) => {
      const { context, page } = await open({ offline: true, reducedMotion });
      await page.getByRole("alert").waitFor({ state: "visible" });
      const result = await page.evaluate(() => ({
        width: document.querySelector("svg").getBoundingClientRect().width,
        hidden: document.querySelector("svg").getAttribute("aria-hidden"),
        offsets: [...document.querySelectorAll("path")].map((p) => getComputedStyle(p).strokeDashoffset),
        animations: document.getAnimations().map((a) => {
          const t = a.effect.getTiming();
          // A CSS animation carries its timing function on its keyframes.
          const easing = getComputedStyle(a.effect.target).animationTimingFunction;
          return { duration: t.duration, delay: t.delay, easing, fill: t.fill };
        }),
      }));
      await context.close();
      return result;
    };

    const moving = await drawing("no-preference");
    assert.equal(moving.width, 84);
    assert.equal(moving.hidden, "true");
    const easing = "cubic-bezier(0.2, 0.7, 0.2, 1)";
    assert.deepEqual(moving.animations, [
      { duration: 1000, delay: 0, easing, fill: "forwards" },
      { duration: 1000, delay: 450, easing, fill: "forwards" },
    ]);

    const still = await drawing("reduce");
    assert.deepEqual(still.animations, []);
    assert.deepEqual(still.offsets, ["0px", "0px"]);
  });

  test("follows the system colour scheme", async () => {
    const expected = {
      light: { bg: "rgb(247, 246, 251)", ink: "rgb(29, 39, 71)", muted: "rgb(86, 93, 122)" },
      dark: { bg: "rgb(20, 21, 27)", ink: "rgb(242, 242, 247)", muted: "rgb(166, 169, 188)" },
    };
    for (const [colorScheme, colours] of Object.entries(expected)) {
      const { context, page } = await open({ offline: true, colorScheme });
      await page.getByRole("alert").waitFor({ state: "visible" });
      const seen = await page.evaluate(() => {
        const style = (selector) => getComputedStyle(document.querySelector(selector));
        return {
          bg: style("body").backgroundColor,
          ink: style("body").color,
          muted: style("p").color,
          buttonBg: style("button").backgroundColor,
          buttonText: style("button").color,
        };
      });
      assert.deepEqual(seen, { ...colours, buttonBg: colours.ink, buttonText: colours.bg }, colorScheme);
      await context.close();
    }
  });
});
