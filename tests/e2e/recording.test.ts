import { readdirSync, readFileSync } from "node:fs";
import { access, readdir, readFile } from "node:fs/promises";
import { clearTheDesktop, displays, openCrop, select } from "./support/crop";
import type { Desktop } from "./support/desktop";
import type { Message } from "./support/device";
import { expect, test } from "./support/fixtures";
import { Host } from "./support/host";
import { lastPictureSecs } from "./support/media";
import { Operator, SETTINGS_TITLE } from "./support/operator";
import { playTone, toneShare, videoSound } from "./support/sound";
import { shareDisplay, videoStats } from "./support/stream";
import type { Tablet } from "./support/tablet";
import { until } from "./support/wait";

interface Status {
  recording: boolean;
  paused: boolean;
  elapsedSecs: number;
}

interface Item {
  kind: string;
  src: string;
  title: string;
  placeholder: string;
  captureId: string;
}

interface Segment {
  kind: string;
  start_secs: number;
  end_secs: number;
}

/** The captures in the library, oldest first. */
async function captureFolders(host: Host): Promise<string[]> {
  const names = await readdir(`${host.dataDir}/captures`).catch(() => []);
  return names.filter((name) => name.startsWith("capture-")).sort();
}

/** The samples of a WAV file of two channels of 32-bit floats, the left channel alone. */
async function wavLeft(file: string): Promise<Float32Array> {
  const bytes = await readFile(file);
  const data = bytes.indexOf("data") + 8;
  const end = data + ((bytes.length - data) & ~7);
  const floats = new Float32Array(bytes.buffer.slice(bytes.byteOffset + data, bytes.byteOffset + end));
  return floats.filter((_, index) => index % 2 === 0);
}

/** The stretches of at least a tenth of a second of pure silence, in seconds. */
function silences(samples: Float32Array): [number, number][] {
  const found: [number, number][] = [];
  let from = 0;
  for (let at = 0; at <= samples.length; ++at) {
    if (at < samples.length && samples[at] === 0) continue;
    if (at - from >= 4800) found.push([from / 48000, at / 48000]);
    from = at + 1;
  }
  return found;
}

const exists = (file: string) =>
  access(file).then(
    () => true,
    () => false,
  );

async function recordingStates(tablet: Tablet, status: string): Promise<Message> {
  return tablet.receive({ type: "recording-state", status });
}

test("a tablet records the viewed display with a pause, and every tablet follows along", async ({
  host,
  operator,
  tablet,
  newTablet,
}) => {
  const display = await shareDisplay(operator);
  const other = await newTablet();
  await other.pair(operator);
  await tablet.tap(display);
  await tablet.receive({ type: "recording-state", status: "idle" });

  await tablet.tap("Record");
  for (const each of [tablet, other]) await recordingStates(each, "recording");
  const status = () => operator.invoke<Status>("get_recording_status");
  await expect.poll(async () => (await status()).elapsedSecs, { timeout: 20_000 }).toBeGreaterThanOrEqual(3);
  const early = await recordingStates(other, "recording");
  await expect(tablet.page.locator(".recording-chip")).toContainText("Recording 0:0");

  await tablet.tap("Pause recording");
  for (const each of [tablet, other]) await recordingStates(each, "paused");
  // The state comes every second while a recording exists: two more mark a second of pause.
  await recordingStates(tablet, "paused");
  await recordingStates(tablet, "paused");
  await expect(tablet.page.locator(".recording-chip")).toContainText("Paused");
  await tablet.tap("Resume recording");
  for (const each of [tablet, other]) await recordingStates(each, "recording");
  await expect.poll(async () => (await status()).elapsedSecs, { timeout: 20_000 }).toBeGreaterThanOrEqual(5);
  const late = await recordingStates(other, "recording");
  expect(late.bytes as number).toBeGreaterThan(early.bytes as number);

  await tablet.tap("Stop recording");
  for (const each of [tablet, other]) await recordingStates(each, "idle");
  // The device that stopped it is told that it was kept; the other only sees it end.
  const kept = (device: Tablet) => device.page.getByText("Recording stopped and kept in the computer's captures");
  await expect(kept(tablet)).toBeVisible();
  await tablet.page.screenshot({ path: test.info().outputPath("tablet-kept.png") });
  await expect(kept(other)).toHaveCount(0);
  expect(await status()).toEqual({ recording: false, paused: false, elapsedSecs: 0 });

  const [id] = await captureFolders(host);
  expect(id).toBeDefined();
  const folder = `${host.dataDir}/captures/${id}`;
  const sidecar = JSON.parse(await readFile(`${folder}/${id}.annot.json`, "utf8"));
  expect(sidecar.media).toMatchObject({ type: "video", codec: "h264", width: 1920, height: 1080 });
  expect(sidecar.media.duration_secs).toBeGreaterThan(4.5);
  expect(sidecar.media.duration_secs).toBeLessThan(7);
  const pauses = (sidecar.media.time_map.segments as Segment[]).filter(({ kind }) => kind === "pause");
  expect(pauses).toHaveLength(1);
  expect(pauses[0]!.end_secs - pauses[0]!.start_secs).toBeGreaterThan(0.8);
  expect(pauses[0]!.end_secs - pauses[0]!.start_secs).toBeLessThan(2.5);
  expect(await lastPictureSecs(`${folder}/${id}.mp4`)).toBeGreaterThan(4);
});

