// Bad messages from an admitted client for drawing, attaching, captures, the camera and recording: each is dropped,
// refused or made safe, the session goes on, and the ink, the captures and the recording come out whole.

import { readFile, stat } from "node:fs/promises";
import { admittedDevice, type Device } from "./support/device";
import { expect, test } from "./support/fixtures";
import { Host } from "./support/host";
import { Operator } from "./support/operator";
import { until } from "./support/wait";

const ESCAPE = "../../../sweep-canary";
const DEEP = `${"[".repeat(5000)}${"]".repeat(5000)}`;
const HUGE = { x: -1e308, y: 1e308, width: 1e308, height: -5 };

/** A filled square in logical units, as the ink engine writes it. */
const square = (id: string, x: number, color: string) => ({
  kind: "set",
  id,
  by: "test",
  seq: 1,
  fields: { type: "rect", geometry: { x, y: 100, w: 40, h: 40 }, z: 1, style: { color, fill: true, width: 2 } },
});

/** Raw texts, each one message or an attempt at one. */
const DRAWING = [
  `{"type":"draw-ops"}`,
  `{"type":"draw-ops","ops":null}`,
  `{"type":"draw-ops","ops":{}}`,
  `{"type":"draw-ops","ops":[1,"x",null,[],{},{"id":5,"fields":7},{"id":"a","fields":{"type":{},"geometry":"x","z":1e308}}]}`,
  `{"type":"draw-ops","ops":[{"kind":"set","id":${JSON.stringify(ESCAPE)},"by":"x","seq":-1,"fields":{"type":"image","geometry":{"x":1e308,"y":-1e308,"w":-1,"h":1e308},"z":-1e308,"src":"file:///etc/passwd"}}]}`,
  `{"type":"draw-ops","ops":[],"ops":[]}`,
  `{"type":"draw-ops","ops":${DEEP}}`,
  `{"type":"draw-ops","ops":[${Array(20_000).fill('{"kind":"set","id":"many","fields":{}}').join(",")}]}`,
  `{"type":"draw-sync","source":${JSON.stringify(ESCAPE)}}`,
  `{"type":"draw-sync","source":"display:1","epoch":18446744073709551616}`,
  `{"type":"draw-sync","source":"display:1","have":-1}`,
  `{"type":"draw-sync","source":"display:1","have":1.5}`,
  `{"type":"draw-sync","source":"display:1","epoch":1,"have":18446744073709551615}`,
  `{"type":"draw-provisional"}`,
  `{"type":"draw-provisional","frame":${DEEP}}`,
  `{"type":"draw-transform","frame":{"matrix":[1e308,-1e308]}}`,
  `{"type":"draw-cursor","x":1e308}`,
  `{"type":"draw-cursor","x":1e308,"y":-1e308,"kind":5}`,
  `{"type":"draw-cursor","x":1e308,"y":-1e308,"kind":"<img src=x onerror=alert(1)>","pressure":null}`,
];
const ATTACH = [
  `{"type":"request-attach-targets","sourceId":${JSON.stringify(ESCAPE)}}`,
  `{"type":"request-attach-targets"}`,
  `{"type":"attach-bindings","sourceId":"display:1","ids":[null]}`,
  `{"type":"attach-bindings","sourceId":${JSON.stringify(ESCAPE)},"ids":${JSON.stringify(Array(100).fill(ESCAPE))}}`,
];
/** The captures that a capture message makes: its region is clamped to the source, or the source is kept whole. */
const CAPTURES = [
  `{"type":"capture","region":${JSON.stringify(HUGE)}}`,
  `{"type":"capture","region":{"x":0.5,"y":0.5,"width":0,"height":0}}`,
  `{"type":"capture","region":[2,2,-1,-1]}`,
];
const REFUSED_CAPTURES = [
  `{"type":"capture","region":[1,2,3]}`,
  `{"type":"capture","region":"../x"}`,
  `{"type":"capture","region":{"x":0,"y":0,"width":1}}`,
  `{"type":"capture","region":{"x":0,"y":0,"width":1,"height":1,"x":0}}`,
];
const CAMERA = [
  `{"type":"camera-active"}`,
  `{"type":"camera-active","on":1}`,
  `{"type":"camera-active","on":null}`,
  `{"type":"request-audio","enabled":"yes"}`,
];
const RECORDING = [
  `{"type":"recording-timelapse","speed":-1}`,
  `{"type":"recording-timelapse","speed":1e308}`,
  `{"type":"recording-timelapse","speed":0}`,
  `{"type":"recording-timelapse","speed":"4"}`,
  `{"type":"recording-timelapse"}`,
  `{"type":"recording-zoom","areaId":${JSON.stringify(ESCAPE)},"region":${JSON.stringify(HUGE)},"atSecs":-1e308}`,
  `{"type":"recording-zoom","areaId":"a","region":null,"atSecs":1}`,
  `{"type":"set-saved-areas","sourceId":${JSON.stringify(ESCAPE)},"areas":[{"id":"a","name":"b","color":"c","x":1e308,"y":-1,"width":0,"height":-1e308}]}`,
  `{"type":"set-saved-areas","sourceId":"display:1","areas":[{"id":"a","name":"b","x":0,"y":0,"width":1,"height":1}]}`,
  `{"type":"recording-pause","extra":[1]}`,
  `["recording-resume",1]`,
];

