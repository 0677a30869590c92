// A picture opened for editing: what the host hands over, what the page sends back when it saves or parks the edit,
// and the rules between the two. Rectangles are fractions of the retained frame unless a name says otherwise.

import { command } from "../host/bridge";
import type { SpriteInfo } from "../host/api/pointer";
import type { CodeSource } from "../../shared/code-sheet";
import type { Annotation, Mosaic } from "../../shared/ink/annotations";
import type { Rect } from "../../shared/rect";

export type { Rect };

export interface Region extends Rect {
  id: string;
  kind: "window" | "saved" | "recent" | "original" | "element";
  app: string;
  title?: string | null;
  role?: string | null;
}

export interface TextLine {
  id: string;
  text: string;
  /** [x, y, width, height] in pixels of the frame. */
  bbox: [number, number, number, number];
}

export interface CaptureEdit {
  sourcePath: string;
  sourceVersion: number;
  width: number;
  height: number;
  scale: number;
  kind: string;
  sourceId: string;
  origin: Rect | null;
  crop: Rect | null;
  scene: unknown;
  annotationsOff: boolean;
  cursor: PointerMark | null;
  code: CodeSource | null;
  ocr: { engine: string; lines: TextLine[] } | null;
  ax: unknown;
  originScene: unknown;
  originShapes: number;
  draft: boolean;
  regions: Region[];
  raster: unknown;
  background: string | null;
  unsaved: boolean;
}

export interface Submission {
  crop: Rect | null;
  scene: unknown;
  ink: string | null;
  annotations: Annotation[];
  mosaics: Mosaic[];
  annotationsOff: boolean;
  cursor: PointerMark | null;
  background: string | null;
  /** A code sheet typeset again: its new source, and the sheet drawn from it as a PNG data URL. */
  code?: CodeSource;
  sheet?: string;
}

export const openEdit = command<{ captureId: string }, CaptureEdit | null>("capture_edit_open");
export const saveEdit = command<{ captureId: string; submission: Submission }, null>("capture_edit_save");
export const saveDraft = command<{ captureId: string; submission: Submission }, null>("capture_edit_save_draft");
export const discardDraft = command<{ captureId: string }, null>("capture_edit_discard_draft");
export const copyCapture = command<{ captureId: string }, null>("captures_copy_capture");
export const downloadCapture = command<{ captureId: string }, string>("captures_download_capture");
export const readText = command<{ captureId: string }, { engine: string; lines: TextLine[] }>("capture_ocr");
export const writeClipboard = command<{ text: string }, null>("write_clipboard");
/** The clipboard's picture as a PNG data URL, and its text; either may be null. */
export const readClipboard = command<void, { image: string | null; text: string | null }>("read_clipboard");

/** A pasted picture fits this share of the capture's width and height, and is never shown larger than it is. */
const PASTE_FIT = 0.5;

/**
 * Where a picture of `picture` pixels goes when it is pasted onto a capture `across` units wide of `pixels` pixels: in
 * the middle, at its own size in the capture's pixels unless that is more than half the capture either way.
 */
export function pastedPlace(
  picture: { width: number; height: number },
  pixels: { width: number; height: number },
  across: number,
): { x: number; y: number; w: number; h: number } {
  const unitsPerPixel = across / pixels.width;
  const down = pixels.height * unitsPerPixel;
  const k = Math.min(unitsPerPixel, (across * PASTE_FIT) / picture.width, (down * PASTE_FIT) / picture.height);
  const [w, h] = [picture.width * k, picture.height * k];
  return { x: (across - w) / 2, y: (down - h) / 2, w, h };
}

/** Sheets a canvas may have. */
export const BACKGROUNDS = ["#ffffff", "#f4f1ea", "#1d2029", "#000000"];

/** The retained frame, as the page may load it: the library's files are served below its folder. */
export function sourceUrl(edit: CaptureEdit): string | null {
  const at = edit.sourcePath.lastIndexOf("/.sources/");
  if (at < 0) return null;
  const name = edit.sourcePath.slice(at + "/.sources/".length);
  return `velnor-media://files/.sources/${encodeURIComponent(name)}?v=${edit.sourceVersion}`;
}