test("one recording at a time, and nothing to pause while none runs", async ({ operator }) => {
  type Sources = { available: { id: string }[] };
  const display = (await operator.invoke<Sources>("list_capture_sources")).available[0]!.id;
  await expect(operator.invoke("pause_recording")).rejects.toThrow("no recording in progress");
  await expect(operator.invoke("resume_recording")).rejects.toThrow("no recording in progress");
  expect(await operator.invoke("stop_recording")).toBeNull();
  await operator.invoke("start_recording", { sourceId: display });
  await expect(operator.invoke("start_recording", { sourceId: display })).rejects.toThrow(
    "a recording is already in progress",
  );
  await operator.invoke("stop_recording");
});

test("the computer's sound and the microphone are each kept, and both are in the video once it is processed", async ({
  desktop,
  host,
  operator,
}) => {
  // A microphone as the default input, which hears only what plays into its own room.
  await desktop.run("pactl", "load-module", "module-null-sink", "sink_name=room");
  await desktop.run("pactl", "load-module", "module-remap-source", "master=room.monitor", "source_name=microphone");
  await desktop.run("pactl", "set-default-source", "microphone");
  playTone(desktop, 440);
  playTone(desktop, 880, "room");
  type Sources = { available: { id: string }[] };
  const display = (await operator.invoke<Sources>("list_capture_sources")).available[0]!.id;
  await operator.invoke("set_recording_audio", { config: { microphone: true, systemAudio: true } });
  await operator.invoke("start_recording", { sourceId: display });
  const elapsed = async () => (await operator.invoke<Status>("get_recording_status")).elapsedSecs;
  await expect.poll(elapsed, { timeout: 20_000 }).toBeGreaterThanOrEqual(3);
  await operator.invoke("stop_recording");

  const [id] = await captureFolders(host);
  // Its sound is mixed in once it is stopped, a tenth of a second later for so short a recording.
  type Listed = { captures: { id: string; status: string }[] };
  const status = async () =>
    (await operator.invoke<Listed>("captures_get_state")).captures.find((each) => each.id === id)?.status;
  await expect.poll(status, { timeout: 60_000 }).toBe("ready");

  const sources = `${host.dataDir}/captures/.sources/${id}`;
  const [system, microphone] = [await wavLeft(`${sources}.sys.wav`), await wavLeft(`${sources}.mic.wav`)];
  expect(toneShare(system, 440)).toBeGreaterThan(0.5);
  expect(toneShare(system, 880), "the microphone is not in the computer's sound").toBeLessThan(0.05);
  expect(toneShare(microphone, 880)).toBeGreaterThan(0.5);
  expect(toneShare(microphone, 440)).toBeLessThan(0.05);
  const mixed = await videoSound(`${host.dataDir}/captures/${id}/${id}.mp4`);
  expect(toneShare(mixed, 440)).toBeGreaterThan(0.1);
  expect(toneShare(mixed, 880)).toBeGreaterThan(0.1);
});

/**
 * Records the first display until ten seconds have passed and nine seconds of pictures are in the file, then kills the
 * host. Under load the encoder can trail the recording's clock by seconds: what is at stake is that what reached the
 * file survives the crash.
 */
async function recordAndKill(desktop: Desktop, audio?: { microphone: boolean; systemAudio: boolean }): Promise<void> {
  const first = await Host.launch(desktop);
  const operator = await Operator.attach(first);
  type Sources = { available: { id: string }[] };
  const display = (await operator.invoke<Sources>("list_capture_sources")).available[0]!.id;
  if (audio) await operator.invoke("set_recording_audio", { config: audio });
  await operator.invoke("start_recording", { sourceId: display });
  const elapsed = async () => (await operator.invoke<Status>("get_recording_status")).elapsedSecs;
  await expect.poll(elapsed, { timeout: 30_000 }).toBeGreaterThanOrEqual(10);
  const pending = `${first.dataDir}/captures/.pending`;
  const written = async () => {
    const [file] = (await readdir(pending)).filter((name) => name.startsWith("recording-") && name.endsWith(".mp4"));
    return file ? lastPictureSecs(`${pending}/${file}`).catch(() => 0) : 0;
  };
  await expect.poll(written, { timeout: 40_000 }).toBeGreaterThanOrEqual(9);
  first.process.kill("SIGKILL");
  expect(await first.exited).toBe("SIGKILL");
}

