import { expect, test, type Page } from "@playwright/test";
import { calls, open, ORIGIN, send } from "./harness";

/** The colour that a canvas shows at one point of the page, in CSS pixels, as [r, g, b, a]. */
const pixel = (page: Page, selector: string, x: number, y: number) =>
  page.evaluate(
    ([selector, x, y]) => {
      const canvas = document.querySelector<HTMLCanvasElement>(selector);
      // An empty layer is hidden.
      if (!canvas || canvas.hidden || !canvas.width) return [0, 0, 0, 0];
      const { left, top, width } = canvas.getBoundingClientRect();
      const ratio = canvas.width / width;
      const at = [Math.round((x - left) * ratio), Math.round((y - top) * ratio)] as const;
      return [...canvas.getContext("2d")!.getImageData(at[0], at[1], 1, 1).data];
    },
    [selector, x, y] as const,
  );

const SOURCE = "display:1";
/** A stroke across the page's top-left quarter; the page is 1000 units wide. */
const stroke = (id: string, points: number[]) => ({
  kind: "set",
  id,
  by: "tablet",
  seq: 1,
  fields: { type: "stroke", geometry: { points }, z: 1, style: { color: "#00ff00", width: 8 } },
});

test.use({ viewport: { width: 1000, height: 600 } });

test("the overlay asks what it needs at start, draws the log, and asks again for what it missed", async ({ page }) => {
  const ops = [stroke("t:1", [100, 100, 0.5, 300, 100, 0.5])];
  await open(page, "overlay.html", `overlay:${SOURCE}`, {
    host_is_drawing: false,
    draw_tool: "pen",
    overlay_clip: { rects: null },
    overlay_draw_sync: { epoch: 42, base: 0, ops },
  });
  await expect
    .poll(() => page.evaluate(() => window.calls.map(({ name }) => name)))
    .toEqual(expect.arrayContaining(["host_is_drawing", "draw_tool", "overlay_clip", "overlay_draw_sync"]));
  expect(await calls(page, "overlay_draw_sync")).toEqual([{ source: SOURCE, epoch: null, have: 0 }]);
  expect(await calls(page, "overlay_clip")).toEqual([{ source: SOURCE }]);
  await expect.poll(() => pixel(page, ".ink-scene", 200, 100)).toEqual([0, 255, 0, 255]);
  expect(await pixel(page, ".ink-scene", 200, 300)).toEqual([0, 0, 0, 0]);
  await expect.poll(() => calls(page, "captures_report_drawing")).toEqual([{ source: SOURCE, present: true }]);

  await send(page, "overlay:ops", { epoch: 42, base: 5, ops: [] });
  await expect.poll(() => calls(page, "overlay_draw_sync")).toHaveLength(2);
  expect((await calls(page, "overlay_draw_sync"))[1]).toEqual({ source: SOURCE, epoch: 42, have: 1 });

  await send(page, "overlay:ops", { epoch: 43, base: 0, ops: [] });
  await expect.poll(() => pixel(page, ".ink-scene", 200, 100)).toEqual([0, 0, 0, 0]);
  await expect.poll(() => calls(page, "captures_report_drawing")).toHaveLength(2);
});

