// The choice on a frozen display, in fractions of the window: pure, so that the page's rules can be tested alone.

export interface Region {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A drag shorter than this, either way, is a click. */
export const MIN_DRAG = 8;

/** The rectangle between two points of a window, as fractions of it; null for a drag that is a click. */
export function dragRegion(from: [number, number], to: [number, number], size: [number, number]): Region | null {
  const [w, h] = size;
  if (w <= 0 || h <= 0) return null;
  const clamp = (v: number, max: number) => Math.min(Math.max(v, 0), max);
  const x0 = clamp(Math.min(from[0], to[0]), w);
  const x1 = clamp(Math.max(from[0], to[0]), w);
  const y0 = clamp(Math.min(from[1], to[1]), h);
  const y1 = clamp(Math.max(from[1], to[1]), h);
  if (x1 - x0 < MIN_DRAG || y1 - y0 < MIN_DRAG) return null;
  return { x: x0 / w, y: y0 / h, width: (x1 - x0) / w, height: (y1 - y0) / h };
}

/** A region that covers the whole display is the whole display, which the host is sent as no region at all. */
export function asFinished(region: Region | null): Region | null {
  if (!region) return null;
  const whole = region.x === 0 && region.y === 0 && region.width === 1 && region.height === 1;
  return whole ? null : region;
}
