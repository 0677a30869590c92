// Interactive screenshots: every display frozen under a crop window, the choice stored, the keyboard given back.

import { mkdir, readdir, readFile, rm, writeFile } from "node:fs/promises";
import {
  addSecondDisplay,
  cropWindows,
  displays,
  frameOf,
  inCropPage,
  inPage,
  openCrop,
  pngSize,
  select,
  windowRect,
  type Listed,
} from "./support/crop";
import { ROOT } from "./support/desktop";
import { admittedDevice } from "./support/device";
import { expect, test } from "./support/fixtures";
import type { Host } from "./support/host";
import type { Operator } from "./support/operator";
import { offsetOf, pixels } from "./support/editor";
import { expectScene, shareDisplay } from "./support/stream";
import { COLOUR_SPOTS, Scene } from "./support/scene";
import { Tray } from "./support/tray";
import { until } from "./support/wait";

const pendingDir = (host: Host) => `${host.dataDir}/captures/.pending`;
const pendingFiles = async (host: Host) => (await readdir(pendingDir(host))).sort();

interface CropInfo {
  intent: string;
  image: { path: string; width: number; height: number };
  regions: { id: string; kind: string; app: string }[];
  raster: { width: number; height: number; luma: string };
}

test.describe("on two displays", () => {
  test.beforeEach(async ({ desktop }) => addSecondDisplay(desktop));

  test("the crop windows cover the frozen displays, and a finish stores the area and gives the keyboard back", async ({
    desktop,
    host,
    operator,
  }) => {
    desktop.launch("xterm", "-geometry", "80x24+200+200", "-title", "front");
    const front = await until("the xterm", () => desktop.findWindow("front"));
    await desktop.run("xdotool", "windowactivate", "--sync", front);

    expect(await operator.invoke("captures_begin_capture", {})).toBeNull();
    await expect
      .poll(() => cropWindows(desktop))
      .toEqual([
        [0, 0, 1920, 1080],
        [1920, 0, 1280, 720],
      ]);
    const files = await pendingFiles(host);
    expect(files).toHaveLength(2);
    const sizes = await Promise.all(files.map((name) => pngSize(`${pendingDir(host)}/${name}`)));
    expect(sizes.sort()).toEqual([
      [1280, 720],
      [1920, 1080],
    ]);
    const [first, second] = await displays(operator);
    for (const [display, width, height] of [
      [first!, 1920, 1080],
      [second!, 1280, 720],
    ] as const) {
      const info = await operator.invoke<CropInfo>("captures_pending_capture", { source: display });
      expect(info.intent).toBe("screenshot");
      expect([info.image.width, info.image.height]).toEqual([width, height]);
      expect(Math.abs(info.raster.width - 320)).toBeLessThanOrEqual(2);
      expect(Buffer.from(info.raster.luma, "base64").length).toBe(info.raster.width * info.raster.height);
    }

    const region = { x: 0.25, y: 0.25, width: 0.5, height: 0.5 };
    expect(await operator.invoke("captures_finish_capture", { source: first, region })).toBeNull();
    await expect.poll(() => cropWindows(desktop)).toEqual([]);
    expect(await pendingFiles(host)).toEqual([]);
    const { captures } = await operator.invoke<Listed>("captures_get_state");
    expect(captures).toHaveLength(1);
    expect(await pngSize(captures[0]!.path)).toEqual([960, 540]);
    await expect.poll(() => desktop.run("xdotool", "getactivewindow")).toBe(front);
    expect(await operator.invoke("captures_pending_capture", { source: first })).toBeNull();

    // A tablet names an area of the display.
    await operator.invoke("set_shared_sources", { sourceIds: [first] });
    const device = await admittedDevice(host, operator, "Pad");
    device.send({ type: "select-source", sourceId: first });
    await device.receive({ type: "saved-areas" });
    const top = { x: 0, y: 0, width: 1, height: 0.5 };
    device.send({ type: "set-saved-areas", sourceId: first, areas: [{ id: "t", name: "Top", color: "#f00", ...top }] });
    await device.receive({ type: "saved-areas" });

    // The next opening offers the named area, the last area used, and then the windows.
    await operator.invoke("captures_begin_capture", { intent: null });
    await expect.poll(() => cropWindows(desktop)).toHaveLength(2);
    const again = await operator.invoke<CropInfo>("captures_pending_capture", { source: first });
    expect(again.regions.slice(0, 3)).toMatchObject([
      { id: "saved:t", kind: "saved", app: "Top", ...top },
      { id: "recent", kind: "recent", app: "Last area", ...region },
      { id: `window:${front}`, kind: "window" },
    ]);
    await operator.invoke("captures_cancel_capture");
    await expect.poll(() => cropWindows(desktop)).toEqual([]);
    expect(await pendingFiles(host)).toEqual([]);
  });

  test("the keyboard goes to the crop window of the display under the pointer", async ({ desktop, operator }) => {
    const stored = async (before: number) => {
      const { captures } = await until("the capture", async () => {
        const state = await operator.invoke<Listed>("captures_get_state");
        return state.captures.length > before ? state : undefined;
      });
      return pngSize(captures[0]!.path);
    };
    // Both windows show before the pointer moves, so each display's window has had the keyboard once.
    for (const [n, [x, y], size] of [
      [0, [2500, 300], [1280, 720]],
      [1, [500, 300], [1920, 1080]],
      [2, [2500, 300], [1280, 720]],
    ] as const) {
      await desktop.run("xdotool", "mousemove", "960", "540");
      await operator.invoke("captures_begin_capture", {});
      await expect.poll(() => cropWindows(desktop)).toHaveLength(2);
      await desktop.run("xdotool", "mousemove", String(x), String(y));
      await until("the keyboard under the pointer", async () => {
        const focused = await desktop.run("xdotool", "getwindowfocus").catch(() => "");
        const [left, top, width] = focused ? await windowRect(desktop, focused.trim()).catch(() => []) : [];
        return left === (x < 1920 ? 0 : 1920) && top === 0 && width === size[0] ? true : undefined;
      });
      await desktop.run("xdotool", "key", "Return");
      expect(await stored(n)).toEqual(size);
    }
  });

  test("the capture shortcut, pressed twice, stores the display under the pointer", async ({ desktop, operator }) => {
    // The window manager keeps PrintScreen for itself here.
    await operator.invoke("set_shortcuts", { keymap: { "capture.screenshot": ["Ctrl+Alt+P"] } });
    await desktop.run("xdotool", "mousemove", "2500", "300");
    await operator.press("ctrl+alt+p");
    await expect.poll(() => cropWindows(desktop)).toHaveLength(2);
    await operator.press("ctrl+alt+p");
    await expect.poll(() => cropWindows(desktop)).toEqual([]);
    const { captures } = await until("the capture", async () => {
      const state = await operator.invoke<Listed>("captures_get_state");
      return state.captures.length ? state : undefined;
    });
    expect(captures).toHaveLength(1);
    expect(await pngSize(captures[0]!.path)).toEqual([1280, 720]);
  });
});