test("a peer's ops, frames and cursor are drawn as data: no markup, and no image from elsewhere", async ({ page }) => {
  const requests = await open(page, "overlay.html", `overlay:${SOURCE}`);
  const elements = () => page.evaluate(() => [...document.querySelectorAll("*")].map((element) => element.tagName));
  const before = await elements();
  const image = "data:image/png;base64," + Buffer.from(await redPng(page)).toString("base64");
  await send(page, "overlay:ops", {
    epoch: 1,
    base: 0,
    ops: [
      {
        kind: "set",
        id: "a",
        fields: { type: "text", geometry: { x: 10, y: 10 }, z: 1, text: "<img src=x onerror=window.owned=1>" },
      },
      {
        kind: "set",
        id: "b",
        fields: { type: "image", geometry: { x: 500, y: 10, w: 50, h: 50 }, z: 2, src: "http://example.test/x.png" },
      },
      { kind: "set", id: "c", fields: { type: "image", geometry: { x: 700, y: 10, w: 50, h: 50 }, z: 3, src: image } },
      {
        kind: "set",
        id: "d",
        fields: { ...stroke("d", [0, 0, 0.5]).fields, style: { color: "red;x:url(http://example.test/)" } },
      },
    ],
  });
  await send(page, "overlay:provisional", {
    by: "p",
    id: "p:1",
    shape: { type: "text", geometry: { x: 1, y: 1 }, style: {}, text: "<script>window.owned=1</script>" },
  });
  await send(page, "overlay:cursor", {
    x: 100,
    y: 100,
    kind: "<b>",
    down: true,
    color: "url(http://example.test/c)",
    pressure: 0.5,
  });
  await expect.poll(() => pixel(page, ".ink-scene", 725, 35)).toEqual([255, 0, 0, 255]);
  expect(await pixel(page, ".ink-scene", 525, 35)).toEqual([0, 0, 0, 0]);
  expect(await elements()).toEqual(before);
  expect(await page.evaluate(() => (window as { owned?: number }).owned)).toBeUndefined();
  expect(requests.filter((url) => !url.startsWith(ORIGIN) && !url.startsWith("data:"))).toEqual([]);
});

test("while the operator draws, a stroke is shared as it goes and committed once; undo takes it back", async ({
  page,
}) => {
  await open(page, "overlay.html", `overlay:${SOURCE}`, { host_is_drawing: true, draw_tool: "pen" });
  await expect.poll(() => calls(page, "draw_tool")).toHaveLength(1);
  await page.mouse.move(100, 100);
  await page.mouse.down();
  for (let x = 110; x <= 300; x += 10) await page.mouse.move(x, 100 + x / 10);
  await expect.poll(() => calls(page, "draw_emit_provisional").then((frames) => frames.length)).toBeGreaterThan(0);
  await page.mouse.up();
  await expect.poll(() => calls(page, "draw_emit_ops")).toHaveLength(1);
  const [{ ops }] = (await calls(page, "draw_emit_ops")) as [{ ops: { fields: Record<string, unknown> }[] }];
  expect(ops).toMatchObject([{ kind: "set", fields: { type: "stroke", z: 1, deleted: false } }]);
  expect(await calls(page, "report_draw_availability")).toContainEqual({
    source: SOURCE,
    canUndo: true,
    canRedo: false,
    isEmpty: false,
  });

  await send(page, "overlay:control", { kind: "undo" });
  await expect.poll(() => calls(page, "draw_emit_ops")).toHaveLength(2);
  expect((await calls(page, "draw_emit_ops"))[1]).toMatchObject({
    source: SOURCE,
    ops: [{ fields: { deleted: true } }],
  });
  await send(page, "overlay:editable", { on: false });
  await page.mouse.move(100, 300);
  await page.mouse.down();
  await page.mouse.move(300, 300);
  await page.mouse.up();
  expect(await calls(page, "draw_emit_ops")).toHaveLength(2);
});

test("the text tool types into a text shape, committed when Enter ends the editing", async ({ page }) => {
  await open(page, "overlay.html", `overlay:${SOURCE}`, { host_is_drawing: true, draw_tool: "text" });
  await expect.poll(() => calls(page, "draw_tool")).toHaveLength(1);
  await page.mouse.click(200, 200);
  await page.keyboard.type("Hello <there>");
  await expect
    .poll(() => calls(page, "draw_emit_provisional").then((frames) => frames.at(-1)))
    .toMatchObject({
      frame: { shape: { type: "text", text: "Hello <there>" } },
    });
  await page.keyboard.press("Enter");
  await expect
    .poll(() => calls(page, "draw_emit_ops"))
    .toMatchObject([
      { source: SOURCE, ops: [{ fields: { type: "text", text: "Hello <there>", geometry: { x: 200, y: 200 } } }] },
    ]);
  expect(await calls(page, "set_overlay_text_editing")).toEqual([{ on: true }, { on: false }]);
});

