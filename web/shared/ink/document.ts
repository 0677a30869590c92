// A drawing as a document, which the host saves, autosaves and loads back: its shapes, each as its id and its fields,
// with every object's keys in ascending order. An image keeps its picture in its geometry, where the host finds it to
// store it apart.

import { readOp, type Fields, type Shape } from "./types";
import { shapeOf } from "./scene";

export const SCENE_FORMAT = "velnor/scene@1";

export interface SceneDocument {
  format: string;
  next: number;
  shapes: { id: string; fields: Fields }[];
}

/** The fields that make an element the shape it is. */
export function fieldsOf(shape: Shape): Fields {
  const fields: Fields = { type: shape.type, geometry: shape.geometry, z: shape.z, style: shape.style };
  if (shape.angle) fields.angle = shape.angle;
  if (shape.type === "text") fields.text = shape.text;
  if (shape.type === "image") fields.src = shape.src;
  if (shape.type === "counter") fields.n = shape.n;
  if (shape.attach) fields.attach = shape.attach;
  return fields;
}

export function sceneDocument(shapes: readonly Shape[], next: number): SceneDocument {
  const written = shapes.map((shape) => {
    const { src, ...fields } = fieldsOf(shape);
    if (shape.type === "image") fields.geometry = { ...(fields.geometry as object), src };
    return sortKeys({ id: shape.id, fields });
  });
  return { format: SCENE_FORMAT, next, shapes: written };
}

/** The shapes of a document that read, in its order; undefined for what is no document. Their ids are not kept. */
export function documentShapes(doc: unknown): Shape[] | undefined {
  if (!doc || typeof doc !== "object" || !Array.isArray((doc as { shapes?: unknown }).shapes)) return undefined;
  const shapes: Shape[] = [];
  for (const value of (doc as { shapes: unknown[] }).shapes) {
    const op = readOp({ kind: "set", id: "doc", fields: documentFields(value) });
    const fields = op && { ...op.fields, attach: op.fields.attach ?? undefined };
    const shape = fields && shapeOf({ id: "", style: {}, deleted: false, angle: 0, text: "", n: 0, ...fields });
    if (shape) shapes.push(shape);
  }
  return shapes;
}

/** A document shape's fields as an op carries them: an image's picture back out of its geometry. */
function documentFields(shape: unknown): unknown {
  if (!shape || typeof shape !== "object") return undefined;
  const fields = (shape as { fields?: unknown }).fields;
  if (!fields || typeof fields !== "object") return undefined;
  const { geometry } = fields as { geometry?: unknown };
  if ((fields as { type?: unknown }).type !== "image" || !geometry || typeof geometry !== "object") return fields;
  const { src, ...rest } = geometry as Record<string, unknown>;
  return { ...fields, geometry: rest, src };
}

/** The same value with every object's keys in ascending order, as documents are written. */
export function sortKeys<T>(value: T): T {
  if (Array.isArray(value)) return value.map(sortKeys) as T;
  if (!value || typeof value !== "object") return value;
  const sorted: Record<string, unknown> = {};
  for (const key of Object.keys(value).sort()) sorted[key] = sortKeys((value as Record<string, unknown>)[key]);
  return sorted as T;
}
