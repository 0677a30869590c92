// Files in the data folder that are not what their names say: the program starts, lists and opens what it can, answers
// a clear error for the rest, and leaves every such file as it found it, across two starts.

import { mkdir, readdir, readFile, writeFile } from "node:fs/promises";
import { dirname } from "node:path";
import type { Desktop } from "./support/desktop";
import { expect, test } from "./support/fixtures";
import { Host } from "./support/host";
import { putScreenshot } from "./support/library";
import { Operator } from "./support/operator";
import { until } from "./support/wait";

const id = (second: number, word: string) => `capture-20260802-1431${String(second).padStart(2, "0")}-000-${word}`;
const GOOD = id(1, "skarun");
const BINARY = Buffer.from([0, 0xff, 0xfe, 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0, 0x7b]);
const HUGE_SIDE = `{"frame":{"size_px":[4294967296,-1],"scale":1e308},"base_frame":"../../../sweep-canary"}`;
const HUGE_VIDEO = JSON.stringify({
  media: {
    type: "video",
    width: 1e308,
    height: -1,
    duration_secs: -1e308,
    crop: { x: 1e308, y: 0, width: 0, height: 0 },
  },
  tracks: { mouse: { file: "../../../sweep-canary" }, keys: { file: "/etc/passwd" } },
});
const INTERRUPTED = JSON.stringify({
  timelapse: null,
  crop: { x: 1e308, y: -1e308, width: 0, height: 0 },
  sourceId: "../../x",
  startedAt: "not a time",
  durationSecs: -1e308,
  bytes: 0,
  frames: 0,
  width: 4000,
  height: 3000,
  paused: false,
  audioChannels: [{ kind: "system", start_secs: -1e308 }],
  timeMap: [{ kind: "play", start_secs: 1e308, end_secs: -1 }],
});
/** A recording left to export whose sound is said to start at the end of time. */
const SOUND_LATE = JSON.stringify({
  media: { type: "video", width: 640, height: 480, audio_channels: [{ kind: "system", start_secs: 1e308 }] },
});
const REPEATED = `{"created":"2026-08-02T14:31:08Z","created":"x","title":"a","title":7,"archived":null,"archived":true}`;

/** Each file that the test leaves in the data folder, by its path there, and what it holds. */
const PIXEL = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);
/** An edit record whose retained frame is said to be of a size that it is not, or is not a picture at all. */
const record = (file: string, side: number, scale: number) =>
  JSON.stringify({
    schema: "velnor/captureedit@1",
    frame: { file, width: side, height: side, scale, kind: "display" },
  });

