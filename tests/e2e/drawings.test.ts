// The operator's drawings on disk: saved drawings in the picker, and ink that outlives a crash.

import { mkdir, readdir, readFile, writeFile } from "node:fs/promises";
import { windowRect } from "./support/crop";
import { drawOnFirstDisplay } from "./support/host_drawing";
import { expect, test } from "./support/fixtures";
import type { Desktop } from "./support/desktop";
import { Device, pair } from "./support/device";
import { Host } from "./support/host";
import { Operator } from "./support/operator";
import { until } from "./support/wait";

type Row = { id: string; label: string; savedAt: string; shapes: number; autosave: boolean; deletable: boolean };

const PICTURE =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

const shape = (id: string, fields: object) => ({ id, fields: { z: 1, ...fields } });
const rect = (id: string, deleted = false) =>
  shape(id, { type: "rect", geometry: { x: 10, y: 10, w: 50, h: 50 }, deleted });
const doc = (...shapes: object[]) => ({ format: "velnor/scene@1", shapes });

const failure = (promise: Promise<unknown>) =>
  promise.then(
    () => "no error",
    (error: Error) => error.message,
  );

test("drawings are saved under free names, listed newest first, and refused when empty or unknown", async ({
  operator,
}) => {
  const first = await operator.invoke<Row>("save_drawing", { name: "Sketch", doc: doc(rect("a:1"), rect("a:2")) });
  const second = await operator.invoke<Row>("save_drawing", { name: "Sketch", doc: doc(rect("a:1")) });
  expect(first).toMatchObject({ id: "Sketch", label: "Sketch", shapes: 2, autosave: false, deletable: true });
  expect(second).toMatchObject({ id: "Sketch-2", label: "Sketch 2", shapes: 1 });
  expect(Object.keys(second)).toEqual(["id", "label", "savedAt", "shapes", "autosave", "deletable"]);

  expect(await failure(operator.invoke("save_drawing", { name: "x", doc: doc(rect("a:1", true)) }))).toBe(
    "nothing to save",
  );
  expect(await failure(operator.invoke("read_drawing", { id: "nobody" }))).toBe("that drawing can't be read");
  expect(await failure(operator.invoke("read_drawing", { id: "previous" }))).toBe("that drawing is gone");

  await operator.invoke("stash_previous_drawing", { doc: doc(rect("new:1")) });
  const rows = await operator.invoke<Row[]>("list_drawings");
  expect(rows.map(({ id }) => id)).toEqual(["previous", "Sketch-2", "Sketch"]);
  expect(await operator.invoke("read_drawing", { id: "Sketch-2" })).toMatchObject({ shapes: [rect("a:1")] });

  await operator.invoke("delete_drawing", { id: "Sketch" });
  expect((await operator.invoke<Row[]>("list_drawings")).map(({ id }) => id)).toEqual(["previous", "Sketch-2"]);
});

