// The window in which a capture is played or looked at: where it opens, what it remembers, and its player.

import { copyFile, mkdir, readFile, stat, symlink } from "node:fs/promises";
import { frameOf } from "./support/crop";
import type { Desktop } from "./support/desktop";
import { expect, test } from "./support/fixtures";
import { putScreenshot } from "./support/library";
import type { Operator } from "./support/operator";
import { until } from "./support/wait";

async function geometry(desktop: Desktop, window: string): Promise<number[]> {
  const shell = await desktop.run("xdotool", "getwindowgeometry", "--shell", window);
  const value = (key: string) => Number(new RegExp(`${key}=(-?\\d+)`).exec(shell)![1]);
  return ["X", "Y", "WIDTH", "HEIGHT"].map(value);
}

/**
 * A click on the close button of the window manager's frame, at its top right. Not Alt+F4: under load, that chord
 * pressed just after the focus moved sometimes reached the window itself rather than the window manager's grab.
 */
async function clickClose(desktop: Desktop, window: string) {
  const [x, y, width] = await frameOf(desktop, window);
  const extents = await desktop.run("xprop", "-id", window, "_NET_FRAME_EXTENTS");
  const top = Number(extents.split("=")[1]!.split(",")[2]);
  await desktop.run("xdotool", "mousemove", String(x! + width! - 9), String(y! + Math.round(top / 2)), "click", "1");
}

const switchToPage = (operator: Operator, page: string) => operator.switchToPage(page);

const item = (fields: object) => ({ kind: "video", src: "", title: "", placeholder: "", captureId: "x", ...fields });

test("the window opens centred at its first size, remembers the frame of its close and keeps it on the screen", async ({
  desktop,
  host,
  operator,
}) => {
  await operator.invoke("capture_window_open", { item: item({ title: "  ", placeholder: "Clip" }) });
  const window = await until("the player's window", () => desktop.findWindow("Velnor Player - Clip"));
  await expect
    .poll(() => geometry(desktop, window).then(([, , width, height]) => [width, height]))
    .toEqual([1440, 864]);
  expect(await operator.invoke("capture_window_state")).toEqual(item({ title: "  ", placeholder: "Clip" }));

  await operator.invoke("capture_window_rename", { name: "Standup" });
  await until("the new title", () => desktop.findWindow("Velnor Player - Standup"));

  const file = `${host.dataDir}/capture-window.json`;
  await operator.invoke("capture_window_close");
  await expect
    .poll(() => readFile(file, "utf8").catch(() => ""))
    .toBe('{\n  "rect": {\n    "x": 240.0,\n    "y": 108.0,\n    "width": 1440.0,\n    "height": 864.0\n  }\n}');
  await expect.poll(() => desktop.findWindow("Velnor Player - Standup")).toBeUndefined();
  expect(await operator.invoke("capture_window_state")).toBeNull();
  // Nothing open: renaming changes nothing.
  expect(await operator.invoke("capture_window_rename", { name: "Nobody" })).toBeNull();

  // Moved half off the screen, it comes back onto it when it opens again.
  await operator.invoke("capture_window_open", { item: item({ kind: "image", title: "Shot" }) });
  const editor = await until("the editor's window", () => desktop.findWindow("Velnor Editor - Shot"));
  await desktop.run("xdotool", "windowmove", editor, "1200", "300");
  await expect.poll(() => geometry(desktop, editor).then(([x]) => x)).toBeGreaterThan(1100);
  await operator.invoke("capture_window_close");
  await expect.poll(async () => JSON.parse(await readFile(file, "utf8")).rect.x).toBeGreaterThan(1100);
  await operator.invoke("capture_window_open", { item: item({ kind: "image", title: "Shot" }) });
  await until("the editor's window again", () => desktop.findWindow("Velnor Editor - Shot"));
  await expect
    .poll(() => geometry(desktop, editor).then(([x = 0, , width = 0]) => x + width))
    .toBeLessThanOrEqual(1920);

  await expect(operator.invoke("capture_window_open", { item: { kind: "video", src: "", title: "" } })).rejects.toThrow(
    "captureId",
  );
});

