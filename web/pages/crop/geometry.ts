// Rectangles in fractions of a display, and the list of regions that a crop window offers.

import type { Rect } from "../../shared/rect";

export type { Rect };

/** A ready-made region: offered by the host, pushed once the display's elements are read, or found in its pixels. */
export interface Region extends Rect {
  id: string;
  kind: "window" | "saved" | "recent" | "original" | "element" | "detected";
  app: string;
  title?: string;
  role?: string;
  scrolls?: boolean;
}

export const WHOLE: Rect = { x: 0, y: 0, width: 1, height: 1 };

export function intersectionOverUnion(a: Rect, b: Rect): number {
  const w = Math.min(a.x + a.width, b.x + b.width) - Math.max(a.x, b.x);
  const h = Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y);
  if (w <= 0 || h <= 0) return 0;
  const common = w * h;
  const union = a.width * a.height + b.width * b.height - common;
  return union > 0 ? common / union : 0;
}

/** Two rectangles that overlap this much are one. */
export const SAME = 0.9;

export const sameRegion = (a: Rect, b: Rect) => intersectionOverUnion(a, b) > SAME;

/** The regions in the order shown: offered, then pushed, then detected, each only when not one already listed. */
export function regionList(...groups: readonly (readonly Region[])[]): Region[] {
  const list: Region[] = [];
  for (const region of groups.flat()) {
    if (!list.some((shown) => sameRegion(shown, region))) list.push(region);
  }
  return list;
}

/** The rectangle that two corners span, whichever way round they are. */
export function spanning(from: readonly [number, number], to: readonly [number, number]): Rect {
  const [x0, x1] = [Math.min(from[0], to[0]), Math.max(from[0], to[0])];
  const [y0, y1] = [Math.min(from[1], to[1]), Math.max(from[1], to[1])];
  return { x: x0, y: y0, width: x1 - x0, height: y1 - y0 };
}

export function bounds(rects: readonly Rect[]): Rect | null {
  if (!rects.length) return null;
  const x0 = Math.min(...rects.map((r) => r.x));
  const y0 = Math.min(...rects.map((r) => r.y));
  const x1 = Math.max(...rects.map((r) => r.x + r.width));
  const y1 = Math.max(...rects.map((r) => r.y + r.height));
  return { x: x0, y: y0, width: x1 - x0, height: y1 - y0 };
}

export const isWhole = (r: Rect) => r.x === 0 && r.y === 0 && r.width === 1 && r.height === 1;

export const contains = (r: Rect, x: number, y: number) =>
  x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height;

export const intersects = (a: Rect, b: Rect) =>
  a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

/** A single scrollable element carries its id as the selection's scroll area. */
export function scrollArea(region: Region): string | undefined {
  const scrollable =
    region.kind === "element" && region.scrolls && ["AXScrollArea", "AXWebArea"].includes(region.role ?? "");
  return scrollable ? region.id : undefined;
}
