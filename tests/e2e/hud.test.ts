// The floating captures panel: it covers its display over every window, takes clicks only on its panel, keeps its
// layout in the data folder, and opens velnor:// links.

import { execFile, spawn } from "node:child_process";
import { copyFile, mkdir, readFile, stat } from "node:fs/promises";
import { dirname } from "node:path";
import { promisify } from "node:util";
import { allowInSettings } from "./support/agent";
import { CLI, cliEnv } from "./support/cli";
import { type Desktop, ROOT, terminate } from "./support/desktop";
import { expect, test } from "./support/fixtures";
import { type Host, PROGRAM } from "./support/host";
import { putScreenshot } from "./support/library";
import { type Operator, SETTINGS_TITLE } from "./support/operator";
import { PATCH, Scene } from "./support/scene";
import { shareDisplay } from "./support/stream";
import type { Tablet } from "./support/tablet";
import { Tray } from "./support/tray";
import { until } from "./support/wait";

declare global {
  interface Window {
    dragResults: unknown[];
    heard: unknown[];
  }
}

const HUD = "^Velnor HUD$";

async function visibleHuds(desktop: Desktop): Promise<string[]> {
  const found = await desktop.run("xdotool", "search", "--onlyvisible", "--name", HUD).catch(() => "");
  return found.split("\n").filter(Boolean);
}

async function geometry(desktop: Desktop, window: string): Promise<number[]> {
  const shell = await desktop.run("xdotool", "getwindowgeometry", "--shell", window);
  const value = (key: string) => Number(new RegExp(`${key}=(-?\\d+)`).exec(shell)![1]);
  return ["X", "Y", "WIDTH", "HEIGHT"].map(value);
}

/** The managed window on top of all others. */
async function topWindow(desktop: Desktop): Promise<number> {
  const stacking = await desktop.run("xprop", "-root", "_NET_CLIENT_LIST_STACKING");
  return Number([...stacking.matchAll(/0x[0-9a-f]+/g)].at(-1)?.[0]);
}

/** The X window that takes a click at this point. */
async function windowAt(desktop: Desktop, x: number, y: number): Promise<string> {
  await desktop.run("xdotool", "mousemove", String(x), String(y));
  return /window:(\d+)/.exec(await desktop.run("xdotool", "getmouselocation"))![1]!;
}

/** Brings the panel up with the screenshot "shot" listed, on its page, and gives the panel's box once it has its place. */
async function panelWithShot(
  desktop: Desktop,
  host: Host,
  operator: Operator,
  size?: { width: number; height: number },
): Promise<{ x: number; y: number; width: number; height: number }> {
  await putScreenshot(desktop, host.dataDir, "shot", size);
  await operator.invoke("set_drawing_enabled", { enabled: true });
  await expect.poll(() => visibleHuds(desktop)).toHaveLength(1);
  await operator.switchToPage("hud.html");
  return until("the panel in its place", () =>
    operator.page.evaluate(() => {
      const box = document.querySelector(".hud-panel")?.getBoundingClientRect();
      const listed = document.querySelector('.hud-capture[data-id="shot"]') !== null;
      const placed =
        listed && box && box.width > 0 && box.bottom <= window.innerHeight && window.innerHeight <= screen.height;
      return placed ? { x: box.x, y: box.y, width: box.width, height: box.height } : null;
    }),
  );
}

/** A second display right of the first, and the captures panel shown on the first; gives the panel's window. */
async function panelBesideASecondDisplay(desktop: Desktop, host: Host, operator: Operator): Promise<string> {
  await desktop.run("xrandr", "--addmode", "DUMMY1", "1920x1080");
  await desktop.run("xrandr", "--output", "DUMMY1", "--mode", "1920x1080", "--right-of", "DUMMY0");
  await putScreenshot(desktop, host.dataDir, "shot");
  await desktop.run("xdotool", "mousemove", "400", "400");
  await operator.invoke("set_drawing_enabled", { enabled: true });
  await expect.poll(() => visibleHuds(desktop)).toHaveLength(1);
  const [hud] = await visibleHuds(desktop);
  return hud!;
}