test("a recording cut short by a crash is in the library after a restart", async ({ desktop }) => {
  await recordAndKill(desktop);

  const second = await Host.launch(desktop);
  try {
    await second.waitForLog("saved the interrupted recording");
    const [id] = await captureFolders(second);
    expect(id).toBeDefined();
    expect(await lastPictureSecs(`${second.dataDir}/captures/${id}/${id}.mp4`)).toBeGreaterThanOrEqual(8);
    const operator = await Operator.attach(second);
    type Listed = { captures: { id: string; status: string; mediaType: string; durationSecs: number }[] };
    const listed = (await operator.invoke<Listed>("captures_get_state")).captures;
    expect(listed).toEqual([expect.objectContaining({ id, status: "ready", mediaType: "video" })]);
    // Listed as long as it plays: to the end of its last picture, which a still screen renews about once a second.
    const last = await lastPictureSecs(`${second.dataDir}/captures/${id}/${id}.mp4`);
    expect(listed[0]!.durationSecs).toBeGreaterThan(last);
    expect(listed[0]!.durationSecs).toBeLessThan(last + 1.5);
    await operator.detach();
  } finally {
    expect(await second.stop()).toBe(0);
  }
});

/** The file of the recording being written, and the tracks that it keeps beside it. */
async function pendingTracks(host: Host): Promise<{ journal: string; keys: string }> {
  const pending = `${host.dataDir}/captures/.pending`;
  const [file] = (await readdir(pending)).filter((name) => name.startsWith("recording-") && name.endsWith(".mp4"));
  const read = (name: string) => readFile(`${pending}/${name}`, "utf8").catch(() => "");
  return { journal: await read(`${file}.tracks`), keys: await read(`${file}.keys.json`) };
}

test("a recording killed after keys, a stroke and pointer moves keeps those tracks after a restart", async ({
  desktop,
}, info) => {
  const first = await Host.launch(desktop);
  const operator = await Operator.attach(first);
  const [display] = await displays(operator);
  desktop.launch("xterm", "-geometry", "60x8+60+820", "-title", "Typing here");
  const xterm = await until("the xterm", () => desktop.findWindow("Typing here"));
  await desktop.run("xdotool", "windowactivate", "--sync", xterm);
  await operator.invoke("set_recording_keys", { config: { enabled: true } });
  await desktop.run("xdotool", "mousemove", "300", "400");
  await operator.invoke("start_recording", { sourceId: display });
  const elapsed = async () => (await operator.invoke<Status>("get_recording_status")).elapsedSecs;
  await expect.poll(elapsed, { timeout: 20_000 }).toBeGreaterThanOrEqual(1);

  await desktop.run("xdotool", "key", "ctrl+c");
  await operator.invoke("set_host_drawing", { on: true });
  await until("the overlay", () => desktop.findWindow("Velnor Overlay"));
  // Drawn again until the overlay's page, which may still be loading, has taken a stroke.
  const stroke = async () => {
    await desktop.run("xdotool", "mousemove", "600", "300", "mousedown", "1");
    for (let x = 620; x <= 900; x += 20) await desktop.run("xdotool", "mousemove", String(x), "300");
    await desktop.run("xdotool", "mouseup", "1");
  };
  await expect
    .poll(async () => (await stroke(), (await pendingTracks(first)).journal), { timeout: 30_000, intervals: [1500] })
    .toContain('"track":"scene"');
  await operator.invoke("set_host_drawing", { on: false });
  await desktop.run("xdotool", "mousemove", "1200", "700");
  // Kept a second at a time: killed once the last of it is written.
  await expect
    .poll(async () => Object.values(await pendingTracks(first)).join(""), { timeout: 20_000 })
    .toMatch(/,1200,700\].*"key":"c","kind":"down","mods":\["ctrl"\]/s);
  await desktop.screenshot(info.outputPath("before-kill.png"));
  first.process.kill("SIGKILL");
  expect(await first.exited).toBe("SIGKILL");

  const second = await Host.launch(desktop);
  try {
    await second.waitForLog("saved the interrupted recording");
    const [id] = await captureFolders(second);
    const folder = `${second.dataDir}/captures/${id}`;
    const sidecar = JSON.parse(await readFile(`${folder}/${id}.annot.json`, "utf8"));
    type Row = { at_secs: number; ops?: { id: string; fields: { type?: string } }[]; cursor?: string | null };
    const drawn = (sidecar.tracks.scene.rows as Row[]).filter(({ ops }) => ops!.length > 0);
    expect(drawn.length).toBeGreaterThan(0);
    expect(drawn[0]!.at_secs).toBeGreaterThan(1);
    expect(drawn.flatMap(({ ops }) => ops!).some(({ fields }) => fields.type !== undefined)).toBe(true);
    expect((sidecar.tracks.cursor.rows as Row[]).length).toBeGreaterThan(0);

    const mouse = JSON.parse(await readFile(`${folder}/${sidecar.tracks.mouse.file}`, "utf8"));
    const [width, height] = [sidecar.media.width as number, sidecar.media.height as number];
    expect(mouse.size_px).toEqual([width, height]);
    const sums = [0, 1, 2].map((axis) =>
      (mouse.samples as number[]).filter((_, at) => at % 3 === axis).reduce((sum, step) => sum + step, 0),
    );
    expect(sums.slice(1)).toEqual([Math.round((1200 * width) / 1920), Math.round((700 * height) / 1080)]);
    expect(mouse.count).toBeGreaterThan(5);

    const keys = JSON.parse(await readFile(`${folder}/${sidecar.tracks.keys.file}`, "utf8"));
    expect(keys.schema).toBe("velnor/track.keys@1");
    expect(keys.events).toContainEqual(expect.objectContaining({ kind: "down", key: "c", mods: ["ctrl"] }));
    expect(await readdir(`${second.dataDir}/captures/.pending`)).toEqual([]);
  } finally {
    expect(await second.stop()).toBe(0);
  }
});