test("a capture gets the scene as annotations, ink and document, or nothing from an empty page", async ({ page }) => {
  await open(page, "overlay.html", `overlay:${SOURCE}`);
  await send(page, "overlay:scene-request", { nonce: "n1", inkWidth: 500, inkHeight: 300, contentWidth: null });
  await expect
    .poll(() => calls(page, "overlay_scene_response"))
    .toEqual([{ nonce: "n1", annotations: [], mosaics: [], next: 1, ink: null, doc: null }]);
  await send(page, "overlay:ops", { epoch: 1, base: 0, ops: [stroke("a", [100, 100, 0.5, 300, 100, 0.5])] });
  await send(page, "overlay:scene-request", { nonce: "n2", inkWidth: 500, inkHeight: 300, contentWidth: null });
  await expect.poll(() => calls(page, "overlay_scene_response")).toHaveLength(2);
  const answer = (await calls(page, "overlay_scene_response"))[1]!;
  expect(answer).toMatchObject({
    nonce: "n2",
    annotations: [{ id: "a1", order: 0, type: "freehand", color: "#00ff00", enclosedBbox: null }],
    next: 2,
    doc: { format: "velnor/scene@1" },
  });
  expect(answer.ink).toMatch(/^data:image\/png;base64,/);
});

test("the overlay aims its attach ladder at the pointer, attaches what is drawn there, and moves it with the element", async ({
  page,
}) => {
  // The display starts at (2000, 0) on the desktop, and is as wide as the page: one unit is one point.
  const button = { id: "window:7#0/1", kind: "element", role: "AXButton", label: "Go", frame: [2100, 100, 200, 100] };
  const group = { id: "window:7#0", kind: "element", role: "AXGroup", frame: [2050, 50, 400, 300], children: [button] };
  const window7 = { id: "window:7#", kind: "window", label: "Main", app: "Sample", frame: [2000, 0, 600, 400] };
  const root = {
    id: SOURCE,
    kind: "screen",
    frame: [2000, 0, 1000, 600],
    children: [{ ...window7, children: [group] }],
  };
  await open(page, "overlay.html", `overlay:${SOURCE}`, {
    host_is_drawing: true,
    draw_tool: "pen",
    get_attach_auto: true,
    attach_targets: { captureRect: [2000, 0, 1000, 600], root, axReady: true },
  });
  await expect.poll(() => calls(page, "attach_targets")).not.toHaveLength(0);
  await expect.poll(() => calls(page, "get_attach_auto")).toHaveLength(1);

  await page.mouse.move(150, 150);
  await expect
    .poll(() => calls(page, "set_attach_hint").then((hints) => hints.at(-1)))
    .toEqual({
      source: SOURCE,
      hint: {
        rect: { x: 100, y: 100, w: 200, h: 100 },
        rungs: [
          { name: "Go", kind: "element", role: "AXButton" },
          { name: "Sample — Main", kind: "window" },
          { name: "Screen", kind: "screen" },
        ],
        index: 0,
        phase: "hover",
      },
    });
  // Up one rung: the window.
  await page.mouse.wheel(0, -100);
  await expect
    .poll(() => calls(page, "set_attach_hint").then((hints) => (hints.at(-1)?.hint as { index?: number })?.index))
    .toBe(1);
  await page.mouse.click(150, 150, { button: "middle" });
  await expect
    .poll(() => calls(page, "set_attach_hint").then((hints) => (hints.at(-1)?.hint as { index?: number })?.index))
    .toBe(0);

  await send(page, "overlay:control", { kind: "style", style: { color: "#00ff00", width: 8 } });
  await page.mouse.down();
  for (let x = 160; x <= 250; x += 10) await page.mouse.move(x, 150);
  await page.mouse.up();
  await expect.poll(() => calls(page, "draw_emit_ops")).toHaveLength(1);
  const [{ ops }] = (await calls(page, "draw_emit_ops")) as [{ ops: { fields: Record<string, unknown> }[] }];
  expect(ops[0]!.fields.attach).toEqual({ target: "window:7#0/1", at: [100, 100, 200, 100] });
  await expect.poll(() => calls(page, "attach_bind")).toContainEqual({ source: SOURCE, ids: ["window:7#0/1"] });
  await expect.poll(() => pixel(page, ".ink-scene", 200, 150)).toEqual([0, 255, 0, 255]);

  // The button's window moved 100 points right and 200 down: the ink goes with it.
  await send(page, "overlay:attach-poses", { poses: [{ id: "window:7#0/1", frame: [2200, 300, 200, 100] }], gone: [] });
  await expect.poll(() => pixel(page, ".ink-scene", 300, 350)).toEqual([0, 255, 0, 255]);
  expect(await pixel(page, ".ink-scene", 200, 150)).toEqual([0, 0, 0, 0]);

  // Gone, it is an orphan: hidden until orphans are shown, then removed.
  await send(page, "overlay:attach-poses", { poses: [], gone: ["window:7#0/1"] });
  await expect.poll(() => pixel(page, ".ink-scene", 300, 350)).toEqual([0, 0, 0, 0]);
  await expect
    .poll(() => calls(page, "report_draw_orphans").then((reports) => reports.at(-1)))
    .toEqual({ source: SOURCE, count: 1, shown: false, covered: 0 });
  await send(page, "overlay:control", { kind: "showOrphans", on: true });
  await expect.poll(() => pixel(page, ".ink-scene", 300, 350)).toEqual([0, 255, 0, 255]);
  await send(page, "overlay:control", { kind: "removeOrphans" });
  await expect
    .poll(() => calls(page, "attach_bind").then((binds) => binds.at(-1)))
    .toEqual({ source: SOURCE, ids: [] });

  await send(page, "overlay:editable", { on: false });
  await expect
    .poll(() => calls(page, "set_attach_hint").then((hints) => hints.at(-1)))
    .toEqual({
      source: SOURCE,
      hint: null,
    });
});