test("one capture shows the panel over the display, and clicks pass beside it", async ({ desktop, host, operator }) => {
  expect(await visibleHuds(desktop)).toHaveLength(0);
  const folder = `${host.dataDir}/captures/abc`;
  await mkdir(folder, { recursive: true });
  const png = ["videotestsrc", "num-buffers=1", "!", "video/x-raw,width=64,height=40", "!", "videoconvert"];
  await desktop.run("gst-launch-1.0", "-q", ...png, "!", "pngenc", "!", "filesink", `location=${folder}/abc.png`);
  // Any change that the panel shows brings it up to date.
  await operator.invoke("set_drawing_enabled", { enabled: true });
  await expect.poll(() => visibleHuds(desktop)).toHaveLength(1);
  const [hud] = await visibleHuds(desktop);
  expect(await geometry(desktop, hud!)).toEqual([0, 0, 1920, 1080]);
  const state = await operator.invoke<{ captures: { id: string }[]; watcher: null }>("captures_get_state");
  expect(state.captures.map(({ id }) => id)).toEqual(["abc"]);
  expect(state.watcher).toBeNull();

  // The panel sits at the bottom, in the middle; the rest of the window lets the pointer through.
  await expect.poll(() => windowAt(desktop, 960, 1030)).not.toBe(await windowAt(desktop, 300, 300));

  const layouts = async () => readFile(`${host.dataDir}/hud-layout.json`, "utf8");
  await operator.invoke("hud_set_hidden", { label: "hud", hidden: true });
  await expect.poll(() => visibleHuds(desktop)).toHaveLength(0);
  expect(JSON.parse(await layouts())).toEqual({
    hud: { edge: "", offset: 0, collapsed: false, locked: false, hidden: true, display: null, follow: "off" },
  });

  const tray = new Tray(host);
  await tray.click("Show Captures");
  await expect.poll(() => visibleHuds(desktop)).toHaveLength(1);
  expect(JSON.parse(await layouts()).hud.hidden).toBe(false);
  await tray.click("Reset HUD Positions");
  await expect.poll(layouts).toBe("{}");
  expect(await visibleHuds(desktop)).toHaveLength(1);

  // The panel's own placement commands, called by its page.
  await operator.switchToPage("hud.html");
  const call = (name: string, args: object = {}) =>
    operator.page.evaluate(
      (command: string, json: string) => window.velnor.invoke(command, json).then(JSON.parse, (error: string) => error),
      name,
      JSON.stringify(args),
    );
  const displays = await call("hud_displays");
  expect(displays).toEqual([
    { id: expect.stringMatching(/^display:\d+$/), primary: true, x: 0, y: 0, w: 1920, h: 1080 },
  ]);
  expect(await call("get_hud_follow")).toBe("off");
  expect(await call("set_hud_follow", { mode: "always" })).toBeNull();
  expect(await call("get_hud_follow")).toBe("always");
  expect(JSON.parse(await layouts()).hud).toEqual({
    edge: "",
    offset: 0,
    collapsed: false,
    locked: false,
    hidden: false,
    display: null,
    follow: "always",
  });
  expect(await call("set_hud_follow", { mode: "sideways" })).toContain("mode");
  // Off again: parked where it sits.
  expect(await call("set_hud_follow", { mode: "off" })).toBeNull();
  await expect
    .poll(async () => JSON.parse(await layouts()).hud)
    .toMatchObject({ follow: "off", display: displays[0].id });
});

test("clicks beside the panel reach the window below it, and all of them reach the page while it takes them", async ({
  desktop,
  host,
  operator,
}) => {
  const scene = await Scene.show(desktop, { title: "Scene" });
  try {
    await putScreenshot(desktop, host.dataDir, "shot");
    await operator.invoke("set_drawing_enabled", { enabled: true });
    await expect.poll(() => visibleHuds(desktop)).toHaveLength(1);
    await operator.switchToPage("hud.html");
    await until("the capture in the panel", () =>
      operator.page.evaluate(() => document.querySelector('.hud-capture[data-id="shot"]') !== null),
    );
    await operator.page.evaluate(() => {
      window.heard = [];
      document.addEventListener("mousedown", ({ clientX }) => window.heard.push(clientX), true);
    });
    const clicks = () => operator.page.evaluate(() => window.heard.length);
    // The scene's patch lies under the panel's window, away from its controls.
    const patch: [number, number] = [Math.round(PATCH[0] * 1920), Math.round(PATCH[1] * 1080)];
    const click = () => desktop.run("xdotool", "mousemove", String(patch[0]), String(patch[1]), "click", "1");
    const black: [number, number, number] = [0, 0, 0];
    await expect.poll(() => desktop.rootPixel(patch)).toEqual(black);

    await click();
    await expect.poll(() => desktop.rootPixel(patch), "the scene took the click").not.toEqual(black);
    const flipped = await desktop.rootPixel(patch);
    expect(await clicks()).toBe(0);

    const setIgnore = (ignore: boolean) =>
      operator.page.evaluate(
        (json: string) => window.velnor.invoke("hud_set_ignore", json),
        JSON.stringify({ ignore }),
      );
    await setIgnore(false);
    await click();
    await expect.poll(clicks, "the page took the click").toBe(1);
    expect(await desktop.rootPixel(patch), "nothing reached the scene").toEqual(flipped);

    await setIgnore(true);
    await click();
    await expect.poll(() => desktop.rootPixel(patch)).toEqual(black);
    expect(await clicks()).toBe(1);
  } finally {
    await scene.close();
  }
});

/** The colour of the picture that a tablet shows, at a point of the display: red, green and blue. */
function videoPixel({ page }: Tablet, spot: number[]): Promise<number[]> {
  const read = ([x = 0, y = 0]: number[]) => {
    const frame = new VideoFrame(document.querySelector("video")!);
    const canvas = new OffscreenCanvas(frame.displayWidth, frame.displayHeight).getContext("2d")!;
    canvas.drawImage(frame, 0, 0);
    const scale = frame.displayWidth / 1920;
    frame.close();
    return [...canvas.getImageData(Math.round(x * scale), Math.round(y * scale), 1, 1).data.slice(0, 3)];
  };
  return until("a picture", () => page.evaluate(read, spot).catch(() => null));
}

const near = (a: number[], b: number[]) => a.every((value, i) => Math.abs(value - b[i]!) <= 12);

for (const recordable of [false, true]) {
  test.describe(recordable ? "made recordable" : "protected", () => {
    if (recordable) test.use({ hostOptions: { env: { VELNOR_CAPTURES_RECORD: "1" } } });

    test(`a display's stream ${recordable ? "shows" : "leaves out"} the panel that covers it`, async ({
      desktop,
      host,
      operator,
      tablet,
    }) => {
      const scene = await Scene.show(desktop, { plain: true, title: "Scene" });
      try {
        const box = await panelWithShot(desktop, host, operator);
        // Inside the panel's padding, where it shows only its background.
        const spot: [number, number] = [Math.round(box.x + 5), Math.round(box.y + box.height / 2)];
        const white = [255, 255, 255];
        const onScreen = await until("the panel on the screen", async () => {
          const seen = await desktop.rootPixel(spot);
          return !near(seen, white) && seen;
        });
        await desktop.screenshot(test.info().outputPath("screen.png"));

        await tablet.tap(await shareDisplay(operator));
        const expected = recordable ? onScreen : white;
        await expect.poll(async () => near(await videoPixel(tablet, spot), expected)).toBe(true);
        await tablet.page.screenshot({ path: test.info().outputPath("tablet.png") });
      } finally {
        await scene.close();
      }
    });
  });
}