test("the player plays a recording from the library and seeks to its middle", async ({ desktop, host, operator }) => {
  const folder = `${host.dataDir}/captures/clip`;
  await mkdir(folder, { recursive: true });
  const source = [
    "videotestsrc",
    "num-buffers=120",
    "pattern=ball",
    "!",
    "video/x-raw,width=640,height=360,framerate=30/1",
  ];
  const encode = [
    "videoconvert",
    "!",
    "x264enc",
    "key-int-max=15",
    "!",
    "mp4mux",
    "!",
    "filesink",
    `location=${folder}/clip.mp4`,
  ];
  await desktop.run("gst-launch-1.0", "-q", ...source, "!", ...encode);

  const src = "velnor-media://files/clip/clip.mp4";
  await operator.invoke("capture_window_open", { item: item({ src, title: "Ball", captureId: "clip" }) });
  await until("the player's window", () => desktop.findWindow("Velnor Player - Ball"));
  await switchToPage(operator, "capture.html");
  const duration = await until("the recording's length", () =>
    operator.page.evaluate(() => {
      const video = document.querySelector("video");
      return video && video.readyState >= 1 && Number.isFinite(video.duration) ? video.duration : null;
    }),
  );
  expect(duration).toBeCloseTo(4, 0);
  await operator.page.evaluate(() => void document.querySelector("video")!.play());
  await until("playback", () => operator.page.evaluate(() => document.querySelector("video")!.currentTime > 0.3));
  await operator.page.evaluate((to: number) => {
    const video = document.querySelector("video")!;
    video.pause();
    video.currentTime = to;
  }, duration / 2);
  await until("the middle", () =>
    operator.page.evaluate(() => {
      const video = document.querySelector("video")!;
      return !video.seeking && video.readyState >= 2 && Math.abs(video.currentTime - video.duration / 2) < 0.1;
    }),
  );
  await desktop.screenshot(test.info().outputPath("player.png"));

  // Only files of the library, and nothing that leaves it; in parts, as asked.
  const status = (url: string, range?: string) =>
    operator.page.evaluate(
      (target: string, asked: string | null) =>
        fetch(target, asked ? { headers: { Range: asked } } : {}).then(
          async (answer) =>
            `${answer.status} ${answer.headers.get("content-range") ?? ""} ${(await answer.arrayBuffer()).byteLength}`,
          () => "refused",
        ),
      url,
      range ?? null,
    );
  const size = (await stat(`${folder}/clip.mp4`)).size;
  expect(await status(src, "bytes=100-199")).toBe(`206 bytes 100-199/${size} 100`);
  expect(await status(src, "bytes=-10")).toBe(`206 bytes ${size - 10}-${size - 1}/${size} 10`);
  expect(await status(src, `bytes=${size}-`)).toMatch(/^416 /);
  expect(await status(src)).toBe(`200  ${size}`);
  await copyFile(`${folder}/clip.mp4`, `${host.dataDir}/outside.mp4`);
  await symlink(`${host.dataDir}/outside.mp4`, `${folder}/link.mp4`);
  for (const refused of [
    "velnor-media://files/clip%2F..%2F..%2Foutside.mp4",
    "velnor-media://files/clip/link.mp4",
    "velnor-media://files/clip/missing.mp4",
    "velnor-media://files/clip",
    "velnor-media://elsewhere/clip/clip.mp4",
  ]) {
    expect(await status(refused), refused).toMatch(/^404 /);
  }
});

test("a capture clicked in the captures panel opens in the editor, fitted, and zooms to its own size", async ({
  desktop,
  host,
  operator,
}) => {
  await putScreenshot(desktop, host.dataDir, "shot", { width: 2400, height: 1350 });
  await operator.invoke("set_drawing_enabled", { enabled: true });
  await until("the captures panel", () => desktop.findWindow("Velnor HUD"));

  await switchToPage(operator, "hud.html");
  const row = await until("the capture in the panel", () =>
    operator.page.evaluate(() => {
      const box = document.querySelector('[data-id="shot"]')?.getBoundingClientRect();
      // Once the panel has taken its place on the display.
      const placed = box && box.width > 0 && box.bottom <= window.innerHeight && window.innerHeight <= screen.height;
      return placed ? { x: box.x + box.width / 2, y: box.y + box.height / 2 } : null;
    }),
  );
  await desktop.run("xdotool", "mousemove", String(Math.round(row.x)), String(Math.round(row.y)), "click", "1");
  const editor = await until("the editor", () => desktop.findWindow("Velnor Editor - shot.png"));

  await switchToPage(operator, "capture.html");
  const zoom = () => operator.page.evaluate(() => document.querySelector('[aria-label="Zoom"]')?.textContent ?? "");
  await expect.poll(() => operator.page.evaluate(() => document.querySelector("img")?.naturalWidth)).toBe(2400);
  await expect.poll(zoom).not.toBe("100%");
  await desktop.screenshot(test.info().outputPath("editor-fitted.png"));
  await desktop.run("xdotool", "windowactivate", "--sync", editor, "key", "ctrl+0");
  await expect.poll(zoom).toBe("100%");
  await desktop.screenshot(test.info().outputPath("editor-actual.png"));

  // A title typed on the window's bar is the capture's in the library, and the window's.
  await operator.fill(".capture-title", "  Standup notes ");
  await until("the new title", () => desktop.findWindow("Velnor Editor - Standup notes"));
  expect(await operator.invoke("captures_get", { captureId: "shot" })).toMatchObject({ title: "Standup notes" });
  const titles = async () =>
    (await operator.invoke<{ captures: { title: string }[] }>("captures_get_state")).captures.map(({ title }) => title);
  expect(await titles()).toEqual(["Standup notes"]);

  await operator.page.evaluate(() =>
    [...document.querySelectorAll("button")].find((b) => b.textContent === "Done")?.click(),
  );
  await expect.poll(() => desktop.findWindow("Velnor Editor - shot.png")).toBeUndefined();
});