test("a recording still running when the program quits is in the library at the next start", async ({ desktop }) => {
  const first = await Host.launch(desktop);
  const operator = await Operator.attach(first);
  const [display] = await displays(operator);
  await operator.invoke("start_recording", { sourceId: display });
  const elapsed = async () => (await operator.invoke<Status>("get_recording_status")).elapsedSecs;
  await expect.poll(elapsed, { timeout: 20_000 }).toBeGreaterThanOrEqual(2);
  expect(await first.stop()).toBe(0);
  await first.waitForLog("recording saved at exit as");

  const second = await Host.launch(desktop);
  try {
    const [id] = await captureFolders(second);
    expect(id).toBeDefined();
    expect(await lastPictureSecs(`${second.dataDir}/captures/${id}/${id}.mp4`)).toBeGreaterThanOrEqual(1.5);
    expect(await readdir(`${second.dataDir}/captures/.pending`)).toEqual([]);
  } finally {
    expect(await second.stop()).toBe(0);
  }
});

test("typed keys are recorded without what was typed, and shortcuts with their keys", async ({
  desktop,
  host,
  operator,
}) => {
  type Sources = { available: { id: string }[] };
  const display = (await operator.invoke<Sources>("list_capture_sources")).available[0]!.id;
  desktop.launch("xterm", "-title", "Typing here");
  await expect.poll(() => desktop.findWindow("Typing here")).toBeDefined();
  const window = (await desktop.findWindow("Typing here"))!;
  await desktop.run("xdotool", "windowactivate", "--sync", window);

  await operator.invoke("set_recording_keys", { config: { enabled: true } });
  expect(await operator.invoke("get_recording_keys")).toEqual({ enabled: true });
  await operator.invoke("start_recording", { sourceId: display });
  await desktop.run("xdotool", "type", "--delay", "120", "hello");
  await desktop.run("xdotool", "key", "ctrl+c");
  await operator.invoke("stop_recording");

  const [id] = await captureFolders(host);
  const folder = `${host.dataDir}/captures/${id}`;
  const sidecar = JSON.parse(await readFile(`${folder}/${id}.annot.json`, "utf8"));
  expect(sidecar.tracks.keys.schema).toBe("velnor/track.keys@1");
  const keys = JSON.parse(await readFile(`${folder}/${sidecar.tracks.keys.file}`, "utf8"));
  type Key = { kind: string; key?: string; code?: number; mods?: string[] };
  const downs = (keys.events as Key[]).filter(({ kind }) => kind === "down");
  expect(downs.filter(({ key, code }) => key === undefined && code === undefined)).toHaveLength(5);
  expect(downs).toContainEqual(expect.objectContaining({ key: "c", mods: ["ctrl"] }));
  expect(keys.count).toBe(keys.events.length);
});

