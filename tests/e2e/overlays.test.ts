// Clients' pens on the host's screen: ink reaches every viewer and the overlay over the source, never the video.

import type { Desktop } from "./support/desktop";
import { admittedDevice, type Message } from "./support/device";
import { expect, test } from "./support/fixtures";
import { drawOnFirstDisplay } from "./support/host_drawing";
import type { Host } from "./support/host";
import type { Operator } from "./support/operator";
import { COLOUR_SPOTS, Scene } from "./support/scene";
import { expectScene, shareFirstDisplay } from "./support/stream";
import type { Tablet } from "./support/tablet";
import { until } from "./support/wait";

const OVERLAY = "Velnor Overlay";

/** A filled square in logical units (1000 across a display), as the ink engine writes it. */
const square = (id: string, x: number, y: number, side: number, color: string) => ({
  kind: "set",
  id,
  by: "test",
  seq: 1,
  fields: { type: "rect", geometry: { x, y, w: side, h: side }, z: 1, style: { color, fill: true, width: 2 } },
});

async function allowDrawing(operator: Operator) {
  await operator.invoke("set_drawing_enabled", { enabled: true });
  await operator.invoke("set_global_permission", { kind: "device", resource: "drawing", setting: "allow" });
}

/** Shares the first display with devices that may draw on it, and gives its source id. */
async function drawableDisplay(operator: Operator): Promise<string> {
  const { id } = await shareFirstDisplay(operator);
  await allowDrawing(operator);
  return id;
}

const sendFrom = (tablet: Tablet, message: Message) =>
  tablet.page.evaluate((text) => window.socket!.send(text), JSON.stringify(message));

/** A device admitted under this name, once it views the source. */
async function viewingDevice(host: Host, operator: Operator, sourceId: string, name = "Pad") {
  const device = await admittedDevice(host, operator, name);
  device.send({ type: "select-source", sourceId });
  await device.receive({ type: "saved-areas" });
  return device;
}

/** The X ids of the overlay windows on screen, or of all that exist. An overlay with nothing to show is unmapped. */
async function overlays(desktop: Desktop, { mapped = true } = {}): Promise<string[]> {
  const visible = mapped ? ["--onlyvisible"] : [];
  const found = await desktop.run("xdotool", "search", ...visible, "--name", `^${OVERLAY}$`).catch(() => "");
  return found.split("\n").filter(Boolean);
}

async function geometry(desktop: Desktop, window: string): Promise<number[]> {
  const shell = await desktop.run("xdotool", "getwindowgeometry", "--shell", window);
  const value = (key: string) => Number(new RegExp(`${key}=(-?\\d+)`).exec(shell)![1]);
  return ["X", "Y", "WIDTH", "HEIGHT"].map(value);
}

test("two viewers get each batch with its base, the screen shows the ink and the video does not", async ({
  desktop,
  operator,
  tablet,
  newTablet,
}) => {
  const display = await shareFirstDisplay(operator);
  await allowDrawing(operator);
  const second = await newTablet();
  await second.pair(operator);
  await Scene.show(desktop, { title: "Scene" });
  for (const viewer of [tablet, second]) {
    await viewer.tap(display.title);
    await expectScene(viewer);
  }
  await expect.poll(() => overlays(desktop, { mapped: false })).toHaveLength(1);
  expect(await overlays(desktop)).toHaveLength(0);

  // Over the first colour of the scene, which sits at 1/24 of the width and 1.5/7 of the height.
  const spot = COLOUR_SPOTS[0]!;
  const [x, y] = [Math.round(spot[0] * 1920), Math.round(spot[1] * 1080)];
  const before = await desktop.rootPixel([x, y]);
  const centre = [(x / 1920) * 1000, (y / 1920) * 1000];
  await sendFrom(tablet, {
    type: "draw-ops",
    ops: [square("test:1", centre[0]! - 30, centre[1]! - 30, 60, "#0000ff"), { kind: "frame", id: "test:2" }],
  });
  // Each viewer's catch-up after its select gave it the empty log first.
  for (const viewer of [tablet, second]) {
    await until("the first batch", async () => {
      const batch = await viewer.receive({ type: "draw-ops", base: 0, source: display.id, channel: "sync" });
      return (batch.ops as unknown[]).length === 2;
    });
  }
  await sendFrom(tablet, { type: "draw-ops", ops: [square("test:3", 900, 500, 20, "#00ff00")] });
  for (const viewer of [tablet, second]) await viewer.receive({ type: "draw-ops", base: 2, channel: "sync" });

  await expect.poll(() => desktop.rootPixel([x, y])).toEqual([0, 0, 255]);
  expect(before).not.toEqual([0, 0, 255]);
  expect(await overlays(desktop)).toHaveLength(1);
  expect(await geometry(desktop, (await overlays(desktop))[0]!)).toEqual([0, 0, 1920, 1080]);
  await expectScene(second);
});

