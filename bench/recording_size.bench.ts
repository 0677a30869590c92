// Fifteen seconds of a busy screen recorded by the program and by ffmpeg's x11grab with libx264 at its defaults, on the
// same desktop in the same run: the size of each, how sharp a still terminal's text stays in each, and what the
// recording costs the program's processor. With VELNOR_REFERENCE_PROGRAM naming another build of the program, that
// build records the same screen first, and the processor's figure is held against its own.

import { execFile, type ChildProcess } from "node:child_process";
import { copyFile, mkdir, readdir, readFile, rm, stat } from "node:fs/promises";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";
import type { Desktop } from "../tests/e2e/support/desktop";
import { terminate } from "../tests/e2e/support/desktop";
import { expect, test } from "../tests/e2e/support/fixtures";
import { Host } from "../tests/e2e/support/host";
import { Operator } from "../tests/e2e/support/operator";
import { until } from "../tests/e2e/support/wait";
import { atLeast, atMost, figure, heading } from "./support/report";

const run = promisify(execFile);
const RECORDED_SECONDS = 15;
const IDLE_SECONDS = 10;
/** Rows of the still terminal's text, away from its edges: x, y, width and height. */
const STILL_STRIP = [0, 760, 900, 300] as const;

/**
 * A moving test picture at the top left, a terminal beside it that lists a folder again and again, and below them a
 * terminal whose text stands still. Each window's title is the one it is found by.
 */
async function showBusyScreen(desktop: Desktop): Promise<ChildProcess[]> {
  const terminal = (title: string, geometry: string, script: string) =>
    desktop.launch(
      "xterm",
      "-T",
      title,
      "-geometry",
      geometry,
      "-fa",
      "Monospace",
      "-fs",
      "10",
      "-e",
      "sh",
      "-c",
      script,
    );
  const windows = [
    desktop.launch(
      "ffplay",
      ...["-loglevel", "error", "-an", "-noborder", "-left", "0", "-top", "0", "-window_title", "busy-picture"],
      ...["-f", "lavfi", "-i", "testsrc2=size=960x700:rate=60"],
    ),
    terminal("busy-listing", "120x40+960+0", "while true; do ls -la /usr/bin; done"),
    terminal("busy-still", "240x20+0+720", "ls -la /usr/lib | head -30; sleep 100000"),
  ];
  for (const title of ["busy-picture", "busy-listing", "busy-still"]) {
    await until(`the window ${title}`, () => desktop.findWindow(title));
  }
  // Out of the still text, where ffmpeg draws it.
  await desktop.run("xdotool", "mousemove", "1910", "10");
  await sleep(1000);
  return windows;
}

/** The process's own user and system time, without its children's. */
const ownCpuSeconds = async (pid: number) => {
  const fields = (await readFile(`/proc/${pid}/stat`, "utf8")).split(") ")[1]!.split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100;
};

/** The share of one core that the process took while `seconds` passed, in percent. */
async function coreShare(pid: number, seconds: number): Promise<number> {
  const before = await ownCpuSeconds(pid);
  await sleep(seconds * 1000);
  return (((await ownCpuSeconds(pid)) - before) / seconds) * 100;
}

interface Recorded {
  /** The program's recording, and ffmpeg's of the same seconds. */
  file: string;
  ffmpeg: string;
  seconds: number;
  /** What the recording added to the program's processor time, in percent of one core. */
  cpu: number;
  /** A lossless picture of the screen as the recordings began. */
  screen: string;
}

/** ffmpeg records the screen for as long as the program does, with its defaults but for the rate. */
function ffmpegRecords(desktop: Desktop, file: string): Promise<unknown> {
  const grab = ["-f", "x11grab", "-framerate", "30", "-video_size", "1920x1080", "-i", desktop.env.DISPLAY!];
  const encode = ["-t", String(RECORDED_SECONDS), "-c:v", "libx264", "-crf", "23", "-pix_fmt", "yuv420p", file];
  return run("ffmpeg", ["-loglevel", "error", "-y", ...grab, ...encode], { env: desktop.env });
}

/**
 * One build of the program records the busy screen, and ffmpeg records it at the same time. The files are kept as
 * `<name>.mp4` and `<name>-ffmpeg.mp4`.
 */