test("the capture shortcut stops a recording before it takes anything", async ({ desktop, operator }) => {
  await operator.invoke("set_shortcuts", { keymap: { "capture.screenshot": ["Ctrl+Alt+P"] } });
  const [display] = await displays(operator);
  await operator.invoke("start_recording", { sourceId: display });
  await operator.press("ctrl+alt+p");
  await expect
    .poll(() => operator.invoke<{ recording: boolean }>("get_recording_status"))
    .toMatchObject({
      recording: false,
    });
  expect(await cropWindows(desktop)).toEqual([]);
  await operator.press("ctrl+alt+p");
  await expect.poll(() => cropWindows(desktop)).toHaveLength(1);
  await operator.invoke("captures_cancel_capture");
});

test("the screenshot and recording shortcuts open the crop windows for what each takes", async ({
  desktop,
  operator,
}) => {
  await operator.invoke("set_shortcuts", {
    keymap: { "mode.screenshot": ["Ctrl+Alt+S"], "mode.record": ["Ctrl+Alt+R"] },
  });
  const [display] = await displays(operator);
  for (const [chord, intent] of [
    ["ctrl+alt+s", "screenshot"],
    ["ctrl+alt+r", "record"],
  ] as const) {
    await operator.press(chord);
    await expect.poll(() => cropWindows(desktop)).toHaveLength(1);
    const info = await operator.invoke<CropInfo>("captures_pending_capture", { source: display });
    expect(info.intent).toBe(intent);
    await operator.invoke("captures_cancel_capture");
    await expect.poll(() => cropWindows(desktop)).toEqual([]);
  }
});