/** A device let in to draw, viewing the first display, which the operator shares. */
async function viewingDevice(host: Host, operator: Operator): Promise<{ device: Device; display: string }> {
  type Sources = { available: { id: string }[] };
  const display = (await operator.invoke<Sources>("list_capture_sources")).available[0]!.id;
  await operator.invoke("set_shared_sources", { sourceIds: [display] });
  await operator.invoke("set_drawing_enabled", { enabled: true });
  await operator.invoke("set_global_permission", { kind: "device", resource: "drawing", setting: "allow" });
  const device = await admittedDevice(host, operator, "Pad");
  device.send({ type: "select-source", sourceId: display });
  await device.receive({ type: "saved-areas" });
  return { device, display };
}

let pings = 0;
/** The session still reads and answers its client. */
async function stillHeard(device: Device): Promise<void> {
  const id = `still-${++pings}`;
  device.send({ type: "ping", id, ts: 1 });
  await device.receive({ type: "pong", id });
}

type Capture = { id: string; path: string; kind?: string };

/** Width and height from a PNG's header. */
async function pngSize(path: string): Promise<[number, number]> {
  const bytes = await readFile(path);
  expect(bytes.subarray(1, 4).toString("latin1")).toBe("PNG");
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

test("bad drawing, attach, capture and camera messages leave the ink, the session and the library whole", async ({
  desktop,
  host,
  operator,
}) => {
  const { device, display } = await viewingDevice(host, operator);
  // 1000 logical units across the display's 1920 pixels.
  const red = [420, 230] as [number, number];
  const blue = [610, 230] as [number, number];
  device.send({ type: "draw-ops", ops: [square("keep:1", 200, "#ff0000")] });
  await device.receive({ type: "draw-ops", base: 0 });
  await expect.poll(() => desktop.rootPixel(red)).toEqual([255, 0, 0]);

  for (const text of [...DRAWING, ...ATTACH, ...CAPTURES, ...REFUSED_CAPTURES, ...CAMERA]) device.sendText(text);
  await stillHeard(device);
  expect(host.ended).toBe(false);

  // The overlay page still draws what comes after the garbage, over the ink from before.
  device.send({ type: "draw-ops", ops: [square("keep:2", 300, "#0000ff")] });
  await until("the new batch", () =>
    device.takeAll({ type: "draw-ops" }).find(({ ops }) => JSON.stringify(ops).includes("keep:2")),
  );
  await expect.poll(() => desktop.rootPixel(blue)).toEqual([0, 0, 255]);
  expect(await desktop.rootPixel(red)).toEqual([255, 0, 0]);
  const log = await operator.invoke<{ ops: { id?: string }[] }>("overlay_draw_sync", { source: display, have: 0 });
  expect(log.ops[0]).toEqual(square("keep:1", 200, "#ff0000"));
  expect(log.ops.at(-1)).toEqual(square("keep:2", 300, "#0000ff"));

  // Each capture message whose region reads made one whole screenshot.
  const shots = await until(`${CAPTURES.length} captures`, async () => {
    const listed = await operator.invoke<Capture[]>("captures_list");
    return listed.length >= CAPTURES.length && listed;
  });
  expect(shots).toHaveLength(CAPTURES.length);
  for (const shot of shots) {
    const [width, height] = await pngSize(shot.path);
    expect(width).toBeGreaterThan(0);
    expect(height).toBeGreaterThan(0);
  }
  await stillHeard(device);

  // The log, garbage and all, is on disk, and after a restart the ink is there as it was.
  const logFile = `${host.dataDir}/drawings/log/${display.replace(/[^A-Za-z0-9]/g, "-")}.json`;
  await until("the op log on disk", async () => (await readFile(logFile, "utf8").catch(() => "")).includes("keep:2"));
  device.close();
  await operator.detach();
  expect(await host.stop()).toBe(0);
  const again = await Host.launch(desktop);
  try {
    const restarted = await Operator.attach(again);
    const restored = await restarted.invoke<{ ops: unknown[] }>("overlay_draw_sync", { source: display, have: 0 });
    expect(restored.ops).toEqual(log.ops);
    await restarted.detach();
  } finally {
    expect(await again.stop()).toBe(0);
  }
});

test("a recording started with an impossible region, sped up, zoomed and paused by bad messages plays", async ({
  host,
  operator,
}) => {
  const { device } = await viewingDevice(host, operator);
  device.sendText(`{"type":"recording-start","sourceId":${JSON.stringify(ESCAPE)},"region":${JSON.stringify(HUGE)}}`);
  await device.receive({ type: "recording-state", status: "recording" });
  for (const text of RECORDING) device.sendText(text);
  await stillHeard(device);
  device.send({ type: "recording-resume" });
  // The state comes every second while a recording runs.
  for (let second = 0; second < 3; second++) await device.receive({ type: "recording-state", status: "recording" });
  device.send({ type: "recording-stop" });
  await device.receive({ type: "recording-state", status: "idle" });

  const video = await until("the recording's video", async () => {
    const listed = await operator.invoke<Capture[]>("captures_list");
    const found = listed.find(({ path }) => path.endsWith(".mp4"));
    const size = found ? ((await stat(found.path).catch(() => null))?.size ?? 0) : 0;
    return size > 0 && found;
  });
  const playback = await operator.invoke<{ durationSecs?: number }>("capture_play_open", { captureId: video.id });
  expect(playback).toBeTruthy();
  await stillHeard(device);
});