/** Logical units across the frame: 1000 for a display, one to 1.28 points for a window. */
export function unitsAcross(edit: Pick<CaptureEdit, "kind" | "width" | "scale">): number {
  return edit.kind === "window" ? edit.width / (Math.max(edit.scale, 0.01) * 1.28) : 1000;
}

const clamp01 = (value: number) => Math.min(Math.max(value, 0), 1);

/** A rectangle kept inside the frame, with its corners in either order; none when it has no area left. */
export function normalised(rect: Rect): Rect | null {
  const x0 = clamp01(Math.min(rect.x, rect.x + rect.width));
  const x1 = clamp01(Math.max(rect.x, rect.x + rect.width));
  const y0 = clamp01(Math.min(rect.y, rect.y + rect.height));
  const y1 = clamp01(Math.max(rect.y, rect.y + rect.height));
  return x1 - x0 > 1e-4 && y1 - y0 > 1e-4 ? { x: x0, y: y0, width: x1 - x0, height: y1 - y0 } : null;
}

/** The whole frame is no crop at all. */
export function cropOrNone(rect: Rect | null): Rect | null {
  const crop = rect && normalised(rect);
  if (!crop) return null;
  const whole = crop.x < 1e-4 && crop.y < 1e-4 && crop.width > 1 - 1e-4 && crop.height > 1 - 1e-4;
  return whole ? null : crop;
}

/** The crop's size in pixels of the frame, as the host rounds it. */
export function cropPixels(crop: Rect | null, width: number, height: number): { width: number; height: number } {
  if (!crop) return { width, height };
  const round = (value: number) => Math.sign(value) * Math.round(Math.abs(value));
  const w = round(clamp01(crop.x + crop.width) * width) - round(clamp01(crop.x) * width);
  const h = round(clamp01(crop.y + crop.height) * height) - round(clamp01(crop.y) * height);
  return w > 0 && h > 0 ? { width: w, height: h } : { width, height };
}

/** Moves one edge or corner of a crop, or the whole crop, by a distance in fractions; kept inside the frame. */
export type Handle = "move" | "n" | "s" | "e" | "w" | "ne" | "nw" | "se" | "sw";

export function dragCrop(start: Rect, handle: Handle, dx: number, dy: number): Rect {
  if (handle === "move") {
    return {
      ...start,
      x: Math.min(Math.max(start.x + dx, 0), 1 - start.width),
      y: Math.min(Math.max(start.y + dy, 0), 1 - start.height),
    };
  }
  let [x0, y0, x1, y1] = [start.x, start.y, start.x + start.width, start.y + start.height];
  if (handle.includes("w")) x0 += dx;
  if (handle.includes("e")) x1 += dx;
  if (handle.includes("n")) y0 += dy;
  if (handle.includes("s")) y1 += dy;
  return normalised({ x: x0, y: y0, width: x1 - x0, height: y1 - y0 }) ?? start;
}

/** Whether the page's state differs from what was opened: what a close should not lose. */
export function fingerprint(parts: {
  crop: Rect | null;
  scene: unknown;
  annotationsOff: boolean;
  background: string | null;
  pointer?: PointerStyle | null;
  code?: CodeSource | null;
}): string {
  const round = (rect: Rect | null) =>
    rect && [rect.x, rect.y, rect.width, rect.height].map((value) => Math.round(value * 10000));
  const pointer = parts.pointer && styleOf(parts.pointer);
  const style = pointer && [pointer.off, pointer.texture, pointer.size, pointer.opacity];
  const code = parts.code && [parts.code.text, parts.code.lang, parts.code.theme, parts.code.filename];
  return JSON.stringify([round(parts.crop), parts.scene, parts.annotationsOff, parts.background, style, code]);
}

/** Where the pointer was in the frame, and how the host draws it there when it saves. */
export interface PointerMark extends PointerStyle {
  /** The hot spot, in pixels of the frame. */
  at: [number, number];
  cursor?: string;
  shapeName?: string;
  shapeScale?: number;
}

export interface PointerStyle {
  off: boolean;
  texture: string;
  size: number;
  opacity: number;
}

const clampTo = (value: number, low: number, high: number) =>
  Number.isFinite(value) ? Math.min(Math.max(value, low), high) : low;

