// The drawing as a capture reads it: each shape as an annotation in logical units, and the mosaic regions.

import type { Ink } from "./engine";
import { corners, shapeBox, widen, type MeasureText } from "./geometry";
import type { Box, Point, Shape } from "./types";

export type Annotation = Record<string, unknown> & { type: string; id: string; order: number };

export interface Mosaic {
  id: string;
  quad: Point[];
  cell: number;
  effect: string;
  scrim?: number;
  color?: string;
}

const round3 = (value: number) => Math.round(value * 1000) / 1000;

/** The box of a stroke that closes on itself, which a capture may fill or point at; null for any other. */
export function enclosedBox(shape: Shape): Box | null {
  if (shape.type !== "stroke") return null;
  const p = shape.geometry.points;
  if (p.length / 3 < 8) return null;
  const box = shapeBox(shape);
  if (box[2] < 8 || box[3] < 8) return null;
  const gap = Math.hypot(p[0]! - p[p.length - 3]!, p[1]! - p[p.length - 2]!);
  return gap <= Math.max(16, 0.15 * Math.hypot(box[2], box[3])) ? box : null;
}

function annotationOf(shape: Shape, measure: MeasureText): Omit<Annotation, "id" | "order"> {
  const box = shapeBox(shape, measure);
  const bbox = shape.type === "stroke" ? widen(box, shape.style.width / 2) : box;
  const angle = shape.angle ? { angle: round3(shape.angle) } : {};
  const { color } = shape.style;
  switch (shape.type) {
    case "stroke":
      return { type: "freehand", bbox, enclosedBbox: enclosedBox(shape), color, ...angle };
    case "arrow": {
      const { from, to, via } = shape.geometry;
      const { tail, head, mid } = shape.style;
      return {
        type: "arrow",
        from,
        to,
        color,
        ...(via ? { via } : {}),
        ...(tail !== "none" || head !== "arrow" || mid !== "none" ? { tail, head, mid } : {}),
        ...angle,
      };
    }
    case "rect":
    case "ellipse":
      return { type: "shape", shape: shape.type, bbox, color, ...angle };
    case "text":
      return { type: "text", bbox, content: shape.text, ...angle };
    case "image":
      return { type: "image", bbox, src: shape.src, ...angle };
    case "mosaic": {
      const { cell, effect, scrim } = shape.style;
      return {
        type: "mosaic",
        bbox,
        cell,
        ...(effect !== "mosaic" ? { effect } : {}),
        ...(scrim > 0 ? { scrim, color } : {}),
        ...angle,
      };
    }
    case "counter":
      return { type: "text", bbox, content: String(shape.n), ...angle };
  }
}

/** Annotations in the order the shapes were made, each named by its place in that order, counted from 1. */
export function sceneAnnotations(ink: Ink): { annotations: Annotation[]; mosaics: Mosaic[]; next: number } {
  // As they are seen: attached ones where their elements are now.
  const shapes = ink.placedShapes();
  const drawOrder = new Map(shapes.map((shape, index) => [shape.id, index]));
  const byId = new Map(shapes.map((shape) => [shape.id, shape]));
  const annotations: Annotation[] = [];
  const mosaics: Mosaic[] = [];
  let made = 0;
  for (const id of ink.scene.elements().keys()) {
    made++;
    const shape = byId.get(id);
    if (!shape) continue;
    const name = `a${made}`;
    annotations.push({ id: name, order: drawOrder.get(id)!, ...annotationOf(shape, ink.measure) } as Annotation);
    if (shape.type === "mosaic") {
      const { cell, effect, scrim, color } = shape.style;
      mosaics.push({
        id: name,
        quad: corners(shape, ink.measure),
        cell,
        effect,
        ...(scrim > 0 ? { scrim, color } : {}),
      });
    }
  }
  return { annotations, mosaics, next: made + 1 };
}