test("the page's own choices: a drag and Return store the dragged area, Escape cancels", async ({
  desktop,
  host,
  operator,
}) => {
  await new Tray(host).click("Capture…");
  await expect.poll(() => cropWindows(desktop)).toEqual([[0, 0, 1920, 1080]]);
  await desktop.run("xdotool", "key", "Escape");
  await expect.poll(() => cropWindows(desktop)).toEqual([]);
  expect(await pendingFiles(host)).toEqual([]);

  await openCrop(operator, desktop);
  await select(operator, desktop, [100, 100], [300, 200], [500, 300]);
  await desktop.run("xdotool", "key", "Return");
  const { captures } = await until("the capture", async () => {
    const state = await operator.invoke<Listed>("captures_get_state");
    return state.captures.length ? state : undefined;
  });
  expect(await pngSize(captures[0]!.path)).toEqual([400, 200]);
});

test("windows are offered by their frames, but not the host's own nor one that is mostly hidden", async ({
  desktop,
  operator,
}) => {
  await operator.click("Shortcuts"); // Settings is on screen.
  const terms = [];
  for (const [title, geometry] of [
    ["back", "100x30+300+200"],
    ["front", "100x30+600+400"],
    ["buried", "20x8+320+220"],
  ] as const) {
    desktop.launch("xterm", "-geometry", geometry, "-title", title);
    terms.push(await until(title, () => desktop.findWindow(title)));
  }
  // The buried one goes to the back, behind the larger one that covers it.
  await desktop.run("xdotool", "windowactivate", "--sync", terms[0]!);
  await desktop.run("xdotool", "windowactivate", "--sync", terms[1]!);

  await operator.invoke("captures_begin_capture", {});
  const [display] = await displays(operator);
  const info = await until("the capture", () =>
    operator.invoke<CropInfo | null>("captures_pending_capture", { source: display }),
  );
  const offered = info.regions.map(({ id }) => id);
  expect(offered.slice(0, 2)).toEqual([`window:${terms[1]}`, `window:${terms[0]}`]);
  expect(offered).not.toContain(`window:${terms[2]}`);
  for (const [index, term] of [terms[1], terms[0]].entries()) {
    const [x, y, width, height] = await frameOf(desktop, term!);
    expect(info.regions[index]).toMatchObject({ kind: "window", x: x! / 1920, y: y! / 1080 });
    expect((info.regions[index] as unknown as { width: number }).width).toBeCloseTo(width! / 1920, 6);
    expect((info.regions[index] as unknown as { height: number }).height).toBeCloseTo(height! / 1080, 6);
  }
  expect(info.regions.map(({ app }) => app)).not.toContain("Velnor");
  await operator.invoke("captures_cancel_capture");
});