/** The style as the host draws it: a size of 0.5 to 4 and an opacity of 0.05 to 1. */
export function styleOf(mark: Partial<PointerStyle>): PointerStyle {
  return {
    off: mark.off === true,
    texture: typeof mark.texture === "string" ? mark.texture : "captured",
    size: clampTo(mark.size ?? 1, 0.5, 4),
    opacity: clampTo(mark.opacity ?? 1, 0.05, 1),
  };
}

/** Whether the host draws the pointer into the picture: the live arrowhead never goes into a capture. */
export const drawsPointer = (style: PointerStyle) => !style.off && style.texture !== "arrowhead";

/**
 * Where the host puts a pointer's picture into the frame, in its pixels: a drawn shape is measured in nominal pointer
 * heights of 20 points, and the system's own picture in its points, times the system's pointer scale when it had one.
 */
export function pointerBox(
  mark: PointerMark,
  sprite: SpriteInfo,
  scale: number,
): { x: number; y: number; width: number; height: number } {
  const { size } = styleOf(mark);
  const shapeScale = mark.shapeScale;
  const k =
    sprite.captured && shapeScale && Number.isFinite(shapeScale) && shapeScale > 0.05 ? size * shapeScale : size;
  const perNominal = Math.max(Number.isFinite(scale) ? scale : 0.1, 0.1) * 20 * k;
  const width = sprite.box[0] * perNominal;
  const height = sprite.box[1] * perNominal;
  return { x: mark.at[0] - sprite.hotspot[0] * width, y: mark.at[1] - sprite.hotspot[1] * height, width, height };
}

/** What a save sends of a code sheet: its new source and sheet when the code was changed, else neither. */
export function retypeset(
  opened: CodeSource | null,
  edited: CodeSource | null,
  render: (code: CodeSource) => string,
): { code: CodeSource; sheet: string } | Record<string, never> {
  if (!opened || !edited) return {};
  const same = (["text", "lang", "theme", "filename"] as const).every((key) => opened[key] === edited[key]);
  return same ? {} : { code: edited, sheet: render(edited) };
}

/** The frame's brightness, a byte a cell, rows top to bottom: what crop edges snap to. */
export interface Luma {
  width: number;
  height: number;
  cells: Uint8Array;
}

export function readRaster(raster: unknown): Luma | null {
  if (!raster || typeof raster !== "object") return null;
  const { width, height, luma } = raster as { width?: unknown; height?: unknown; luma?: unknown };
  if (typeof width !== "number" || typeof height !== "number" || typeof luma !== "string") return null;
  const bytes = Uint8Array.from(atob(luma), (char) => char.charCodeAt(0));
  return bytes.length >= width * height && width > 1 && height > 1 ? { width, height, cells: bytes } : null;
}

/** How far, in cells, an edge looks for a line of the picture to rest on. */
const SNAP_CELLS = 2;
/** The mean step in brightness across a line that makes it one. */
const SNAP_STEP = 24;

/**
 * A vertical edge ("x") or a horizontal one ("y") at a fraction of the frame, moved onto the strongest line of the
 * picture within reach along the part `from`..`to` of the other axis; unchanged when no line is strong enough.
 */
export function snapEdge(luma: Luma, axis: "x" | "y", at: number, from: number, to: number): number {
  const [across, along] = axis === "x" ? [luma.width, luma.height] : [luma.height, luma.width];
  const cell = (a: number, b: number) => luma.cells[axis === "x" ? b * luma.width + a : a * luma.width + b]!;
  const [b0, b1] = [Math.max(0, Math.floor(from * along)), Math.min(along, Math.ceil(to * along))];
  if (b1 - b0 < 2) return at;
  const centre = Math.round(at * across);
  let best = { line: centre, step: 0 };
  for (let line = Math.max(1, centre - SNAP_CELLS); line <= Math.min(across - 1, centre + SNAP_CELLS); line++) {
    let sum = 0;
    for (let b = b0; b < b1; b++) sum += Math.abs(cell(line, b) - cell(line - 1, b));
    const step = sum / (b1 - b0);
    if (step > best.step) best = { line, step };
  }
  return best.step >= SNAP_STEP ? best.line / across : at;
}
