// The capture window's editor as a person uses it, and the pictures that it saves.

import { readFileSync, rmSync } from "node:fs";
import { readdir, readFile } from "node:fs/promises";
import { drag, windowRect } from "./crop";
import type { Desktop } from "./desktop";
import type { Operator } from "./operator";
import { until } from "./wait";

export interface Rgb {
  width: number;
  height: number;
  /** Rows of RGB, each padded to four bytes as GStreamer pads them. */
  rgb: Buffer;
}

/** A PNG's pixels as RGB rows, through GStreamer's decoder. */
export async function pixels(desktop: Desktop, path: string): Promise<Rgb> {
  const header = readFileSync(path).subarray(16, 24);
  const [width, height] = [header.readUInt32BE(0), header.readUInt32BE(4)];
  const raw = `${path}.${process.pid}.rgb`;
  const decode = ["filesrc", `location=${path}`, "!", "pngdec", "!", "videoconvert", "!", "video/x-raw,format=RGB"];
  await desktop.run("gst-launch-1.0", "-q", ...decode, "!", "filesink", `location=${raw}`);
  const rgb = readFileSync(raw);
  rmSync(raw);
  return { width, height, rgb };
}

/** Where a pixel's three bytes begin. */
export const offsetOf = ({ width }: { width: number }, x: number, y: number) =>
  y * Math.ceil((width * 3) / 4) * 4 + x * 3;

/** The share of pixels in a box that equal their right-hand neighbour. */
export function sameAsNext(picture: Rgb, [x0, y0, x1, y1]: number[]): number {
  let same = 0;
  let all = 0;
  for (let y = y0!; y < y1!; y++) {
    for (let x = x0!; x < x1! - 1; x++) {
      const at = offsetOf(picture, x, y);
      all++;
      if (picture.rgb.compare(picture.rgb, at, at + 3, at + 3, at + 6) === 0) same++;
    }
  }
  return same / all;
}

/**
 * Screen points of a point of the page, from the window's place (as X gives it: xdotool's geometry adds the frame's
 * offset once more) and the part of it that the page fills, at its bottom below the menu bar.
 */
export async function onScreen(desktop: Desktop, operator: Operator, window: string, x: number, y: number) {
  const [left, top, width, height] = await windowRect(desktop, window);
  const inner = await operator.page.evaluate(() => [innerWidth, innerHeight]);
  return [Math.round(left! + width! - inner[0]! + x), Math.round(top! + height! - inner[1]! + y)];
}

/** The editor's frame on the page: left, top, width and height. */
export const frameBox = (operator: Operator) =>
  until("the picture", () =>
    operator.page.evaluate(() => {
      const box = document.querySelector(".editor-frame")?.getBoundingClientRect();
      return box && box.width > 50 ? [box.x, box.y, box.width, box.height] : null;
    }),
  );

/** Drags with the desktop's mouse in eight even steps, as a hand would. */
export async function smoothDrag(desktop: Desktop, from: number[], to: number[]): Promise<void> {
  const steps = Array.from({ length: 9 }, (_, step): [number, number] => [
    Math.round(from[0]! + ((to[0]! - from[0]!) * step) / 8),
    Math.round(from[1]! + ((to[1]! - from[1]!) * step) / 8),
  ]);
  await drag(desktop, ...steps);
}

/** Clicks the editor's button with this label; false when there is none. */
export const press = (operator: Operator, label: string) =>
  operator.page.evaluate((name: string) => {
    const button = document.querySelector<HTMLButtonElement>(`[aria-label="${name}"]`);
    button?.click();
    return button !== null;
  }, label);

/** Whether the editor has something to undo: an edit has landed. */
export const canUndo = (operator: Operator) =>
  operator.page.evaluate(() => !document.querySelector<HTMLButtonElement>('[aria-label="Undo"]')!.disabled);

/** Points the driver at the editor of an open capture window and waits for its tools. */
export async function openEditor(operator: Operator): Promise<void> {
  await operator.switchToPage("capture.html");
  await until("the tools", () => operator.page.evaluate(() => document.querySelector(".editor-tools") !== null));
}

/** The newest capture's edit record, once `ready` says that what it waits for is in it. */
export async function editRecord<T>(host: { dataDir: string }, ready: (record: T) => boolean): Promise<T> {
  const folder = `${host.dataDir}/captures/.sources`;
  return until(
    "the edit record",
    async () => {
      const records = (await readdir(folder)).filter((name) => name.endsWith(".edit.json")).sort();
      const record = JSON.parse(await readFile(`${folder}/${records.at(-1)}`, "utf8")) as T;
      return ready(record) && record;
    },
    { patienceMs: 120_000 },
  );
}