test("an application's scrollable areas are offered once read, not after a cancel, and its elements go into the record", async ({
  desktop,
  host,
  operator,
}) => {
  desktop.launch("gtk3-widget-factory");
  const factory = await until("the application", () => desktop.findWindow("gtk3-widget-factory"));
  await desktop.run("xdotool", "windowactivate", "--sync", factory);
  const [display] = await displays(operator);
  type Heard = { name: string; payload: { id?: string; app?: string }[] };
  // The crop page is made at the first opening and kept; from then on it notes what it hears.
  await openCrop(operator, desktop);
  await operator.invoke("captures_cancel_capture");
  await inCropPage(operator, () => {
    const heard: unknown[] = [];
    Object.assign(window, { heard });
    window.addEventListener("velnor-event", ({ detail }) => detail.name.startsWith("crop:") && heard.push(detail));
  });
  const heard = () => inCropPage(operator, () => (window as unknown as { heard: Heard[] }).heard.splice(0) as Heard[]);
  const passLine = /capture begin: \d+ content area\(s\) and \d+ text box\(es\)/;
  await expect.poll(async () => passLine.test(host.log)).toBe(true);
  await heard();

  await operator.invoke("captures_begin_capture", {});
  const got: Heard[] = [];
  const arrived = async (name: string) => (got.push(...(await heard())), got.find((event) => event.name === name));
  await expect.poll(() => arrived("crop:areas"), { timeout: 12_000 }).toBeTruthy();
  expect((await arrived("crop:areas"))!.payload).toContainEqual(
    expect.objectContaining({ id: expect.stringMatching(/^element:/), app: "Scrollable area" }),
  );
  await expect.poll(async () => (await arrived("crop:ui"))?.payload.length, { timeout: 12_000 }).toBeGreaterThan(0);
  await operator.invoke("captures_cancel_capture");

  // A pass that ends after a cancel is dropped: only the clearing reaches the page. A pass may also be over before the
  // cancel, or before the begin's answer reaches the test; then the page may hear it, and the opening is tried again.
  for (const deadline = Date.now() + 60_000; ;) {
    const begun = host.log.length;
    await operator.invoke("captures_begin_capture", {});
    await operator.invoke("captures_cancel_capture");
    const cancelled = host.log.length;
    await expect.poll(() => passLine.test(host.log.slice(begun)), { timeout: 12_000 }).toBe(true);
    // The Alt key's state is told to every opening that the pointer's watch sees, which under load can be before the
    // cancel: it is no part of the pass.
    const names = (await heard()).map(({ name }) => name).filter((name) => name !== "crop:alt");
    if (passLine.test(host.log.slice(cancelled))) {
      expect(names.slice(names.lastIndexOf("crop:open"))).toEqual(["crop:open", "crop:clear"]);
      break;
    }
    expect(Date.now(), "a pass that ends after the cancel").toBeLessThan(deadline);
  }

  await operator.invoke("captures_begin_capture", {});
  await until("the capture", () => operator.invoke("captures_pending_capture", { source: display }));
  await operator.invoke("captures_finish_capture", { source: display });
  const { captures } = await until("the capture", async () => {
    const state = await operator.invoke<Listed>("captures_get_state");
    return state.captures.length ? state : undefined;
  });
  const record = `${host.dataDir}/captures/.sources/${captures[0]!.id}.edit.json`;
  const pass = await until("the elements in the record", async () => {
    const stored = JSON.parse(await readFile(record, "utf8").catch(() => "{}")) as { ax?: { engine: string } };
    return stored.ax;
  });
  expect(pass.engine).toBe("macos-ax");
});

const redRect = {
  kind: "set",
  id: "t:1",
  by: "t",
  seq: 1,
  fields: { type: "rect", geometry: { x: 100, y: 100, w: 200, h: 150 }, z: 1, style: { color: "#ff0000" } },
};
/** The rectangle above in the pixels of a 1920 × 1080 capture. */
const redRectBox = [192, 192, 384, 288];

/** Finishes the open capture of the display whole, and gives the drawn elements of its sidecar. */
/** Whether the overlay's page says that it holds a drawing, which the panel tells while drawing is on. */
async function holdsADrawing(operator: Operator): Promise<boolean> {
  return (await operator.invoke<{ drawingPresent: boolean }>("captures_get_state")).drawingPresent;
}

