// The library's saves, killed at random moments: captures, edits of them, drawings and recordings.

import { createHash } from "node:crypto";
import { readdir, readFile } from "node:fs/promises";
import { type Credential, Device, pair } from "../e2e/support/device";
import { expect, test } from "../e2e/support/fixtures";
import { Host } from "../e2e/support/host";
import { lastPictureSecs, wholePng } from "../e2e/support/media";
import { Operator } from "../e2e/support/operator";
import { until } from "../e2e/support/wait";

const KILLS = Number(process.env.VELNOR_SOAK_KILLS ?? 50);
const SEED = Number(process.env.VELNOR_SOAK_SEED ?? 29);
const KINDS = ["capture", "edit", "drawing", "recording"] as const;
/** A recording is written in fragments of a second; the one that the kill cut short is lost. */
const FRAGMENT_SECS = 1;
/** The autosave writes a changed op log every two seconds; the rest is for the writing on a loaded machine. */
const AUTOSAVE_MS = 5000;

interface Listed {
  id: string;
  path: string;
  mediaType: "image" | "video";
}

/** What the library acknowledged, as the next start must show it. */
interface Known {
  digest: string;
  /** A picture's, as first taken: edits crop what the capture keeps of it. */
  fullWidth: number;
  /** The width that the commit in flight at the kill gives: that picture may stand instead, whole. */
  cutCommitWidth?: number;
  /** A recording's: how far its pictures reached before the kill. */
  seconds?: number;
}

