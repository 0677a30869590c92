// The captures library's commands as the pages call them, against the desktop's real clipboard.

import { spawn } from "node:child_process";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { createInterface } from "node:readline";
import { CLI, cliEnv } from "./support/cli";
import { Cloud } from "./support/cloud";
import type { Desktop } from "./support/desktop";
import { test as base, expect } from "./support/fixtures";
import type { Host } from "./support/host";
import { putScreenshot as putLibraryScreenshot } from "./support/library";
import type { Operator } from "./support/operator";
import { scratchFolder } from "./support/scratch";

const test = base.extend<{ cloud: Cloud }>({
  cloud: async ({}, use) => {
    const cloud = await Cloud.start();
    await use(cloud);
    await cloud.stop();
  },
  hostOptions: ({ cloud }, use) => use({ env: { VELNOR_CLOUD_API: cloud.origin } }),
});

declare global {
  interface Window {
    /** The ids of each state that the captures panel was sent. */
    states: string[][];
  }
}

interface Capture {
  id: string;
  path: string;
  dir: string;
  status: string;
}

/** A screenshot folder as the library keeps it; ids that sort by `second`. */
async function putScreenshot(desktop: Desktop, host: Host, second: number): Promise<string> {
  const id = `capture-20260802-1431${String(second).padStart(2, "0")}-000-skarun`;
  await putLibraryScreenshot(desktop, host.dataDir, id);
  return id;
}

/** A recording whose export has not ended: its sidecar is there, its video not yet. */
async function putExportingVideo(host: Host, second: number): Promise<string> {
  const id = `capture-20260802-1431${String(second).padStart(2, "0")}-000-glomun`;
  const folder = `${host.dataDir}/captures/${id}`;
  await mkdir(folder, { recursive: true });
  await writeFile(`${folder}/${id}.annot.json`, JSON.stringify({ media: { type: "video" } }));
  return id;
}

const live = (operator: Operator) => operator.invoke<Capture[]>("captures_list");
const ids = (captures: Capture[]) => captures.map(({ id }) => id);

async function rejection(promise: Promise<unknown>): Promise<string> {
  return promise.then(
    () => "(succeeded)",
    (error: Error) => error.message,
  );
}

async function visibleHuds(desktop: Desktop): Promise<number> {
  const found = await desktop.run("xdotool", "search", "--onlyvisible", "--name", "^Velnor HUD$").catch(() => "");
  return found.split("\n").filter(Boolean).length;
}

/** What another program would paste. */
function xclip(desktop: Desktop, target: string): Promise<string> {
  return desktop.run("xclip", "-selection", "clipboard", "-t", target, "-o");
}

/** An uncompressed 4 × 4 RGB file whose pixel i is (16 i, 255 − 16 i, 7 i). */
function tiff4x4(): Buffer {
  const entries: [number, number, number, number][] = [
    [256, 3, 1, 4],
    [257, 3, 1, 4],
    [258, 3, 3, 0], // bits, filled in below
    [259, 3, 1, 1],
    [262, 3, 1, 2],
    [273, 4, 1, 0], // the strip, filled in below
    [277, 3, 1, 3],
    [278, 3, 1, 4],
    [279, 4, 1, 48],
  ];
  const bitsAt = 8 + 2 + entries.length * 12 + 4;
  const pixelsAt = bitsAt + 6;
  const file = Buffer.alloc(pixelsAt + 48);
  file.write("II*\0", 0, "latin1");
  file.writeUInt32LE(8, 4);
  file.writeUInt16LE(entries.length, 8);
  entries.forEach(([tag, type, count, value], index) => {
    const at = 10 + index * 12;
    file.writeUInt16LE(tag, at);
    file.writeUInt16LE(type, at + 2);
    file.writeUInt32LE(count, at + 4);
    const filled = tag === 258 ? bitsAt : tag === 273 ? pixelsAt : value;
    if (type === 3 && count === 1) file.writeUInt16LE(filled, at + 8);
    else file.writeUInt32LE(filled, at + 8);
  });
  for (let i = 0; i < 3; i++) file.writeUInt16LE(8, bitsAt + 2 * i);
  for (let i = 0; i < 16; i++) file.set([16 * i, 255 - 16 * i, 7 * i], pixelsAt + 3 * i);
  return file;
}