test("a page that isn't drawing asks for the elements under its source only once attached ink arrives", async ({
  page,
}) => {
  await open(page, "overlay.html", `overlay:${SOURCE}`, {
    host_is_drawing: false,
    attach_targets: { captureRect: [2000, 0, 1000, 600], root: null, axReady: true },
  });
  await expect.poll(() => calls(page, "overlay_draw_sync")).toHaveLength(1);
  await send(page, "overlay:ops", { epoch: 1, base: 0, ops: [stroke("a", [100, 100, 0.5, 300, 100, 0.5])] });
  await expect.poll(() => pixel(page, ".ink-scene", 200, 100)).toEqual([0, 255, 0, 255]);
  expect(await calls(page, "attach_targets")).toEqual([]);

  const attached = stroke("b", [100, 200, 0.5, 300, 200, 0.5]);
  Object.assign(attached.fields, { attach: { target: "window:7#0/1", at: [100, 180, 200, 40] } });
  await send(page, "overlay:ops", { epoch: 1, base: 1, ops: [attached] });
  await expect.poll(() => calls(page, "attach_targets")).toEqual([{ source: SOURCE }]);
  await expect.poll(() => calls(page, "attach_bind")).toContainEqual({ source: SOURCE, ids: ["window:7#0/1"] });
  // Placed from the source's corner that the answer gave: moved 50 points down.
  await send(page, "overlay:attach-poses", { poses: [{ id: "window:7#0/1", frame: [2100, 230, 200, 40] }], gone: [] });
  await expect.poll(() => pixel(page, ".ink-scene", 200, 250)).toEqual([0, 255, 0, 255]);
  expect(await calls(page, "attach_targets")).toHaveLength(1);
});

test("the grid frames the armed screen and follows the grid cursor, hidden off the window", async ({ page }) => {
  await open(page, "overlay-grid.html", `overlay-grid:${SOURCE}`);
  // Amber at 55%, read back through premultiplied alpha.
  const amber = ([r, g, b, a]: number[]) =>
    Math.abs(r! - 245) < 4 && Math.abs(g! - 165) < 4 && b! < 44 && a! > 130 && a! < 150;
  await expect.poll(() => pixel(page, "canvas", 500, 1).then(amber)).toBe(true);
  await send(page, "overlay-grid:cursor", { x: 400, y: 300 });
  await expect.poll(() => pixel(page, "canvas", 400, 291).then(([, , , a]) => a)).toBeGreaterThan(100);
  await send(page, "overlay-grid:cursor", { x: -1, y: -1 });
  await expect.poll(() => pixel(page, "canvas", 400, 291)).toEqual([0, 0, 0, 0]);
});