const FILES: [string, string | Buffer][] = [
  [`captures/${id(9, "mivor")}/${id(9, "mivor")}.png`, PIXEL],
  [`captures/.sources/${id(9, "mivor")}.png`, "not the frame it says"],
  [`captures/.sources/${id(9, "mivor")}.edit.json`, record(`${id(9, "mivor")}.png`, 64, 1)],
  [`captures/${id(10, "nuvar")}/${id(10, "nuvar")}.png`, PIXEL],
  [`captures/.sources/${id(10, "nuvar")}.png`, PIXEL],
  [`captures/.sources/${id(10, "nuvar")}.edit.json`, record(`${id(10, "nuvar")}.png`, 4294967295, 1e308)],
  [`captures/${id(11, "pelun")}/${id(11, "pelun")}.png`, PIXEL],
  [`captures/.sources/${id(11, "pelun")}.edit.json`, record("../../../sweep-canary", 1, 1)],
  [`captures/${id(2, "bolat")}/manifest.json`, BINARY],
  [`captures/${id(3, "dremun")}/manifest.json`, `{"created":"2026`],
  [`captures/${id(4, "fagol")}/manifest.json`, REPEATED],
  [`captures/${id(4, "fagol")}/${id(4, "fagol")}.png`, "this is not a picture"],
  [`captures/${id(5, "gunel")}/${id(5, "gunel")}.png`, BINARY],
  [`captures/${id(5, "gunel")}/${id(5, "gunel")}.annot.json`, HUGE_SIDE],
  [`captures/.sources/${id(5, "gunel")}.edit.json`, `{"frame":{"file":"../../../sweep-canary","width":-1}}`],
  [`captures/.sources/${id(5, "gunel")}.draft.json`, `[1,2,3]`],
  [`captures/${id(6, "hipor")}/${id(6, "hipor")}.annot.json`, HUGE_VIDEO],
  [`captures/${id(6, "hipor")}/${id(6, "hipor")}.mp4`, "this is not a video"],
  [`captures/${id(6, "hipor")}/tracks/${id(6, "hipor")}.mouse.json`, BINARY],
  [
    `captures/${id(7, "jukan")}/${id(7, "jukan")}.annot.json`,
    `{"media":{"type":"video","width":640,"height":480,"crop":{"x":0.5,"y":0.5,"width":0.5,"height":0.5}}}`,
  ],
  [`captures/.sources/${id(7, "jukan")}.mp4`, "this is not a video either"],
  [`captures/${id(12, "qorel")}/${id(12, "qorel")}.annot.json`, SOUND_LATE],
  [`captures/.sources/${id(12, "qorel")}.mp4`, "nor is this"],
  [`captures/.sources/${id(12, "qorel")}.sys.wav`, "RIFF\xff\xff\xff\xffWAVEfmt "],
  [`captures/.pending/recording-20260802-143108-kobel.mp4`, BINARY],
  [`captures/.pending/recording-20260802-143108-kobel.mp4.json`, `{"width":1e308,"audioChannels":[]}`],
  [`captures/.pending/recording-20260802-143109-lipun.mp4`, "not a video, with a readable status"],
  [`captures/.pending/recording-20260802-143109-lipun.mp4.json`, INTERRUPTED],
  [`captures/.pending/recording-20260802-143109-lipun.mp4.sys.wav`, "RIFF\xff\xff\xff\xffWAVEfmt "],
  ["drawings/saved/Broken.velnor.json", BINARY],
  [
    "drawings/saved/Odd.velnor.json",
    `{"format":"velnor/scene@1","shapes":[{"id":5},{"fields":{"geometry":{"src":"file:///etc/passwd"}}}]}`,
  ],
  [
    "drawings/log/display-1.json",
    `{"epoch":18446744073709551616,"format":"velnor/drawlog@1","ops":{},"source":"../../x"}`,
  ],
  [
    "drawings/log/display-2.json",
    `{"epoch":-1,"format":"velnor/drawlog@1","ops":[1,"x",null],"source":"display:2","ops":[]}`,
  ],
  ["hud-layout.json", `{"captures-hud":{"edge":"left","offset":1e308,"width":-5}}`],
  ["capture-window.json", `{"x":1e308,"y":-1e308,"width":0,"height":18446744073709551616}`],
];

/** Where the program moves a file of its own accord: an interrupted recording goes into the library, and the status
 * beside it goes once it is saved there. */
const ADOPTED = /^captures\/\.pending\//;
const STATUS = /\.mp4\.json$/;

/** What saving an edit rewrites, as it should: the published picture and the record. */
const SAVED = new RegExp(`${id(10, "nuvar")}(/${id(10, "nuvar")}\\.png|\\.edit\\.json)$`);

/** Every file below a folder, with what it holds. */
async function contents(folder: string): Promise<Buffer[]> {
  const entries = await readdir(folder, { recursive: true, withFileTypes: true });
  const files = entries.filter((entry) => entry.isFile()).map((entry) => `${entry.path}/${entry.name}`);
  return Promise.all(files.map((file) => readFile(file)));
}

async function putFiles(desktop: Desktop, dataDir: string): Promise<void> {
  await putScreenshot(desktop, dataDir, GOOD);
  for (const [path, bytes] of FILES) {
    await mkdir(dirname(`${dataDir}/${path}`), { recursive: true });
    await writeFile(`${dataDir}/${path}`, bytes);
  }
  // A folder where a manifest should be.
  await mkdir(`${dataDir}/captures/${id(8, "lomer")}/manifest.json`, { recursive: true });
  for (const folder of [dataDir, `${dataDir}/..`]) await writeFile(`${folder}/sweep-canary`, "still here");
}

