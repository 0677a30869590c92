// The choice on a frozen display, in fractions of the window, and the guides that its sides snap to.

import type { Field } from "./field";
import { bounds, isWhole, WHOLE, type Rect, type Region } from "./geometry";

/** A drag shorter than this, either way, is a click. */
export const MIN_DRAG = 8;
/** A side snaps to a guide nearer than this, in fractions of the display. */
export const SNAP = 0.004;
/** No side of a resized selection comes nearer its opposite than this. */
export const MIN_SIDE = 0.02;
export const DEFAULT_REGION: Rect = { x: 0.25, y: 0.25, width: 0.5, height: 0.5 };

/** What is selected: a region, or the whole display (null), with the scrollable element that it is, if any. */
export interface Selection {
  region: Rect | null;
  scrollArea?: string;
}

export type Side = "left" | "right" | "top" | "bottom";

/** The positions that each kind of side may snap to. */
export type Guides = Record<Side, number[]>;

/**
 * Rising edges serve left and top sides, falling edges right and bottom sides; the regions' edges and the display's
 * borders serve both of their axis. An edge of the pixels within one sample of a region's edge is that edge, whose
 * place the region knows exactly, so the region's alone is kept.
 */
export function guides(field: Field, regions: readonly Rect[]): Guides {
  const found: Guides = { left: [0], right: [1], top: [0], bottom: [1] };
  const xs = regions.flatMap((r) => [r.x, r.x + r.width]);
  const ys = regions.flatMap((r) => [r.y, r.y + r.height]);
  const known = (pos: number, exact: number[], sample: number) => exact.some((e) => Math.abs(e - pos) <= sample);
  for (const edge of field.verticals) {
    if (!known(edge.pos, xs, 1 / field.width)) found[edge.sign > 0 ? "left" : "right"].push(edge.pos);
  }
  for (const edge of field.horizontals) {
    if (!known(edge.pos, ys, 1 / field.height)) found[edge.sign > 0 ? "top" : "bottom"].push(edge.pos);
  }
  for (const side of ["left", "right"] as const) found[side].push(...xs);
  for (const side of ["top", "bottom"] as const) found[side].push(...ys);
  return found;
}

export interface Caught {
  value: number;
  /** The guide that caught the side, to be drawn; null when none did. */
  guide: number | null;
}

/** The nearest guide that the side may use, when it lies within the snapping distance. */
export function snap(value: number, side: Side, all: Guides): Caught {
  let best: number | null = null;
  for (const guide of all[side]) {
    const distance = Math.abs(guide - value);
    if (distance < SNAP && (best === null || distance < Math.abs(best - value))) best = guide;
  }
  return { value: best ?? value, guide: best };
}

export interface Snapped {
  rect: Rect;
  /** Guides that caught a side: vertical lines at these x, horizontal ones at these y. */
  xs: number[];
  ys: number[];
}

const clamp01 = (v: number) => Math.min(Math.max(v, 0), 1);

/** The rectangle between the press and the pointer, both in fractions; the side at the pointer snaps. */
export function dragRect(from: [number, number], to: [number, number], all: Guides): Snapped {
  const [fx, fy] = [clamp01(from[0]), clamp01(from[1])];
  const x = snap(clamp01(to[0]), to[0] >= fx ? "right" : "left", all);
  const y = snap(clamp01(to[1]), to[1] >= fy ? "bottom" : "top", all);
  return {
    rect: {
      x: Math.min(fx, x.value),
      y: Math.min(fy, y.value),
      width: Math.abs(x.value - fx),
      height: Math.abs(y.value - fy),
    },
    xs: x.guide === null ? [] : [x.guide],
    ys: y.guide === null ? [] : [y.guide],
  };
}

/** A drag in window pixels selects its rectangle from 8 by 8 pixels on; a shorter one is a click. */
export function isClick(from: [number, number], to: [number, number]): boolean {
  return Math.abs(to[0] - from[0]) < MIN_DRAG || Math.abs(to[1] - from[1]) < MIN_DRAG;
}