async function finishedAnnotations(operator: Operator, display: string) {
  await operator.invoke("captures_finish_capture", { source: display });
  const { captures } = await until("the capture", async () => {
    const state = await operator.invoke<Listed>("captures_get_state");
    return state.captures.length ? state : undefined;
  });
  const folder = captures[0]!.path.replace(/\/[^/]+$/, "");
  const sidecar = (await readdir(folder)).find((name) => name.endsWith(".annot.json"))!;
  const { annotations } = JSON.parse(await readFile(`${folder}/${sidecar}`, "utf8")) as {
    annotations: { type: string; bbox?: number[] }[];
  };
  return annotations.filter(({ type }) => type !== "cursor");
}

test("the front application's selection is offered, and one that doesn't answer holds nothing up", async ({
  desktop,
  host,
  operator,
}) => {
  // Its name field has the keyboard, and shows its text selected.
  const sample = desktop.launch(`${ROOT}build/release/bin/ax_sample_app`, "Main,100,100");
  const window = await until("the sample's window", () => desktop.findWindow("Main"));
  await desktop.run("xdotool", "windowactivate", "--sync", window);
  const [display] = await displays(operator);
  type Offered = CropInfo & { code?: { text: string; windowTitle?: string } };
  const opened = async (patienceMs?: number) => {
    await operator.invoke("captures_begin_capture", {});
    const pending = () => operator.invoke<Offered | null>("captures_pending_capture", { source: display });
    return until("the capture", pending, { patienceMs });
  };

  expect((await opened()).code).toMatchObject({ text: "abc", windowTitle: "Main" });
  expect(host.log).toContain("capture begin: 3 chars selected in the front app");
  await operator.invoke("captures_cancel_capture");
  await expect.poll(() => cropWindows(desktop)).toEqual([]);

  process.kill(sample.pid!, "SIGSTOP");
  try {
    const begun = host.log.length;
    // Well within the seconds that a question to the stopped application could take.
    const info = await opened(5000);
    expect(info.code).toBeUndefined();
    await expect.poll(() => cropWindows(desktop)).toHaveLength(1);
    expect(host.log.slice(begun)).not.toContain("chars selected");
  } finally {
    process.kill(sample.pid!, "SIGCONT");
  }
  await operator.invoke("captures_cancel_capture");
});

test("what is drawn on a display goes into its capture as ink beside the backdrop and as annotations", async ({
  host,
  operator,
}) => {
  const [display] = await displays(operator);
  await operator.invoke("set_drawing_enabled", { enabled: true });
  await operator.invoke("set_host_drawing", { on: true });
  await operator.invoke("draw_emit_ops", { source: display, ops: [redRect] });
  // The ink is there once the overlay's page says so.
  await expect.poll(() => holdsADrawing(operator)).toBe(true);

  await operator.invoke("captures_begin_capture", {});
  const info = await until("the capture", () =>
    operator.invoke<(CropInfo & { image: { ink?: string } }) | null>("captures_pending_capture", { source: display }),
  );
  expect(info.image.ink).toMatch(/\/capture-[^/]+\.ink\.png$/);
  expect(info.image.ink!.replace(/\.ink\.png$/, ".png")).toBe(info.image.path);
  expect(await pngSize(info.image.ink!)).toEqual([1920, 1080]);

  const annotations = await finishedAnnotations(operator, display!);
  expect(await pendingFiles(host)).toEqual([]);
  expect(annotations[0]).toMatchObject({ bbox: redRectBox });
});