/** The RGBA bytes of a PNG data URL, decoded by GStreamer. */
async function pixelsOf(desktop: Desktop, url: string): Promise<number[]> {
  const folder = scratchFolder("e2e");
  await writeFile(`${folder}/in.png`, Buffer.from(url.replace(/^data:image\/png;base64,/, ""), "base64"));
  const decode = ["filesrc", `location=${folder}/in.png`, "!", "pngdec", "!", "videoconvert"];
  const raw = ["video/x-raw,format=RGBA", "!", "filesink", `location=${folder}/out.rgba`];
  await desktop.run("gst-launch-1.0", "-q", ...decode, "!", ...raw);
  return [...(await readFile(`${folder}/out.rgba`))];
}

test("text goes onto the clipboard and another program's TIFF comes back as PNG", async ({ desktop, operator }) => {
  await operator.invoke("write_clipboard", { text: "hi" });
  expect(await xclip(desktop, "UTF8_STRING")).toBe("hi");
  expect(await operator.invoke("read_clipboard")).toEqual({ image: null, text: "hi" });

  const folder = scratchFolder("e2e");
  await writeFile(`${folder}/in.tiff`, tiff4x4());
  desktop.launch("xclip", "-quiet", "-selection", "clipboard", "-t", "image/tiff", "-i", `${folder}/in.tiff`);
  await expect.poll(() => xclip(desktop, "TARGETS").catch(() => "")).toContain("image/tiff");
  const read = await operator.invoke<{ image: string | null; text: string | null }>("read_clipboard");
  expect(read.text).toBeNull();
  expect(read.image).toMatch(/^data:image\/png;base64,[A-Za-z0-9+/]+=*$/);
  const expected = [...Array(16).keys()].flatMap((i) => [16 * i, 255 - 16 * i, 7 * i, 255]);
  expect(await pixelsOf(desktop, read.image!)).toEqual(expected);
});

test("copying a selection puts its files on the clipboard in order and archives them, unless one isn't ready", async ({
  desktop,
  host,
  operator,
}) => {
  const shots = [await putScreenshot(desktop, host, 1), await putScreenshot(desktop, host, 2)];
  shots.push(await putScreenshot(desktop, host, 3));
  const video = await putExportingVideo(host, 4);
  await operator.invoke("captures_archive", { captureIds: [] });
  await expect.poll(() => visibleHuds(desktop)).toBe(1);
  // From here the commands come from the panel's page, which notes each state that it is sent.
  await operator.switchToPage("hud.html");
  await expect.poll(() => operator.page.evaluate(() => document.querySelectorAll(".hud-capture").length)).toBe(4);
  await operator.page.evaluate(() => {
    window.states = [];
    window.addEventListener("velnor-event", ({ detail }) => {
      if (detail.name !== "captures:state") return;
      window.states.push((detail.payload as { captures: { id: string }[] }).captures.map(({ id }) => id));
    });
  });

  await operator.invoke("write_clipboard", { text: "before" });
  expect(await rejection(operator.invoke("captures_copy", { captureIds: [shots[0], video] }))).toBe(
    "this capture is not ready yet",
  );
  expect(await xclip(desktop, "UTF8_STRING")).toBe("before");
  expect(ids(await live(operator))).toEqual([video, shots[2], shots[1], shots[0]]);

  const records = await live(operator);
  const selection = [shots[1]!, shots[2]!, shots[0]!];
  const paths = selection.map((id) => records.find((capture) => capture.id === id)!.path);
  expect(ids(await operator.invoke<Capture[]>("captures_copy", { captureIds: selection }))).toEqual([video]);
  expect((await xclip(desktop, "text/uri-list")).split("\r\n")).toEqual(paths.map((path) => `file://${path}`));
  expect(ids(await operator.invoke<Capture[]>("captures_list_archived"))).toEqual([shots[2], shots[1], shots[0]]);

  // The panel shows the live captures: it goes with the last of them.
  await expect.poll(() => visibleHuds(desktop)).toBe(1);
  expect(await operator.invoke("captures_delete", { captureIds: [video] })).toEqual([]);
  await expect.poll(() => visibleHuds(desktop)).toBe(0);
  const states = await operator.page.evaluate(() => window.states);
  expect(
    states.filter((captures) => captures.length > 0),
    "one state for the copy, none for the refusal",
  ).toEqual([[video]]);
});

