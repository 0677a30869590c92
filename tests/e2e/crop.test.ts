// The crop page on the real desktop: choosing with the mouse and the keys, regions found in the pixels, and a
// recording armed from it.

import { readdirSync, readFileSync } from "node:fs";
import { mkdir, readdir, writeFile } from "node:fs/promises";
import {
  addSecondDisplay,
  clearTheDesktop,
  cropWindows,
  displays,
  drag,
  frameOf,
  inCropPage,
  inPage,
  openCrop,
  pngSize,
  select,
  shownSelection,
  windowRect,
  type Listed,
} from "./support/crop";
import { offsetOf, pixels } from "./support/editor";
import { expect, test } from "./support/fixtures";
import { Operator } from "./support/operator";
import { Scene } from "./support/scene";
import { Tray } from "./support/tray";
import { until } from "./support/wait";

const newCapture = (operator: Operator, before = 0) =>
  until("the capture", async () => {
    const state = await operator.invoke<Listed>("captures_get_state");
    return state.captures.length > before ? state.captures[0] : undefined;
  });

/** From now on, what the captures panel hears of captures to show or to edit. */
async function hearCaptures(operator: Operator): Promise<() => Promise<{ edit: boolean }[]>> {
  await inPage(operator, "hud.html", () => {
    const heard: unknown[] = [];
    Object.assign(window, { heard });
    window.addEventListener(
      "velnor-event",
      ({ detail }) => detail.name === "captures:capture" && heard.push(detail.payload),
    );
  });
  return () => inPage(operator, "hud.html", () => (window as unknown as { heard: { edit: boolean }[] }).heard);
}

test("a drag selects its area, a click the whole display and back, and Return stores the choice", async ({
  desktop,
  operator,
}, info) => {
  await clearTheDesktop(desktop);
  await openCrop(operator, desktop);
  await drag(desktop, [480, 270], [960, 540], [1440, 810]);
  await expect.poll(() => shownSelection(operator)).toBe("960 × 540");
  await desktop.screenshot(info.outputPath("selected.png"));
  // A drag of 7 by 40 pixels is a click.
  await drag(desktop, [700, 300], [707, 340]);
  await expect.poll(() => shownSelection(operator)).toBe("whole Whole display · 1920 × 1080");
  await drag(desktop, [700, 300], [701, 301]);
  await expect.poll(() => shownSelection(operator)).toBe("960 × 540");
  await desktop.run("xdotool", "key", "Return");
  const first = await newCapture(operator);
  expect(await pngSize(first.path)).toEqual([960, 540]);
  const [display] = await displays(operator);
  const { regions } = await until("the next opening", async () => {
    await operator.invoke("captures_begin_capture", {});
    return operator.invoke<{ regions: { id: string }[] } | null>("captures_pending_capture", { source: display });
  });
  expect(regions[0]).toMatchObject({ id: "recent", x: 0.25, y: 0.25, width: 0.5, height: 0.5 });

  await expect.poll(() => cropWindows(desktop)).toHaveLength(1);
  await drag(desktop, [700, 300], [707, 340]);
  await expect.poll(() => shownSelection(operator)).toContain("whole");
  await desktop.run("xdotool", "key", "Return");
  await expect.poll(async () => (await operator.invoke<Listed>("captures_get_state")).captures.length).toBe(2);
  const { captures } = await operator.invoke<Listed>("captures_get_state");
  expect(await pngSize(captures[0]!.path)).toEqual([1920, 1080]);
});

test("a side dragged to within a few pixels of a window's frame ends on it", async ({ desktop, operator }) => {
  desktop.launch("xterm", "-geometry", "60x20+300+200", "-title", "edge");
  const term = await until("the xterm", () => desktop.findWindow("edge"));
  const [x, y, width, height] = await frameOf(desktop, term);
  await clearTheDesktop(desktop);
  await openCrop(operator, desktop);
  const right = x! + width!;
  const bottom = y! + height!;
  // Below the window's tag, which would pick the window.
  await select(operator, desktop, [x! + 20, y! + 40], [right - 40, bottom + 60], [right - 5, bottom + 100]);
  await desktop.run("xdotool", "key", "Return");
  const capture = await newCapture(operator);
  expect(await pngSize(capture.path)).toEqual([width! - 20, height! + 60]);
});