test("a catch-up gives what the viewer lacks of the same history, and all of another", async ({ host, operator }) => {
  const display = await drawableDisplay(operator);
  const device = await viewingDevice(host, operator, display);
  device.send({ type: "draw-ops", ops: [{ n: 0 }, { n: 1 }, { n: 2 }] });
  const { epoch } = await device.receive({ type: "draw-ops", base: 0 });

  device.send({ type: "draw-sync", source: display, epoch, have: 5 });
  expect((await device.receive({ type: "draw-ops", base: 3 })).ops).toEqual([]);
  device.send({ type: "draw-sync", source: display, epoch, have: 1 });
  expect((await device.receive({ type: "draw-ops", base: 1 })).ops).toEqual([{ n: 1 }, { n: 2 }]);
  device.send({ type: "draw-sync", source: display, epoch: Number(epoch) + 1, have: 2 });
  expect((await device.receive({ type: "draw-ops", base: 0 })).ops).toEqual([{ n: 0 }, { n: 1 }, { n: 2 }]);
});

test("a frame alone leaves no overlay behind, and a live shape keeps one", async ({ desktop, host, operator }) => {
  const display = await drawableDisplay(operator);
  for (const [ops, kept] of [
    [[{ kind: "frame", id: "a:1", fields: { type: "rect", geometry: {}, z: 1 } }], 0],
    [[square("a:2", 100, 100, 50, "#ff0000")], 1],
  ] as const) {
    const device = await viewingDevice(host, operator, display, `Pad ${kept}`);
    await expect.poll(() => overlays(desktop, { mapped: false })).toHaveLength(1);
    device.send({ type: "draw-ops", ops });
    await device.receive({ type: "draw-ops" });
    await expect.poll(() => overlays(desktop)).toHaveLength(kept);
    device.close();
    await expect.poll(() => overlays(desktop, { mapped: false })).toHaveLength(kept);
    expect(await overlays(desktop)).toHaveLength(kept);
  }
});

test("a mosaic on the screen shows the picture under it in blocks of its own colours", async ({
  desktop,
  host,
  operator,
}) => {
  const display = await drawableDisplay(operator);
  await Scene.show(desktop, { title: "Scene" });
  const device = await viewingDevice(host, operator, display);
  // Over the red patch; without the picture below, a mosaic is grey.
  const spot = COLOUR_SPOTS[0]!;
  const [x, y] = [Math.round(spot[0] * 1920), Math.round(spot[1] * 1080)];
  const centre = [(x / 1920) * 1000, (y / 1920) * 1000];
  // A blue scrim over half of it shows that the mosaic is drawn: red and blue, where grey would bring green in.
  const mosaic = square("m:1", centre[0]! - 30, centre[1]! - 30, 60, "#0000ff");
  const style = { ...mosaic.fields.style, scrim: 0.5 };
  device.send({ type: "draw-ops", ops: [{ ...mosaic, fields: { ...mosaic.fields, type: "mosaic", style } }] });
  await device.receive({ type: "draw-ops" });
  await expect
    .poll(async () => {
      const [red, green, blue] = await desktop.rootPixel([x, y]);
      return red > 100 && blue > 100 && green < 24;
    })
    .toBe(true);
});

