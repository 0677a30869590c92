// The crop windows of an interactive capture, as a test sees them on the desktop and in their pages.

import { readFile } from "node:fs/promises";
import type { Desktop } from "./desktop";
import { expect } from "./fixtures";
import { SETTINGS_TITLE, type Operator } from "./operator";
import { until } from "./wait";

export const CROP = "^Select capture$";

/** A display of 1280 × 720 to the right of the first one. */
export async function addSecondDisplay(desktop: Desktop) {
  const mode = ["1280x720_60.00", "74.50", "1280", "1344", "1472", "1664", "720", "723", "728", "748"];
  await desktop.run("xrandr", "--newmode", ...mode, "-hsync", "+vsync");
  await desktop.run("xrandr", "--addmode", "DUMMY1", mode[0]!);
  await desktop.run("xrandr", "--output", "DUMMY1", "--mode", mode[0]!, "--right-of", "DUMMY0");
}

/** The crop windows that are mapped, as [x, y, width, height]. */
export async function cropWindows(desktop: Desktop): Promise<number[][]> {
  const found = await desktop.run("xdotool", "search", "--onlyvisible", "--name", CROP).catch(() => "");
  const rects = [];
  for (const window of found.split("\n").filter(Boolean)) rects.push(await windowRect(desktop, window));
  return rects.sort((a, b) => a[0]! - b[0]!);
}

export async function windowRect(desktop: Desktop, window: string): Promise<number[]> {
  const info = await desktop.run("xwininfo", "-id", window);
  const value = (key: string) => Number(new RegExp(`${key}:\\s+(-?\\d+)`).exec(info)![1]);
  return ["Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"].map(value);
}

/** A window's frame, title bar included, as [x, y, width, height]. */
export async function frameOf(desktop: Desktop, window: string): Promise<number[]> {
  const [x, y, width, height] = await windowRect(desktop, window);
  const extents = await desktop.run("xprop", "-id", window, "_NET_FRAME_EXTENTS");
  const [left, right, top, bottom] = extents.split("=")[1]!.split(",").map(Number);
  return [x! - left!, y! - top!, width! + left! + right!, height! + top! + bottom!];
}

/**
 * Minimizes Settings, whose edges would catch the sides of a selection and be found in the pixels, and waits until the
 * compositor has painted the desktop where it stood: a display frozen before that would still show it.
 */
export async function clearTheDesktop(desktop: Desktop): Promise<void> {
  const settings = await until("Settings", () => desktop.findWindow(SETTINGS_TITLE));
  const [x, y, width, height] = await frameOf(desktop, settings);
  await desktop.run("xdotool", "windowminimize", "--sync", settings);
  const middle = y! + Math.floor(height! / 2);
  const inside: [number, number][] = [
    [x! + 2, middle],
    [x! + width! - 3, middle],
  ];
  const background = await desktop.rootPixel([0, 0]);
  await until("the desktop without Settings", async () => {
    for (const point of inside) if (String(await desktop.rootPixel(point)) !== String(background)) return undefined;
    return true;
  });
}

/** Width and height from a PNG's header. */
export async function pngSize(file: string): Promise<number[]> {
  const bytes = await readFile(file);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

/** The displays' source ids, in the backend's order: the first display first. */
export async function displays(operator: { invoke<T>(name: string, args?: object): Promise<T> }): Promise<string[]> {
  const { available } = await operator.invoke<{ available: { id: string }[] }>("list_capture_sources");
  return available.map(({ id }) => id).filter((id) => id.startsWith("display:"));
}

export interface Listed {
  captures: { id: string; path: string; title?: string }[];
}

/** Drags with the desktop's mouse, through the points given, in screen pixels. */
export async function drag(desktop: Desktop, ...points: [number, number][]): Promise<void> {
  const [first, ...rest] = points;
  await desktop.run("xdotool", "mousemove", String(first![0]), String(first![1]), "mousedown", "1");
  for (const [x, y] of rest) await desktop.run("xdotool", "mousemove", String(x), String(y));
  await desktop.run("xdotool", "mouseup", "1");
}

/**
 * Drags out a selection on the crop page and waits until the page shows it, settled: the engine may hand a key that
 * follows on before the mouse's release.
 */
export async function select(operator: Operator, desktop: Desktop, ...points: [number, number][]): Promise<void> {
  await drag(desktop, ...points);
  await expect
    .poll(() => inCropPage(operator, () => document.querySelector(".crop-frame .crop-grip") !== null))
    .toBe(true);
}

/** Runs in the crop page, or in another of the program's pages, and comes back to Settings. */
export async function inCropPage<Args extends unknown[], T>(
  operator: Operator,
  action: (...args: Args) => T,
  ...args: Args
): Promise<Awaited<T>> {
  return inPage(operator, "crop.html", action, ...args);
}

export async function inPage<Args extends unknown[], T>(
  operator: Operator,
  page: string,
  action: (...args: Args) => T,
  ...args: Args
): Promise<Awaited<T>> {
  await operator.switchToPage(page);
  try {
    return await operator.page.evaluate(action, ...args);
  } finally {
    await operator.switchToPage("index.html");
  }
}

/** What the crop page shows of its selection: the size label, and whether it is the whole display. */
export const shownSelection = (operator: Operator) =>
  inCropPage(operator, () => {
    const frame = document.querySelector(".crop-frame");
    return frame
      ? `${frame.classList.contains("whole") ? "whole " : ""}${frame.querySelector(".crop-size")?.textContent}`
      : "";
  });

/** Opens the overlay and waits until its window shows, with its page ready for the mouse. */
export async function openCrop(operator: Operator, desktop: Desktop, intent = "screenshot") {
  await operator.invoke("captures_begin_capture", { intent });
  await expect.poll(() => cropWindows(desktop)).toHaveLength(1);
  await expect
    .poll(() => inCropPage(operator, () => document.querySelector(".crop-root:not(.hidden) .crop-bar") !== null))
    .toBe(true);
}