test("a window found in the pixels is offered once: not when it covers the display, nor when it is a window", async ({
  desktop,
  operator,
}, info) => {
  await desktop.run("xsetroot", "-solid", "#808080");
  await clearTheDesktop(desktop);
  const detected = () =>
    inCropPage(operator, () =>
      [...document.querySelectorAll<HTMLElement>('.crop-tag[data-region^="detected:"]')].map((tag) => {
        const id = tag.dataset.region!;
        const outline = [...document.querySelectorAll<HTMLElement>(".crop-region.kind-detected")][Number(id.slice(9))];
        return {
          id,
          box: ["left", "top", "width", "height"].map((side) => parseFloat(outline!.style[side as "left"])),
        };
      }),
    );
  // The crop windows freeze what the display shows, so each window must have painted first.
  const painted = async ([x, y, width, height]: number[]) =>
    expect
      .poll(async () => (await desktop.rootPixel([x! + width! / 2, y! + height! / 2])).every((value) => value > 240))
      .toBe(true);
  // Not in the window list: only its pixels tell of it.
  const middle = await Scene.show(desktop, { plain: true, bounds: [480, 324, 960, 432] });
  await painted([480, 324, 960, 432]);
  await openCrop(operator, desktop);
  const found = await until("a detected region", async () => ((await detected()).length ? detected() : undefined));
  expect(found.map(({ id }) => id)).toEqual(["detected:0"]);
  // Within one raster sample, six pixels, of the window.
  found[0]!.box.forEach((value, i) => expect(Math.abs(value - [480, 324, 960, 432][i]!)).toBeLessThanOrEqual(6));
  await desktop.screenshot(info.outputPath("detected.png"));
  await operator.invoke("captures_cancel_capture");
  await middle.close();

  const large = await Scene.show(desktop, { plain: true, bounds: [48, 27, 1824, 1026] });
  await painted([48, 27, 1824, 1026]);
  await openCrop(operator, desktop);
  await until("the regions to be looked for", () =>
    inCropPage(operator, () => Boolean((window as { cropTimings?: { detect?: number } }).cropTimings?.detect)),
  );
  expect(await detected()).toEqual([]);
  await operator.invoke("captures_cancel_capture");
  await large.close();

  const framed = await Scene.show(desktop, { plain: true, bounds: [480, 324, 960, 432], title: "plain" });
  await painted([480, 324, 960, 432]);
  await openCrop(operator, desktop);
  await until("the regions to be looked for", () =>
    inCropPage(operator, () => Boolean((window as { cropTimings?: { detect?: number } }).cropTimings?.detect)),
  );
  const tags = await inCropPage(operator, () =>
    [...document.querySelectorAll<HTMLElement>(".crop-tag")].map((tag) => tag.dataset.region),
  );
  expect(tags).toContain(`window:${framed.window}`);
  expect(tags.filter((id) => id?.startsWith("detected:"))).toEqual([]);
  await operator.invoke("captures_cancel_capture");
  await framed.close();
});

test("a picture of the display taken while the crop windows stand leaves them out", async ({
  desktop,
  operator,
}, info) => {
  await clearTheDesktop(desktop);
  const white = await Scene.show(desktop, { plain: true, bounds: [480, 324, 960, 432] });
  await expect.poll(() => desktop.rootPixel([960, 540])).toEqual([255, 255, 255]);
  const [display] = await displays(operator);
  await openCrop(operator, desktop);
  // The page shades the display that it shows.
  await expect.poll(() => desktop.rootPixel([960, 540])).not.toEqual([255, 255, 255]);
  const grabbed = await operator.invoke<string>("overlay_backdrop", { source: display });
  const file = info.outputPath("grabbed.png");
  await writeFile(file, Buffer.from(grabbed.slice("data:image/png;base64,".length), "base64"));
  const picture = await pixels(desktop, file);
  const at = offsetOf(picture, picture.width / 2, picture.height / 2);
  expect([...picture.rgb.subarray(at, at + 3)]).toEqual([255, 255, 255]);
  await operator.invoke("captures_cancel_capture");
  await white.close();
});