test("deleting goes on past an unknown id, and sending needs an agent that follows the captures", async ({
  desktop,
  host,
  operator,
}) => {
  const [a, b] = [await putScreenshot(desktop, host, 1), await putScreenshot(desktop, host, 2)];
  const c = await putScreenshot(desktop, host, 3);
  await operator.invoke("captures_archive", { captureIds: [] });
  await expect.poll(() => visibleHuds(desktop)).toBe(1);

  expect(await rejection(operator.invoke("captures_send", { captureIds: [] }))).toBe(
    "no consumer is connected (run `velnor watch` or `velnor poll`)",
  );
  const unknown = "capture-20260802-143100-000-nobody";
  expect(await rejection(operator.invoke("captures_delete", { captureIds: [a, unknown, b] }))).toBe(
    `no such capture: ${unknown}`,
  );
  expect(ids(await live(operator))).toEqual([c]);
  expect(await operator.invoke("captures_get", { captureId: a })).toBeNull();
  expect(await operator.invoke("captures_delete", { captureIds: [c] })).toEqual([]);
  await expect.poll(() => visibleHuds(desktop)).toBe(0);
});

async function signIn(operator: Operator, cloud: Cloud) {
  const grant = { device_code: "device", user_code: "WDJB-MJHT", verification_uri: "cloud.invalid/device" };
  await cloud.answer("POST /api/auth/device/code", { ...grant, interval: 1 });
  await cloud.answer("POST /api/auth/device/token", { access_token: "bearer" });
  await cloud.answer("POST /api/auth/api-key/create", { key: "secret-key", id: "k1" });
  await cloud.answer("GET /api/auth/get-session", { user: { email: "ann@example.org" } });
  await operator.invoke("cloud_login_start");
  await expect
    .poll(() => operator.invoke<{ signedIn: boolean }>("cloud_account_status").then((s) => s.signedIn))
    .toBe(true);
}

/** The cloud takes the file "f1" into its bucket; what completing it answers is each test's. */
async function acceptUploads(cloud: Cloud) {
  await cloud.answer("POST /v1/files", {
    fileId: "f1",
    uploadUrl: `${cloud.origin}/bucket`,
    requiredHeaders: {},
    expiresAt: "soon",
  });
  await cloud.answer("PUT /bucket", {});
}

