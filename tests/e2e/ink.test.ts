// A tablet's pen drawing on the host's screen, and on the other tablets that watch it.

import type { Page } from "@playwright/test";
import type { Operator } from "./support/operator";
import type { Tablet } from "./support/tablet";
import { expect, test } from "./support/fixtures";
import { penStroke } from "./support/pen";
import { shareDisplay, videoStats } from "./support/stream";

const TABLET = { viewport: { width: 1024, height: 768 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 };
const DESKTOP = { width: 1920, height: 1080 };

const isInk = ([r, g, b]: number[]) => r! > 200 && g! < 120 && b! < 120;

/** Whether the tablet's ink canvas has red ink around a point of the picture, in fractions. */
const inkOnTablet = (page: Page, x: number, y: number, reach = 0.01) =>
  page.evaluate(
    ([x, y, reach]) => {
      const canvas = document.querySelector<HTMLCanvasElement>(".ink-scene")!;
      if (canvas.hidden) return false; // It has nothing to show.
      const [left, top] = [Math.round((x - reach) * canvas.width), Math.round((y - reach) * canvas.height)];
      const [width, height] = [Math.round(2 * reach * canvas.width), Math.round(2 * reach * canvas.height)];
      const data = canvas.getContext("2d")!.getImageData(left, top, width, height).data;
      for (let i = 0; i < data.length; i += 4)
        if (data[i + 3]! > 200 && data[i]! > 200 && data[i + 1]! < 120) return true;
      return false;
    },
    [x, y, reach] as const,
  );

/** Two tablets that watch the first display, the first in Draw mode. */
async function drawerAndWatcher(operator: Operator, newTablet: (screen: object) => Promise<Tablet>) {
  await operator.invoke("set_drawing_enabled", { enabled: true });
  const drawer = await newTablet(TABLET);
  await drawer.pair(operator);
  const watcher = await newTablet(TABLET);
  await watcher.pair(operator);
  const display = await shareDisplay(operator);
  for (const tablet of [drawer, watcher]) {
    await tablet.tap(display);
    await videoStats(tablet);
  }
  await drawer.tap("Draw");
  await expect(drawer.page.getByRole("toolbar", { name: "Drawing" })).toBeVisible();
  return { drawer, watcher };
}

const MIDDLE = { x: Math.round(0.4 * DESKTOP.width), y: Math.round(0.5 * DESKTOP.height) };

test("a pen stroke in Draw mode shows on the host's screen and on a second tablet's canvas", async ({
  desktop,
  operator,
  newTablet,
}, info) => {
  const { drawer, watcher } = await drawerAndWatcher(operator, newTablet);
  expect(isInk(await desktop.rootPixel([MIDDLE.x, MIDDLE.y])), "no ink before the stroke").toBe(false);
  await penStroke(drawer.page);
  await drawer.receive({ type: "draw-ops", base: 0 });

  await expect.poll(() => inkOnTablet(drawer.page, 0.4, 0.5)).toBe(true);
  await expect.poll(() => inkOnTablet(watcher.page, 0.4, 0.5)).toBe(true);
  await expect.poll(() => desktop.rootPixel([MIDDLE.x, MIDDLE.y]).then(isInk)).toBe(true);
  await drawer.page.screenshot({ path: info.outputPath("drawer.png") });
  await desktop.screenshot(info.outputPath("desktop.png"));

  // Undo reaches the other tablet as one more op in the log.
  await drawer.page.getByRole("button", { name: "Undo" }).click();
  await expect.poll(() => inkOnTablet(watcher.page, 0.4, 0.5)).toBe(false);
});

test("a tablet that may not draw still sees the strokes that another draws", async ({ operator, newTablet }) => {
  const { drawer, watcher } = await drawerAndWatcher(operator, newTablet);
  await operator.setPermission({ kind: "device", id: watcher.clientId }, "drawing", "deny");
  await watcher.receive({ type: "drawing-state", enabled: false });
  // The picture leaves the host's ink out, so the watcher sees the stroke only on its own canvas.
  await penStroke(drawer.page);
  await drawer.receive({ type: "draw-ops", base: 0 });
  await expect.poll(() => inkOnTablet(watcher.page, 0.4, 0.5)).toBe(true);
});

test("undo takes a tablet's stroke off the host's screen", async ({ desktop, operator, newTablet }) => {
  const { drawer } = await drawerAndWatcher(operator, newTablet);
  await penStroke(drawer.page);
  await expect.poll(() => desktop.rootPixel([MIDDLE.x, MIDDLE.y]).then(isInk)).toBe(true);
  await drawer.page.getByRole("button", { name: "Undo" }).click();
  await expect.poll(() => desktop.rootPixel([MIDDLE.x, MIDDLE.y]).then(isInk)).toBe(false);
});

test("ops that carry markup or images from elsewhere reach a tablet as data", async ({ operator, newTablet }) => {
  await operator.invoke("set_drawing_enabled", { enabled: true });
  const tablet = await newTablet(TABLET);
  await tablet.pair(operator);
  const title = await shareDisplay(operator);
  type Sources = { available: { id: string; title: string }[] };
  const source = (await operator.invoke<Sources>("list_capture_sources")).available.find((s) => s.title === title)!.id;
  await tablet.tap(title);
  await videoStats(tablet);
  const requests: string[] = [];
  tablet.page.on("request", (request) => requests.push(request.url()));
  const before = await tablet.page.evaluate(() => document.querySelectorAll("img, script, iframe").length);

  const markup = "<img src=x onerror=window.owned=1>";
  const text = {
    type: "text",
    geometry: { x: 400, y: 480 },
    z: 1,
    text: markup,
    style: { color: "#ff0000", fontSize: 40 },
  };
  const image = { type: "image", geometry: { x: 100, y: 100, w: 50, h: 50 }, z: 2, src: "http://127.0.0.1:9/x.png" };
  const ops = [
    { kind: "set", id: "host:1", by: "host", seq: 1, fields: text },
    { kind: "set", id: "host:2", by: "host", seq: 2, fields: image },
  ];
  await operator.invoke("draw_emit_ops", { source, ops });
  await tablet.receive({ type: "draw-ops", source });
  // The text stands 480 of the display's 562.5 units down.
  await expect.poll(() => inkOnTablet(tablet.page, 0.5, 0.89, 0.06)).toBe(true);
  expect(await tablet.page.evaluate(() => document.querySelectorAll("img, script, iframe").length)).toBe(before);
  expect(await tablet.page.evaluate(() => (window as { owned?: number }).owned)).toBeUndefined();
  expect(requests.filter((url) => url.includes("127.0.0.1:9"))).toEqual([]);
});
