// The tablet's page as a person meets it, through the browser's own touch and pen input: what a tap on a greyed control
// says, a finger that is held, what the tools leave of the picture on a tablet and a phone, upright and sideways, and a
// link that drops.

import { spawn } from "node:child_process";
import type { BrowserContextOptions, Page } from "@playwright/test";
import { showPage } from "./support/browser";
import type { Desktop } from "./support/desktop";
import { expect, test } from "./support/fixtures";
import type { Operator } from "./support/operator";
import { shareDisplay, videoStats } from "./support/stream";
import type { Tablet } from "./support/tablet";
import { until } from "./support/wait";

const TABLET = { viewport: { width: 1180, height: 820 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true };
const PHONE = { ...TABLET, viewport: { width: 390, height: 844 } };
const SIDEWAYS = { ...TABLET, viewport: { width: 844, height: 390 } };
/** As wide as a 16:9 display: the picture has no room to spare above it. */
const WIDE_TABLET = { ...TABLET, viewport: { width: 960, height: 540 }, deviceScaleFactor: 1 };

type Box = { x: number; y: number; width: number; height: number };

const overlaps = (a: Box, b: Box) =>
  a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

async function viewDisplay(tablet: Tablet, operator: Operator): Promise<void> {
  await tablet.pair(operator);
  await tablet.tap(await shareDisplay(operator));
  await videoStats(tablet);
}

async function boxOf(page: Page, selector: string): Promise<Box> {
  return (await page.locator(selector).boundingBox())!;
}

/** Touches the page as the browser's own touch screen does: each call gives every finger that is down. */
async function fingers(page: Page) {
  const browser = await page.context().newCDPSession(page);
  return (type: "touchStart" | "touchMove" | "touchEnd", touchPoints: { x: number; y: number; id?: number }[]) =>
    browser.send("Input.dispatchTouchEvent", { type, touchPoints });
}

/** xev over the whole display, and what it has printed. */
function eventTester(desktop: Desktop): { report: () => string; ready: Promise<unknown> } {
  let report = "";
  const tester = spawn("stdbuf", ["-oL", "xev", "-geometry", "1900x1000+0+0"], { env: desktop.env });
  tester.stdout.on("data", (data) => (report += data));
  return { report: () => report, ready: until("the event tester", () => desktop.findWindow("Event Tester")) };
}

test("a tap on a greyed control says why it can't be used", async ({ operator, newTablet }, info) => {
  const tablet = await newTablet(TABLET);
  await viewDisplay(tablet, operator);
  const { page } = tablet;
  const reasons = {
    Keyboard: "Remote control is turned off on the computer.",
    Draw: "Drawing is turned off on the computer.",
    // The page came over plain HTTP.
    "Use as webcam": "This browser offers its camera only to pages that it reached securely.",
  };
  for (const [name, why] of Object.entries(reasons)) {
    const control = page.getByRole("button", { name, exact: true });
    await expect(control).toHaveAttribute("aria-disabled", "true");
    const { x, y, width, height } = (await control.boundingBox())!;
    await page.touchscreen.tap(x + width / 2, y + height / 2);
    await expect(page.locator(".passing")).toHaveText(why);
  }
  await page.screenshot({ path: info.outputPath("tablet-barred.png") });

  await operator.invoke("set_drawing_enabled", { enabled: true });
  await expect(page.getByRole("button", { name: "Draw", exact: true })).not.toHaveAttribute("aria-disabled");
});

test("a held finger fills a ring, says when it has become a right click, and clicks so at its lift", async ({
  desktop,
  operator,
  newTablet,
}, info) => {
  const tablet = await newTablet(WIDE_TABLET);
  await viewDisplay(tablet, operator);
  await operator.invoke("set_input_enabled", { enabled: true });
  // Only now, as the approval brought Settings to the front.
  const tester = eventTester(desktop);
  await tester.ready;
  const { page } = tablet;
  const picture = await boxOf(page, ".picture");
  const at = { x: Math.round(picture.x + picture.width / 2), y: Math.round(picture.y + picture.height / 2) };

  const touch = await fingers(page);
  await touch("touchStart", [at]);
  await expect(page.locator(".hold")).toBeVisible();
  await expect(page.getByText("Right click", { exact: true })).toBeVisible();
  await page.screenshot({ path: info.outputPath("tablet-held.png") });
  expect(tester.report()).not.toMatch(/ButtonPress.*\n.*\n.*button 3/);
  await touch("touchEnd", []);
  await expect(page.locator(".hold")).toBeHidden();
  await expect.poll(tester.report).toMatch(/ButtonRelease.*\n.*\n.*state 0x400, button 3/);

  // A quick tap shows no ring at all, and clicks as ever.
  await touch("touchStart", [at]);
  await touch("touchEnd", []);
  await expect.poll(tester.report).toMatch(/state 0x100, button 1/);
  await expect(page.locator(".hold")).toBeHidden();
});

// Seen as a page in Chromium sees it, which reads the place of each wheel step from the event.
test("the first wheel step of two fingers lands between them, wherever the pointer was", async ({
  desktop,
  operator,
  newTablet,
  launchOptions,
}) => {
  const tablet = await newTablet(WIDE_TABLET);
  await viewDisplay(tablet, operator);
  await operator.invoke("set_input_enabled", { enabled: true });
  const shown = await showPage(
    desktop,
    launchOptions,
    `<title>Wheel</title><body style="height: 5000px"><script>
       window.heard = [];
       for (const type of ["wheel", "mousedown"]) addEventListener(type, (event) => heard.push([type, event.screenX]));
     </script>`,
    [0, 0, 1920, 1080],
  );
  const heard = () => shown.page.evaluate(() => (window as unknown as { heard: [string, number][] }).heard);
  const { page } = tablet;
  const picture = await boxOf(page, ".picture");
  const scale = 1920 / picture.width;
  const touch = await fingers(page);

  // The pointer rests far from where the fingers go.
  await touch("touchStart", [{ x: picture.x + 100, y: picture.y + 100 }]);
  await touch("touchEnd", []);
  await until("the click", async () => (await heard()).length > 0);

  const [x1, x2, y0] = [picture.x + 375, picture.x + 475, picture.y + 400];
  for (let step = 0; step <= 20; step++) {
    const y = y0 - 10 * step;
    await touch(step ? "touchMove" : "touchStart", [
      { id: 1, x: x1, y },
      { id: 2, x: x2, y },
    ]);
  }
  await touch("touchEnd", []);
  const [, firstStep] = await until("a wheel step", async () => (await heard()).find(([type]) => type === "wheel"));
  expect(Math.abs(firstStep - ((x1 + x2) / 2 - picture.x) * scale)).toBeLessThan(4);
  await shown.browser.close();
});

for (const [name, screen] of [
  ["tablet", TABLET],
  ["tablet as wide as the display", WIDE_TABLET],
  ["phone", PHONE],
  ["phone held sideways", SIDEWAYS],
] as [string, BrowserContextOptions][]) {
  test(`on a ${name}, the tools cover none of the picture, shown or folded`, async ({ operator, newTablet }, info) => {
    const tablet = await newTablet(screen);
    await viewDisplay(tablet, operator);
    const { page } = tablet;
    const picture = await boxOf(page, ".picture");
    expect(picture.width).toBeGreaterThan(0);
    expect(overlaps(picture, await boxOf(page, ".toolbar"))).toBe(false);
    await page.screenshot({ path: info.outputPath(`${name}.png`) });

    await page.getByRole("button", { name: "Hide tools" }).tap();
    await expect(page.locator(".toolbar.folded")).toBeVisible();
    await expect.poll(async () => overlaps(await boxOf(page, ".picture"), await boxOf(page, ".toolbar"))).toBe(false);
    await page.screenshot({ path: info.outputPath(`${name} folded.png`) });
  });
}

test("the offer to type and a terminal's notices cover neither the picture nor the terminal's keys", async ({
  desktop,
  operator,
  newTablet,
}, info) => {
  desktop.launch("gtk3-widget-factory");
  const factory = await until("the application", () => desktop.findWindow("gtk3-widget-factory"));
  const tablet = await newTablet(WIDE_TABLET);
  await viewDisplay(tablet, operator);
  await operator.invoke("set_input_enabled", { enabled: true });
  await operator.invoke("set_terminal_enabled", { enabled: true });
  await operator.setPermission({ kind: "device", id: tablet.clientId }, "terminal", "ask");
  const { page } = tablet;
  await desktop.run("xdotool", "windowactivate", "--sync", factory);
  const offer = page.getByRole("button", { name: "Type", exact: true });
  await expect(offer).toBeVisible();
  expect(overlaps(await boxOf(page, ".picture"), (await offer.boundingBox())!)).toBe(false);
  await page.screenshot({ path: info.outputPath("wide tablet offering to type.png") });

  await tablet.tap("Terminal");
  await tablet.tap("New shell");
  const waiting = page.getByText("Waiting for approval on the computer…");
  await expect(waiting).toBeVisible();
  const keys = page.locator(".extra-keys");
  await expect(keys).toBeVisible();
  expect(overlaps((await waiting.boundingBox())!, (await keys.boundingBox())!)).toBe(false);
  await page.screenshot({ path: info.outputPath("wide tablet terminal waiting.png") });
});

test("a link that drops says so within seconds, and the session goes on when it is back", async ({
  operator,
  newTablet,
}, info) => {
  const tablet = await newTablet(SIDEWAYS);
  await viewDisplay(tablet, operator);
  const { page } = tablet;
  const peer = await page.evaluateHandle(() => window.peer);

  tablet.link.cut();
  const cutAt = Date.now();
  await expect(page.getByText("Reconnecting…")).toBeVisible({ timeout: 6000 });
  expect(Date.now() - cutAt).toBeLessThan(6000);
  await page.screenshot({ path: info.outputPath("sideways reconnecting.png") });

  tablet.link.mend();
  await expect(page.getByText("Reconnecting…")).toBeHidden();
  expect(await peer.evaluate((before) => before === window.peer)).toBe(true);
});
