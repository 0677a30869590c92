// A minute of full-screen scrolling recorded by the real program while a viewer streams it: what the recording adds to
// the host's processor time beside a plain grab-and-encode pipeline run in the same minutes, how many of the pictures
// reach the file, and whether the viewer's click to picture stays where it was without a recording.

import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import { readdir } from "node:fs/promises";
import { promisify } from "node:util";
import { expect, test } from "../tests/e2e/support/fixtures";
import { PATCH, Scene } from "../tests/e2e/support/scene";
import { shareDisplay, videoStats } from "../tests/e2e/support/stream";
import type { Tablet } from "../tests/e2e/support/tablet";
import { timeClicks } from "./support/clicks";
import { atLeast, atMost, figure, heading, median, percentile } from "./support/report";

const RECORDED_MS = 60_000;
const CLICKS = 60;

/** The pictures in an MP4 file, counted without decoding them. */
async function picturesIn(file: string): Promise<number> {
  const { stdout } = await promisify(execFile)(
    "gst-launch-1.0",
    ["-v", "filesrc", `location=${file}`, "!", "qtdemux", "!", "fakesink", "silent=false"],
    { maxBuffer: 256 << 20 },
  );
  return [...stdout.matchAll(/last-message = chain/g)].length;
}

/** Clicks until `ms` have passed, and gives every click's time. */
async function clicksFor(tablet: Tablet, ms: number): Promise<number[]> {
  const times: number[] = [];
  for (const end = performance.now() + ms; performance.now() < end;) {
    times.push(...(await tablet.page.evaluate(timeClicks, { patch: PATCH, clicks: 10 })));
  }
  return times;
}

/** The process's own user and system time, without its children's (the host's pages run in processes of their own). */
const ownCpuSeconds = (pid: number) => {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1]!.split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100;
};

/** The work's result, and the share of one core that the process took meanwhile, in percent. */
async function withCpu<T>(pid: number, work: () => Promise<T>): Promise<[T, number]> {
  const [before, start] = [ownCpuSeconds(pid), performance.now()];
  const result = await work();
  return [result, (100_000 * (ownCpuSeconds(pid) - before)) / (performance.now() - start)];
}

test("recording full-screen scrolling while a viewer streams it", async ({ desktop, host, operator, tablet }) => {
  await operator.invoke("set_input_enabled", { enabled: true });
  await operator.invoke("set_principal_role", { kind: "device", id: tablet.clientId, role: "full-control" });
  const display = await shareDisplay(operator);
  await Scene.show(desktop, { scrolling: true });
  await tablet.tap(display);
  await videoStats(tablet);
  await tablet.page.evaluate(timeClicks, { patch: PATCH, clicks: 20 }); // Lets the picture and the bitrate settle.

  const [plain, plainCpu] = await withCpu(host.pid, () =>
    tablet.page.evaluate(timeClicks, { patch: PATCH, clicks: CLICKS }),
  );

  const before = await videoStats(tablet);
  type Sources = { available: { id: string }[] };
  const source = (await operator.invoke<Sources>("list_capture_sources")).available[0]!.id;
  await operator.invoke("start_recording", { sourceId: source });
  const [recorded, recordingCpu] = await withCpu(host.pid, () => clicksFor(tablet, RECORDED_MS));
  const after = await videoStats(tablet);
  await operator.invoke("stop_recording");
  const [id] = (await readdir(`${host.dataDir}/captures`)).filter((name) => name.startsWith("capture-"));
  expect(id).toBeDefined();
  const pictures = await picturesIn(`${host.dataDir}/captures/${id}/${id}.mp4`);
  const viewed = after.framesDecoded - before.framesDecoded;

  // The reference takes the same screen while the viewer still watches it.
  const reference = desktop.launch(
    "gst-launch-1.0",
    "-q",
    "-e",
    "ximagesrc",
    "use-damage=false",
    "!",
    "video/x-raw,framerate=60/1",
    "!",
    "videoconvert",
    "!",
    "x264enc",
    "speed-preset=ultrafast",
    "tune=zerolatency",
    "!",
    "mp4mux",
    "fragment-duration=1000",
    "!",
    "filesink",
    `location=${test.info().outputPath("reference.mp4")}`,
  );
  const [, referenceCpu] = await withCpu(reference.pid!, () => new Promise((later) => setTimeout(later, RECORDED_MS)));
  const ended = new Promise((done) => reference.once("exit", done));
  reference.kill("SIGINT");
  await ended;

  heading(`Recording ${RECORDED_MS / 1000} s of full-screen scrolling at 1920×1080 while a viewer streams it`);
  figure("reference (ximagesrc ! x264enc ultrafast ! mp4mux): processor", referenceCpu, "%");
  figure("host, streaming only: processor", plainCpu, "%");
  figure("host, streaming and recording: processor", recordingCpu, "%");
  atMost("what the recording adds: processor", recordingCpu - plainCpu, referenceCpu, "%");
  figure("pictures in the recording", pictures, "");
  figure("pictures that the viewer decoded meanwhile", viewed, "");
  // A recording keeps 30 pictures a second of a screen that changes faster.
  atLeast("pictures in the recording a second", pictures / (RECORDED_MS / 1000), 0.95 * 30, "");
  figure("click to picture without recording, median", median(plain), "ms");
  figure("click to picture without recording, 95th percentile", percentile(plain, 0.95), "ms");
  atMost("click to picture while recording, median", median(recorded), 1.1 * median(plain), "ms");
  figure("click to picture while recording, 95th percentile", percentile(recorded, 0.95), "ms");
});