test("closing gives the keyboard back, and the window's own close keys ask the page", async ({ desktop, operator }) => {
  const settings = await until("Settings", () => desktop.findWindow("Velnor Settings"));
  const xterm = desktop.launch("xterm", "-title", "Before", "-geometry", "40x10+0+0");
  const before = await until("the xterm", () => desktop.findWindow("Before"));
  // With Settings closed, the keyboard goes back to the program that had it.
  await desktop.run("xdotool", "windowactivate", "--sync", settings);
  await expect.poll(() => desktop.run("xdotool", "getwindowfocus")).toBe(settings);
  await clickClose(desktop, settings);
  await expect.poll(() => desktop.findWindow("Velnor Settings")).toBeUndefined();
  await desktop.run("xdotool", "windowactivate", "--sync", before);

  await operator.invoke("capture_window_open", { item: item({ kind: "image", title: "Shot" }) });
  const editor = await until("the editor", () => desktop.findWindow("Velnor Editor - Shot"));
  await expect.poll(() => desktop.run("xdotool", "getwindowfocus")).toBe(editor);
  // The page's own close key; it must be listening, as the window was made just now.
  await switchToPage(operator, "capture.html");
  await until("the page", () => operator.page.evaluate(() => document.querySelector(".capture-bar") !== null));
  await desktop.run("xdotool", "key", "ctrl+w");
  await expect.poll(() => desktop.findWindow("Velnor Editor - Shot")).toBeUndefined();
  await expect.poll(() => desktop.run("xdotool", "getwindowfocus")).toBe(before);
  expect(await operator.invoke("capture_window_state")).toBeNull();

  // The window manager's close button asks the page too.
  await operator.invoke("capture_window_open", { item: item({ title: "Clip" }) });
  const player = await until("the player", () => desktop.findWindow("Velnor Player - Clip"));
  await expect.poll(() => desktop.run("xdotool", "getwindowfocus")).toBe(player);
  await clickClose(desktop, player);
  await expect.poll(() => desktop.findWindow("Velnor Player - Clip")).toBeUndefined();
  expect(await operator.invoke("capture_window_state")).toBeNull();
  xterm.kill();
});

test("a new canvas opens as a blank sheet, comes back until it is saved, and waits while a capture is open", async ({
  desktop,
  host,
  operator,
}) => {
  type Item = { kind: string; src: string; title: string; placeholder: string; captureId: string };
  expect(await operator.invoke("canvas_new")).toBeNull();
  const sheet = (await operator.invoke<Item>("capture_window_state"))!;
  expect(sheet).toMatchObject({ kind: "image", src: "", title: "" });
  expect(sheet.captureId).toMatch(/^capture-/);
  expect(sheet.placeholder).toBe(sheet.captureId.split("-").at(-1));
  await until("the canvas's window", () => desktop.findWindow(`Velnor Editor - ${sheet.placeholder}`));

  await expect(operator.invoke("canvas_new")).rejects.toThrow("a capture is already open");

  await operator.invoke("capture_window_close");
  expect(await operator.invoke("canvas_new")).toBeNull();
  await host.waitForLog(`canvas ${sheet.captureId}: reopening a sheet that was never saved`);
  expect((await operator.invoke<Item>("capture_window_state"))!.captureId).toBe(sheet.captureId);
  await operator.invoke("capture_window_close");
});