async function recordWith(desktop: Desktop, name: string, program?: string): Promise<Recorded> {
  const kept = (suffix: string) => test.info().outputPath(`${name}${suffix}`);
  const host = await Host.launch(desktop, program ? { program } : {});
  const operator = await Operator.attach(host);
  const windows = await showBusyScreen(desktop);
  const idle = await coreShare(host.pid, IDLE_SECONDS);
  const grab = ["-f", "x11grab", "-video_size", "1920x1080", "-i", desktop.env.DISPLAY!, "-frames:v", "1"];
  await run("ffmpeg", ["-loglevel", "error", "-y", ...grab, kept(".png")], { env: desktop.env });
  type Sources = { available: { id: string }[] };
  const source = (await operator.invoke<Sources>("list_capture_sources")).available[0]!.id;
  const known = new Set(await readdir(`${host.dataDir}/captures`).catch(() => []));
  await operator.invoke("start_recording", { sourceId: source });
  const [recording] = await Promise.all([
    coreShare(host.pid, RECORDED_SECONDS),
    ffmpegRecords(desktop, kept("-ffmpeg.mp4")),
  ]);
  await operator.invoke("stop_recording");
  const [id] = (await readdir(`${host.dataDir}/captures`)).filter(
    (name) => name.startsWith("capture-") && !known.has(name),
  );
  expect(id).toBeDefined();
  const folder = `${host.dataDir}/captures/${id}`;
  const sidecar = JSON.parse(await readFile(`${folder}/${id}.annot.json`, "utf8"));
  await copyFile(`${folder}/${id}.mp4`, kept(".mp4"));
  await operator.detach();
  await Promise.all(windows.map((window) => terminate(window)));
  expect(await host.stop()).toBe(0);
  // With a capture in the library the next build shows its panel, which only ffmpeg records.
  await rm(`${host.dataDir}/captures`, { recursive: true });
  return {
    file: kept(".mp4"),
    ffmpeg: kept("-ffmpeg.mp4"),
    seconds: sidecar.media.duration_secs,
    cpu: recording - idle,
    screen: kept(".png"),
  };
}

const megabitsPerSecond = async (file: string, seconds: number) => ((await stat(file)).size * 8) / seconds / 1e6;

/** The pictures in a video a second, counted by decoding it. */
async function picturesPerSecond(file: string, seconds: number): Promise<number> {
  const count = ["-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries", "stream=nb_read_frames"];
  const { stdout } = await run("ffprobe", [...count, "-of", "csv=p=0", file]);
  return Number(stdout.trim()) / seconds;
}

/** How alike the still strip is in a video's picture at `secs` and in a picture of the screen. */
async function stillStripSsim(video: string, secs: number, screen: string): Promise<number> {
  const [x, y, width, height] = STILL_STRIP;
  const strip = `crop=${width}:${height}:${x}:${y},format=gray`;
  const graph = `[0:v]${strip}[seen];[1:v]${strip}[shown];[seen][shown]ssim`;
  const args = ["-hide_banner", "-ss", String(secs), "-i", video, "-i", screen, "-frames:v", "1", "-lavfi", graph];
  const { stderr } = await run("ffmpeg", [...args, "-f", "null", "-"]);
  return Number(/All:([\d.]+)/.exec(stderr)?.[1] ?? NaN);
}

test("a busy screen recorded by the program and by ffmpeg", async ({ desktop }) => {
  const reference = process.env.VELNOR_REFERENCE_PROGRAM;
  await mkdir(test.info().outputDir, { recursive: true });
  const before = reference ? await recordWith(desktop, "reference", reference) : undefined;
  const ours = await recordWith(desktop, "velnor");

  heading(
    `${RECORDED_SECONDS} s of a busy screen at 1920×1080: a test picture, a listing that scrolls, text that stays`,
  );
  console.log("  ffmpeg records at the same time: x11grab at 30 frames a second, libx264 -crf 23 (preset medium)");
  if (before) {
    const size = await megabitsPerSecond(before.file, before.seconds);
    figure("reference build: size", size, "Mbit/s");
    figure(
      "reference build: of ffmpeg's size meanwhile",
      size / (await megabitsPerSecond(before.ffmpeg, RECORDED_SECONDS)),
      "×",
    );
    figure("reference build: pictures a second", await picturesPerSecond(before.file, before.seconds), "");
    figure(
      "reference build: still text, SSIM to the screen",
      await stillStripSsim(before.file, before.seconds / 2, before.screen),
      "",
    );
    figure("reference build: what recording adds, processor", before.cpu, "%");
  }
  const theirs = await megabitsPerSecond(ours.ffmpeg, RECORDED_SECONDS);
  const size = await megabitsPerSecond(ours.file, ours.seconds);
  figure("ffmpeg: size", theirs, "Mbit/s");
  figure(
    "ffmpeg: still text, SSIM to the screen",
    await stillStripSsim(ours.ffmpeg, RECORDED_SECONDS / 2, ours.screen),
    "",
  );
  figure("size", size, "Mbit/s");
  atMost("of ffmpeg's size meanwhile", size / theirs, 1.5, "×");
  figure("pictures a second", await picturesPerSecond(ours.file, ours.seconds), "");
  atLeast("still text, SSIM to the screen", await stillStripSsim(ours.file, ours.seconds / 2, ours.screen), 0.97, "");
  if (before) {
    atMost("what recording adds, processor", ours.cpu, 1.25 * before.cpu, "%");
  } else {
    figure("what recording adds, processor", ours.cpu, "%");
  }
});