test("a velnor:// link opened through the desktop reaches the panel as its capture, and Settings stays down", async ({
  desktop,
  host,
  operator,
}) => {
  await putScreenshot(desktop, host.dataDir, "abc");
  await operator.invoke("set_drawing_enabled", { enabled: true });
  await expect.poll(() => visibleHuds(desktop)).toHaveLength(1);
  await operator.switchToPage("hud.html");
  await operator.page.evaluate(() => {
    window.heard = [];
    window.addEventListener("velnor-event", ({ detail }) => {
      if (detail.name === "captures:open") window.heard.push(detail.payload);
    });
  });

  // Installed for this account as the build installs it, with the program found on the PATH.
  const applications = `${desktop.env.XDG_DATA_HOME}/applications`;
  await mkdir(applications, { recursive: true });
  await copyFile(`${ROOT}src/shell/desktop/com.velnor.desktop.desktop`, `${applications}/com.velnor.desktop.desktop`);
  const env = { ...desktop.env, PATH: `${dirname(PROGRAM)}:${desktop.env.PATH}` };
  const run = (command: string, ...args: string[]) => promisify(execFile)(command, args, { env });
  await run("update-desktop-database", applications);
  await run("xdg-mime", "default", "com.velnor.desktop.desktop", "x-scheme-handler/velnor");
  expect((await run("xdg-mime", "query", "default", "x-scheme-handler/velnor")).stdout.trim()).toBe(
    "com.velnor.desktop.desktop",
  );

  const settings = (await desktop.findWindow(SETTINGS_TITLE))!;
  await desktop.run("xdotool", "windowminimize", settings);
  await expect.poll(() => desktop.findWindow(SETTINGS_TITLE)).toBeUndefined();

  await run("xdg-open", "velnor://capture/abc//");
  await expect.poll(() => host.log).toContain("deep link: opening capture abc");
  await expect.poll(() => operator.page.evaluate(() => window.heard)).toEqual(["abc"]);
  // Byte for byte: the scheme's case matters.
  await run(PROGRAM, "VELNOR://capture/abc");
  await expect.poll(() => host.log).toContain('deep link: ignoring "VELNOR://capture/abc"');
  expect(await operator.page.evaluate(() => window.heard)).toEqual(["abc"]);
  expect(await desktop.findWindow(SETTINGS_TITLE), "a second start shows no Settings").toBeUndefined();
});

test.describe("started by a link", () => {
  test.use({ hostOptions: { args: ["velnor://capture/abc"] } });

  test("the link is held until the panel is up, which asks for it and opens its capture", async ({
    desktop,
    host,
    operator,
  }) => {
    await expect.poll(() => host.log).toContain("deep link: holding capture abc until the HUD is up");
    await putScreenshot(desktop, host.dataDir, "abc");
    await putScreenshot(desktop, host.dataDir, "other");
    await operator.invoke("set_drawing_enabled", { enabled: true });
    await expect.poll(() => visibleHuds(desktop)).toHaveLength(1);
    await operator.switchToPage("hud.html");
    const opened = () =>
      operator.page.evaluate(() =>
        [...document.querySelectorAll<HTMLElement>(".hud-capture.opened")].map((row) => row.dataset.id),
      );
    await expect.poll(opened).toEqual(["abc"]);
    expect(await operator.invoke("deeplink_take_pending"), "taken once").toBeNull();
  });
});

