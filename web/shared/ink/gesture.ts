// What one press of the pointer is doing in the engine, and the shape that a drawing gesture has made so far.

import { round } from "./geometry";
import type { Box, Matrix, Shape, ShapeType, Style } from "./types";

export interface PointerInput {
  x: number;
  y: number;
  /** 0 to 1; a pointer that tells none counts as 0.5. */
  pressure?: number;
  /** Adds to the selection instead of replacing it. */
  shift?: boolean;
  /** The right button or the pen's barrel button: it erases. */
  secondary?: boolean;
}

export type Gesture =
  | DrawGesture
  | { kind: "erase"; ids: Set<string> }
  | { kind: "move"; ids: string[]; start: [number, number]; matrix: Matrix }
  | { kind: "marquee"; start: [number, number]; box: Box; additive: boolean };

/** A shape being drawn: a stroke's points are x, y and pressure, one after the other. */
export interface DrawGesture {
  kind: "draw";
  id: string;
  type: ShapeType;
  style: Style;
  start: [number, number];
  points: number[];
}

/** The tools that draw a shape, and the shape that each draws. */
const DRAWS: Record<string, ShapeType> = {
  pen: "stroke",
  highlighter: "stroke",
  arrow: "arrow",
  rect: "rect",
  ellipse: "ellipse",
  mosaic: "mosaic",
};
/** Samples closer than this to the last are dropped, in logical units. */
const MIN_STEP = 0.35;
const HIGHLIGHTER = { opacity: 0.35, widthFactor: 4 };

/** The shape that a tool draws, if it draws one. */
export const shapeDrawnBy = (tool: string): ShapeType | undefined => DRAWS[tool];

/** The style that a tool draws with: the highlighter's is wide and faint. */
export function strokeStyle(tool: string, style: Style): Style {
  if (tool !== "highlighter") return { ...style };
  return { ...style, opacity: HIGHLIGHTER.opacity, width: style.width * HIGHLIGHTER.widthFactor };
}

/** Adds a sample to the gesture's points; one too close to the last only raises its pressure. */
export function addSample(gesture: DrawGesture, { x, y, pressure }: PointerInput) {
  const p = gesture.points;
  const last = p.length - 3;
  if (p.length && Math.hypot(x - p[last]!, y - p[last + 1]!) < MIN_STEP) {
    p[last + 2] = Math.max(p[last + 2]!, pressure ?? 0.5);
    return;
  }
  p.push(round(x), round(y), round(Math.min(Math.max(pressure ?? 0.5, 0), 1)));
}

/** The shape that the gesture has drawn so far. */
export function drawnShape(gesture: DrawGesture): Shape | undefined {
  const { id, type, style, start, points } = gesture;
  const end: [number, number] = points.length ? [points[points.length - 3]!, points[points.length - 2]!] : start;
  const common = { id, z: Infinity, style, angle: 0 };
  switch (type) {
    case "stroke":
      return points.length ? { ...common, type, geometry: { points: [...points] } } : undefined;
    case "arrow":
      return { ...common, type, geometry: { from: [round(start[0]), round(start[1])], to: end } };
    default: {
      const [x, y] = [Math.min(start[0], end[0]), Math.min(start[1], end[1])];
      const geometry = {
        x: round(x),
        y: round(y),
        w: round(Math.abs(end[0] - start[0])),
        h: round(Math.abs(end[1] - start[1])),
      };
      return { ...common, type: type as "rect", geometry };
    }
  }
}