test("a recording keeps a tablet's ink, and where the pointer went and what it looked like", async ({
  desktop,
  host,
  operator,
  newTablet,
}) => {
  await operator.invoke("set_drawing_enabled", { enabled: true });
  const drawer = await newTablet({ viewport: { width: 1024, height: 768 }, hasTouch: true, isMobile: true });
  await drawer.pair(operator);
  type Sources = { available: { id: string }[] };
  const display = (await operator.invoke<Sources>("list_capture_sources")).available[0]!.id;
  await drawer.tap(await shareDisplay(operator));
  await videoStats(drawer);
  await drawer.tap("Draw");
  await expect(drawer.page.getByRole("toolbar", { name: "Drawing" })).toBeVisible();

  await desktop.run("xdotool", "mousemove", "300", "400");
  await operator.invoke("start_recording", { sourceId: display });
  const elapsed = async () => (await operator.invoke<Status>("get_recording_status")).elapsedSecs;
  await expect.poll(elapsed, { timeout: 20_000 }).toBeGreaterThanOrEqual(1);
  const box = (await drawer.page.locator(".picture").boundingBox())!;
  const pen = await drawer.page.context().newCDPSession(drawer.page);
  const stroke = { pointerType: "pen", button: "left", force: 0.5 } as const;
  for (const [type, x] of [
    ["mousePressed", 0.3],
    ["mouseMoved", 0.4],
    ["mouseMoved", 0.5],
    ["mouseReleased", 0.5],
  ]) {
    const at = { x: box.x + (x as number) * box.width, y: box.y + 0.5 * box.height };
    await pen.send("Input.dispatchMouseEvent", { ...stroke, type: type as "mouseMoved", buttons: 1, ...at });
  }
  await drawer.receive({ type: "draw-ops" });
  await desktop.run("xdotool", "mousemove", "--sync", "900", "700");
  await expect.poll(elapsed, { timeout: 20_000 }).toBeGreaterThanOrEqual(2.5);
  // The tablet's clear takes its strokes away; the operator's Clear All Ink empties the log. A stroke may come back in
  // more than one batch, so each step waits for a batch of its own kind.
  type Op = { id: string; fields: { deleted?: boolean } };
  const batchThat = async (holds: (ops: Op[]) => boolean) => {
    while (!holds((await drawer.receive({ type: "draw-ops" })).ops as Op[]));
  };
  await drawer.page.getByRole("button", { name: "Clear", exact: true }).click();
  await batchThat((ops) => ops.some(({ fields }) => fields?.deleted === true));
  await operator.invoke("clear_all_ink");
  await batchThat((ops) => ops.length === 0);
  await operator.invoke("stop_recording");

  const [id] = await captureFolders(host);
  const folder = `${host.dataDir}/captures/${id}`;
  const sidecar = JSON.parse(await readFile(`${folder}/${id}.annot.json`, "utf8"));
  type Row = { at_secs: number; ops?: unknown[]; cursor?: string | null };
  const scene = sidecar.tracks.scene as { schema: string; rows: Row[] };
  expect(scene.schema).toBe("velnor/track.scene@1");
  const drawn = scene.rows.filter(({ ops }) => ops!.length > 0);
  expect(drawn.length).toBeGreaterThan(1);
  expect(drawn[0]!.at_secs).toBeGreaterThan(0.5);
  const erased = drawn.at(-1)!.ops as Op[];
  expect(erased.every(({ fields }) => fields.deleted === true)).toBe(true);
  const cleared = scene.rows.at(-1)!;
  expect(cleared).toEqual({ at_secs: expect.any(Number), cleared: true, ops: [] });
  expect(cleared.at_secs).toBeGreaterThanOrEqual(drawn.at(-1)!.at_secs);

  expect(sidecar.tracks.mouse).toEqual({ file: `tracks/${id}.mouse.json`, schema: "velnor/track.mouse@1" });
  const mouse = JSON.parse(await readFile(`${folder}/${sidecar.tracks.mouse.file}`, "utf8"));
  // In the recording's own pixels, which follow the shared capture of the display.
  const [width, height] = [sidecar.media.width as number, sidecar.media.height as number];
  expect(mouse).toMatchObject({ encoding: "delta-triples", space: "frame_px", size_px: [width, height] });
  const inFrame = (x: number, y: number) => [Math.round((x * width) / 1920), Math.round((y * height) / 1080)];
  const positions: [number, number, number][] = [];
  for (let at = 0, sum = [0, 0, 0]; at < mouse.samples.length; at += 3) {
    sum = sum.map((value, axis) => value + mouse.samples[at + axis]);
    positions.push(sum as [number, number, number]);
  }
  expect(positions[0]).toEqual([0, ...inFrame(300, 400)]);
  expect(positions.at(-1)!.slice(1)).toEqual(inFrame(900, 700));
  expect(positions.at(-1)![0]).toBeGreaterThan(500);

  const shapes = sidecar.tracks.cursor as { schema: string; rows: Row[] };
  expect(shapes.schema).toBe("velnor/track.cursor@1");
  const shown = shapes.rows[0]!.cursor!;
  expect(sidecar.cursor_map[shown]).toBeDefined();
});