/**
 * A click selects the whole display, or, when it was already selected, goes back to the last region, else to the
 * offered "recent" one, else to the middle of the display.
 */
export function afterClick(current: Selection | null, last: Rect | null, recent: Rect | null): Selection {
  if (!current || current.region) return { region: null };
  return { region: { ...(last ?? recent ?? DEFAULT_REGION) } };
}

/** A selection that covers exactly the whole display is the whole display. */
export function asSelection(rect: Rect, scrollArea?: string): Selection {
  if (isWhole(rect)) return { region: null };
  return scrollArea ? { region: rect, scrollArea } : { region: rect };
}

/** The grips of a selection: its corners and sides, and its inside, which moves it. */
export type Grip = "n" | "s" | "e" | "w" | "ne" | "nw" | "se" | "sw" | "move";

/** The selection after its grip was pulled by (dx, dy) from where it started, in fractions. */
export function pull(start: Rect, grip: Grip, dx: number, dy: number, all: Guides): Snapped {
  if (grip === "move") return move(start, dx, dy, all);
  let [left, top, right, bottom] = [start.x, start.y, start.x + start.width, start.y + start.height];
  const xs: number[] = [];
  const ys: number[] = [];
  const moved = (value: number, side: Side, keep: number, out: number[]) => {
    const caught = snap(clamp01(value), side, all);
    if (caught.guide !== null) out.push(caught.guide);
    // A side keeps its distance from the opposite one.
    return side === "left" || side === "top"
      ? Math.min(caught.value, keep - MIN_SIDE)
      : Math.max(caught.value, keep + MIN_SIDE);
  };
  if (grip.includes("w")) left = Math.max(0, moved(left + dx, "left", right, xs));
  if (grip.includes("e")) right = Math.min(1, moved(right + dx, "right", left, xs));
  if (grip.includes("n")) top = Math.max(0, moved(top + dy, "top", bottom, ys));
  if (grip.includes("s")) bottom = Math.min(1, moved(bottom + dy, "bottom", top, ys));
  return { rect: { x: left, y: top, width: right - left, height: bottom - top }, xs, ys };
}

/** Moving shifts the rectangle by whichever of its two sides' catches is the smaller, kept on the display. */
function move(start: Rect, dx: number, dy: number, all: Guides): Snapped {
  const shift = (low: number, size: number, delta: number, lowSide: Side, highSide: Side) => {
    const wanted = Math.min(Math.max(low + delta, 0), 1 - size);
    const a = snap(wanted, lowSide, all);
    const b = snap(wanted + size, highSide, all);
    const catches = [
      a.guide === null ? null : { by: a.value - wanted, guide: a.guide },
      b.guide === null ? null : { by: b.value - (wanted + size), guide: b.guide },
    ].filter((c) => c !== null);
    catches.sort((p, q) => Math.abs(p.by) - Math.abs(q.by));
    const best = catches[0];
    return { low: wanted + (best?.by ?? 0), guide: best?.guide ?? null };
  };
  const x = shift(start.x, start.width, dx, "left", "right");
  const y = shift(start.y, start.height, dy, "top", "bottom");
  return {
    rect: { x: x.low, y: y.low, width: start.width, height: start.height },
    xs: x.guide === null ? [] : [x.guide],
    ys: y.guide === null ? [] : [y.guide],
  };
}

/** The region that selecting these tags gives: the one region, or the rectangle that bounds them all. */
export function tagSelection(picked: readonly Region[], scrollArea: (r: Region) => string | undefined): Selection {
  if (picked.length === 1) return asSelection(rectOf(picked[0]!), scrollArea(picked[0]!));
  return asSelection(bounds(picked) ?? WHOLE);
}

export const rectOf = ({ x, y, width, height }: Rect): Rect => ({ x, y, width, height });