test("a mosaic drawn on a display is baked into its capture from the picture's own pixels", async ({
  desktop,
  operator,
}) => {
  await Scene.show(desktop, { title: "Scene" });
  const [display] = await displays(operator);
  await operator.invoke("set_drawing_enabled", { enabled: true });
  await operator.invoke("set_host_drawing", { on: true });
  // Over the red patch of the scene: blocks of red, where the overlay's own grey blocks would cover them.
  const [x, y] = [Math.round(COLOUR_SPOTS[0]![0] * 1920), Math.round(COLOUR_SPOTS[0]![1] * 1080)];
  const [ux, uy] = [x / 1.92, y / 1.92];
  const geometry = { x: ux - 30, y: uy - 30, w: 60, h: 60 };
  const mosaic = { kind: "set", id: "m:1", by: "t", seq: 1, fields: { type: "mosaic", geometry, z: 1, style: {} } };
  await operator.invoke("draw_emit_ops", { source: display, ops: [mosaic] });
  // The red patch is red before the overlay holds the mosaic too: it is there once the overlay's page says so.
  await expect.poll(() => holdsADrawing(operator)).toBe(true);
  await expect.poll(() => desktop.rootPixel([x, y])).toEqual([255, 0, 0]);

  await operator.invoke("captures_begin_capture", {});
  await until("the capture", () => operator.invoke("captures_pending_capture", { source: display }));
  const annotations = await finishedAnnotations(operator, display!);
  expect(annotations.map(({ type }) => type)).toEqual(["mosaic"]);
  const { captures } = await operator.invoke<Listed>("captures_get_state");
  const picture = await pixels(desktop, captures[0]!.path);
  const at = offsetOf(picture, x, y);
  expect([...picture.rgb.subarray(at, at + 3)]).toEqual([255, 0, 0]);
  await operator.invoke("discard_host_drawing");
});

test("ink that is in the log before its overlay page loads is in a capture taken while the page catches up", async ({
  desktop,
  host,
  operator,
}) => {
  const [display] = await displays(operator);
  const overlays = () => desktop.run("xdotool", "search", "--name", "^Velnor Overlay$").catch(() => "");
  // A page that loads slower than the capture's wait for its answer can't show anything yet either, so that opening
  // proves nothing: the next one is tried. Each opening starts the overlays' web process anew, which a loaded machine
  // can keep slow for a while, so the tries go on for a time rather than a count.
  const deadline = Date.now() + 90_000;
  const waits: number[] = [];
  for (;;) {
    expect(await overlays()).toBe("");
    // Nothing is drawn with and no overlay stands, so the ink goes into the display's log alone, as after a restart.
    await operator.invoke("draw_emit_ops", { source: display, ops: [redRect] });
    const begun = host.log.length;
    // The overlay pages load now, and have the ink only once the host answers their first question.
    await operator.invoke("set_host_drawing", { on: true });
    await operator.invoke("captures_begin_capture", {});
    await until("the capture", () => operator.invoke("captures_pending_capture", { source: display }));
    const waited = Number(/capture grab: scene\+ink export in ([\d.]+)ms/.exec(host.log.slice(begun))![1]);
    const annotations = await finishedAnnotations(operator, display!);
    if (waited < 1000) {
      expect(annotations).toMatchObject([{ bbox: redRectBox }]);
      break;
    }
    waits.push(waited);
    expect(Date.now(), `an overlay page that answers within the wait (waited ${waits.join(", ")} ms)`).toBeLessThan(
      deadline,
    );
    await operator.invoke("set_host_drawing", { on: false });
    await operator.invoke("clear_all_ink");
    await expect.poll(overlays).toBe("");
  }
});