/** Every page call of the library and the drawings that reads those files; each answers, one way or the other. */
async function readEverything(operator: Operator): Promise<string[]> {
  const answers: string[] = [];
  const call = async (name: string, args: object = {}) => {
    const answer = await operator.invoke(name, args).then(
      (value) => `${name} ${JSON.stringify(args)}: ${JSON.stringify(value).slice(0, 120)}`,
      (error: Error) => `${name} ${JSON.stringify(args)}: error ${error.message}`,
    );
    answers.push(answer);
  };
  const listed = await operator.invoke<{ id: string }[]>("captures_list");
  const named = FILES.map(([path]) => /capture-\d{8}-\d{6}-\d{3}-[a-z]+/.exec(path)?.[0]);
  const ids = new Set([...listed.map(({ id }) => id), ...named.filter((found) => found !== undefined)]);
  for (const captureId of ids) {
    for (const name of ["captures_get", "capture_edit_open", "capture_play_open", "capture_ocr"]) {
      await call(name, { captureId });
    }
    // Saving an edit reads the retained frame and writes the published picture.
    const submission = { crop: { x: 0, y: 0, width: 0.5, height: 0.5 }, mosaics: [], annotations: [] };
    await call("capture_edit_save", { captureId, submission });
  }
  await call("captures_list_archived");
  for (const drawing of await operator.invoke<{ id: string }[]>("list_drawings")) {
    await call("read_drawing", { id: drawing.id });
  }
  await call("read_drawing", { id: "Broken" });
  for (const source of ["display:1", "display:2"]) await call("overlay_draw_sync", { source, have: 0 });
  await call("capture_window_state");
  await call("hud_get_layout", { panelId: "captures-hud" });
  return answers;
}

async function unchanged(dataDir: string): Promise<string[]> {
  const changed: string[] = [];
  const library = await contents(`${dataDir}/captures`);
  for (const [path, bytes] of FILES) {
    if (SAVED.test(path)) continue;
    if (ADOPTED.test(path)) {
      if (!STATUS.test(path) && !library.some((held) => held.equals(Buffer.from(bytes)))) changed.push(path);
      continue;
    }
    const now = await readFile(`${dataDir}/${path}`).catch(() => null);
    if (!now?.equals(Buffer.from(bytes))) changed.push(path);
  }
  for (const folder of [dataDir, `${dataDir}/..`]) {
    if ((await readFile(`${folder}/sweep-canary`, "utf8").catch(() => "")) !== "still here") changed.push(folder);
  }
  return changed;
}

/** Stops the program, which must end well; else what it said is shown. */
async function stopped(host: Host): Promise<void> {
  const status = await host.stop();
  if (status !== 0) console.log(`Velnor's log:\n${host.log}`);
  expect(status, "Velnor's exit status").toBe(0);
}

test("files that are not what their names say are read as far as they go and left as they are", async ({ desktop }) => {
  test.setTimeout(300_000);
  let dataDir = "";
  for (const start of [1, 2]) {
    const host = await Host.launch(desktop);
    dataDir = host.dataDir;
    if (start === 1) {
      await host.stop();
      await putFiles(desktop, dataDir);
      continue;
    }
    try {
      const operator = await Operator.attach(host);
      // The interrupted recording whose status reads becomes a capture of its own.
      const known = new Set(FILES.map(([path]) => /capture-[\w-]+?-[a-z]+(?=[/.])/.exec(path)?.[0]));
      const adopted = await until("the interrupted recording in the library", async () => {
        const listed = await operator.invoke<{ id: string }[]>("captures_list");
        return listed.find(({ id }) => !known.has(id) && id !== GOOD);
      });
      expect((await operator.invoke<{ id: string }[]>("captures_list")).map(({ id }) => id)).toContain(GOOD);
      await operator.invoke("capture_play_open", { captureId: adopted.id });
      const answers = await readEverything(operator);
      expect(answers.filter((answer) => /task failed|^$/.test(answer))).toEqual([]);
      // An edit saved over a frame that its record says is far larger is a picture still.
      const saved = await readFile(`${dataDir}/captures/${id(10, "nuvar")}/${id(10, "nuvar")}.png`);
      expect(saved.subarray(1, 4).toString("latin1")).toBe("PNG");
      // No answer hands a page a path that leads out of the library.
      expect(answers.filter((answer) => /"(sourcePath|path|videoPath)":"[^"]*\.\.\//.test(answer))).toEqual([]);
      expect(await unchanged(dataDir)).toEqual([]);
      await operator.detach();
    } finally {
      await stopped(host);
    }
  }
  // And once more, after the program has seen them all.
  const host = await Host.launch(desktop);
  try {
    const operator = await Operator.attach(host);
    expect((await operator.invoke<{ id: string }[]>("captures_list")).map(({ id }) => id)).toContain(GOOD);
    expect(await readdir(`${dataDir}/captures/${GOOD}`)).toContain(`${GOOD}.png`);
    expect(await unchanged(dataDir)).toEqual([]);
    await operator.detach();
  } finally {
    await stopped(host);
  }
});