test("the keys hand the capture on, cancel, and pick a region by its number", async ({ desktop, host, operator }) => {
  desktop.launch("xterm", "-geometry", "60x20+300+200", "-title", "front");
  const term = await until("the xterm", () => desktop.findWindow("front"));
  await desktop.run("xdotool", "windowactivate", "--sync", term);
  const live = async () => (await operator.invoke<Listed>("captures_get_state")).captures.length;

  await openCrop(operator, desktop);
  await select(operator, desktop, [0, 0], [960, 540]);
  await desktop.run("xdotool", "key", "ctrl+c");
  const uris = await until("the copied file", () =>
    desktop.run("xclip", "-selection", "clipboard", "-t", "text/uri-list", "-o").catch(() => undefined),
  );
  const copied = decodeURIComponent(new URL(uris.split("\n")[0]!.trim()).pathname);
  expect(copied).toMatch(/\/captures\/capture-[^/]+\/capture-[^/]+\.png$/);
  expect(await pngSize(copied)).toEqual([960, 540]);
  expect(await live()).toBe(0);

  const downloads = `${desktop.env.XDG_CONFIG_HOME}/../downloads`;
  await mkdir(downloads, { recursive: true });
  await writeFile(`${desktop.env.XDG_CONFIG_HOME}/user-dirs.dirs`, `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  await openCrop(operator, desktop);
  await select(operator, desktop, [0, 0], [960, 540]);
  await desktop.run("xdotool", "key", "ctrl+d");
  const [saved] = await until("the download", async () =>
    (await readdir(downloads)).length ? readdir(downloads) : undefined,
  );
  expect(saved).toMatch(/\.png$/);
  expect(await pngSize(`${downloads}/${saved}`)).toEqual([960, 540]);

  // The captures panel hears of a capture to open in the editor.
  const heard = await hearCaptures(operator);
  for (const [n, chord] of ["ctrl+s", "alt+c"].entries()) {
    await openCrop(operator, desktop);
    await desktop.run("xdotool", "key", chord);
    await expect.poll(async () => (await heard()).filter(({ edit }) => edit)).toHaveLength(n + 1);
  }

  await openCrop(operator, desktop);
  expect((await readdir(`${host.dataDir}/captures/.pending`)).length).toBeGreaterThan(0);
  await desktop.run("xdotool", "key", "Escape");
  await expect.poll(() => cropWindows(desktop)).toEqual([]);
  expect(await readdir(`${host.dataDir}/captures/.pending`)).toEqual([]);

  // The last area used is the first region offered, the xterm the next.
  const pick = async (key: string) => {
    await openCrop(operator, desktop);
    const before = (await operator.invoke<Listed>("captures_get_state")).captures.length;
    await desktop.run("xdotool", "key", key, "Return");
    return pngSize((await newCapture(operator, before)).path);
  };
  expect(await pick("1")).toEqual([960, 540]);
  const [, , width, height] = await frameOf(desktop, term);
  expect(await pick("2")).toEqual([width, height]);
});

test("a recording armed on the crop page counts down under its outline; a cancel or the chord calls it off", async ({
  desktop,
  operator,
}, info) => {
  await clearTheDesktop(desktop);
  await operator.invoke("set_shortcuts", { keymap: { "capture.screenshot": ["Ctrl+Alt+P"] } });
  /** Whether the recording area's outline is mapped. */
  const outline = async () => {
    const found = await desktop.run("xdotool", "search", "--name", "^Velnor Recording Area$").catch(() => "");
    for (const window of found.split("\n").filter(Boolean)) {
      if ((await desktop.run("xwininfo", "-id", window).catch(() => "")).includes("IsViewable")) return true;
    }
    return false;
  };
  const controls = () =>
    operator.invoke<{ countdown: number | null; recording: boolean; recordingCropped: boolean }>(
      "controls_hud_get_state",
    );
  const [display] = await displays(operator);

  // While one records, arming is refused and the overlay stays. The recording brings up the controls panel, whose
  // page then keeps every count that it is sent.
  await operator.invoke("start_recording", { sourceId: display });
  await inPage(operator, "controls-hud.html", () => {
    const counts: number[] = [];
    Object.assign(window, { counts });
    window.addEventListener("velnor-event", ({ detail }) => {
      const { countdown } = detail.payload as { countdown?: number | null };
      if (detail.name === "controls-hud:state" && countdown && counts.at(-1) !== countdown) counts.push(countdown);
    });
  });
  await openCrop(operator, desktop, "record");
  await expect(operator.invoke("recording_arm", { source: display, region: null })).rejects.toThrow(
    "a recording is already in progress",
  );
  expect(await cropWindows(desktop)).toHaveLength(1);
  await operator.invoke("captures_cancel_capture");
  await operator.invoke("stop_recording");
  expect(await operator.waitForEvent("recording:changed")).toEqual({ recording: true });
  expect(await operator.waitForEvent("recording:changed")).toEqual({ recording: false });

  await openCrop(operator, desktop, "record");
  await select(operator, desktop, [480, 270], [960, 540], [1440, 810]);
  await desktop.run("xdotool", "key", "alt+r");
  const armed = Date.now();
  await expect.poll(() => cropWindows(desktop)).toEqual([]);
  await expect.poll(outline).toBe(true);
  await desktop.screenshot(info.outputPath("armed.png"));
  expect(await operator.waitForEvent("recording:changed")).toEqual({ recording: true });
  expect(Date.now() - armed).toBeGreaterThanOrEqual(2500);
  expect(await inPage(operator, "controls-hud.html", () => (window as unknown as { counts: number[] }).counts)).toEqual(
    [3, 2, 1],
  );
  expect((await controls()).recordingCropped).toBe(true);
  await operator.invoke("stop_recording");
  await expect.poll(outline).toBe(false);
  await operator.waitForEvent("recording:changed");
  // Armed with Alt, it opens in the player once its video is made, and the player would take the keys that follow.
  await until("the player", () => operator.invoke("capture_window_state"));
  await operator.invoke("capture_window_close");

  // Called off by the command, then by the capture chord: the outline goes each time.
  for (const callOff of [() => operator.invoke("recording_cancel_countdown"), () => operator.press("ctrl+alt+p")]) {
    await openCrop(operator, desktop, "record");
    await select(operator, desktop, [480, 270], [1440, 810]);
    await desktop.run("xdotool", "key", "r");
    await expect.poll(outline).toBe(true);
    await callOff();
    await expect.poll(outline).toBe(false);
    await expect.poll(async () => (await controls()).countdown).toBeNull();
  }
  expect(await cropWindows(desktop)).toEqual([]);
  // What starts next is a recording of the whole display: the two called off never started.
  expect(await operator.invoke("recording_arm", { source: display })).toBeNull();
  expect(await operator.waitForEvent("recording:changed")).toEqual({ recording: true });
  expect((await controls()).recordingCropped).toBe(false);
  await operator.invoke("stop_recording");
});

test("the controls that count down go to the display to be recorded, and stay where they are for a window", async ({
  desktop,
  operator,
}, info) => {
  await addSecondDisplay(desktop);
  const [, second] = await displays(operator);
  desktop.launch("xterm", "-geometry", "60x20+2100+100", "-title", "there");
  const term = await until("the xterm", () => desktop.findWindow("there"));
  await desktop.run("xdotool", "mousemove", "500", "300");
  const controls = async () =>
    windowRect(desktop, await until("the controls", () => desktop.findWindow("Velnor Controls")));
  const countdown = async () =>
    (await operator.invoke<{ countdown: number | null }>("controls_hud_get_state")).countdown;

  // The controls come with the countdown; a move would follow their showing long before the next tick. Each tick
  // lasts a second, which a loaded machine's slower polls can step over: any tick after the first will do.
  await operator.invoke("recording_arm", { source: `window:${term}`, region: null });
  await expect.poll(async () => [1, 2].includes((await countdown()) ?? 0), { intervals: [50] }).toBe(true);
  expect(await controls()).toEqual([0, 0, 1920, 1080]);
  await operator.invoke("recording_cancel_countdown");

  await operator.invoke("recording_arm", { source: second, region: null });
  await expect.poll(controls).toEqual([1920, 0, 1280, 720]);
  await desktop.screenshot(info.outputPath("followed.png"));
  await operator.invoke("recording_cancel_countdown");
  await expect.poll(countdown).toBeNull();
});

test("hiding the areas lasts to the next opening, and to the next start", async ({ desktop, host, operator }) => {
  desktop.launch("xterm", "-geometry", "60x20+300+200", "-title", "tagged");
  await until("the xterm", () => desktop.findWindow("tagged"));
  const tags = () => inCropPage(operator, () => document.querySelectorAll(".crop-tag").length);
  await openCrop(operator, desktop);
  await expect.poll(tags).toBeGreaterThan(0);
  await inCropPage(operator, () => document.querySelector<HTMLElement>('[aria-label="Areas"]')!.click());
  await expect.poll(tags).toBe(0);
  await operator.invoke("captures_cancel_capture");
  await openCrop(operator, desktop);
  expect(await tags()).toBe(0);
  await operator.invoke("captures_cancel_capture");

  const starts = host.ports.length;
  operator.invoke("restart_app").catch(() => {}); // Never answered.
  await until("the next start", () => host.ports.length > starts);
  const restarted = await Operator.attach(host);
  await openCrop(restarted, desktop);
  expect(await inCropPage(restarted, () => localStorage.getItem("velnor.crop.areas"))).toBe("off");
  expect(await inCropPage(restarted, () => document.querySelectorAll(".crop-tag").length)).toBe(0);
  await restarted.invoke("captures_cancel_capture");
  await restarted.detach();
});

test("the first capture of a run sent to the editor opens it, while the captures panel is still coming up", async ({
  desktop,
  operator,
}) => {
  await clearTheDesktop(desktop);
  await openCrop(operator, desktop);
  await desktop.run("xdotool", "key", "ctrl+s");
  await until("the editor", () => desktop.findWindow("Velnor Editor - .+"));
});

test("the option key held on the desktop reaches the page, its release too, and so does Alt with a click", async ({
  desktop,
  operator,
}) => {
  const label = () => inCropPage(operator, () => document.querySelector(".crop-bar .primary")?.textContent ?? "");
  await desktop.run("xdotool", "keydown", "alt");
  await openCrop(operator, desktop);
  // Held before the window took the keyboard: only the host's watcher can tell.
  await expect.poll(label).toContain("Screenshot and edit");
  await desktop.run("xdotool", "keyup", "alt");
  await expect.poll(label).toMatch(/^Screenshot(?! and edit)/);
  // A first capture brings up the captures panel, which then hears of the next.
  await desktop.run("xdotool", "key", "Return");
  await newCapture(operator);
  const heard = await hearCaptures(operator);

  // The window manager keeps Alt with a button for itself on its own windows, but not on the crop windows.
  await openCrop(operator, desktop);
  const [x, y] = await inCropPage(operator, () => {
    const box = document.querySelector(".crop-bar .primary")!.getBoundingClientRect();
    return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];
  });
  await desktop.run("xdotool", "mousemove", String(x), String(y), "keydown", "alt", "click", "1", "keyup", "alt");
  await expect.poll(heard).toMatchObject([{ edit: true }]);
  expect(await cropWindows(desktop)).toEqual([]);
});

/** What a file of /proc holds, or nothing once its thread or process has ended. */
function procFile(path: string): string {
  try {
    return readFileSync(`/proc/${path}`, "utf8");
  } catch {
    return "";
  }
}

/** The web engine's processes that the program started. Threads and children may end between the looks. */
function webProcesses(pid: number): number[] {
  const children = readdirSync(`/proc/${pid}/task`).flatMap(
    (thread) => procFile(`${pid}/task/${thread}/children`).match(/\d+/g) ?? [],
  );
  return children.filter((child) => procFile(`${child}/cmdline`).includes("WebKitWebProcess")).map(Number);
}

test("a crop window whose page never says that it is ready is shown after the grace period", async ({
  desktop,
  host,
  operator,
}) => {
  const stopped = webProcesses(host.pid);
  expect(stopped.length).toBeGreaterThan(0);
  for (const web of stopped) process.kill(web, "SIGSTOP");
  try {
    await new Tray(host).click("Capture…");
    await expect.poll(() => cropWindows(desktop)).toHaveLength(1);
    expect(host.log).toMatch(/crop: display:\d+ never reported ready; showing it anyway/);
  } finally {
    for (const web of stopped) process.kill(web, "SIGCONT");
  }
  await operator.invoke("captures_cancel_capture");
  await expect.poll(() => cropWindows(desktop)).toEqual([]);
});

test("a drag that begins on a window's tag draws a rectangle, which shows in its own colours in the wash", async ({
  desktop,
  operator,
}, info) => {
  await desktop.run("xsetroot", "-solid", "#808080");
  await clearTheDesktop(desktop);
  const white = await Scene.show(desktop, { plain: true, bounds: [480, 324, 960, 432], title: "plain" });
  await expect.poll(async () => (await desktop.rootPixel([960, 540])).every((value) => value > 240)).toBe(true);
  await openCrop(operator, desktop);
  const tag = await until("the window's tag", () =>
    inCropPage(
      operator,
      (id: string) => {
        const box = document.querySelector(`.crop-tag[data-region="${id}"]`)?.getBoundingClientRect();
        return box && box.width > 0 ? [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)] : null;
      },
      `window:${white.window}`,
    ),
  );
  const [x, y] = tag as [number, number];
  await select(operator, desktop, [x, y], [x + 150, y + 100], [x + 300, y + 200]);
  expect(await shownSelection(operator)).toBe("300 × 200");

  // Inside the selection the white window shows as white; outside, the grey desktop is washed darker.
  await expect.poll(() => desktop.rootPixel([x + 150, y + 100])).toEqual([255, 255, 255]);
  await expect.poll(async () => (await desktop.rootPixel([200, 900]))[0]).toBeLessThan(110);
  await desktop.screenshot(info.outputPath("selected.png"));

  // A tag pressed and let go where it was still picks its window.
  await operator.invoke("captures_cancel_capture");
  await openCrop(operator, desktop);
  await drag(desktop, [x, y], [x + 2, y + 1]);
  await expect.poll(() => shownSelection(operator)).toBe("960 × 432");
  await operator.invoke("captures_cancel_capture");
  await white.close();
});

test("once an area is chosen, the other areas' outlines and tags keep out of it", async ({
  desktop,
  operator,
}, info) => {
  const first = await Scene.show(desktop, { bounds: [100, 100, 700, 500], title: "First window" });
  const second = await Scene.show(desktop, { bounds: [300, 250, 700, 500], title: "Second window" });
  const chosen = [50, 50, 1150, 850];
  type Box = { x: number; y: number; width: number; height: number };
  const boxes = (selector: string) =>
    inCropPage(
      operator,
      (wanted: string) =>
        [...document.querySelectorAll(wanted)].map((element) => {
          const { x, y, width, height } = element.getBoundingClientRect();
          return { x, y, width, height };
        }),
      selector,
    );
  const within = (box: Box, [x, y, w, h]: number[]) =>
    box.x < x! + w! && x! < box.x + box.width && box.y < y! + h! && y! < box.y + box.height;
  try {
    await openCrop(operator, desktop);
    const tagged = await until("tags over what will be chosen", async () => {
      const tags = (await boxes(".crop-tag")).filter((tag) => within(tag, chosen));
      return tags.length > 1 ? tags : null;
    });
    // A region's left side inside what will be chosen, and how the screen showed it before its outline was drawn.
    const side = (await boxes(".crop-region")).find(
      (r) => r.x > chosen[0]! + 20 && r.x < chosen[0]! + chosen[2]! - 20,
    )!;
    const spots: [number, number][] = [-1, 0, 1].map((dx) => [Math.round(side.x) + dx, Math.round(side.y + 60)]);
    await operator.invoke("captures_cancel_capture");
    const bare = await Promise.all(spots.map((spot) => desktop.rootPixel(spot)));

    await openCrop(operator, desktop);
    await select(
      operator,
      desktop,
      [chosen[0]!, chosen[1]!],
      [600, 500],
      [chosen[0]! + chosen[2]!, chosen[1]! + chosen[3]!],
    );
    expect(await shownSelection(operator)).toBe("1150 × 850");
    await expect.poll(async () => (await boxes(".crop-tag")).filter((tag) => within(tag, chosen))).toEqual([]);
    expect(tagged.length).toBeGreaterThan(1);
    for (const [index, spot] of spots.entries()) {
      await expect
        .poll(async () => (await desktop.rootPixel(spot)).map((c, i) => Math.abs(c - bare[index]![i]!) <= 3))
        .toEqual([true, true, true]);
    }
    await desktop.screenshot(info.outputPath("chosen.png"));
    await operator.invoke("captures_cancel_capture");
  } finally {
    await first.close();
    await second.close();
  }
});