test("a display's ink and drawing survive a crash: its op log is restored and its autosave listed", async ({
  desktop,
}) => {
  const host = await Host.launch(desktop);
  const operator = await Operator.attach(host);
  type Sources = { available: { id: string }[] };
  const source = (await operator.invoke<Sources>("list_capture_sources")).available[0]!.id;
  await operator.invoke("set_shared_sources", { sourceIds: [source] });
  await operator.invoke("set_drawing_enabled", { enabled: true });
  await operator.invoke("set_global_permission", { kind: "device", resource: "drawing", setting: "allow" });
  const { code } = await operator.invoke<{ code: string }>("create_pairing_code");
  const credential = await pair(host, code, "Pad");
  const device = await Device.connect(host, credential);
  await operator.waitForEvent("approval:requested");
  await operator.invoke("respond_approval", { clientId: credential.clientId, approve: true, grant: "always" });
  await device.receive({ type: "auth-result", status: "admitted" });
  device.send({ type: "select-source", sourceId: source });
  await device.receive({ type: "saved-areas" });

  // Two equal pictures: one asset file.
  const op = (id: string, fields: object) => ({ kind: "set", id, by: "test", seq: 1, fields: { z: 1, ...fields } });
  const image = (id: string, x: number) => op(id, { type: "image", geometry: { x, y: 0, w: 40, h: 40 }, src: PICTURE });
  device.send({ type: "draw-ops", ops: [image("test:1", 0), image("test:2", 100)] });

  const stem = source.replace(/[^A-Za-z0-9]/g, "-");
  const logFile = `${host.dataDir}/drawings/log/${stem}.json`;
  const autosave = `${host.dataDir}/drawings/autosave/${stem}.session.json`;
  await until("the op log and the autosave on disk", async () => {
    const files = await Promise.all([logFile, autosave].map((file) => readFile(file, "utf8").catch(() => "")));
    return files.every(Boolean);
  });
  const written = JSON.parse(await readFile(logFile, "utf8"));
  expect(Object.keys(written)).toEqual(["epoch", "format", "ops", "source"]);
  expect(written).toMatchObject({ format: "velnor/drawlog@1", source });
  expect(written.ops).toHaveLength(2);
  expect(await readdir(`${host.dataDir}/drawings/assets`)).toHaveLength(1);
  const before = await operator.invoke<{ epoch: number; ops: unknown[] }>("overlay_draw_sync", { source, have: 0 });

  process.kill(host.pid, "SIGKILL");
  await host.exited;
  device.close();
  await operator.detach().catch(() => {});
  const next = await Host.launch(desktop);
  try {
    await next.waitForLog(`drawings: restored ${source}'s drawing (2 ops)`);
    const again = await Operator.attach(next);
    const after = await again.invoke<{ epoch: number; ops: unknown[] }>("overlay_draw_sync", { source, have: 0 });
    expect(after.epoch).toBe(before.epoch);
    expect(after.ops).toEqual(before.ops);
    const rows = await again.invoke<Row[]>("list_drawings", { source });
    expect(rows[0]).toMatchObject({ id: "autosave", label: "Last session autosave", shapes: 2, autosave: true });
    // The autosave's pictures come back inline.
    const restored = await again.invoke<{ shapes: { fields: { geometry: { src: string } } }[] }>("read_drawing", {
      id: "autosave",
      source,
    });
    expect(restored.shapes.map(({ fields }) => fields.geometry.src)).toEqual([PICTURE, PICTURE]);
    await again.detach();
  } finally {
    expect(await next.stop()).toBe(0);
  }
});

test("the controls' picker opens the last session's autosave after a restart, keeps the drawing that it replaced, and saves and deletes", async ({
  desktop,
}, info) => {
  type Sources = { available: { id: string }[] };
  const earlier = await Host.launch(desktop);
  const looking = await Operator.attach(earlier);
  const source = (await looking.invoke<Sources>("list_capture_sources")).available[0]!.id;
  await looking.detach();
  expect(await earlier.stop()).toBe(0);
  // What a run leaves of the drawing on a display, which the next start takes for the last session's.
  const folder = `${earlier.dataDir}/drawings/autosave`;
  await mkdir(folder, { recursive: true });
  const stem = source.replace(/[^A-Za-z0-9]/g, "-");
  await writeFile(`${folder}/${stem}.session.json`, JSON.stringify(doc(rect("old:1"), rect("old:2"))));

  const host = await Host.launch(desktop);
  try {
    const operator = await Operator.attach(host);
    await drawOnFirstDisplay(desktop, operator);
    // A drawing on the screen that nobody saved.
    const fields = { type: "ellipse", geometry: { x: 300, y: 300, w: 80, h: 40 }, z: 1 };
    const op = { kind: "set", id: "new:1", by: "t", seq: 1, fields };
    await operator.invoke("draw_emit_ops", { source, ops: [op] });
    await expect
      .poll(() => operator.invoke<{ hasInk: boolean }>("controls_hud_get_state"))
      .toMatchObject({
        hasInk: true,
      });

    await operator.switchToPage("controls-hud.html");
    const rows = () =>
      operator.page.evaluate(() =>
        [...document.querySelectorAll(".controls-drawing")].map((row) => row.querySelector(".hud-name")!.textContent),
      );
    await operator.click("Drawings");
    await expect.poll(rows).toEqual(["Last session autosave"]);
    await desktop.screenshot(info.outputPath("picker.png"));

    // Opened, the autosave takes the screen's place, and what was there is kept as the previous scene.
    await operator.click("Last session autosave", "Saved drawings");
    await expect.poll(rows).toEqual(["Previous scene", "Last session autosave"]);
    const saveAs = async (name: string) => {
      await operator.fill(".controls-drawings-name", name);
      await operator.click("Save", "Saved drawings");
      await expect.poll(rows).toContain(name);
    };
    // The screen shows what was loaded, as a save of it tells: the page gives loaded shapes ids of its own.
    type Shapes = { shapes: { fields: { type: string } }[] };
    const types = async (id: string) =>
      (await operator.invoke<Shapes>("read_drawing", { id })).shapes.map(({ fields }) => fields.type);
    await saveAs("Kept");
    expect(await types("Kept")).toEqual(["rect", "rect"]);

    await operator.click("Previous scene", "Saved drawings");
    await saveAs("Back");
    expect(await types("Back")).toEqual(["ellipse"]);
    await desktop.screenshot(info.outputPath("picker-saved.png"));

    await operator.click("Delete Kept", "Saved drawings");
    await expect.poll(rows).toEqual(["Previous scene", "Last session autosave", "Back"]);
    expect(await readdir(`${host.dataDir}/drawings/saved`)).toEqual(["Back.velnor.json"]);
    await operator.detach();
  } finally {
    expect(await host.stop()).toBe(0);
  }
});