test("a capture's file dragged out of the panel reaches a drop target as its URI, and an empty drag is refused", async ({
  desktop,
  host,
  operator,
}) => {
  const folder = `${host.dataDir}/captures/abc`;
  await mkdir(folder, { recursive: true });
  const png = ["videotestsrc", "num-buffers=1", "!", "video/x-raw,width=640,height=400", "!", "videoconvert"];
  await desktop.run("gst-launch-1.0", "-q", ...png, "!", "pngenc", "!", "filesink", `location=${folder}/abc.png`);
  await operator.invoke("set_drawing_enabled", { enabled: true });
  await expect.poll(() => visibleHuds(desktop)).toHaveLength(1);

  const target = spawn(`${ROOT}build/release/bin/drop_target`, ["Drop Target"], {
    env: desktop.env,
    stdio: ["ignore", "pipe", "inherit"],
  });
  let received = "";
  target.stdout.on("data", (chunk: Buffer) => (received += chunk.toString()));
  try {
    const dropWindow = await until("the drop target", () => desktop.findWindow("Drop Target"));
    await desktop.run("xdotool", "windowmove", dropWindow, "100", "100");
    await expect.poll(() => geometry(desktop, dropWindow).then(([x, y]) => x! >= 100 && y! >= 100)).toBe(true);

    await operator.switchToPage("hud.html");
    const tile = await until("the capture in the panel", () =>
      operator.page.evaluate(() => {
        const box = document.querySelector('.hud-capture[data-id="abc"]')?.getBoundingClientRect();
        return box && box.width > 0 ? [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)] : null;
      }),
    );
    await operator.page.evaluate(() => {
      window.dragResults = [];
      window.addEventListener("velnor-event", ({ detail }) => {
        if (detail.name === "hud:drag-result") window.dragResults.push(detail.payload);
      });
    });
    const results = () => operator.page.evaluate(() => JSON.stringify(window.dragResults));
    const dragTo = async (from: number[], to: number[]) => {
      await desktop.run("xdotool", "mousemove", String(from[0]), String(from[1]), "mousedown", "1");
      await desktop.run("xdotool", "mousemove", String(from[0]! - 10), String(from[1]! - 10));
      // The page asks for the drag once the pointer has moved; it begins while the button is held.
      await until("the drag to begin", () =>
        operator.page.evaluate(() => document.querySelector(".dragging") !== null),
      );
      for (let step = 1; step <= 12; step++) {
        const x = from[0]! + ((to[0]! - from[0]!) * step) / 12;
        const y = from[1]! + ((to[1]! - from[1]!) * step) / 12;
        await desktop.run("xdotool", "mousemove", String(Math.round(x)), String(Math.round(y)));
      }
      await desktop.run("xdotool", "mousemove", String(to[0]! + 2), String(to[1]!));
      await desktop.run("xdotool", "mouseup", "1");
    };

    await dragTo(tile, [300, 250]);
    await expect.poll(() => received).toContain("dropped");
    expect(received.split("\n")[1]).toBe(`file://${folder}/abc.png`);
    await expect.poll(results).toContain('"result":"dropped"');
    await desktop.screenshot(test.info().outputPath("after-drop.png"));

    // Nothing to drag: the target takes nothing, and the panel hears so.
    await desktop.run("xdotool", "mousemove", String(tile[0]), String(tile[1]), "mousedown", "1");
    await operator.page.evaluate(() => void window.velnor.invoke("hud_drag_files", JSON.stringify({ paths: [] })));
    for (const x of [tile[0]! - 40, 600, 400, 300]) await desktop.run("xdotool", "mousemove", String(x), "250");
    await desktop.run("xdotool", "mouseup", "1");
    await expect.poll(results).toContain('"result":"cancel"');
    expect(received.match(/dropped/g)).toHaveLength(1);

    const missing = operator.page.evaluate(() =>
      window.velnor.invoke("hud_drag_files", JSON.stringify({ paths: ["/nowhere/abc.png"] })).catch(String),
    );
    expect(await missing).toBe("drag paths must be existing files");
  } finally {
    await terminate(target);
  }
});

test("a dozen captures keep their cards whole in a strip that the wheel scrolls to the last", async ({
  desktop,
  host,
  operator,
}, info) => {
  const ids = Array.from({ length: 12 }, (_, i) => `shot-${String(i + 1).padStart(2, "0")}`);
  for (const id of ids) await putScreenshot(desktop, host.dataDir, id);
  await operator.invoke("set_drawing_enabled", { enabled: true });
  await expect.poll(() => visibleHuds(desktop)).toHaveLength(1);
  await operator.switchToPage("hud.html");
  const look = () =>
    operator.page.evaluate(() => {
      const strip = document.querySelector<HTMLElement>(".hud-strip")!;
      const cards = [...document.querySelectorAll<HTMLElement>(".hud-capture")];
      const part = (card: HTMLElement, name: string) => card.querySelector<HTMLElement>(name)!;
      const whole = (text: HTMLElement) => text.scrollWidth <= text.clientWidth && text.clientHeight < 20;
      const box = strip.getBoundingClientRect();
      const panel = document.querySelector(".hud-panel")!.getBoundingClientRect();
      const last = cards.at(-1)?.getBoundingClientRect();
      return {
        cards: cards.length,
        widths: [...new Set(cards.map((card) => Math.round(card.getBoundingClientRect().width)))],
        cut: cards.filter((card) => !whole(part(card, ".hud-name")) || !whole(part(card, ".hud-meta"))).length,
        onScreen: panel.left >= 0 && panel.right <= innerWidth && panel.bottom <= innerHeight,
        scrolls: strip.scrollWidth > strip.clientWidth,
        lastInSight: last !== undefined && last.right <= box.right + 1 && last.left >= box.left - 1,
        strip: [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)],
      };
    });
  await expect.poll(async () => (await look()).cards).toBe(12);
  const first = await look();
  expect(first).toMatchObject({ widths: [180], cut: 0, onScreen: true, scrolls: true, lastInSight: false });
  const [x, y] = first.strip as [number, number];
  const bare = await desktop.rootPixel([4, 1076]);
  await expect.poll(() => desktop.rootPixel([x, y]), "the panel painted").not.toEqual(bare);
  await desktop.screenshot(info.outputPath("twelve.png"));

  // The wheel turns down, and the strip goes sideways until the last card shows whole.
  await desktop.run("xdotool", "mousemove", String(x), String(y));
  await until("the last card in sight", async () => {
    await desktop.run("xdotool", "click", "5");
    return (await look()).lastInSight;
  });
  expect(await look()).toMatchObject({ widths: [180], cut: 0, onScreen: true });
  await desktop.screenshot(info.outputPath("twelve-scrolled.png"));

  // A new capture, which goes first, while the pointer is on the strip: the cards stay put, and the start says where
  // it went; once the pointer leaves, the strip shows it.
  const beyond = () => operator.text(".hud-beyond.before");
  await expect.poll(beyond).toMatch(/more$/);
  await putScreenshot(desktop, host.dataDir, "shot-13");
  await operator.invoke("captures_archive", { captureIds: [] });
  await expect.poll(() => operator.text(".hud-count")).toBe("13");
  await expect.poll(beyond).toContain("New");
  expect((await look()).lastInSight, "the strip did not move under the pointer").toBe(true);
  // The word lies beside the cards: no title, picture or menu in sight is under it.
  const covered = await operator.page.evaluate(() => {
    const word = document.querySelector(".hud-beyond.before")!.getBoundingClientRect();
    const strip = document.querySelector(".hud-strip")!.getBoundingClientRect();
    const parts = [...document.querySelectorAll<HTMLElement>(".hud-capture :is(.hud-thumb, .hud-name, .hud-more)")];
    type Box = { left: number; top: number; right: number; bottom: number };
    const common = (a: Box, b: Box): Box => ({
      left: Math.max(a.left, b.left),
      top: Math.max(a.top, b.top),
      right: Math.min(a.right, b.right),
      bottom: Math.min(a.bottom, b.bottom),
    });
    const empty = (box: Box) => box.left >= box.right || box.top >= box.bottom;
    // What shows of a part is what the strip doesn't clip.
    return parts.filter((part) => !empty(common(common(part.getBoundingClientRect(), strip), word))).length;
  });
  expect(covered, "parts of cards under the word").toBe(0);
  await desktop.screenshot(info.outputPath("thirteen-new.png"));
  await desktop.run("xdotool", "mousemove", "300", "300");
  const newInSight = () =>
    operator.page.evaluate(() => {
      const strip = document.querySelector(".hud-strip")!.getBoundingClientRect();
      const card = document.querySelector('.hud-capture[data-id="shot-13"]')!.getBoundingClientRect();
      return card.left >= strip.left - 1 && card.right <= strip.right + 1;
    });
  await expect.poll(newInSight).toBe(true);
  await desktop.screenshot(info.outputPath("thirteen-shown.png"));
});