test("a capture handed on is archived, copied to the clipboard or to the download folder", async ({
  desktop,
  operator,
}) => {
  const [display] = await displays(operator);
  // An archived capture leaves the panel's list.
  const live = async () => (await operator.invoke<Listed>("captures_get_state")).captures.length;

  await operator.invoke("captures_begin_capture", {});
  await expect.poll(() => cropWindows(desktop)).toHaveLength(1);
  const region = { x: 0, y: 0, width: 0.5, height: 0.5 };
  expect(await operator.invoke("captures_finish_capture", { source: display, region, then: "copy" })).toBeNull();
  const uris = await desktop.run("xclip", "-selection", "clipboard", "-t", "text/uri-list", "-o");
  expect(uris).toMatch(/^file:\/\/.*\/captures\/capture-[^/]+\/capture-[^/]+\.png/);
  expect(await pngSize(decodeURIComponent(new URL(uris.split("\n")[0]!.trim()).pathname))).toEqual([960, 540]);
  expect(await live()).toBe(0);

  const downloads = `${desktop.env.XDG_CONFIG_HOME}/../downloads`;
  await mkdir(downloads, { recursive: true });
  await writeFile(`${desktop.env.XDG_CONFIG_HOME}/user-dirs.dirs`, `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  // What the captures panel is told of the library.
  await inPage(operator, "hud.html", () => {
    const listed: number[] = [];
    Object.assign(window, { listed });
    window.addEventListener("velnor-event", ({ detail }) => {
      if (detail.name === "captures:state") listed.push((detail.payload as { captures: unknown[] }).captures.length);
    });
  });
  await operator.invoke("captures_begin_capture", {});
  await expect.poll(() => cropWindows(desktop)).toHaveLength(1);
  // This desktop has no file manager to show the copy in, which is said; the copy and the archiving stay done, and
  // the panel no longer lists the capture.
  await expect(
    operator.invoke("captures_finish_capture", { source: display, region, then: "download" }),
  ).rejects.toThrow();
  const [saved] = await readdir(downloads);
  expect(await pngSize(`${downloads}/${saved}`)).toEqual([960, 540]);
  expect(await live()).toBe(0);
  await expect
    .poll(() => inPage(operator, "hud.html", () => (window as unknown as { listed: number[] }).listed.at(-1)))
    .toBe(0);
});

test("an opening whose backdrops can't be written says so and leaves nothing, and the next one opens", async ({
  desktop,
  host,
  operator,
}) => {
  const dir = pendingDir(host);
  await rm(dir, { recursive: true, force: true });
  await writeFile(dir, "not a folder");
  await expect(operator.invoke("captures_begin_capture", {})).rejects.toThrow(
    "failed to prepare any display's backdrop",
  );
  expect(await cropWindows(desktop)).toEqual([]);
  await rm(dir);
  await mkdir(dir);
  expect(await operator.invoke("captures_begin_capture", {})).toBeNull();
  await expect.poll(() => cropWindows(desktop)).toHaveLength(1);
  await operator.invoke("captures_cancel_capture");
  await expect.poll(() => cropWindows(desktop)).toEqual([]);
  expect(await pendingFiles(host)).toEqual([]);
});

test("the commands refuse what they don't know, and nothing open answers null", async ({ operator }) => {
  const [display] = await displays(operator);
  await expect(operator.invoke("captures_begin_capture", { intent: "video" })).rejects.toThrow();
  expect(await operator.invoke("captures_pending_capture", { source: display })).toBeNull();
  expect(await operator.invoke("captures_crop_ready", { source: display })).toBeNull();
  expect(await operator.invoke("captures_finish_capture", { source: display })).toBeNull();
  await expect(operator.invoke("captures_finish_capture", { source: display, then: "share" })).rejects.toThrow();
  expect(await operator.invoke("overlay_backdrop", { source: "window:999999" })).toBeNull();
  const backdrop = await operator.invoke<string>("overlay_backdrop", { source: display! });
  expect(backdrop.startsWith("data:image/png;base64,")).toBe(true);
  const png = Buffer.from(backdrop.slice("data:image/png;base64,".length), "base64");
  expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([640, 360]);
});

test("the tablet's capture button stores a picture of the source it views", async ({ desktop, operator, tablet }) => {
  const display = await shareDisplay(operator);
  await Scene.show(desktop);
  await tablet.tap(display);
  await expectScene(tablet);
  await tablet.tap("Capture");
  await expect(
    tablet.page.getByRole("status").filter({ hasText: "Screenshot sent to the computer's captures" }),
  ).toBeVisible();
  // It lets the pen and the fingers through to the picture below it.
  const through = () => {
    const notice = [...document.querySelectorAll(".notice")].find((each) => each.textContent?.includes("Screenshot"))!;
    const box = notice.getBoundingClientRect();
    return !notice.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));
  };
  expect(await tablet.page.evaluate(through)).toBe(true);
  await tablet.page.screenshot({ path: test.info().outputPath("tablet-captured.png") });
  const { captures } = await until("the capture", async () => {
    const state = await operator.invoke<Listed>("captures_get_state");
    return state.captures.length ? state : undefined;
  });
  expect(await pngSize(captures[0]!.path)).toEqual([1920, 1080]);
});