test("a recording armed with Alt on the crop page opens in the player once its video is made", async ({
  desktop,
  host,
  operator,
}, info) => {
  await clearTheDesktop(desktop);
  const elapsed = async () => (await operator.invoke<Status>("get_recording_status")).elapsedSecs;
  type Listed = { captures: { id: string; status: string }[] };
  /** Records the middle of the display, armed by a key of the crop page, and gives the capture once it is ready. */
  const record = async (key: string) => {
    await openCrop(operator, desktop, "record");
    await select(operator, desktop, [480, 270], [960, 540], [1440, 810]);
    await desktop.run("xdotool", "key", key);
    expect(await operator.waitForEvent("recording:changed")).toEqual({ recording: true });
    // Something to see in the middle of the display.
    const title = `Recorded with ${key.replace("+", " ")}`;
    desktop.launch("xterm", "-geometry", "50x12+760+420", "-title", title);
    await until("the xterm", () => desktop.findWindow(title));
    await expect.poll(elapsed, { timeout: 20_000 }).toBeGreaterThanOrEqual(2);
    await operator.invoke("stop_recording");
    expect(await operator.waitForEvent("recording:changed")).toEqual({ recording: false });
    const id = (await captureFolders(host)).at(-1)!;
    const status = async () =>
      (await operator.invoke<Listed>("captures_get_state")).captures.find((capture) => capture.id === id)?.status;
    await expect.poll(status, { timeout: 60_000 }).toBe("ready");
    return id;
  };

  // Armed without Alt, the recording is only announced.
  await record("r");
  expect(await operator.invoke("capture_window_state")).toBeNull();

  const id = await record("alt+r");
  const item = await until("the player", () => operator.invoke<Item | null>("capture_window_state"));
  expect(item).toMatchObject({ kind: "video", captureId: id });
  // At the revision of the exported file, which a page loads afresh.
  expect(item.src).toMatch(new RegExp(`^velnor-media://files/${id}/${id}\\.mp4\\?v=[1-9]\\d*$`));
  await until("the player's window", () => desktop.findWindow(`Velnor Player - ${item.title || item.placeholder}`));
  await operator.switchToPage("capture.html");
  const shown = await until("the video", () =>
    operator.page.evaluate(() => {
      const video = document.querySelector("video");
      return video && video.readyState >= 2 ? [video.videoWidth, video.videoHeight, video.duration] : null;
    }),
  );
  // The region dragged out, give or take the few pixels by which the page may snap an edge to a line that it sees.
  expect(Math.abs(shown[0]! - 960)).toBeLessThanOrEqual(8);
  expect(Math.abs(shown[1]! - 540)).toBeLessThanOrEqual(8);
  expect(shown[2]).toBeGreaterThan(1.5);
  await operator.page.evaluate(() => void document.querySelector("video")!.play());
  await until("playback", () => operator.page.evaluate(() => document.querySelector("video")!.currentTime > 1));
  await operator.page.evaluate(() => document.querySelector("video")!.pause());
  await desktop.screenshot(info.outputPath("player.png"));

  // The next such recording leaves alone a canvas being drawn on.
  await operator.switchToPage("index.html");
  await operator.invoke("capture_window_close");
  expect(await operator.invoke("canvas_new")).toBeNull();
  const sheet = (await operator.invoke<Item>("capture_window_state"))!;
  const third = await record("alt+r");
  await host.waitForLog(`capture-window: ${third} is not opened over the capture being edited`);
  expect(await operator.invoke("capture_window_state")).toEqual(sheet);
});