test("a window's overlay follows it, hides while it is minimised and is clipped where it is covered", async ({
  desktop,
  host,
  operator,
}) => {
  desktop.launch("gtk3-widget-factory");
  const window = await until("the application", () => desktop.findWindow("gtk3-widget-factory"));
  const sourceId = `window:${window}`;
  await operator.invoke("set_shared_sources", { sourceIds: [sourceId] });
  await allowDrawing(operator);
  const device = await viewingDevice(host, operator, sourceId);
  device.send({ type: "draw-ops", ops: [square("pad:1", 10, 10, 50, "#ff0000")] });
  await expect.poll(() => overlays(desktop)).toHaveLength(1);
  expect(await overlays(desktop, { mapped: false }), "the window's overlay alone, none over the display").toHaveLength(
    1,
  );
  const overlay = (await overlays(desktop))[0]!;
  const [x, y, width, height] = await geometry(desktop, window);
  expect(await geometry(desktop, overlay)).toEqual([x, y, expect.any(Number), expect.any(Number)]);

  await desktop.run("xdotool", "windowmove", window, String(x! + 100), String(y));
  await expect.poll(async () => (await geometry(desktop, overlay))[0]).toBe(x! + 100);

  const cover = await Scene.show(desktop, { title: "Cover", bounds: [x! + 100, y!, width! / 2, height!] });
  const clip = await until("a clip", async () => {
    const { rects } = await operator.invoke<{ rects: { x: number; w: number }[] | null }>("overlay_clip", {
      source: sourceId,
    });
    return rects?.length ? rects : undefined;
  });
  expect(clip.every((rect) => rect.x >= 0 && rect.x + rect.w <= width! + 1)).toBe(true);
  await cover.close();

  await desktop.run("xdotool", "windowminimize", window);
  await expect.poll(() => overlays(desktop)).toHaveLength(0);
  const deadline = Date.now() + 3000;
  while (Date.now() < deadline) expect(await overlays(desktop)).toHaveLength(0);
});

test("with nobody drawing at the host, a click goes through an overlay that shows ink to the application below", async ({
  desktop,
  host,
  operator,
}) => {
  const display = await drawableDisplay(operator);
  desktop.launch("gtk3-widget-factory");
  const window = await until("the application", () => desktop.findWindow("gtk3-widget-factory"));
  await desktop.run("xdotool", "windowmove", "--sync", window, "100", "100");
  const [x, y] = await geometry(desktop, window);

  // Ink elsewhere on the display maps its overlay over the whole of it, the application included.
  const device = await viewingDevice(host, operator, display);
  device.send({ type: "draw-ops", ops: [square("pad:1", 900, 450, 40, "#ff0000")] });
  await expect.poll(() => overlays(desktop)).toHaveLength(1);
  expect(await geometry(desktop, (await overlays(desktop))[0]!)).toEqual([0, 0, 1920, 1080]);
  // Settings came up for the device: the application goes back in front of it, below the overlay.
  await desktop.run("xdotool", "windowactivate", "--sync", window);

  // The first toggle button of the first page, beside its text, with the pointer already on it.
  const toggle: [number, number] = [x! + 408, y! + 76];
  await desktop.run("xdotool", "mousemove", String(toggle[0]), String(toggle[1]));
  let idle = "";
  await expect
    .poll(async () => {
      const [last, now] = [idle, (await desktop.rootPixel(toggle)).join()];
      idle = now;
      return now === last;
    })
    .toBe(true);
  await desktop.run("xdotool", "click", "1");
  await expect.poll(async () => (await desktop.rootPixel(toggle)).join()).not.toBe(idle);
});

test("a page's attach hint shows on its display's grid, answers a grid that starts, and a malformed one is refused", async ({
  desktop,
  operator,
}) => {
  await drawOnFirstDisplay(desktop, operator);
  await expect.poll(() => desktop.findWindow("Velnor Grid")).toBeTruthy();
  const [gx, gy] = await geometry(desktop, (await desktop.findWindow("Velnor Grid"))!);
  const source = (await operator.invoke<{ available: { id: string }[] }>("list_capture_sources")).available[0]!.id;
  const edge: [number, number] = [gx! + 350, gy! + 201];
  const before = await desktop.rootPixel(edge);

  const hint = {
    rect: { x: 200.5, y: 200.5, w: 300.5, h: 120.5 },
    rungs: [
      { name: "Screen", kind: "screen" },
      { name: "Notes", kind: "window" },
    ],
    index: 1,
    phase: "selection",
  };
  await operator.invoke("set_attach_hint", { source, hint });
  await expect.poll(() => desktop.rootPixel(edge)).toEqual([46, 125, 238]);
  expect(await operator.invoke("overlay_attach_hint", { source })).toEqual(hint);

  await expect(
    operator.invoke("set_attach_hint", { source, hint: { rect: hint.rect, rungs: [], index: 0 } }),
  ).rejects.toThrow("invalid args `hint` for command `set_attach_hint`: missing field `phase`");
  expect(await operator.invoke("overlay_attach_hint", { source })).toEqual(hint);

  await operator.invoke("set_attach_hint", { source, hint: null });
  await expect.poll(() => desktop.rootPixel(edge)).toEqual(before);
  expect(await operator.invoke("overlay_attach_hint", { source })).toBeNull();
  await operator.invoke("close_host_drawing");
});