test("a capture clicked in the panel opens its editor in front of the window that had the keyboard, each time", async ({
  desktop,
  host,
  operator,
}, info) => {
  const scene = await Scene.show(desktop, { title: "Scene" });
  try {
    await panelWithShot(desktop, host, operator);
    const card = await until("the card", () =>
      operator.page.evaluate(() => {
        const box = document.querySelector('.hud-capture[data-id="shot"]')?.getBoundingClientRect();
        return box && box.width > 0 ? [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)] : null;
      }),
    );
    const active = () => desktop.run("xdotool", "getactivewindow").catch(() => "");
    for (const round of ["first", "again"]) {
      // The person works in the scene: its click is the newest that the window manager knows of.
      await desktop.run("xdotool", "mousemove", "700", "200", "click", "1");
      await expect.poll(active).toBe(scene.window);
      await desktop.run("xdotool", "mousemove", String(card[0]), String(card[1]), "click", "1");
      const editor = await until("the editor", () => desktop.findWindow("Velnor Editor - shot.png"));
      await expect.poll(active, `the editor has the keyboard (${round})`).toBe(editor);
      await expect.poll(() => topWindow(desktop), `the editor is in front (${round})`).toBe(Number(editor));
      await desktop.screenshot(info.outputPath(`editor-${round}.png`));
      await operator.invoke("capture_window_close");
      await expect.poll(() => desktop.findWindow("Velnor Editor - shot.png")).toBeUndefined();
    }
  } finally {
    await scene.close();
  }
});

test("an archived capture comes back to the panel, and the archive deletes one or all for good", async ({
  desktop,
  host,
  operator,
}, info) => {
  for (const id of ["kept", "other", "third"]) await putScreenshot(desktop, host.dataDir, id);
  await operator.invoke("set_drawing_enabled", { enabled: true });
  await expect.poll(() => visibleHuds(desktop)).toHaveLength(1);
  await operator.switchToPage("hud.html");
  const ids = (selector: string) =>
    operator.page.evaluate(
      (matching: string) => [...document.querySelectorAll<HTMLElement>(matching)].map((row) => row.dataset.id).sort(),
      selector,
    );
  const live = () => ids(".hud-capture");
  // A row that has just gone keeps its room, marked so, while the pointer is on the list.
  const archived = () => ids(".hud-archived-row:not(.gone)");
  const archive = async (id: string) => {
    const more = (capture: string) =>
      document.querySelector<HTMLButtonElement>(`.hud-capture[data-id="${capture}"] .hud-more`)!.click();
    await operator.page.evaluate(more, id);
    await operator.click("Archive");
    await expect.poll(live).not.toContain(id);
  };
  await expect.poll(live).toEqual(["kept", "other", "third"]);
  await archive("kept");
  await archive("other");
  await operator.click("Archived captures");
  await expect.poll(archived).toEqual(["kept", "other"]);
  await desktop.screenshot(info.outputPath("archived.png"));

  await operator.click("Restore kept.png", "Archive");
  await expect.poll(live).toEqual(["kept", "third"]);
  await expect.poll(archived).toEqual(["other"]);
  await operator.click("Delete other.png", "Archive");
  await expect.poll(archived).toEqual([]);
  await archive("third");
  await expect.poll(archived).toEqual(["third"]);
  await operator.click("Delete All Archived", "Archive");
  await operator.click("Delete 1", "Delete all archived");
  await expect.poll(archived).toEqual([]);
  expect(await operator.invoke("captures_list_archived")).toEqual([]);
  expect((await operator.invoke<{ id: string }[]>("captures_list")).map(({ id }) => id)).toEqual(["kept"]);
});

test("a capture's thumbnail is drawn small from its file, even one that comes in several parts", async ({
  desktop,
  host,
  operator,
}) => {
  // Grey noise barely compresses: this picture is larger than one part of what the host serves.
  const big = await putScreenshot(desktop, host.dataDir, "big", { width: 3840, height: 2160, pattern: "snow" });
  expect((await stat(big)).size).toBeGreaterThan(4 << 20);
  await operator.invoke("set_drawing_enabled", { enabled: true });
  await expect.poll(() => visibleHuds(desktop)).toHaveLength(1);

  await operator.switchToPage("hud.html");
  const thumb = await until("the thumbnail", () =>
    operator.page.evaluate(() => {
      const canvas = document.querySelector<HTMLCanvasElement>('.hud-capture[data-id="big"] canvas.hud-thumb');
      if (!canvas) return null;
      const { data } = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height);
      let opaque = 0;
      let grey = 0;
      for (let i = 0; i < data.length; i += 4) {
        if (data[i + 3] === 255) opaque++;
        if (Math.abs(data[i]! - data[i + 1]!) < 8 && Math.abs(data[i + 1]! - data[i + 2]!) < 8) grey++;
      }
      const pixels = data.length / 4;
      return opaque === pixels ? { side: canvas.width, css: canvas.clientWidth, grey: grey / pixels } : null;
    }),
  );
  expect(thumb).toEqual({ side: 30, css: 30, grey: 1 });
  // Nothing of the library is held at its full size.
  expect(await operator.page.evaluate(() => document.querySelectorAll("img").length)).toBe(0);
});

