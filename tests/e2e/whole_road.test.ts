// The whole road of the program's second half, with nothing faked: the real program and its own pages, a tablet's
// Chromium with touch, a pen and a camera, other programs that read what the program offers, and the official MCP client.

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { execFile, spawn } from "node:child_process";
import { copyFile, readFile } from "node:fs/promises";
import { createInterface } from "node:readline";
import { promisify } from "node:util";
import { showPage, stickyPage } from "./support/browser";
import { CLI, cliEnv } from "./support/cli";
import { CROP, inCropPage, inPage, pngSize, select, windowRect } from "./support/crop";
import type { Desktop } from "./support/desktop";
import {
  canUndo,
  editRecord,
  frameBox,
  offsetOf,
  onScreen,
  openEditor,
  pixels,
  press,
  sameAsNext,
  smoothDrag,
} from "./support/editor";
import { expect, test } from "./support/fixtures";
import { cameraFrame, isChromiumTestCamera, isPlaceholder, tabletWithCamera } from "./support/camera";
import { freePort, Host } from "./support/host";
import { Operator } from "./support/operator";
import { penStroke } from "./support/pen";
import { playTone, toneShare, videoSound } from "./support/sound";
import { shareDisplay, videoStats } from "./support/stream";
import { until } from "./support/wait";
import { scratchFolder } from "./support/scratch";

// The steps share nothing but the program: each has a desktop of its own, so they run side by side.
test.describe.configure({ mode: "parallel" });

