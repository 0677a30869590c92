// A tablet's pen drawing on the host's screen, and on the other tablets that watch it.

import type { CDPSession, Page } from "@playwright/test";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import type { Desktop } from "./support/desktop";
import { expect, test } from "./support/fixtures";
import { shareDisplay, videoStats } from "./support/stream";

const TABLET = { viewport: { width: 1024, height: 768 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 };
const DESKTOP = { width: 1920, height: 1080 };
/** The stroke, in fractions of the picture: across the middle, pressing harder as it goes. */
const STROKE = Array.from({ length: 30 }, (_, i) => ({ x: 0.2 + (0.4 * i) / 29, y: 0.5, force: 0.2 + (0.7 * i) / 29 }));

/** The colour of the X root at one point. */
async function rootPixel(desktop: Desktop, x: number, y: number): Promise<number[]> {
  const folder = await mkdtemp(`${tmpdir()}/velnor-root-`);
  try {
    const area = [`startx=${x}`, `starty=${y}`, `endx=${x}`, `endy=${y}`];
    const grab = ["ximagesrc", ...area, "num-buffers=1", "show-pointer=false", "use-damage=false"];
    const file = `${folder}/pixel.rgb`;
    await desktop.run(
      "gst-launch-1.0",
      "-q",
      ...grab,
      "!",
      "videoconvert",
      "!",
      "video/x-raw,format=RGB",
      "!",
      "filesink",
      `location=${file}`,
    );
    return [...(await readFile(file)).subarray(0, 3)];
  } finally {
    await rm(folder, { recursive: true });
  }
}

const isInk = ([r, g, b]: number[]) => r! > 200 && g! < 120 && b! < 120;

/** Whether the tablet's ink canvas has ink at a point of the picture, in fractions. */
const inkOnTablet = (page: Page, x: number, y: number) =>
  page.evaluate(
    ([x, y]) => {
      const canvas = document.querySelector<HTMLCanvasElement>(".ink-scene")!;
      const data = canvas
        .getContext("2d")!
        .getImageData(Math.round(x * canvas.width), Math.round(y * canvas.height), 1, 1).data;
      return data[3]! > 200 && data[0]! > 200 && data[1]! < 120;
    },
    [x, y] as const,
  );

async function penStroke(page: Page, pen: CDPSession) {
  const box = (await page.locator(".picture").boundingBox())!;
  const at = ({ x, y }: { x: number; y: number }) => ({ x: box.x + x * box.width, y: box.y + y * box.height });
  const event = { pointerType: "pen", button: "left" } as const;
  await pen.send("Input.dispatchMouseEvent", {
    ...event,
    type: "mousePressed",
    buttons: 1,
    ...at(STROKE[0]!),
    force: STROKE[0]!.force,
  });
  for (const sample of STROKE.slice(1)) {
    await pen.send("Input.dispatchMouseEvent", {
      ...event,
      type: "mouseMoved",
      buttons: 1,
      ...at(sample),
      force: sample.force,
    });
  }
  await pen.send("Input.dispatchMouseEvent", {
    ...event,
    type: "mouseReleased",
    buttons: 0,
    ...at(STROKE.at(-1)!),
    force: 0,
  });
}

test("a pen stroke in Draw mode shows on the host's screen and on a second tablet's canvas", async ({
  desktop,
  operator,
  newTablet,
}, info) => {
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

  const middle = { x: Math.round(0.4 * DESKTOP.width), y: Math.round(0.5 * DESKTOP.height) };
  expect(isInk(await rootPixel(desktop, middle.x, middle.y)), "no ink before the stroke").toBe(false);

  await drawer.tap("Draw");
  await expect(drawer.page.getByRole("toolbar", { name: "Drawing" })).toBeVisible();
  await penStroke(drawer.page, await drawer.page.context().newCDPSession(drawer.page));
  await drawer.receive({ type: "draw-ops", base: 0 });

  await expect.poll(() => inkOnTablet(drawer.page, 0.4, 0.5)).toBe(true);
  await expect.poll(() => inkOnTablet(watcher.page, 0.4, 0.5)).toBe(true);
  await expect.poll(() => rootPixel(desktop, middle.x, middle.y).then(isInk)).toBe(true);
  await drawer.page.screenshot({ path: info.outputPath("drawer.png") });
  await desktop.screenshot(info.outputPath("desktop.png"));

  // Undo reaches everybody, as one more op in the log.
  await drawer.page.getByRole("button", { name: "Undo" }).click();
  await expect.poll(() => inkOnTablet(watcher.page, 0.4, 0.5)).toBe(false);
  await expect.poll(() => rootPixel(desktop, middle.x, middle.y).then(isInk)).toBe(false);
});