test("nothing of a window behind the panel shows through its cards", async ({ desktop, host, operator }, info) => {
  await panelWithShot(desktop, host, operator);
  // A blank spot of the card, at its lower right.
  const spot = await operator.page.evaluate(() => {
    const card = document.querySelector('.hud-capture[data-id="shot"]')!.getBoundingClientRect();
    return [Math.round(card.right - 10), Math.round(card.bottom - 5)] as [number, number];
  });
  const bare = await desktop.rootPixel([4, 1076]);
  await expect.poll(() => desktop.rootPixel(spot), "the panel painted").not.toEqual(bare);
  const overGrey = await desktop.rootPixel(spot);
  const white = await Scene.show(desktop, { plain: true, title: "Behind" });
  try {
    await expect.poll(() => desktop.rootPixel([4, 1076]), "the white window shows").toEqual([255, 255, 255]);
    expect(await desktop.rootPixel(spot)).toEqual(overGrey);
    await desktop.screenshot(info.outputPath("over-white.png"));
  } finally {
    await white.close();
  }
});

test("the editor and the player open clear of the panel, which drops below one that is moved over it", async ({
  desktop,
  host,
  operator,
}, info) => {
  const box = await panelWithShot(desktop, host, operator, { width: 1280, height: 720 });
  // The panel's header, at its top edge.
  const [x, y] = [Math.round(box.x + box.width / 2), Math.round(box.y + 6)];
  const panel = await windowAt(desktop, x, y);

  for (const [kind, title] of [
    ["image", "Velnor Editor - Shot"],
    ["video", "Velnor Player - Shot"],
  ] as const) {
    await operator.invoke("capture_window_open", {
      item: { kind, src: "", title: "Shot", placeholder: "", captureId: "shot" },
    });
    const window = await until(`the ${kind} window`, () => desktop.findWindow(title));
    const bottom = async () => {
      const info = await desktop.run("xwininfo", "-id", window);
      const value = (label: string) => Number(new RegExp(`${label}:\\s*(-?\\d+)`).exec(info)![1]);
      return value("Absolute upper-left Y") + value("Height");
    };
    await expect.poll(bottom, "its page ends above the panel").toBeLessThan(box.y);
    await expect.poll(() => windowAt(desktop, x, y), "the header is in reach").toBe(panel);
    await desktop.screenshot(info.outputPath(`${kind}-beside-panel.png`));
    if (kind === "image") {
      await operator.invoke("capture_window_close");
      continue;
    }

    // Moved over the panel, the window that has the keyboard is above it.
    await desktop.run("xdotool", "windowmove", window, "100", String(Math.round(box.y - 100)));
    const inside = () => windowAt(desktop, 300, Math.round(box.y - 50));
    await expect.poll(() => windowAt(desktop, x, y)).toBe(await inside());
    await operator.invoke("capture_window_close");
    await expect.poll(() => windowAt(desktop, x, y)).toBe(panel);
  }
});

test("the panel's placement menu parks it on another display, and it follows the pointer once told to", async ({
  desktop,
  host,
  operator,
}) => {
  const hud = await panelBesideASecondDisplay(desktop, host, operator);
  expect(await geometry(desktop, hud)).toEqual([0, 0, 1920, 1080]);

  await operator.switchToPage("hud.html");
  const choose = (text: string) =>
    until(`the choice ${text}`, () =>
      operator.page.evaluate((wanted: string) => {
        const choice = [...document.querySelectorAll<HTMLElement>(".hud-choice")].find((b) => b.textContent === wanted);
        choice?.click();
        return choice !== undefined;
      }, text),
    );
  await operator.page.evaluate(() => document.querySelector<HTMLElement>('button[title="Placement"]')?.click());
  await choose("2");
  await expect.poll(() => geometry(desktop, hud)).toEqual([1920, 0, 1920, 1080]);
  const layouts = async () => JSON.parse(await readFile(`${host.dataDir}/hud-layout.json`, "utf8"));
  expect((await layouts()).hud).toMatchObject({ follow: "off", display: expect.stringMatching(/^display:\d+$/) });

  await choose("Always");
  await expect.poll(async () => (await layouts()).hud.follow).toBe("always");
  await expect.poll(() => geometry(desktop, hud)).toEqual([0, 0, 1920, 1080]);
  await desktop.run("xdotool", "mousemove", "2400", "500");
  await expect.poll(() => geometry(desktop, hud)).toEqual([1920, 0, 1920, 1080]);
});

