// Ink drawn over another application's button, on the host's screen or from a tablet, follows the button when its
// window moves; ink over a table's cell follows the cell as the table scrolls.

import type { Page } from "@playwright/test";
import { findNode } from "./support/accessibility";
import { ROOT, type Desktop } from "./support/desktop";
import { expect, test } from "./support/fixtures";
import type { Operator } from "./support/operator";
import type { Tablet } from "./support/tablet";
import { shareDisplay, videoStats } from "./support/stream";
import { until } from "./support/wait";

type Frame = [number, number, number, number];
interface Target {
  id: string;
  kind: string;
  role?: string;
  label?: string;
  frame: Frame;
  children?: Target[];
}

/** The pen's default red, as it reaches the screen. */
const isInk = ([r, g, b]: [number, number, number]) => r > 180 && g < 110 && b < 110;

const isButton = (node: Target) =>
  node.role === "AXButton" && !!node.label && node.frame[2] >= 40 && node.frame[3] >= 20;

/** gtk3-widget-factory at (60, 60) on the first display, and one of its buttons as an attach target. */
async function factoryButton(desktop: Desktop, operator: Operator) {
  const factory = desktop.launch("gtk3-widget-factory");
  const window = await until("the application", () => desktop.findWindow("gtk3-widget-factory"));
  await desktop.run("xdotool", "windowmove", "--sync", window, "60", "60");
  const source = (await operator.invoke<{ available: { id: string }[] }>("list_capture_sources")).available[0]!.id;
  // The tree comes once the application's interface has been read.
  const button = await until("a button among the targets", async () => {
    const { root, axReady } = await operator.invoke<{ root: Target | null; axReady: boolean }>("attach_targets", {
      source,
    });
    const windowNode = root?.children?.find((child) => child.id === `window:${window}#`);
    return axReady && windowNode ? findNode(windowNode, isButton) : undefined;
  });
  const [bx, by, bw, bh] = button.frame.map(Math.round) as Frame;
  return { factory, window, source, button, frame: [bx, by, bw, bh] as Frame };
}

type Hint = { rungs: { name: string; kind: string; role?: string }[]; index: number } | null;

/**
 * Turns attaching and host drawing on with the pointer at a point, and gives what reads the rung that the page's attach
 * hint picks there. Each read nudges the pointer back and forth, as the page aims where the pointer moves, until the
 * page has its targets.
 */
async function aimAttaching(desktop: Desktop, operator: Operator, source: string, [x, y]: [number, number]) {
  await operator.invoke("set_attach_auto", { on: true });
  await desktop.run("xdotool", "mousemove", String(x), String(y));
  await operator.invoke("set_host_drawing", { on: true });
  let nudge = 1;
  return async () => {
    await desktop.run("xdotool", "mousemove_relative", "--", String((nudge = -nudge)), "0");
    const hint = await operator.invoke<Hint>("overlay_attach_hint", { source });
    return hint?.rungs[hint.index];
  };
}

test("ink drawn over a button is attached to it, follows its window, and goes when the window closes", async ({
  desktop,
  host,
  operator,
}, info) => {
  const { factory, window, source, button, frame } = await factoryButton(desktop, operator);
  const [bx, by, bw, bh] = frame;
  const [cx, cy] = [bx + Math.round(bw / 2), by + Math.round(bh / 2)];
  await expect
    .poll(await aimAttaching(desktop, operator, source, [cx, cy]))
    .toEqual({ name: expect.stringContaining(button.label!), kind: "element", role: "AXButton" });
  await desktop.screenshot(info.outputPath("aimed.png"));

  await desktop.run("xdotool", "mousemove", String(bx + 4), String(cy), "mousedown", "1");
  for (let x = bx + 8; x <= bx + bw - 4; x += 6) await desktop.run("xdotool", "mousemove", String(x), String(cy));
  await desktop.run("xdotool", "mouseup", "1");
  const onStroke: [number, number] = [cx, cy];
  await expect.poll(async () => isInk(await desktop.rootPixel(onStroke))).toBe(true);
  // The button's application is watched, so that its window's moves wake the tracker at once.
  await host.waitForLog(`attach-hint: observing pid ${factory.pid} — 1 targets in 1 windows`);

  // Pointing, not drawing, while the window moves.
  await operator.invoke("set_host_drawing", { on: false });
  await desktop.run("xdotool", "windowmove", "--sync", window, "260", "160");
  const moved: [number, number] = [cx + 200, cy + 100];
  await expect.poll(async () => isInk(await desktop.rootPixel(moved))).toBe(true);
  expect(isInk(await desktop.rootPixel(onStroke))).toBe(false);
  await desktop.screenshot(info.outputPath("followed.png"));

  factory.kill();
  await expect.poll(async () => isInk(await desktop.rootPixel(moved))).toBe(false);
  await desktop.screenshot(info.outputPath("gone.png"));
});