/**
 * Clicks into a text field of one of the program's pages as a person does, through the X server, and types there. The
 * page's view lies at the bottom of its window, below any menu bar.
 */
async function typeInto(desktop: Desktop, operator: Operator, title: string, field: string, text: string) {
  const id = await until(`the window ${title}`, () => desktop.findWindow(title));
  const [left, top] = await windowRect(desktop, id);
  const point = await until(`the field ${field}`, () =>
    operator.page.evaluate((selector) => {
      const box = document.querySelector(selector)?.getBoundingClientRect();
      const below = window.outerHeight - window.innerHeight;
      return box && box.width > 0 ? [box.x + box.width / 2, below + box.y + box.height / 2] : null;
    }, field),
  );
  await desktop.run("xdotool", "mousemove", String(left! + point[0]!), String(top! + point[1]!), "click", "1");
  await expect.poll(() => focused(operator, field), `${field} has the keyboard`).toBe(true);
  if (text) await desktop.run("xdotool", "type", "--delay", "30", text);
}

const focused = (operator: Operator, field: string) =>
  operator.page.evaluate((selector) => document.activeElement?.matches(selector) ?? false, field);
const valueOf = (operator: Operator, field: string) =>
  operator.page.evaluate((selector) => document.querySelector<HTMLInputElement>(selector)!.value, field);

test("keys typed into a field of the program's windows while drawing go to the field, not to the drawing's shortcuts", async ({
  desktop,
  operator,
}, info) => {
  const typed = async (field: string, before: string, tool: string, what: string) => {
    await expect.poll(() => valueOf(operator, field), what).toBe(`${before}Sketch one park`);
    expect(await operator.invoke("draw_tool"), what).toBe(tool);
    await desktop.screenshot(info.outputPath(`typed-${what}.png`));
  };
  // Drawing starts by its shortcut while a field of Settings has the keyboard, which it keeps.
  const template = 'input[aria-label="Title template"]';
  await operator.click("Captures");
  const stored = await until("the stored template", async () => (await valueOf(operator, template)) || null);
  await typeInto(desktop, operator, "Velnor Settings", template, "");
  await desktop.run("xdotool", "mousemove", "400", "300", "key", "super+shift+d");
  await expect.poll(() => operator.invoke("host_is_drawing")).toBe(true);
  await desktop.run("xdotool", "type", "--delay", "30", "Sketch one park");
  await typed(template, stored, "pen", "settings");
  await desktop.run("xdotool", "key", "Tab");
  await expect.poll(() => focused(operator, template)).toBe(false);

  // The picker's Name, clicked while drawing.
  await operator.invoke("set_draw_tool", { tool: "ellipse" });
  await operator.switchToPage("controls-hud.html");
  await operator.click("Drawings");
  const name = ".controls-drawings-name";
  await typeInto(desktop, operator, "Velnor Controls", name, "Sketch one park");
  await typed(name, "", "ellipse", "picker");

  // Away from the field, the keys pick tools again.
  await desktop.run("xdotool", "key", "Tab");
  await expect.poll(() => focused(operator, name)).toBe(false);
  await expect
    .poll(async () => {
      await desktop.run("xdotool", "key", "r");
      return operator.invoke("draw_tool");
    })
    .toBe("rect");

  // A field that the page takes away while it has the keyboard leaves without an event of its own: the keys go back
  // to the tools all the same.
  await typeInto(desktop, operator, "Velnor Controls", name, "");
  await operator.page.evaluate((selector) => document.querySelector(selector)!.remove(), name);
  await expect
    .poll(async () => {
      await desktop.run("xdotool", "key", "h");
      return operator.invoke("draw_tool");
    })
    .toBe("highlighter");
  await operator.switchToPage("index.html");
});