test("the panel moved by its grip onto another display goes there and stays", async ({ desktop, host, operator }) => {
  const hud = await panelBesideASecondDisplay(desktop, host, operator);
  await operator.switchToPage("hud.html");
  const grip = await until("the grip in its place", () =>
    operator.page.evaluate(() => {
      const box = document.querySelector(".hud-grip")?.getBoundingClientRect();
      const placed = box && box.width > 0 && box.bottom <= window.innerHeight && window.innerHeight <= screen.height;
      return placed ? [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)] : null;
    }),
  );
  await desktop.run("xdotool", "mousemove", String(grip[0]), String(grip[1]), "mousedown", "1");
  for (const x of [grip[0]! + 300, 1400, 1800, 2100, 2400, 2700]) {
    await desktop.run("xdotool", "mousemove", String(x), "700");
  }
  await expect.poll(() => geometry(desktop, hud)).toEqual([1920, 0, 1920, 1080]);
  await desktop.run("xdotool", "mousemove", "2700", "720", "mouseup", "1");
  const layouts = async () => JSON.parse(await readFile(`${host.dataDir}/hud-layout.json`, "utf8").catch(() => "{}"));
  await expect.poll(async () => (await layouts()).hud?.display).toMatch(/^display:\d+$/);
  expect((await layouts()).hud.follow).toBe("off");
  // Off its grip, the panel stays on the display it was taken to.
  await desktop.run("xdotool", "mousemove", "400", "400");
  await operator.invoke("hud_set_hidden", { label: "hud", hidden: true });
  await operator.invoke("hud_set_hidden", { label: "hud", hidden: false });
  await expect.poll(() => visibleHuds(desktop)).toHaveLength(1);
  expect(await geometry(desktop, hud)).toEqual([1920, 0, 1920, 1080]);
});

test("an agent that only polls is named in the panel, which offers to send it a capture", async ({
  desktop,
  host,
  operator,
}) => {
  await putScreenshot(desktop, host.dataDir, "shot");
  const poller = spawn(CLI, ["poll"], { env: cliEnv(host), stdio: ["ignore", "ignore", "inherit"] });
  await allowInSettings(operator);
  await expect
    .poll(async () => (await operator.invoke<{ watcher: string | null }>("captures_get_state")).watcher)
    .toBe("velnor poll");
  await operator.switchToPage("hud.html");
  await expect.poll(() => operator.text(".hud-chip.watcher")).toBe("Watched by velnor poll");
  await operator.page.evaluate(() => document.querySelector<HTMLButtonElement>('[data-id="shot"] .hud-more')!.click());
  await expect
    .poll(() => operator.page.evaluate(() => document.querySelector('[aria-label="Send to velnor poll"]') !== null))
    .toBe(true);
  poller.kill();
});

test("a capture's actions say what they do, stand in the card's place, and close on Escape, beside and at the editor", async ({
  desktop,
  host,
  operator,
}, info) => {
  const scene = await Scene.show(desktop, { title: "Scene" });
  try {
    await putScreenshot(desktop, host.dataDir, "other");
    await panelWithShot(desktop, host, operator);
    const boxOf = (selector: string) =>
      until(selector, () =>
        operator.page.evaluate((matching: string) => {
          const box = document.querySelector(matching)?.getBoundingClientRect();
          return box && box.width > 0 ? { x: box.x, y: box.y, right: box.right, bottom: box.bottom } : null;
        }, selector),
      );
    const card = await boxOf('.hud-capture[data-id="shot"]');
    const other = await boxOf('.hud-capture[data-id="other"]');
    const click = (x: number, y: number) =>
      desktop.run("xdotool", "mousemove", String(Math.round(x)), String(Math.round(y)), "click", "1");
    const menu = () =>
      operator.page.evaluate(() => {
        const shown = document.querySelector('.hud-capture[data-id="shot"]');
        const actions = [...(shown?.querySelectorAll<HTMLElement>(".hud-action") ?? [])];
        const seen = (selector: string) => getComputedStyle(shown!.querySelector(selector)!).visibility === "visible";
        return actions.length === 0
          ? null
          : {
              hints: actions.map((action) => [action.ariaLabel, action.title]),
              cardText: seen(".hud-name") || seen(".hud-meta"),
            };
      });
    const openActions = async () => {
      await desktop.run("xdotool", "mousemove", String(Math.round(card.x + 20)), String(Math.round(card.y + 10)));
      await click(card.right - 14, card.y + 12);
      return until("the actions", menu);
    };

    const shown = await openActions();
    // On the screen, the strip is what the card shows, in its own colour, and nothing of the card is left over it.
    const strip = [Math.round(card.x + 7), Math.round((card.y + card.bottom) / 2)] as [number, number];
    await expect.poll(() => desktop.rootPixel(strip), "the actions on the screen").toEqual([30, 32, 42]);
    await desktop.screenshot(info.outputPath("actions.png"));
    expect(shown).toEqual({
      hints: [
        ["Copy", "Copy to the clipboard, then archive"],
        ["Save to Downloads", "Save to Downloads and show it there"],
        ["Share a link", "Upload it and copy its link"],
        ["Archive", "Archive: out of the panel, kept in its archive"],
        ["Delete", "Delete it for good"],
      ],
      cardText: false,
    });

    await operator.press("Escape");
    await expect.poll(menu, "closed by Escape").toBeNull();

    await openActions();
    await click(700, 200);
    await expect.poll(menu, "closed by a click on another window").toBeNull();

    await openActions();
    await click((other.x + other.right) / 2, (other.y + other.bottom) / 2);
    await until("the editor", () => desktop.findWindow("Velnor Editor - other.png"));
    await expect.poll(menu, "closed as the editor opens").toBeNull();
    await desktop.screenshot(info.outputPath("editor.png"));
  } finally {
    await scene.close();
  }
});