const TABLET = { viewport: { width: 1180, height: 820 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true };

const isInk = ([r, g, b]: number[]) => r! > 200 && g! < 120 && b! < 120;
/** The middle of the pen's stroke, on the host's screen. */
const STROKE_MIDDLE: [number, number] = [Math.round(0.4 * 1920), Math.round(0.5 * 1080)];

test("a tablet's ink stays on the host over a restart, its camera is the host's webcam, and a revoke ends it all", async ({
  desktop,
  launchOptions,
}, info) => {
  // One port for both runs, so that the tablet's page finds the host again.
  const options = { env: { VELNOR_PORT: String(await freePort()) } };
  const shot = (name: string) => desktop.screenshot(info.outputPath(`${name}.png`));
  let host = await Host.launch(desktop, options);
  let operator = await Operator.attach(host);
  const tablet = await tabletWithCamera(launchOptions, host, operator, TABLET);
  const { page } = tablet;
  try {
    await test.step("view a display and draw on it with the pen", async () => {
      await operator.click("Drawing");
      await operator.click("Drawing from devices");
      const display = await shareDisplay(operator);
      await tablet.tap(display);
      await videoStats(tablet);
      await tablet.tap("Draw");
      await expect(page.getByRole("toolbar", { name: "Drawing" })).toBeVisible();
      expect(isInk(await desktop.rootPixel(STROKE_MIDDLE)), "no ink before the stroke").toBe(false);
      await penStroke(page);
      await expect.poll(() => desktop.rootPixel(STROKE_MIDDLE).then(isInk)).toBe(true);
      await shot("1-ink");
    });

    await test.step("the ink is still there after the host restarts", async () => {
      await operator.detach();
      expect(await host.stop()).toBe(0);

      await expect.poll(() => desktop.rootPixel(STROKE_MIDDLE).then(isInk)).toBe(false);
      host = await Host.launch(desktop, options);
      operator = await Operator.attach(host);
      await expect(page.getByText("Reconnecting")).toBeHidden();
      await videoStats(tablet);
      await expect.poll(() => desktop.rootPixel(STROKE_MIDDLE).then(isInk)).toBe(true);
      await shot("2-ink-after-restart");
    });

    await test.step("its camera, allowed by the operator, is the webcam that another program reads", async () => {
      await operator.click("Camera");
      await operator.click("Cameras from devices");
      await operator.click("Start");
      await expect.poll(() => operator.text()).toMatch(/Velnor Camera\s*On\b/);
      await operator.screenshot(info.outputPath("3-camera-settings.png"));
      await tablet.tap("Use as webcam");
      await expect.poll(async () => isChromiumTestCamera(await cameraFrame(desktop)), { timeout: 30_000 }).toBe(true);
      await expect(page.getByRole("button", { name: "Record" })).toBeVisible();
      await page.screenshot({ path: info.outputPath("3-tablet.png") });
    });

    await test.step("revoked, it loses its drawing, its recording controls and its camera at once, and is told so", async () => {
      await operator.click("Devices");
      await operator.click("Revoke Tablet");
      await operator.click("Revoke");
      await expect(page.getByRole("alert")).toContainText("access was revoked");
      for (const gone of [
        page.getByRole("toolbar", { name: "Drawing" }),
        page.getByRole("button", { name: "Record" }),
        page.getByRole("button", { name: "Stop webcam" }),
      ]) {
        await expect(gone).toBeHidden();
      }
      await expect.poll(async () => isPlaceholder(await cameraFrame(desktop)), { timeout: 30_000 }).toBe(true);
      await page.screenshot({ path: info.outputPath("4-tablet-revoked.png") });
      await shot("4-revoked");
    });
  } catch (error) {
    await page.screenshot({ path: info.outputPath("tablet.png") });
    await shot("failed");
    throw error;
  } finally {
    await tablet.close();
    await operator.detach();
    expect(await host.stop()).toBe(0);
  }
});

interface Capture {
  id: string;
  path: string;
  fileName: string;
  revision: number;
  mediaType: string;
  status: string;
}

const captures = async (operator: Operator) =>
  (await operator.invoke<{ captures: Capture[] }>("captures_get_state")).captures;

/** The operator presses the capture shortcut, with the pointer out of the way, and the crop page comes up ready. */
async function openCropByShortcut(operator: Operator, desktop: Desktop): Promise<void> {
  // The window manager keeps PrintScreen for itself here.
  await operator.invoke("set_shortcuts", { keymap: { "capture.screenshot": ["Ctrl+Alt+P"] } });
  // The pointer is taken with the picture.
  await desktop.run("xdotool", "mousemove", "10", "1000");
  await operator.press("ctrl+alt+p");
  await until("the crop window", () => desktop.findWindow(CROP.slice(1, -1)));
  await expect
    .poll(() => inCropPage(operator, () => document.querySelector(".crop-root:not(.hidden) .crop-bar") !== null))
    .toBe(true);
}

/** Waits until one of the program's pages has painted what it shows now. */
const painted = (operator: Operator, page: string) =>
  inPage(operator, page, () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

/** The middle of an element of the captures panel, which covers its display, once the panel has taken its place. */
async function panelSpot(operator: Operator, selector: string): Promise<number[]> {
  await operator.switchToPage("hud.html");
  return until(`${selector} in the panel`, () =>
    operator.page.evaluate((wanted: string) => {
      const box = document.querySelector(wanted)?.getBoundingClientRect();
      const placed = box && box.width > 0 && box.bottom <= innerHeight && innerHeight <= screen.height;
      return placed ? [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)] : null;
    }, selector),
  );
}

/** Clicks an element of the captures panel with the desktop's mouse, once the pointer is on it: the panel moves. */
async function clickInPanel(operator: Operator, desktop: Desktop, selector: string): Promise<void> {
  await until(`the pointer on ${selector}`, async () => {
    const [x, y] = await panelSpot(operator, selector);
    await desktop.run("xdotool", "mousemove", String(x), String(y));
    const under = (wanted: string, at: number[]) => document.elementFromPoint(at[0]!, at[1]!)?.closest(wanted) != null;
    return operator.page.evaluate(under, selector, [x!, y!]);
  });
  await desktop.run("xdotool", "click", "1");
}

/** Where a capture's picture lies in what was captured, in fractions. */
async function cropOf(operator: Operator, captureId: string) {
  type Crop = { x: number; y: number; width: number; height: number };
  const { crop } = await operator.invoke<{ crop: Crop | null }>("capture_edit_open", { captureId });
  return crop ?? { x: 0, y: 0, width: 1, height: 1 };
}

/** The box around a picture's dark pixels: left, top, right and bottom. */
function darkBox(picture: Awaited<ReturnType<typeof pixels>>): number[] {
  const box = [Infinity, Infinity, -1, -1];
  for (let y = 0; y < picture.height; y++) {
    for (let x = 0; x < picture.width; x++) {
      if (picture.rgb[offsetOf(picture, x, y)]! >= 96) continue;
      box[0] = Math.min(box[0]!, x);
      box[1] = Math.min(box[1]!, y);
      box[2] = Math.max(box[2]!, x + 1);
      box[3] = Math.max(box[3]!, y + 1);
    }
  }
  return box;
}

test("a region taken with the capture shortcut is cropped and mosaicked in the capture window, and copied without the covered word", async ({
  desktop,
  operator,
}, info) => {
  const shot = (name: string) => desktop.screenshot(info.outputPath(`${name}.png`));
  // One word, dark on white, in the middle of a window.
  const script = String.raw`printf '\033[?25l\n\n\n         PASSWORD'; exec sleep 1000`;
  desktop.launch(
    "xterm",
    "-title",
    "Secret",
    "-fa",
    "DejaVu Sans Mono",
    "-fs",
    "24",
    "-bg",
    "white",
    "-fg",
    "black",
    "-geometry",
    "40x7+400+300",
    "-e",
    "sh",
    "-c",
    script,
  );
  const secret = await until("the word", () => desktop.findWindow("Secret"));
  const [x, y, width, height] = (await windowRect(desktop, secret)) as [number, number, number, number];

  await test.step("the shortcut opens the crop page, and a dragged region lands in the panel", async () => {
    await openCropByShortcut(operator, desktop);
    await select(
      operator,
      desktop,
      [x + 24, y + 24],
      [x + width / 2, y + height / 2],
      [x + width - 24, y + height - 24],
    );
    await painted(operator, "crop.html");
    await shot("5-crop");
    await desktop.run("xdotool", "key", "Return");
    await expect.poll(async () => (await captures(operator)).length).toBe(1);
    await panelSpot(operator, `[data-id="${(await captures(operator))[0]!.id}"] .hud-thumb`);
    await painted(operator, "hud.html");
    await shot("6-panel");
  });

  const [taken] = await captures(operator);
  const before = await pixels(desktop, taken!.path);
  // The capture keeps the whole display, and the region as its crop: the word in the display's pixels.
  const first = await cropOf(operator, taken!.id);
  const [fullWidth, fullHeight] = [before.width / first.width, before.height / first.height];
  const [left0, top0] = [Math.round(first.x * fullWidth), Math.round(first.y * fullHeight)];
  const shown = darkBox(before);
  expect(shown[2]! - shown[0]!, "the word is in the picture").toBeGreaterThan(100);
  const word = shown.map((value, i) => value + (i % 2 ? top0 : left0));
  const editor = () => until("the editor", () => desktop.findWindow("Velnor Editor - .*"));

  await test.step("in the capture window it is cropped, the word covered with a mosaic, and saved", async () => {
    await clickInPanel(operator, desktop, `[data-id="${taken!.id}"] .hud-thumb`);
    const window = await editor();
    await openEditor(operator);
    let [left, top, frameWidth, frameHeight] = await frameBox(operator);
    const at = (x: number, y: number) =>
      onScreen(
        desktop,
        operator,
        window,
        left! + (x / fullWidth) * frameWidth!,
        top! + (y / fullHeight) * frameHeight!,
      );
    // The crop tool is the first one chosen: from the whole picture, a drag crops a little inside the region.
    await operator.page.evaluate(() =>
      [...document.querySelectorAll("button")].find((button) => button.textContent === "Whole picture")!.click(),
    );
    const inset = (share: number) => at(left0 + share * before.width, top0 + share * before.height);
    await smoothDrag(desktop, await inset(0.04), await inset(0.96));
    await expect
      .poll(
        async () =>
          (await operator.page.evaluate(() => document.querySelector('[aria-label="Size"]')?.textContent)) ?? "",
      )
      .not.toMatch(new RegExp(`^${before.width} × `));
    expect(await press(operator, "Mosaic")).toBe(true);
    [left, top, frameWidth, frameHeight] = await frameBox(operator);
    const margin = 6;
    await smoothDrag(
      desktop,
      await at(word[0]! - margin, word[1]! - margin),
      await at(word[2]! + margin, word[3]! + margin),
    );
    await expect.poll(() => canUndo(operator)).toBe(true);
    await shot("7-editor");
    await desktop.run("xdotool", "windowactivate", "--sync", window, "key", "ctrl+s");
    await expect.poll(async () => (await captures(operator))[0]!.revision).not.toBe(taken!.revision);
  });

  await test.step("Ctrl+C puts the saved file on the clipboard, and the word's pixels are gone from it", async () => {
    await desktop.run("xdotool", "windowactivate", "--sync", await editor(), "key", "ctrl+c");
    const uri = await until("a file on the clipboard", async () => {
      const uris = await desktop.run("xclip", "-selection", "clipboard", "-t", "text/uri-list", "-o").catch(() => "");
      const [line] = uris.split(/\r?\n/);
      return line?.startsWith("file://") && line;
    });
    const saved = (await captures(operator))[0]!;
    const file = decodeURIComponent(new URL(uri).pathname);
    expect(file).toBe(saved.path);
    await copyFile(file, info.outputPath("copied.png"));
    const after = await pixels(desktop, file);
    expect(after.width).toBeLessThan(before.width);
    const crop = await cropOf(operator, saved.id);
    const [dx, dy] = [Math.round(crop.x * fullWidth), Math.round(crop.y * fullHeight)];
    const covered = [word[0]! - dx, word[1]! - dy, word[2]! - dx, word[3]! - dy];
    expect(darkBox(after), "no stroke of the word is left").toEqual([Infinity, Infinity, -1, -1]);
    expect(sameAsNext(after, covered)).toBeGreaterThan(0.8);
  });
});

test("a long page taken by a scrolling capture from the crop page is one tall picture, and its text is read", async ({
  desktop,
  host,
  operator,
  launchOptions,
}, info) => {
  const PARAGRAPHS = 60;
  const { browser, page, area } = await showPage(desktop, launchOptions, stickyPage(PARAGRAPHS), [200, 120, 1000, 700]);
  try {
    const [x, y, width, height] = area;
    await openCropByShortcut(operator, desktop);
    await select(operator, desktop, [x + 8, y + 8], [x + width / 2, y + height / 2], [x + width - 8, y + height - 8]);
    await desktop.run("xdotool", "key", "s");
    await painted(operator, "crop.html");
    await desktop.screenshot(info.outputPath("8-scrolling.png"));
    await desktop.run("xdotool", "key", "s");

    const stored = await until(
      "the tall picture",
      async () => (await captures(operator)).find(({ mediaType }) => mediaType === "image"),
      { patienceMs: 120_000 },
    );
    await copyFile(stored.path, info.outputPath("tall.png"));
    // The whole page, from the top of its header to its last line, less what the selection left at its edges.
    const [, tall] = await pngSize(stored.path);
    const whole = await page.evaluate(() => document.documentElement.scrollHeight);
    expect(whole).toBeGreaterThan(3 * height);
    expect(Math.abs(tall! - whole)).toBeLessThan(20);

    type Read = { ocr?: { lines: { text: string }[] } | null };
    const { ocr } = await editRecord<Read>(host, (record) => (record.ocr?.lines.length ?? 0) > PARAGRAPHS / 2);
    const read = ocr!.lines
      .map(({ text }) => /Paragraph (\d+)/.exec(text)?.[1])
      .filter(Boolean)
      .map(Number);
    // Each paragraph once, in order, down to the last.
    expect(read.at(-1)).toBe(PARAGRAPHS);
    expect(read).toEqual([...new Set(read)].sort((a, b) => a - b));
    expect(read.length).toBeGreaterThan(PARAGRAPHS * 0.9);
  } finally {
    await browser.close();
  }
});

/** Half a second of what the desktop's speakers play, at 48 kHz. */
async function speakers(desktop: Desktop): Promise<Float32Array> {
  const monitor = `${await desktop.run("pactl", "get-default-sink")}.monitor`;
  const raw = ["audioconvert", "!", "audio/x-raw,format=F32LE,channels=1,rate=48000", "!", "fdsink"];
  const { stdout } = await promisify(execFile)(
    "gst-launch-1.0",
    ["-q", "pulsesrc", `device=${monitor}`, "num-buffers=50", "!", ...raw],
    { env: desktop.env, encoding: "buffer", maxBuffer: 16 << 20 },
  );
  return new Float32Array(stdout.buffer.slice(stdout.byteOffset, stdout.byteOffset + (stdout.length & ~3)));
}

test("a recording with sound, the microphone and the keys, armed on the crop page and counted down by the controls, plays in the capture window and seeks", async ({
  desktop,
  operator,
}, info) => {
  const shot = (name: string) => desktop.screenshot(info.outputPath(`${name}.png`));
  const tone = playTone(desktop, 440);
  desktop.launch("xterm", "-title", "Typing here", "-geometry", "80x10+100+700");
  const typing = await until("the terminal", () => desktop.findWindow("Typing here"));
  await desktop.run("xdotool", "windowactivate", "--sync", typing);

  await test.step("armed on the crop page with its options, it starts when the controls have counted down", async () => {
    await openCropByShortcut(operator, desktop);
    await desktop.run("xdotool", "key", "r");
    await expect
      .poll(() => inCropPage(operator, () => document.querySelector(".crop-root")?.textContent ?? ""))
      .toContain("Keys");
    type Audio = { microphone: boolean; systemAudio: boolean };
    const audio = await operator.invoke<Audio>("get_recording_audio");
    const keys = await operator.invoke<{ enabled: boolean }>("get_recording_keys");
    // One key after the other, as quickly as a hand types them.
    const toggles = [!audio.microphone && "m", !audio.systemAudio && "n", !keys.enabled && "k"].filter(Boolean);
    if (toggles.length) await desktop.run("xdotool", "key", ...(toggles as string[]));
    await expect
      .poll(() => operator.invoke("get_recording_audio"))
      .toMatchObject({ microphone: true, systemAudio: true });
    await expect.poll(() => operator.invoke("get_recording_keys")).toMatchObject({ enabled: true });
    await painted(operator, "crop.html");
    await shot("9-record-options");

    await desktop.run("xdotool", "key", "r");
    const countdown = () =>
      inPage(operator, "controls-hud.html", () => document.querySelector(".controls-rec-text")?.textContent ?? "");
    await expect.poll(countdown).toMatch(/^Recording in \d/);
    await painted(operator, "controls-hud.html");
    await shot("10-countdown");
    await expect.poll(countdown).toMatch(/^Recording(?! in)/);
    await expect
      .poll(() => operator.invoke<{ recording: boolean }>("get_recording_status"))
      .toMatchObject({ recording: true });
    // Settings says so too.
    await expect.poll(() => operator.text()).toContain("What is on the screen is being recorded.");
    await shot("11-recording");
  });

  await test.step("keys are typed while it runs, and the capture shortcut stops it", async () => {
    await desktop.run("xdotool", "windowactivate", "--sync", typing);
    await desktop.run("xdotool", "type", "--delay", "120", "hello");
    await expect
      .poll(async () => (await operator.invoke<{ elapsedSecs: number }>("get_recording_status")).elapsedSecs)
      .toBeGreaterThanOrEqual(4);
    await operator.press("ctrl+alt+p");
    await expect
      .poll(() => operator.invoke<{ recording: boolean }>("get_recording_status"))
      .toMatchObject({ recording: false });
  });

  tone.kill();
  const video = await until(
    "the recording in the library",
    async () =>
      (await captures(operator)).find((capture) => capture.mediaType === "video" && capture.status === "ready"),
    { patienceMs: 120_000 },
  );
  const folder = video.path.replace(/\/[^/]+$/, "");
  const sidecar = JSON.parse(await readFile(`${folder}/${video.id}.annot.json`, "utf8"));
  expect(sidecar.media.audio_channels.map(({ kind }: { kind: string }) => kind).sort()).toEqual([
    "microphone",
    "system",
  ]);
  const typed = JSON.parse(await readFile(`${folder}/${sidecar.tracks.keys.file}`, "utf8"));
  expect(typed.events.filter(({ kind }: { kind: string }) => kind === "down").length).toBeGreaterThanOrEqual(5);
  expect(toneShare(await videoSound(video.path), 440)).toBeGreaterThan(0.3);

  await test.step("it plays in the capture window with its sound, and seeks", async () => {
    // Once the panel shows it exported: a click on a recording still being exported opens nothing.
    await clickInPanel(operator, desktop, `.hud-capture.ready[data-id="${video.id}"]`);
    await until("the player", () => desktop.findWindow("Velnor Player - .*"));
    await operator.switchToPage("capture.html");
    const duration = await until("the recording's length", () =>
      operator.page.evaluate(() => {
        const player = document.querySelector("video");
        return player && player.readyState >= 1 && Number.isFinite(player.duration) ? player.duration : null;
      }),
    );
    expect(duration).toBeGreaterThan(3);
    await operator.page.evaluate(() => void document.querySelector("video")!.play());
    await until("the picture playing", () =>
      operator.page.evaluate(() => document.querySelector("video")!.currentTime > 0.5),
    );
    // What reaches the speakers while it plays, now that nothing else sounds: the tone it recorded.
    await expect.poll(async () => toneShare(await speakers(desktop), 440), { timeout: 30_000 }).toBeGreaterThan(0.3);
    await operator.page.evaluate((to: number) => {
      const player = document.querySelector("video")!;
      player.pause();
      player.currentTime = to;
    }, duration / 2);
    await until("the middle", () =>
      operator.page.evaluate(() => {
        const player = document.querySelector("video")!;
        return !player.seeking && player.readyState >= 2 && Math.abs(player.currentTime - player.duration / 2) < 0.1;
      }),
    );
    await painted(operator, "capture.html");
    await shot("12-player");
  });
});

/** Where an agent program's configuration names a server: the object under "velnor" that has a command. */
function serverIn(config: unknown): { command: string; args: string[] } | undefined {
  if (typeof config !== "object" || config === null) return undefined;
  const velnor = (config as Record<string, unknown>).velnor as { command?: string; args?: string[] } | undefined;
  if (velnor?.command) return { command: velnor.command, args: velnor.args ?? [] };
  for (const value of Object.values(config)) {
    const found = serverIn(value);
    if (found) return found;
  }
  return undefined;
}

test.describe("with a home folder of the test's own", () => {
  // Some agent programs keep their configuration in the home folder.
  test.use({ hostOptions: { env: { HOME: scratchFolder("home") } } });

  test("an agent set up from Settings and allowed once takes a screenshot and reads a window through the bridge, and velnor watch hears of the capture", async ({
    desktop,
    host,
    operator,
  }, info) => {
    const env = cliEnv(host) as Record<string, string>;
    desktop.launch("gtk3-widget-factory");
    const factory = await until("the application", () => desktop.findWindow("gtk3-widget-factory"));

    const agent = await test.step("the operator sets the agent program up, and allows it once", async () => {
      await operator.click("Agent apps");
      await operator.click("Set up");
      type Program = { id: string; installed: boolean; configPath: string };
      const programs = await until("a program set up", async () => {
        const listed = await operator.invoke<Program[]>("get_mcp_targets");
        return listed.some(({ installed }) => installed) && listed;
      });
      const program = programs.find(({ installed }) => installed)!;
      expect(programs.filter(({ installed }) => installed)).toHaveLength(1);
      const server = serverIn(JSON.parse(await readFile(program.configPath, "utf8")))!;
      expect(server.args).toEqual(["mcp-bridge"]);

      // The program starts the server as its configuration says.
      const client = new Client({ name: `${program.id}-agent`, version: "1.0.0" });
      const connecting = client.connect(new StdioClientTransport({ ...server, env }));
      await operator.click("Allow");
      await connecting;
      await operator.screenshot(info.outputPath("13-agents.png"));
      return client;
    });

    const watcher = spawn(CLI, ["watch"], { env, stdio: ["ignore", "pipe", "inherit"] });
    try {
      const lines = createInterface({ input: watcher.stdout! })[Symbol.asyncIterator]();
      expect((await lines.next()).value, "no second question for the operator").toMatch(/^WATCHING id=\d+$/);

      await test.step("the operator shares the display and the window, with their elements", async () => {
        await operator.click("Screen sharing");
        type Sources = { available: { title: string; kind: string }[] };
        const { available } = await operator.invoke<Sources>("list_capture_sources");
        await operator.click(`Share ${available.find(({ kind }) => kind === "display")!.title}`);
        await operator.click("Share all windows");
        await operator.click("General");
        await operator.click("Accessibility tree");
      });

      const link = await test.step("the agent takes a screenshot into the library", async () => {
        const shot = await agent.callTool({ name: "take_screenshot", arguments: {} });
        expect(shot.isError).toBe(false);
        const content = shot.content as { type: string; mimeType?: string; uri?: string }[];
        expect(content.find(({ type }) => type === "image")?.mimeType).toBe("image/png");
        return content.find(({ type }) => type === "resource_link")!.uri!;
      });

      await test.step("and reads the window's accessibility tree", async () => {
        type Node = { role: string; label?: string; children?: Node[] };
        const nodes = (node: Node): Node[] => [node, ...(node.children ?? []).flatMap(nodes)];
        const read = await agent.callTool({
          name: "read_accessibility_tree",
          arguments: { source_id: `window:${factory}` },
        });
        expect(read.isError).toBe(false);
        const tree = nodes(read.structuredContent as Node);
        expect(tree.length).toBeGreaterThan(50);
        expect(tree.map(({ role }) => role)).toContain("AXButton");
      });

      await test.step("the operator takes a capture and sends it to velnor watch from the panel", async () => {
        // The agent's own captures go to the archive at once, for the agent alone.
        expect((await captures(operator)).map(({ id }) => `velnor://capture/${id}`)).not.toContain(link);
        await openCropByShortcut(operator, desktop);
        await desktop.run("xdotool", "key", "Return");
        const taken = await until("the capture in the panel", async () => (await captures(operator))[0]);
        const id = taken.id;
        await clickInPanel(operator, desktop, `[data-id="${id}"] .hud-more`);
        await panelSpot(operator, `[data-id="${id}"] [aria-label="Send to velnor watch"]`);
        await painted(operator, "hud.html");
        await desktop.screenshot(info.outputPath("14-send.png"));
        await clickInPanel(operator, desktop, `[data-id="${id}"] [aria-label="Send to velnor watch"]`);
        const heard = (await lines.next()).value as string;
        const folder = taken.path.replace(/\/[^/]+$/, "");
        expect(heard).toMatch(/^CAPTURE captures=1 dir=".*" ts=\S+$/);
        expect(heard).toContain(`dir="${folder}"`);
      });
    } finally {
      watcher.kill();
      await agent.close();
    }
  });
});