/** The windows on screen that are tooltips, and where the controls panel is among all the root's windows, top first. */
async function stacking(desktop: Desktop): Promise<{ tooltips: number[]; controls: number }> {
  const tree = await desktop.run("xwininfo", "-root", "-children");
  const windows = [...tree.matchAll(/^\s+(0x[0-9a-f]+) (.*)$/gm)];
  const tooltips: number[] = [];
  for (const [index, [, id, rest]] of windows.entries()) {
    if (!rest!.startsWith('"Velnor"')) continue;
    const kind = await desktop.run("xprop", "-id", id!, "_NET_WM_WINDOW_TYPE", "WM_STATE").catch(() => "");
    const mapped = await desktop.run("xwininfo", "-id", id!).catch(() => "");
    if (kind.includes("_NET_WM_WINDOW_TYPE_TOOLTIP") && mapped.includes("IsViewable")) tooltips.push(index);
  }
  return { tooltips, controls: windows.findIndex(([, , rest]) => rest!.startsWith('"Velnor Controls"')) };
}

test("the drawing bar's tooltips show above the open picker", async ({ desktop, operator }, info) => {
  await operator.invoke("save_drawing", { name: "Kept", doc: doc(rect("a:1")) });
  await drawOnFirstDisplay(desktop, operator);
  await operator.switchToPage("controls-hud.html");
  await operator.click("Drawings");
  await operator.invoke("draw_emit_ops", {
    source: (await operator.invoke<{ available: { id: string }[] }>("list_capture_sources")).available[0]!.id,
    ops: [{ kind: "set", id: "t:1", by: "t", seq: 1, fields: rect("t:1").fields }],
  });
  const panel = await until("the controls panel", () => desktop.findWindow("Velnor Controls"));
  const [left, top] = await windowRect(desktop, panel);
  for (const control of ["Clear all ink", "Delete “Kept”"]) {
    const [x, y] = await operator.page.evaluate((title) => {
      const box = document.querySelector(`[title="${title}"]`)!.getBoundingClientRect();
      return [box.x + box.width / 2, box.y + box.height / 2];
    }, control);
    await desktop.run("xdotool", "mousemove", String(left! + x!), String(top! + y!));
    await expect.poll(async () => (await stacking(desktop)).tooltips.length, `${control}'s tooltip`).toBe(1);
    // The host restacks its windows over all others when one of them changes level; the tooltip stays on top.
    await operator.invoke("set_overlay_topmost", { on: false });
    await operator.invoke("set_overlay_topmost", { on: true });
    await expect
      .poll(async () => {
        const { tooltips, controls } = await stacking(desktop);
        return tooltips.length === 1 && tooltips[0]! < controls;
      }, `${control}'s tooltip above the picker`)
      .toBe(true);
    await desktop.screenshot(info.outputPath(`tooltip-${control.split(" ")[0]}.png`));
    await desktop.run("xdotool", "mousemove", "1500", "900");
    await expect.poll(async () => (await stacking(desktop)).tooltips.length).toBe(0);
  }
});