test("a recording killed with its sound on keeps the sound after a restart", async ({ desktop }) => {
  playTone(desktop, 440);
  await recordAndKill(desktop, { microphone: false, systemAudio: true });

  const second = await Host.launch(desktop);
  try {
    await second.waitForLog("saved the interrupted recording");
    const [id] = await captureFolders(second);
    const folder = `${second.dataDir}/captures/${id}`;
    await expect.poll(() => exists(`${folder}/${id}.mp4`), { timeout: 60_000 }).toBe(true);
    const sidecar = JSON.parse(await readFile(`${folder}/${id}.annot.json`, "utf8"));
    expect(sidecar.media.audio_channels).toEqual([{ kind: "system", start_secs: expect.any(Number) }]);
    expect(sidecar.media.audio_channels[0].start_secs).toBeLessThan(1);
    expect(await lastPictureSecs(`${folder}/${id}.mp4`)).toBeGreaterThanOrEqual(8);
    const sound = await videoSound(`${folder}/${id}.mp4`);
    expect(sound.length / 48000).toBeGreaterThan(8);
    expect(toneShare(sound, 440)).toBeGreaterThan(0.5);
    expect(toneShare(sound, 880)).toBeLessThan(0.05);
  } finally {
    expect(await second.stop()).toBe(0);
  }
});

test("a time-lapse is silent, and the sound after it meets its picture", async ({ desktop, host, operator }) => {
  playTone(desktop, 440);
  type Sources = { available: { id: string }[] };
  const display = (await operator.invoke<Sources>("list_capture_sources")).available[0]!.id;
  await operator.invoke("set_recording_audio", { config: { microphone: false, systemAudio: true } });
  await operator.invoke("start_recording", { sourceId: display });
  const elapsed = async () => (await operator.invoke<Status>("get_recording_status")).elapsedSecs;
  await expect.poll(elapsed, { timeout: 20_000 }).toBeGreaterThanOrEqual(2);
  expect(await operator.invoke("toggle_recording_timelapse", { speed: 4 })).toBe(4);
  // Four seconds at four times the speed are one of video.
  await expect.poll(elapsed, { timeout: 20_000 }).toBeGreaterThanOrEqual(3.1);
  expect(await operator.invoke("toggle_recording_timelapse", { speed: 4 })).toBeNull();
  await expect.poll(elapsed, { timeout: 20_000 }).toBeGreaterThanOrEqual(5.5);
  await operator.invoke("stop_recording");

  const [id] = await captureFolders(host);
  const folder = `${host.dataDir}/captures/${id}`;
  const sidecar = JSON.parse(await readFile(`${folder}/${id}.annot.json`, "utf8"));
  type Lapse = Segment & { speed?: number };
  const segments = sidecar.media.time_map.segments as Lapse[];
  const lapse = segments.find(({ kind }) => kind === "timelapse")!;
  const mediaAt = (secs: number) =>
    segments
      .filter(({ kind }) => kind !== "pause")
      .reduce((sum, { start_secs, end_secs, speed }) => {
        const length = Math.max(0, Math.min(secs, end_secs) - start_secs);
        return sum + length / (speed ?? 1);
      }, 0);
  const [from, to] = [mediaAt(lapse.start_secs), mediaAt(lapse.end_secs)];
  const start = sidecar.media.audio_channels[0].start_secs as number;

  const sound = await wavLeft(`${host.dataDir}/captures/.sources/${id}.sys.wav`);
  // In the video's time: the sound's file begins at `start`, and its first half second may be the device waking up.
  const gaps = silences(sound.subarray(48000 / 2)).map(([a, b]) => [a + 0.5 + start, b + 0.5 + start] as const);
  expect(gaps).toHaveLength(1);
  const [silentFrom, silentTo] = gaps[0]!;
  expect(silentFrom).toBeCloseTo(from, 1);
  expect(silentTo).toBeCloseTo(to, 1);
  expect(start + sound.length / 48000).toBeCloseTo(sidecar.media.duration_secs, 0);
  const after = Math.round((silentTo - start) * 48000);
  expect(toneShare(sound.subarray(after, after + 48000), 440)).toBeGreaterThan(0.5);
});

