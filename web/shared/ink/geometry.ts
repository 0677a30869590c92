// Bounds, hit tests and transforms of shapes, in logical units.

import type { Box, Matrix, Point, Shape } from "./types";

export const IDENTITY: Matrix = [1, 0, 0, 1, 0, 0];

export function translation(dx: number, dy: number): Matrix {
  return [1, 0, 0, 1, dx, dy];
}

export function apply(m: Matrix, [x, y]: Point): Point {
  return [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]];
}

/** The size of a text, which the page can measure better than this guess. */
export type MeasureText = (text: string, fontSize: number) => { width: number; height: number };

export const guessTextSize: MeasureText = (text, fontSize) => {
  const lines = text.split("\n");
  const longest = Math.max(1, ...lines.map((line) => [...line].length));
  return { width: longest * fontSize * 0.56, height: lines.length * fontSize * 1.25 };
};

export const COUNTER_RADIUS = (fontSize: number) => Math.max(10, fontSize * 0.7);

/** Where the shape lies, before its angle and without its line's width. */
export function shapeBox(shape: Shape, measure: MeasureText = guessTextSize): Box {
  switch (shape.type) {
    case "stroke": {
      const p = shape.geometry.points;
      let [minX, minY, maxX, maxY] = [Infinity, Infinity, -Infinity, -Infinity];
      for (let i = 0; i < p.length; i += 3) {
        minX = Math.min(minX, p[i]!);
        maxX = Math.max(maxX, p[i]!);
        minY = Math.min(minY, p[i + 1]!);
        maxY = Math.max(maxY, p[i + 1]!);
      }
      return [minX, minY, maxX - minX, maxY - minY];
    }
    case "arrow": {
      const { from, to, via } = shape.geometry;
      const xs = [from[0], to[0], ...(via ? [via[0]] : [])];
      const ys = [from[1], to[1], ...(via ? [via[1]] : [])];
      const [minX, minY] = [Math.min(...xs), Math.min(...ys)];
      return [minX, minY, Math.max(...xs) - minX, Math.max(...ys) - minY];
    }
    case "text": {
      const { width, height } = measure(shape.text || " ", shape.style.fontSize);
      return [shape.geometry.x, shape.geometry.y, width, height];
    }
    case "counter": {
      const r = COUNTER_RADIUS(shape.style.fontSize);
      return [shape.geometry.x - r, shape.geometry.y - r, 2 * r, 2 * r];
    }
    default: {
      const { x, y, w, h } = shape.geometry;
      return [x, y, w, h];
    }
  }
}

export function widen([x, y, w, h]: Box, by: number): Box {
  return [x - by, y - by, w + 2 * by, h + 2 * by];
}

export function centre([x, y, w, h]: Box): Point {
  return [x + w / 2, y + h / 2];
}

/** The four corners of the shape's box, turned by its angle. */
export function corners(shape: Shape, measure?: MeasureText): Point[] {
  const box = shapeBox(shape, measure);
  const [x, y, w, h] = box;
  const points: Point[] = [
    [x, y],
    [x + w, y],
    [x + w, y + h],
    [x, y + h],
  ];
  if (!shape.angle) return points;
  const [cx, cy] = centre(box);
  const [cos, sin] = [Math.cos((shape.angle * Math.PI) / 180), Math.sin((shape.angle * Math.PI) / 180)];
  return points.map(([px, py]) => [cx + (px - cx) * cos - (py - cy) * sin, cy + (px - cx) * sin + (py - cy) * cos]);
}

function distanceToSegment([px, py]: Point, [ax, ay]: Point, [bx, by]: Point): number {
  const [dx, dy] = [bx - ax, by - ay];
  const length = dx * dx + dy * dy;
  const t = length === 0 ? 0 : Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / length));
  return Math.hypot(px - (ax + t * dx), py - (ay + t * dy));
}

