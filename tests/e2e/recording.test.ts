import { execFile } from "node:child_process";
import { readdir, readFile } from "node:fs/promises";
import { promisify } from "node:util";
import type { Message } from "./support/device";
import { expect, test } from "./support/fixtures";
import { Host } from "./support/host";
import { Operator } from "./support/operator";
import { shareDisplay } from "./support/stream";
import type { Tablet } from "./support/tablet";

interface Status {
  recording: boolean;
  paused: boolean;
  elapsedSecs: number;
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

/** Decodes the whole video, and gives the last picture's time. */
async function lastPictureSecs(file: string): Promise<number> {
  const decode = ["-v", "filesrc", `location=${file}`, "!", "qtdemux", "!", "h264parse", "!", "avdec_h264"];
  const { stdout } = await promisify(execFile)("gst-launch-1.0", [...decode, "!", "fakesink", "silent=false"], {
    maxBuffer: 64 << 20,
  });
  const stamps = [...stdout.matchAll(/pts: (\d+):(\d+):([\d.]+)/g)].map(([, h, m, s]) => +h! * 3600 + +m! * 60 + +s!);
  return Math.max(0, ...stamps);
}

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

test("a recording cut short by a crash is in the library after a restart", async ({ desktop }) => {
  const first = await Host.launch(desktop);
  const operator = await Operator.attach(first);
  type Sources = { available: { id: string }[] };
  const display = (await operator.invoke<Sources>("list_capture_sources")).available[0]!.id;
  await operator.invoke("start_recording", { sourceId: display });
  const elapsed = async () => (await operator.invoke<Status>("get_recording_status")).elapsedSecs;
  await expect.poll(elapsed, { timeout: 30_000 }).toBeGreaterThanOrEqual(10);
  // Under load the encoder can trail the recording's clock by seconds: what is at stake here is that what reached the
  // file survives the crash, so the kill waits until nine seconds of pictures are in it.
  const pending = `${first.dataDir}/captures/.pending`;
  const written = async () => {
    const [file] = (await readdir(pending)).filter((name) => name.startsWith("recording-") && name.endsWith(".mp4"));
    return file ? lastPictureSecs(`${pending}/${file}`).catch(() => 0) : 0;
  };
  await expect.poll(written, { timeout: 30_000 }).toBeGreaterThanOrEqual(9);
  first.process.kill("SIGKILL");
  expect(await first.exited).toBe("SIGKILL");

  const second = await Host.launch(desktop);
  try {
    await second.waitForLog("saved the interrupted recording");
    const [id] = await captureFolders(second);
    expect(id).toBeDefined();
    expect(await lastPictureSecs(`${second.dataDir}/captures/${id}/${id}.mp4`)).toBeGreaterThanOrEqual(8);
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