const TABLET = { viewport: { width: 1024, height: 768 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 };
const DESKTOP = { width: 1920, height: 1080 };

/** Whether the tablet's ink canvas has red ink at a point of the picture, in fractions. */
const inkOnTablet = (page: Page, x: number, y: number) =>
  page.evaluate(
    ([x, y]) => {
      const canvas = document.querySelector<HTMLCanvasElement>(".ink-scene")!;
      if (canvas.hidden) return false;
      const data = canvas
        .getContext("2d")!
        .getImageData(Math.round(x * canvas.width) - 3, Math.round(y * canvas.height) - 3, 6, 6).data;
      for (let i = 0; i < data.length; i += 4)
        if (data[i + 3]! > 200 && data[i]! > 200 && data[i + 1]! < 120) return true;
      return false;
    },
    [x, y] as const,
  );

/** A pen stroke across the picture from `from` to `to` at `y`, all in fractions of the picture. */
async function penAcross(page: Page, from: number, to: number, y: number) {
  const box = (await page.locator(".picture").boundingBox())!;
  const pen = await page.context().newCDPSession(page);
  const event = { pointerType: "pen", button: "left", force: 0.5 } as const;
  const at = (x: number) => ({ x: box.x + x * box.width, y: box.y + y * box.height });
  await pen.send("Input.dispatchMouseEvent", { ...event, type: "mousePressed", buttons: 1, ...at(from) });
  for (let i = 1; i <= 10; i++) {
    const x = from + ((to - from) * i) / 10;
    await pen.send("Input.dispatchMouseEvent", { ...event, type: "mouseMoved", buttons: 1, ...at(x) });
  }
  await pen.send("Input.dispatchMouseEvent", { ...event, type: "mouseReleased", buttons: 0, ...at(to) });
}

test("a tablet attaches its stroke to the button under the pen, and sees it follow the window", async ({
  desktop,
  operator,
  newTablet,
}, info) => {
  await operator.invoke("set_drawing_enabled", { enabled: true });
  const { window, source, frame } = await factoryButton(desktop, operator);
  const tablet = await newTablet(TABLET);
  await tablet.pair(operator);
  await tablet.tap(await shareDisplay(operator));
  await videoStats(tablet);
  // Pairing brought Settings to the front.
  await desktop.run("xdotool", "windowactivate", "--sync", window);
  await tablet.tap("Draw");
  await tablet.tap("Attach to what is under the pen");
  await tablet.receive({ type: "attach-targets", sourceId: source });

  const [bx, by, bw, bh] = frame;
  const y = (by + bh / 2) / DESKTOP.height;
  const [from, to] = [(bx + 4) / DESKTOP.width, (bx + bw - 4) / DESKTOP.width];
  await penAcross(tablet.page, from, to, y);

  const middle = (from + to) / 2;
  await expect.poll(() => inkOnTablet(tablet.page, middle, y)).toBe(true);
  await tablet.receive({ type: "attach-poses", sourceId: source });
  await desktop.run("xdotool", "windowmove", "--sync", window, "260", "160");
  const moved: [number, number] = [middle + 200 / DESKTOP.width, y + 100 / DESKTOP.height];
  await expect.poll(() => inkOnTablet(tablet.page, ...moved)).toBe(true);
  expect(await inkOnTablet(tablet.page, middle, y)).toBe(false);
  const onHost: [number, number] = [Math.round(moved[0] * DESKTOP.width), Math.round(moved[1] * DESKTOP.height)];
  await expect.poll(async () => isInk(await desktop.rootPixel(onHost))).toBe(true);
  await tablet.page.screenshot({ path: info.outputPath("tablet.png") });
  await desktop.screenshot(info.outputPath("host.png"));
});

/** gtk3-widget-factory shared as a window, and a tablet that views it, with drawing allowed. */
async function shareFactory(
  desktop: Desktop,
  operator: Operator,
  newTablet: (options: typeof TABLET) => Promise<Tablet>,
) {
  await operator.invoke("set_drawing_enabled", { enabled: true });
  const shared = await factoryButton(desktop, operator);
  const sourceId = `window:${shared.window}`;
  await operator.invoke("set_shared_sources", { sourceIds: [sourceId] });
  const tablet = await newTablet(TABLET);
  await tablet.pair(operator);
  await tablet.tap("gtk3-widget-factory");
  await videoStats(tablet);
  await desktop.run("xdotool", "windowactivate", "--sync", shared.window);
  return { ...shared, sourceId, tablet };
}

test("on a shared window, a tablet's attached stroke stays on its button as the window moves", async ({
  desktop,
  operator,
  newTablet,
}, info) => {
  const { window, frame, sourceId, tablet } = await shareFactory(desktop, operator, newTablet);
  await tablet.tap("Draw");
  await tablet.tap("Attach to what is under the pen");
  const targets = await tablet.receive({ type: "attach-targets", sourceId });
  const [wx, wy, ww, wh] = targets.captureRect as Frame;

  const [bx, by, bw, bh] = frame;
  const y = (by + bh / 2 - wy) / wh;
  const [from, to] = [(bx + 4 - wx) / ww, (bx + bw - 4 - wx) / ww];
  await penAcross(tablet.page, from, to, y);
  const middle = (from + to) / 2;
  await expect.poll(() => inkOnTablet(tablet.page, middle, y)).toBe(true);
  await tablet.receive({ type: "attach-poses", sourceId });
  const before: [number, number] = [Math.round(bx + bw / 2), Math.round(by + bh / 2)];
  await expect.poll(async () => isInk(await desktop.rootPixel(before))).toBe(true);

  await desktop.run("xdotool", "windowmove", "--sync", window, "360", "200");
  // The button moved with its window; on the window's own picture it stayed where it was.
  type Poses = { poses: { id: string; frame: Frame }[] };
  await until("the moved window's pose", async () => {
    const { poses } = (await tablet.receive({ type: "attach-poses", sourceId })) as unknown as Poses;
    return poses.some(({ id, frame: [x] }) => id === sourceId && x === 360) || undefined;
  });
  await expect.poll(() => inkOnTablet(tablet.page, middle, y)).toBe(true);
  expect(await inkOnTablet(tablet.page, middle + 300 / ww, y + 140 / wh)).toBe(false);
  // On the host the overlay went with the window, and the ink with it, once.
  const after: [number, number] = [before[0] + 300, before[1] + 140];
  await expect.poll(async () => isInk(await desktop.rootPixel(after))).toBe(true);
  expect(isInk(await desktop.rootPixel([after[0] + 300, after[1] + 140]))).toBe(false);
  await tablet.page.screenshot({ path: info.outputPath("tablet.png") });
  await desktop.screenshot(info.outputPath("host.png"));
});

test("on a shared window, the operator's attached stroke moves with the window once", async ({
  desktop,
  host,
  operator,
  newTablet,
}, info) => {
  const { factory, window, frame, button, sourceId, tablet } = await shareFactory(desktop, operator, newTablet);

  const [bx, by, bw, bh] = frame;
  const [cx, cy] = [bx + Math.round(bw / 2), by + Math.round(bh / 2)];
  await expect
    .poll(await aimAttaching(desktop, operator, sourceId, [cx, cy]))
    .toEqual({ name: expect.stringContaining(button.label!), kind: "element", role: "AXButton" });
  await desktop.run("xdotool", "mousemove", String(bx + 4), String(cy), "mousedown", "1");
  for (let x = bx + 8; x <= bx + bw - 4; x += 6) await desktop.run("xdotool", "mousemove", String(x), String(cy));
  await desktop.run("xdotool", "mouseup", "1");
  await expect.poll(async () => isInk(await desktop.rootPixel([cx, cy]))).toBe(true);
  await host.waitForLog(`attach-hint: observing pid ${factory.pid}`);
  // Pointing, not drawing: the page reads no targets again, so only the poses can place the ink.
  await operator.invoke("set_host_drawing", { on: false });

  await desktop.run("xdotool", "windowmove", "--sync", window, "360", "200");
  // The overlay page hears the window's new pose in the same tick as the tablet.
  type Poses = { poses: { id: string; frame: Frame }[] };
  await until("the moved window's pose", async () => {
    const { poses } = (await tablet.receive({ type: "attach-poses", sourceId })) as unknown as Poses;
    return poses.some(({ id, frame: [x] }) => id === sourceId && x === 360) || undefined;
  });
  // The overlay went with the window, which carries the ink: moving the ink by the window's move again is wrong.
  const moved: [number, number] = [cx + 300, cy + 140];
  await expect.poll(async () => isInk(await desktop.rootPixel(moved))).toBe(true);
  await desktop.screenshot(info.outputPath("moved.png"));
  expect(isInk(await desktop.rootPixel([moved[0] + 300, moved[1] + 140]))).toBe(false);
});

test("ink attached to a cell of a scrolled table follows the cell as the table scrolls", async ({
  desktop,
  host,
  operator,
}, info) => {
  const sample = desktop.launch(`${ROOT}build/release/bin/ax_sample_app`, "Main,100,100");
  const window = await until("the sample's window", () => desktop.findWindow("Main"));
  const source = (await operator.invoke<{ available: { id: string }[] }>("list_capture_sources")).available[0]!.id;
  const labelled = (label: string) =>
    until(`"${label}" among the targets`, async () => {
      const { root } = await operator.invoke<{ root: Target | null }>("attach_targets", { source });
      const windowNode = root?.children?.find((child) => child.id === `window:${window}#`);
      return windowNode && findNode(windowNode, (node) => node.label === label);
    });
  const centre = ([x, y, w, h]: Frame): [number, number] => [Math.round(x + w / 2), Math.round(y + h / 2)];
  await desktop.run("xdotool", "windowactivate", "--sync", window);
  const [tx, ty] = centre((await labelled("Table")).frame);
  await desktop.run("xdotool", "mousemove", String(tx), String(ty), "click", "1");
  const cell = await labelled("Line 0008");

  // The operator draws across the cell with attaching on.
  const [cx, cy] = centre(cell.frame);
  await expect
    .poll(await aimAttaching(desktop, operator, source, [cx, cy]))
    .toEqual(expect.objectContaining({ name: expect.stringContaining("Line 0008") }));
  const [bx, , bw] = cell.frame;
  await desktop.run("xdotool", "mousemove", String(Math.round(bx + 4)), String(cy), "mousedown", "1");
  for (let x = bx + 8; x <= Math.min(bx + bw - 4, bx + 80); x += 6)
    await desktop.run("xdotool", "mousemove", String(Math.round(x)), String(cy));
  await desktop.run("xdotool", "mouseup", "1");
  const onStroke: [number, number] = [Math.round(bx + 40), cy];
  await expect.poll(async () => isInk(await desktop.rootPixel(onStroke))).toBe(true);
  await host.waitForLog(`attach-hint: observing pid ${sample.pid}`);
  await operator.invoke("set_host_drawing", { on: false });

  // Three clicks of the wheel over the table scroll its rows up, the cell with them.
  await desktop.run("xdotool", "mousemove", String(cx), String(cy), "click", "--repeat", "3", "5");
  const moved = await until("the cell scrolled", async () => {
    const now = await labelled("Line 0008");
    return now.frame[1] < cell.frame[1] - 10 ? now : undefined;
  });
  const there: [number, number] = [onStroke[0], centre(moved.frame)[1]];
  await expect.poll(async () => isInk(await desktop.rootPixel(there))).toBe(true);
  expect(isInk(await desktop.rootPixel(onStroke))).toBe(false);
  await desktop.screenshot(info.outputPath("scrolled.png"));
});