/** Whether a point within `slop` units touches the shape. */
export function hits(shape: Shape, at: Point, slop: number, measure?: MeasureText): boolean {
  // Undo the angle, so that the tests below are axis-aligned.
  let p = at;
  if (shape.angle) {
    const [cx, cy] = centre(shapeBox(shape, measure));
    const a = (-shape.angle * Math.PI) / 180;
    const [dx, dy] = [at[0] - cx, at[1] - cy];
    p = [cx + dx * Math.cos(a) - dy * Math.sin(a), cy + dx * Math.sin(a) + dy * Math.cos(a)];
  }
  const reach = slop + shape.style.width / 2;
  switch (shape.type) {
    case "stroke": {
      const q = shape.geometry.points;
      if (q.length === 3) return Math.hypot(p[0] - q[0]!, p[1] - q[1]!) <= reach;
      for (let i = 3; i < q.length; i += 3) {
        if (distanceToSegment(p, [q[i - 3]!, q[i - 2]!], [q[i]!, q[i + 1]!]) <= reach) return true;
      }
      return false;
    }
    case "arrow": {
      const { from, to, via } = shape.geometry;
      return via
        ? distanceToSegment(p, from, via) <= reach || distanceToSegment(p, via, to) <= reach
        : distanceToSegment(p, from, to) <= reach;
    }
    case "rect":
    case "ellipse": {
      const [x, y, w, h] = shapeBox(shape, measure);
      if (shape.style.fill) return p[0] >= x - slop && p[0] <= x + w + slop && p[1] >= y - slop && p[1] <= y + h + slop;
      if (shape.type === "rect") {
        const edges: Point[] = [
          [x, y],
          [x + w, y],
          [x + w, y + h],
          [x, y + h],
        ];
        return edges.some((a, i) => distanceToSegment(p, a, edges[(i + 1) % 4]!) <= reach);
      }
      const [cx, cy, rx, ry] = [x + w / 2, y + h / 2, Math.max(w / 2, 0.01), Math.max(h / 2, 0.01)];
      const r = Math.hypot((p[0] - cx) / rx, (p[1] - cy) / ry);
      return Math.abs(r - 1) * Math.min(rx, ry) <= reach;
    }
    default: {
      const [x, y, w, h] = shapeBox(shape, measure);
      return p[0] >= x - slop && p[0] <= x + w + slop && p[1] >= y - slop && p[1] <= y + h + slop;
    }
  }
}

export function boxesMeet([ax, ay, aw, ah]: Box, [bx, by, bw, bh]: Box): boolean {
  return ax <= bx + bw && bx <= ax + aw && ay <= by + bh && by <= ay + ah;
}

/** The geometry moved by the matrix. Boxes stay upright, so only moves and scales keep their shape exactly. */
export function transformGeometry(shape: Shape, m: Matrix): Shape["geometry"] {
  const g = shape.geometry;
  switch (shape.type) {
    case "stroke": {
      const points = [...(g as { points: number[] }).points];
      for (let i = 0; i < points.length; i += 3) {
        [points[i], points[i + 1]] = apply(m, [points[i]!, points[i + 1]!]);
      }
      return { points };
    }
    case "arrow": {
      const { from, to, via } = shape.geometry;
      return via
        ? { from: apply(m, from), to: apply(m, to), via: apply(m, via) }
        : { from: apply(m, from), to: apply(m, to) };
    }
    case "text":
    case "counter": {
      const [x, y] = apply(m, [shape.geometry.x, shape.geometry.y]);
      return { x, y };
    }
    default: {
      const { x, y, w, h } = shape.geometry;
      const [a, b] = [apply(m, [x, y]), apply(m, [x + w, y + h])];
      return { x: Math.min(a[0], b[0]), y: Math.min(a[1], b[1]), w: Math.abs(b[0] - a[0]), h: Math.abs(b[1] - a[1]) };
    }
  }
}

/** Rounds what goes on the wire: a hundredth of a unit is far below a pixel. */
export function round(value: number): number {
  return Math.round(value * 100) / 100;
}

/** The geometry with each of its numbers rounded as `round` does. */
export function roundGeometry(geometry: Shape["geometry"]): Shape["geometry"] {
  return JSON.parse(JSON.stringify(geometry), (_, value) => (typeof value === "number" ? round(value) : value));
}