test("with every capture archived the panel goes, and Settings' archive brings one back to it", async ({
  desktop,
  host,
  operator,
}) => {
  for (const id of ["kept", "gone"]) await putScreenshot(desktop, host.dataDir, id);
  await operator.invoke("set_drawing_enabled", { enabled: true });
  await expect.poll(() => visibleHuds(desktop)).toHaveLength(1);
  await operator.invoke("captures_archive", { captureIds: ["kept", "gone"] });
  await expect.poll(() => visibleHuds(desktop), "no live capture, no panel").toHaveLength(0);

  await operator.click("Captures");
  const archive = () => operator.text('[aria-label="Archive"]');
  await expect.poll(archive).toContain("kept.png");
  expect(await archive()).toContain("gone.png");
  await operator.screenshot(test.info().outputPath("settings-archive.png"));
  const archivedIds = async () =>
    (await operator.invoke<{ id: string }[]>("captures_list_archived")).map(({ id }) => id);
  await operator.click("Delete gone.png", "Archive");
  await expect.poll(archivedIds).toEqual(["kept"]);
  await operator.click("Restore kept.png", "Archive");
  await expect.poll(archivedIds).toEqual([]);
  await expect.poll(() => visibleHuds(desktop), "the panel is back with its capture").toHaveLength(1);
  expect((await operator.invoke<{ id: string }[]>("captures_list")).map(({ id }) => id)).toEqual(["kept"]);
  expect(await operator.invoke("captures_list_archived")).toEqual([]);
});

test("two clicks at one spot on an archive's Delete delete one capture, and Delete All Archived asks first", async ({
  desktop,
  host,
  operator,
}, info) => {
  for (const id of ["live", "a", "b", "c"]) await putScreenshot(desktop, host.dataDir, id);
  await operator.invoke("set_drawing_enabled", { enabled: true });
  await expect.poll(() => visibleHuds(desktop)).toHaveLength(1);
  await operator.invoke("captures_archive", { captureIds: ["a", "b", "c"] });
  const archived = async () => (await operator.invoke<{ id: string }[]>("captures_list_archived")).length;
  /**
   * Two clicks of the desktop's mouse at one spot on the screen, once the page has had both; what lies there then, at
   * `view`, the page's own point of that spot.
   */
  const twice = async ([x, y]: [number, number], view: [number, number] = [x, y]) => {
    await operator.page.evaluate(() => {
      window.heard = [];
      document.addEventListener("click", () => window.heard.push(1), { capture: true });
    });
    await desktop.run("xdotool", "mousemove", String(x), String(y), "click", "--repeat", "2", "--delay", "250", "1");
    await until("both clicks", () => operator.page.evaluate(() => window.heard.length >= 2));
    const under = (left: number, top: number) => {
      const element = document.elementFromPoint(left, top);
      const { textContent: row = null } = element?.closest(".row, .hud-archived-row") ?? {};
      return { button: element?.closest("button")?.textContent ?? null, text: element?.textContent ?? "", row };
    };
    return operator.page.evaluate(under, ...view);
  };

  // The captures panel's archive.
  const hud = "Velnor HUD";
  await operator.switchToPage("hud.html");
  await operator.clickOnScreen("Archived captures", undefined, hud);
  await expect.poll(() => operator.text(".hud-archived-row")).toContain("c.png");
  const first = await operator.page.evaluate(
    () => document.querySelector<HTMLElement>(".hud-archived-row")!.dataset.id,
  );
  const spot = await operator.spotOnScreen(`Delete ${first}.png`, "Archive", hud);
  expect(await twice(spot)).toMatchObject({ button: null, text: "Deleted" });
  await expect.poll(archived).toBe(2);
  expect(await operator.invoke("captures_list_archived")).not.toContainEqual(expect.objectContaining({ id: first }));
  await desktop.screenshot(info.outputPath("hud-deleted-row.png"));
  // The row closes up once the pointer has gone.
  await desktop.run("xdotool", "mousemove", "400", "300");
  await expect.poll(() => operator.page.evaluate(() => document.querySelectorAll(".hud-archived-row").length)).toBe(2);

  const all = await operator.spotOnScreen("Delete All Archived", "Archive", hud);
  const asked = await twice(all);
  expect(asked.button).toBeNull();
  expect(asked.text).toBe("Delete 2 for good?");
  expect(await archived()).toBe(2);
  await desktop.screenshot(info.outputPath("hud-delete-all-asks.png"));
  await operator.clickOnScreen("Delete 2", "Delete all archived", hud);
  await expect.poll(archived).toBe(0);

  // Settings' archive.
  for (const id of ["d", "e", "f"]) await putScreenshot(desktop, host.dataDir, id);
  await operator.invoke("captures_archive", { captureIds: ["d", "e", "f"] });
  await operator.switchToPage("index.html");
  await operator.clickOnScreen("Captures");
  const archive = () => operator.text('[aria-label="Archive"]');
  await expect.poll(archive).toContain("f.png");
  const [x, y] = await operator.spotOnScreen("Delete d.png", "Archive");
  // Settings is framed: its view starts below the window's title and menu bars.
  const [viewX, viewY] = await operator.page.evaluate(() => {
    const box = document.querySelector('[aria-label="Delete d.png"]')!.getBoundingClientRect();
    return [box.x + box.width / 2, box.y + box.height / 2];
  });
  expect(await twice([x, y], [viewX!, viewY!])).toMatchObject({ button: null, row: "d.pngDeleted" });
  await expect.poll(archived).toBe(2);
  await operator.screenshot(info.outputPath("settings-deleted-row.png"));

  await operator.clickOnScreen("Delete All Archived", "Archive");
  await expect.poll(() => operator.text("dialog")).toContain("Delete 2 archived captures?");
  expect(await archived()).toBe(2);
  await operator.screenshot(info.outputPath("settings-delete-all-asks.png"));
  await operator.clickOnScreen("Delete 2");
  await expect.poll(archived).toBe(0);
  expect((await operator.invoke<{ id: string }[]>("captures_list")).map(({ id }) => id)).toEqual(["live"]);
});