/** The same run for the same seed, so that a failure can be run again. */
function random(seed: number): () => number {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const digest = async (file: string) =>
  createHash("sha256")
    .update(await readFile(file))
    .digest("hex");
const sleep = (ms: number) => new Promise<void>((later) => setTimeout(later, ms));
const list = (operator: Operator) => operator.invoke<Listed[]>("captures_list");
const shape = (x: number) => ({ type: "rect", z: 1, geometry: { x, y: 10, w: 40, h: 40 } });

/** All that the program acknowledged over its runs, and what the kill may have cut. */
class Ledger {
  readonly captures = new Map<string, Known>();
  readonly drawings = new Map<string, number>();
  /** When each op that is still in the display's log was acknowledged. */
  opsAcknowledgedAt: number[] = [];
  serial = 0;
  killedAt = 0;
  /** For the report: what was acknowledged, and what a kill cut but the next start showed whole. */
  readonly counts = { commits: 0, ops: 0, cutCapturesKept: 0, cutCommitsKept: 0, notEditable: 0 };
  /** How far the recording that the kill cut had reached. The next start saves it. */
  cutRecording?: number;
  readonly next = random(SEED);

  /** Checks all that was acknowledged before the last kill. */
  async expectWhole(host: Host, operator: Operator, source: string): Promise<void> {
    if (this.cutRecording !== undefined) await host.waitForLog("saved the interrupted recording");
    const listed = await list(operator);
    const ids = new Set(listed.map(({ id }) => id));
    expect(
      [...this.captures.keys()].filter((id) => !ids.has(id)),
      "acknowledged captures not listed",
    ).toEqual([]);

    for (const { id, path, mediaType } of listed) {
      const known = this.captures.get(id);
      if (mediaType === "video") {
        // The recording that the last kill cut is the only new one. Its export may still be running.
        const seconds = known?.seconds ?? this.cutRecording;
        expect(seconds, `a recording that was never made: ${id}`).toBeDefined();
        const playable = async () => (await lastPictureSecs(path)) >= seconds! - FRAGMENT_SECS;
        await until(`${id} to play for ${seconds} s`, playable, { intervalMs: 500 });
        if (!known) this.cutRecording = undefined;
        this.captures.set(id, { digest: "", fullWidth: 0, seconds });
        continue;
      }
      const [width] = await wholePng(path);
      const now = await digest(path);
      if (known && now !== known.digest) {
        expect(width, `${id} was overwritten`).toBe(known.cutCommitWidth);
        this.counts.cutCommitsKept++;
      }
      if (!known) this.counts.cutCapturesKept++;
      // One that the kill cut after it was stored but before it was listed counts from now on.
      this.captures.set(id, { digest: now, fullWidth: known?.fullWidth ?? width });
    }
    expect(this.cutRecording, "the cut recording is not in the library").toBeUndefined();

    const drawings = await operator.invoke<{ id: string; shapes: number }[]>("list_drawings", { source });
    const shapesOf = new Map(drawings.map((row) => [row.id, row.shapes]));
    for (const [id, shapes] of this.drawings) {
      expect(shapesOf.get(id), `the saved drawing ${id}`).toBe(shapes);
      const read = await operator.invoke<{ shapes: unknown[] }>("read_drawing", { id, source });
      expect(read.shapes).toHaveLength(shapes);
    }
    const { ops } = await operator.invoke<{ ops: unknown[] }>("overlay_draw_sync", { source, have: 0 });
    const written = this.opsAcknowledgedAt.filter((at) => at <= this.killedAt - AUTOSAVE_MS).length;
    expect(ops.length, "ops restored from the log").toBeGreaterThanOrEqual(written);
    expect(ops.length).toBeLessThanOrEqual(this.opsAcknowledgedAt.length);
    // Those that the kill took are gone for good.
    this.opsAcknowledgedAt = this.opsAcknowledgedAt.slice(0, ops.length);
    expect(host.log).not.toMatch(/corrupt|malformed|can't be read|could not save the interrupted/);
  }

  /** Takes captures one after another, each once the last is listed; the kill lands around the next. */
  async capture(operator: Operator, device: Device): Promise<void> {
    const count = 1 + Math.floor(this.next() * 4);
    for (let n = 0; ; n++) {
      const before = new Set((await list(operator)).map(({ id }) => id));
      device.send({ type: "capture" });
      if (n === count) return sleep(this.next() * 400);
      const fresh = (await list(operator)).find(({ id }) => !before.has(id));
      const { id, path } =
        fresh ?? (await until("the capture", async () => (await list(operator)).find(({ id }) => !before.has(id))));
      expect(this.captures.has(id), "a new capture under an old name").toBe(false);
      const [width] = await wholePng(path);
      this.captures.set(id, { digest: await digest(path), fullWidth: width });
    }
  }

  /** Crops the newest picture again and again, each time to another width; the kill lands in some commit. */
  async edit(operator: Operator, device: Device): Promise<void> {
    // A kill between a capture's picture and what it keeps for editing leaves one that shows but can't be edited.
    const pictures = [...this.captures].filter(([, known]) => known.seconds === undefined).reverse();
    const editable = async ([id]: [string, Known]) =>
      operator.invoke("capture_edit_open", { captureId: id }).then(
        () => true,
        () => false,
      );
    let chosen: [string, Known] | undefined;
    for (const picture of pictures) if (!chosen && (await editable(picture))) chosen = picture;
    this.counts.notEditable = pictures.length - (await Promise.all(pictures.map(editable))).filter(Boolean).length;
    if (!chosen) return this.capture(operator, device);
    const [id, known] = chosen;
    const { path } = await operator.invoke<Listed>("captures_get", { captureId: id });
    const commits = Math.floor(this.next() * 3);
    for (let n = 0; ; n++) {
      const fraction = 0.4 + 0.05 * Math.floor(this.next() * 10);
      const commit = operator.invoke("capture_edit_save", { captureId: id, submission: { crop: [0, 0, fraction, 1] } });
      if (n === commits) {
        known.cutCommitWidth = Math.round(fraction * known.fullWidth);
        commit.catch(() => {});
        return sleep(this.next() * 600);
      }
      await commit;
      known.digest = await digest(path);
      this.counts.commits++;
    }
  }

  /** Saves drawings and draws on the display; the kill lands around the last save. */
  async draw(operator: Operator, source: string): Promise<void> {
    const count = 5 + Math.floor(this.next() * 20);
    for (let n = 0; ; n++) {
      const serial = ++this.serial;
      const shapes = Array.from({ length: 1 + (serial % 5) }, (_, i) => ({
        id: `soak:${serial}-${i}`,
        fields: shape(50 * i),
      }));
      const saved = operator.invoke<{ id: string; shapes: number }>("save_drawing", {
        name: "Soak",
        source,
        doc: { format: "velnor/scene@1", shapes },
      });
      if (n === count) {
        saved.catch(() => {});
        return sleep(this.next() * 50);
      }
      const row = await saved;
      this.drawings.set(row.id, row.shapes);
      const op = { kind: "set", id: `soak:${serial}`, by: "soak", seq: serial, fields: shape(10 * (serial % 100)) };
      await operator.invoke("draw_emit_ops", { source, ops: [op] });
      this.opsAcknowledgedAt.push(Date.now());
      this.counts.ops++;
      // Paced, so that the autosave writes the log a few times meanwhile.
      await sleep(this.next() * 300);
    }
  }

  /** Records the display until a few seconds of pictures are in the file. */
  async record(host: Host, operator: Operator, source: string): Promise<void> {
    await operator.invoke("start_recording", { sourceId: source });
    const pending = `${host.dataDir}/captures/.pending`;
    const target = 2 + this.next() * 4;
    const written = async () => {
      const [file] = (await readdir(pending)).filter((name) => name.startsWith("recording-") && name.endsWith(".mp4"));
      const seconds = file ? await lastPictureSecs(`${pending}/${file}`) : 0;
      return seconds >= target && seconds;
    };
    // A read of the growing file can take its minute when the demuxer waits at its end.
    const patienceMs = 180_000;
    this.cutRecording = await until("seconds of pictures in the recording", written, { intervalMs: 200, patienceMs });
  }
}

test("killed while it saves, the library keeps every capture, edit, drawing and recording it acknowledged", async ({
  desktop,
}) => {
  const ledger = new Ledger();
  const tally = new Map<string, number>();
  let credential: Credential | undefined;

  for (let kill = 0; ; kill++) {
    const host = await Host.launch(desktop);
    const operator = await Operator.attach(host);
    type Sources = { available: { id: string }[] };
    const source = (await operator.invoke<Sources>("list_capture_sources")).available[0]!.id;
    await ledger.expectWhole(host, operator, source).catch((error) => {
      console.log(`Velnor's log:\n${host.log}`);
      throw error;
    });
    if (kill === KILLS) {
      expect(await host.stop()).toBe(0);
      break;
    }

    if (!credential) {
      await operator.invoke("set_shared_sources", { sourceIds: [source] });
      await operator.invoke("set_drawing_enabled", { enabled: true });
      const { code } = await operator.invoke<{ code: string }>("create_pairing_code");
      credential = await pair(host, code, "Soak");
    }
    const device = await Device.connect(host, credential);
    if (kill === 0) {
      await operator.waitForEvent("approval:requested");
      await operator.invoke("respond_approval", { clientId: credential.clientId, approve: true, grant: "always" });
    }
    await device.receive({ type: "auth-result", status: "admitted" });
    device.send({ type: "select-source", sourceId: source });
    await device.receive({ type: "saved-areas" });

    // Captures first, so that there is one to edit.
    const kind = kill < 2 ? "capture" : KINDS[Math.floor(ledger.next() * KINDS.length)]!;
    tally.set(kind, (tally.get(kind) ?? 0) + 1);
    if (kind === "capture") await ledger.capture(operator, device);
    if (kind === "edit") await ledger.edit(operator, device);
    if (kind === "drawing") await ledger.draw(operator, source);
    if (kind === "recording") await ledger.record(host, operator, source);
    ledger.killedAt = Date.now();
    host.process.kill("SIGKILL");
    expect(await host.exited).toBe("SIGKILL");
    device.close();
    await operator.detach().catch(() => {});
    console.log(`kill ${kill + 1} during ${kind}s: ${ledger.captures.size} captures, ${ledger.drawings.size} drawings`);
  }
  const { commits, ops, cutCapturesKept, cutCommitsKept, notEditable } = ledger.counts;
  const videos = [...ledger.captures.values()].filter(({ seconds }) => seconds !== undefined);
  console.log(`${KILLS} kills: ${[...tally].map(([kind, count]) => `${count} during ${kind}s`).join(", ")}`);
  console.log(`acknowledged and found whole after every restart: ${ledger.captures.size - videos.length} pictures`);
  console.log(`  (${cutCapturesKept} of them cut by a kill before they were listed), ${commits} edits`);
  console.log(
    `  (and ${cutCommitsKept} cut commits that stood whole), ${ledger.drawings.size} saved drawings, ${ops} ops,`,
  );
  console.log(`  ${videos.length} recordings, each playable to within ${FRAGMENT_SECS} s of where it was cut`);
  console.log(`pictures that show but can't be edited, when last counted: ${notEditable}`);
});