test("the recording page's time-lapse switch speeds up the next recording, and turns it off again", async ({
  host,
  operator,
}) => {
  type Sources = { available: { id: string }[] };
  const display = (await operator.invoke<Sources>("list_capture_sources")).available[0]!.id;
  await operator.click("Recording");
  await operator.click("Time-lapse");
  await expect.poll(() => operator.invoke("get_recording_timelapse")).toBe(4);
  await operator.screenshot(test.info().outputPath("timelapse.png"));

  await operator.invoke("start_recording", { sourceId: display });
  expect(await operator.invoke("controls_hud_get_state")).toMatchObject({ recording: true, timelapse: 4 });
  const elapsed = async () => (await operator.invoke<Status>("get_recording_status")).elapsedSecs;
  // Long enough for the player's bar that a frame more or less at the end is a small part of it.
  await expect.poll(elapsed, { timeout: 20_000 }).toBeGreaterThanOrEqual(1.5);
  await operator.invoke("stop_recording");
  const [id] = await captureFolders(host);
  const sidecar = JSON.parse(await readFile(`${host.dataDir}/captures/${id}/${id}.annot.json`, "utf8"));
  expect(sidecar.media.time_map.segments).toEqual([expect.objectContaining({ kind: "timelapse", speed: 4 })]);

  // The player says so, and its bar shows the span: all of this recording.
  type Capture = { id: string; fileName: string; revision: number; title: string };
  const capture = await until("the recording in the library", () =>
    operator.invoke<Capture | null>("captures_get", { captureId: id }),
  );
  const src = `velnor-media://files/${capture.id}/${encodeURIComponent(capture.fileName)}?v=${capture.revision}`;
  const item = { kind: "video", src, title: "Lapse", placeholder: "", captureId: capture.id };
  await operator.invoke("capture_window_open", { item });
  await operator.switchToPage("capture.html");
  await expect.poll(() => operator.text(".player-note")).toBe("4× time-lapse");
  const band = () =>
    operator.page.evaluate(() => {
      const [mark, track] = [".player-mark.timelapse", ".player-track"].map((it) => document.querySelector(it));
      return mark && track ? mark.getBoundingClientRect().width / track.getBoundingClientRect().width : 0;
    });
  await expect.poll(band).toBeCloseTo(1, 1);
  await host.desktop.screenshot(test.info().outputPath("player.png"));
  await operator.invoke("capture_window_close");
  await operator.switchToPage("index.html");

  await operator.click("Time-lapse");
  await expect.poll(() => operator.invoke("get_recording_timelapse")).toBeNull();
  await expect
    .poll(() =>
      operator.page.evaluate(() =>
        document.querySelector('[role="switch"][aria-label="Time-lapse"]')?.getAttribute("aria-checked"),
      ),
    )
    .toBe("false");
});

test("the recording page sets the sound, the keys and the webcam's corner, and shows how loud the sound is", async ({
  desktop,
  host,
  operator,
}) => {
  playTone(desktop, 440);
  const audio = () => operator.invoke<Record<string, unknown>>("get_recording_audio");
  const webcam = () => operator.invoke<Record<string, unknown>>("get_webcam_overlay");
  const level = (label: string) =>
    operator.page.evaluate(
      (name: string) => Number(document.querySelector(`[aria-label="${name}"]`)?.getAttribute("aria-valuenow") ?? -1),
      label,
    );
  await operator.click("Recording");
  await expect
    .poll(() => operator.text('select[aria-label="Microphone to use"] option'))
    .toMatch(/^The system's choice/);

  await operator.click("This computer's sound");
  await expect.poll(audio).toEqual({ microphone: false, systemAudio: true, micDeviceId: null });
  // The tone plays on the speakers, which the meter of the computer's sound hears.
  await expect.poll(() => level("Computer sound level"), { timeout: 15_000 }).toBeGreaterThan(5);
  expect(
    await operator.page.evaluate(() => document.querySelector('[aria-label="Computer sound level"]')!.className),
  ).toBe("level");
  await operator.click("Microphone");
  await expect.poll(audio).toEqual({ microphone: true, systemAudio: true, micDeviceId: null });

  await operator.click("Record the keys that are pressed");
  await expect.poll(() => operator.invoke("get_recording_keys")).toEqual({ enabled: true });

  await operator.click("Show the webcam");
  await operator.click("Top left");
  await operator.click("Circle");
  await operator.slide("Size", 0.3);
  await expect
    .poll(webcam)
    .toMatchObject({ enabled: true, deviceId: null, corner: "top-left", shape: "circle", opacity: 1 });
  await expect.poll(async () => ((await webcam()).size as number).toFixed(2)).toBe("0.30");
  expect(await operator.text('[aria-label="Size"] + output')).toBe("30%");
  await operator.screenshot(test.info().outputPath("recording-settings.png"));

  // Hidden, the page stops asking, and the host stops listening a few seconds later.
  const threads = () =>
    readdirSync(`/proc/${host.pid}/task`).map((id) => readFileSync(`/proc/${host.pid}/task/${id}/comm`, "utf8").trim());
  expect(threads()).toContain("audio-meter");
  const settings = await until("Settings", () => desktop.findWindow(SETTINGS_TITLE));
  await desktop.run("xdotool", "windowminimize", "--sync", settings);
  await expect.poll(threads, { timeout: 15_000 }).not.toContain("audio-meter");
});