test("the grid asks for its attach hint at start, outlines it with its ladder, and hides it on null", async ({
  page,
}) => {
  const hint = {
    rect: { x: 100, y: 100, w: 200, h: 80 },
    startRect: { x: 600, y: 100, w: 50, h: 50 },
    rungs: [
      { name: "Screen", kind: "screen" },
      { name: "Editor", kind: "window" },
      { name: "Editor — Save", kind: "element", role: "Button" },
    ],
    index: 1,
    phase: "selection",
    start: "Save",
  };
  await open(page, "overlay-grid.html", `overlay-grid:${SOURCE}`, { overlay_attach_hint: hint });
  await expect.poll(() => pixel(page, "canvas", 200, 101)).toEqual([46, 125, 238, 255]);
  expect(await calls(page, "overlay_attach_hint")).toEqual([{ source: SOURCE }]);
  // The start rectangle, and the ladder's panel below the aimed one.
  expect((await pixel(page, "canvas", 625, 100))[3]).toBeGreaterThan(150);
  expect((await pixel(page, "canvas", 200, 200))[3]).toBeGreaterThan(200);
  await send(page, "overlay-grid:attach", null);
  await expect.poll(() => pixel(page, "canvas", 200, 101)).toEqual([0, 0, 0, 0]);
  expect(await pixel(page, "canvas", 200, 200)).toEqual([0, 0, 0, 0]);
});

test("the recording outline asks for its region and draws it where the fractions say", async ({ page }) => {
  await open(page, "overlay-grid.html", "record-outline:display:1", {
    overlay_record_outline: { x: 0.25, y: 0.5, width: 0.5, height: 0.25 },
  });
  await expect.poll(() => pixel(page, "canvas", 500, 300)).toEqual([245, 165, 36, 255]);
  expect(await pixel(page, "canvas", 500, 1)).toEqual([0, 0, 0, 0]);
  await send(page, "overlay-grid:record-frame", null);
  await expect.poll(() => pixel(page, "canvas", 500, 300)).toEqual([0, 0, 0, 0]);
});

test("the pointer page draws the chosen pointer in the chosen colour at its window's middle while the mouse is over its source", async ({
  page,
}) => {
  await open(page, "overlay-pointer.html", `overlay-pointer:${SOURCE}`, {
    overlay_pointer_state: { pointer: "laser", style: { color: "#00ff00" } },
  });
  await expect.poll(() => calls(page, "overlay_pointer_state")).toHaveLength(1);
  // The host moves the page's small window with the mouse: the glyph stays at its middle wherever the mouse is.
  const [x, y] = await page.evaluate(() => [Math.round(innerWidth / 2), Math.round(innerHeight / 2)]);
  expect(await pixel(page, "canvas", x! + 1, y!)).toEqual([0, 0, 0, 0]);
  await send(page, "overlay-pointer:mouse", { kind: "move", x: 300, y: 200, mods: [] });
  await expect.poll(() => pixel(page, "canvas", x! + 1, y!)).toEqual([0, 255, 0, 255]);
  await send(page, "overlay-pointer:mouse", { kind: "move", x: 900, y: 600, mods: [] });
  expect(await pixel(page, "canvas", x! + 1, y!)).toEqual([0, 255, 0, 255]);
  await send(page, "overlay-pointer:mouse", null);
  await expect.poll(() => pixel(page, "canvas", x! + 1, y!)).toEqual([0, 0, 0, 0]);
});

/** A small red PNG, made by the browser. */
function redPng(page: Page): Promise<number[]> {
  return page.evaluate(async () => {
    const canvas = new OffscreenCanvas(4, 4);
    const ctx = canvas.getContext("2d")!;
    ctx.fillStyle = "#ff0000";
    ctx.fillRect(0, 0, 4, 4);
    return [...new Uint8Array(await (await canvas.convertToBlob()).arrayBuffer())];
  });
}