test("an upload gives the capture's public address, also on the clipboard, once signed in", async ({
  desktop,
  host,
  operator,
  cloud,
}) => {
  const shot = await putScreenshot(desktop, host, 1);
  expect(await rejection(operator.invoke("captures_upload", { captureIds: [shot] }))).toBe(
    "not signed in to Velnor Cloud",
  );
  await signIn(operator, cloud);

  const file = { fileId: "f1", tier: "public", size: 1, createdAt: "today" };
  await acceptUploads(cloud);
  await cloud.answer("POST /v1/files/f1/complete", { file: { ...file, publicUrl: "https://files.invalid/f1.png" } });
  expect(await operator.invoke("captures_upload", { captureIds: [shot] })).toBe("https://files.invalid/f1.png");
  expect(await xclip(desktop, "UTF8_STRING")).toBe("https://files.invalid/f1.png");

  await cloud.answer("POST /v1/files/f1/complete", { file, shareUrl: "https://share.invalid/f1" });
  expect(await operator.invoke("captures_upload_capture", { captureId: shot })).toBe("https://share.invalid/f1");
  const link = await operator.invoke<string>("captures_upload_link", { captureIds: [shot] });
  expect(link).toMatch(/^https:\/\/share\.invalid\/f1#key=[-_A-Za-z0-9]{43}$/);
  expect(await xclip(desktop, "UTF8_STRING")).toBe(link);
  await cloud.answer("POST /v1/files/f1/complete", { file });
  expect(await rejection(operator.invoke("captures_upload", { captureIds: [shot] }))).toBe(
    "upload succeeded but the cloud returned no URL",
  );
  expect(await xclip(desktop, "UTF8_STRING"), "nothing copied after a failure").toBe(link);
});

test("the capture window shows its capture's file in its folder, and copies an encrypted link to it", async ({
  desktop,
  host,
  operator,
  cloud,
}) => {
  const shot = await putScreenshot(desktop, host, 1);
  const record = await operator.invoke<Capture & { fileName: string; revision: number }>("captures_get", {
    captureId: shot,
  });
  const src = `velnor-media://files/${shot}/${encodeURIComponent(record.fileName)}?v=${record.revision}`;
  await operator.invoke("capture_window_open", {
    item: { kind: "image", src, title: "Shot", placeholder: "", captureId: shot },
  });
  await operator.switchToPage("capture.html");
  const outcome = () => operator.text('.capture-bar [role="status"]');

  // This desktop has no file manager: what the window says names the capture's own file.
  await operator.click("Show in folder");
  await expect.poll(outcome).toBe(`no file manager could show "${record.path}"`);
  await operator.click("Copy an encrypted link");
  await expect.poll(outcome).toBe("not signed in to Velnor Cloud");

  await signIn(operator, cloud);
  await acceptUploads(cloud);
  const file = { fileId: "f1", tier: "link", size: 1, createdAt: "today" };
  await cloud.answer("POST /v1/files/f1/complete", { file, shareUrl: "https://share.invalid/f1" });
  await operator.click("Copy an encrypted link");
  await expect.poll(outcome).toBe("Encrypted link copied");
  expect(await xclip(desktop, "UTF8_STRING")).toMatch(/^https:\/\/share\.invalid\/f1#key=[-_A-Za-z0-9]{43}$/);
  await desktop.screenshot(test.info().outputPath("capture-window.png"));
  await operator.invoke("capture_window_close");
});

test("a recording plays with the facts its sidecar gives, and no track is read from outside its folder", async ({
  host,
  operator,
}) => {
  const id = "capture-20260802-143108-000-glomun";
  const folder = `${host.dataDir}/captures/${id}`;
  await mkdir(folder, { recursive: true });
  await writeFile(`${folder}/${id}.mp4`, "not really a video");
  await writeFile(`${folder}/mouse.json`, JSON.stringify({ points: [] }));
  await writeFile(`${host.dataDir}/x.json`, JSON.stringify({ secret: true }));
  const media = { type: "video", width: 1920.0, height: 1080, duration_secs: 3 };
  const tracks = { mouse: { file: "mouse.json" }, escape: { file: "../x.json" } };
  // 1920.0 is written as such, which JSON.stringify would make 1920.
  await writeFile(
    `${folder}/${id}.annot.json`,
    JSON.stringify({ media, tracks }).replace('"width":1920', '"width":1920.0'),
  );

  const playback = await operator.invoke<Record<string, unknown>>("capture_play_open", { captureId: id });
  expect(Object.keys(playback)).toEqual([
    "videoPath",
    "posterPath",
    "width",
    "height",
    "scale",
    "durationSecs",
    "sourceId",
    "startedAt",
    "crop",
    "timeMap",
    "tracks",
    "trackData",
  ]);
  expect(playback).toMatchObject({
    width: 0,
    height: 1080,
    scale: 1,
    durationSecs: 3,
    trackData: { mouse: { points: [] } },
  });
  expect(Object.keys(playback.trackData as object)).toEqual(["mouse"]);
  await host.waitForLog("playback: track escape points outside the capture (../x.json)");
  expect(
    await operator
      .invoke("capture_play_open", { captureId: "capture-20260802-143108-000-skarun" })
      .catch((e: Error) => e.message),
  ).toBe("no such capture: capture-20260802-143108-000-skarun");
});

test("naming previews on sample values, and reading says why captures can't be described here", async ({
  operator,
}) => {
  expect(await operator.invoke("preview_capture_naming", { template: "{kind} {shortid}" })).toBe("Screenshot skarun");
  expect(await operator.invoke("preview_capture_naming", { template: "{headline}" })).toBeNull();
  expect(await operator.invoke("get_insight_state")).toEqual({
    acceptsImages: false,
    availability: "noFramework",
    enabled: false,
    engine: "apple-foundation-models",
    offered: true,
    reading: false,
  });
});

test("sending archives the selection and tells a watching agent its folders in one line", async ({
  desktop,
  host,
  operator,
}) => {
  const [a, b] = [await putScreenshot(desktop, host, 1), await putScreenshot(desktop, host, 2)];
  const c = await putScreenshot(desktop, host, 3);
  const watcher = spawn(CLI, ["watch"], { env: cliEnv(host), stdio: ["ignore", "pipe", "inherit"] });
  const heard: string[] = [];
  createInterface({ input: watcher.stdout! }).on("line", (line) => heard.push(line));
  await operator.click("Allow");
  await expect.poll(() => heard[0]).toMatch(/^WATCHING id=\d+$/);

  const folders = Object.fromEntries((await live(operator)).map(({ id, dir }) => [id, dir]));
  expect(ids(await operator.invoke<Capture[]>("captures_send", { captureIds: [c, a] }))).toEqual([b]);
  await expect.poll(() => heard.length).toBe(2);
  expect(heard[1]).toMatch(
    new RegExp(`^CAPTURE captures=2 dir="${folders[c]}" dir="${folders[a]}" ts=\\d{4}-\\d\\d-\\d\\dT[\\d:.]+Z$`),
  );
  expect(ids(await operator.invoke<Capture[]>("captures_list_archived"))).toEqual([c, a]);
  expect(await rejection(operator.invoke("captures_send", { captureIds: [] }))).toBe("nothing selected");
  watcher.kill();
});

test("a polling agent gets the line of a send too", async ({ desktop, host, operator }) => {
  const sent = await putScreenshot(desktop, host, 1);
  const folders = Object.fromEntries((await live(operator)).map(({ id, dir }) => [id, dir]));
  const poller = spawn(CLI, ["poll"], { env: cliEnv(host), stdio: ["ignore", "pipe", "inherit"] });
  const heard: string[] = [];
  createInterface({ input: poller.stdout! }).on("line", (line) => heard.push(line));
  await operator.click("Allow");
  // Until the poll session is open there is no consumer, and nothing is archived.
  await expect
    .poll(() => operator.invoke<Capture[]>("captures_send", { captureIds: [sent] }).then(ids, () => null))
    .toEqual([]);
  await expect.poll(() => heard.length).toBe(1);
  expect(heard[0]).toMatch(new RegExp(`^CAPTURE captures=1 dir="${folders[sent]}" ts=`));
  poller.kill();
});

test("the captures panel copies, saves and deletes a capture from the buttons on it", async ({
  desktop,
  host,
  operator,
}) => {
  const [kept, gone] = [await putScreenshot(desktop, host, 1), await putScreenshot(desktop, host, 2)];
  // The desktop's own download folder, as the user's folders name it.
  const downloads = `${desktop.env.XDG_CONFIG_HOME}/../downloads`;
  await mkdir(downloads, { recursive: true });
  await writeFile(`${desktop.env.XDG_CONFIG_HOME}/user-dirs.dirs`, `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  const records = await live(operator);
  await operator.invoke("captures_archive", { captureIds: [] });
  await expect.poll(() => visibleHuds(desktop)).toBe(1);
  await operator.switchToPage("hud.html");

  /** Hovers the capture, opens its actions and clicks one, with the real pointer. */
  const press = async (id: string, name: string) => {
    const centre = (selector: string) =>
      operator.page.evaluate((wanted: string) => {
        const box = document.querySelector(wanted)?.getBoundingClientRect();
        const placed = box && box.width > 0 && box.bottom <= window.innerHeight;
        return placed ? [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)] : null;
      }, selector);
    const row = await expect
      .poll(() => centre(`[data-id="${id}"]`))
      .not.toBeNull()
      .then(() => centre(`[data-id="${id}"]`));
    await desktop.run("xdotool", "mousemove", String(row![0]), String(row![1]));
    for (const button of [`[data-id="${id}"] [aria-label="Actions"]`, `[data-id="${id}"] [aria-label="${name}"]`]) {
      await expect.poll(() => centre(button)).not.toBeNull();
      const [x, y] = (await centre(button))!;
      await desktop.run("xdotool", "mousemove", String(x), String(y), "click", "1");
    }
  };
  const notice = () => operator.page.evaluate(() => document.querySelector(".hud-notice")?.textContent ?? "");

  // The copy is saved; this desktop has no file manager to show it in.
  await press(kept, "Save to Downloads");
  await expect
    .poll(notice)
    .toMatch(/^no file manager could show ".*\/downloads\/capture-20260802-143101-000-skarun\.png"$/);
  await desktop.screenshot(test.info().outputPath("hud-notice.png"));
  await press(kept, "Copy");
  await expect.poll(notice).toBe("Copied");
  const file = records.find(({ id }) => id === kept)!.path;
  expect(await xclip(desktop, "text/uri-list")).toBe(`file://${file}`);
  await press(gone, "Delete");
  await expect.poll(notice).toBe("Deleted");
  await operator.switchToPage("index.html");
  expect(await live(operator)).toEqual([]);
  expect(ids(await operator.invoke<Capture[]>("captures_list_archived"))).toEqual([kept]);
  expect(await desktop.run("ls", downloads)).toBe(`${kept}.png`);
});
