// The drawing's vocabulary, and the reading of it from peers, whose data is never trusted: every number is checked,
// colours are matched against a pattern, text is kept as text and images are accepted only as data: URLs.

export type Point = [x: number, y: number];
/** x, y, width, height. */
export type Box = [x: number, y: number, w: number, h: number];

export type ShapeType = "stroke" | "arrow" | "rect" | "ellipse" | "text" | "image" | "mosaic" | "counter";
export const SHAPE_TYPES: readonly ShapeType[] = [
  "stroke",
  "arrow",
  "rect",
  "ellipse",
  "text",
  "image",
  "mosaic",
  "counter",
];

export type ArrowEnd = "none" | "arrow" | "dot" | "bar";
export type MosaicEffect = "mosaic" | "blur";

export interface Style {
  color: string;
  /** Line width, in logical units. */
  width: number;
  opacity: number;
  /** Rectangles and ellipses are filled with the colour. */
  fill: boolean;
  fontSize: number;
  tail: ArrowEnd;
  head: ArrowEnd;
  mid: ArrowEnd;
  cell: number;
  effect: MosaicEffect;
  scrim: number;
}

export const DEFAULT_STYLE: Style = {
  color: "#ff3b30",
  width: 3,
  opacity: 1,
  fill: false,
  fontSize: 24,
  tail: "none",
  head: "arrow",
  mid: "none",
  cell: 12,
  effect: "mosaic",
  scrim: 0,
};

/** A stroke's samples, flat: x, y, pressure, x, y, pressure… */
export interface StrokeGeometry {
  points: number[];
}
export interface ArrowGeometry {
  from: Point;
  to: Point;
  via?: Point;
}
/** Rectangles, ellipses, images and mosaics. */
export interface BoxGeometry {
  x: number;
  y: number;
  w: number;
  h: number;
}
/** Text (its top-left corner) and counters (their centre). */
export interface AnchorGeometry {
  x: number;
  y: number;
}

/** A shape that follows an element of another application. */
export interface Attachment {
  /** The element's target id, as the host names it. */
  target: string;
  /** Where the element stood when the shape was attached: points from the source's top-left corner. */
  at: Box;
}

interface Common {
  id: string;
  z: number;
  style: Style;
  /** Degrees, clockwise, about the centre of the shape's bounds. */
  angle: number;
  attach?: Attachment;
  /** Where an attached shape may show now: the visible parts of its element's window, in logical units. Not stored. */
  clip?: Box[];
}
export type Shape = Common &
  (
    | { type: "stroke"; geometry: StrokeGeometry }
    | { type: "arrow"; geometry: ArrowGeometry }
    | { type: "rect" | "ellipse" | "mosaic"; geometry: BoxGeometry }
    | { type: "image"; geometry: BoxGeometry; src: string }
    | { type: "text"; geometry: AnchorGeometry; text: string }
    | { type: "counter"; geometry: AnchorGeometry; n: number }
  );

/** What an op may set on an element. Members that are absent stay as they were. */
export interface Fields {
  type?: ShapeType;
  geometry?: unknown;
  z?: number;
  style?: Partial<Style>;
  deleted?: boolean;
  angle?: number;
  text?: string;
  src?: string;
  n?: number;
  /** Null lets go of the element. */
  attach?: Attachment | null;
}

/** One committed change. Ops of another kind are somebody else's business, and are ignored. */
export interface Op {
  kind: "set";
  id: string;
  by: string;
  seq: number;
  fields: Fields;
}

/** A shape that is still being drawn, or null when its drawing ended without it. */
export interface ProvisionalFrame {
  by: string;
  id: string;
  shape: { type: ShapeType; geometry: unknown; style: Partial<Style>; text?: string; n?: number } | null;
}

/** Shapes being moved: the matrix [a, b, c, d, e, f] maps (x, y) to (a·x + c·y + e, b·x + d·y + f). */
export interface TransformFrame {
  by: string;
  ids: string[];
  matrix: Matrix | null;
}
export type Matrix = [number, number, number, number, number, number];

export interface RemoteCursor {
  x: number;
  y: number;
  kind: string | null;
  down: boolean;
  color: string | null;
  pressure: number | null;
}

const MAX_TEXT = 10_000;
const MAX_POINTS = 30_000;
const MAX_ID = 80;
const LIMIT = 1e6;

export const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** A finite number within a sane range, or undefined. */
export function num(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) && Math.abs(value) <= LIMIT ? value : undefined;
}

export function text(value: unknown, limit = MAX_TEXT): string | undefined {
  return typeof value === "string" ? value.slice(0, limit) : undefined;
}

export function id(value: unknown): string | undefined {
  return typeof value === "string" && value.length > 0 && value.length <= MAX_ID ? value : undefined;
}

const COLOR =
  /^(#[0-9a-f]{3,8}|rgba?\(\s*[0-9.]+%?\s*,\s*[0-9.]+%?\s*,\s*[0-9.]+%?\s*(,\s*[0-9.]+%?\s*)?\)|[a-z]{3,20})$/i;

/** A colour that a canvas takes as it stands, and nothing else. */
export function color(value: unknown): string | undefined {
  return typeof value === "string" && COLOR.test(value) ? value : undefined;
}

const IMAGE_URL = /^data:image\/(png|jpeg|gif|webp);base64,[A-Za-z0-9+/]+=*$/;

/** Images come only inline, so that a peer can make the page fetch nothing. */
export function imageSource(value: unknown): string | undefined {
  return typeof value === "string" && IMAGE_URL.test(value) ? value : undefined;
}

function oneOf<T extends string>(value: unknown, allowed: readonly T[]): T | undefined {
  return allowed.includes(value as T) ? (value as T) : undefined;
}

export function point(value: unknown): Point | undefined {
  if (!Array.isArray(value) || value.length !== 2) return undefined;
  const [x, y] = [num(value[0]), num(value[1])];
  return x === undefined || y === undefined ? undefined : [x, y];
}

/** The style members that read; the others are left out. */
export function readStyle(value: unknown): Partial<Style> {
  if (!isObject(value)) return {};
  const style: Partial<Style> = {};
  const c = color(value.color);
  if (c) style.color = c;
  const width = num(value.width);
  if (width !== undefined && width > 0) style.width = Math.min(width, 500);
  const opacity = num(value.opacity);
  if (opacity !== undefined) style.opacity = Math.min(Math.max(opacity, 0), 1);
  if (typeof value.fill === "boolean") style.fill = value.fill;
  const fontSize = num(value.fontSize);
  if (fontSize !== undefined && fontSize > 0) style.fontSize = Math.min(fontSize, 1000);
  const ends = ["none", "arrow", "dot", "bar"] as const;
  for (const end of ["tail", "head", "mid"] as const) {
    const kind = oneOf(value[end], ends);
    if (kind) style[end] = kind;
  }
  const cell = num(value.cell);
  if (cell !== undefined && cell > 0) style.cell = Math.min(cell, 500);
  const effect = oneOf(value.effect, ["mosaic", "blur"] as const);
  if (effect) style.effect = effect;
  const scrim = num(value.scrim);
  if (scrim !== undefined) style.scrim = Math.min(Math.max(scrim, 0), 1);
  return style;
}

/** The geometry of a shape of that type, or undefined when the value isn't one. */
export function readGeometry(type: ShapeType, value: unknown): Shape["geometry"] | undefined {
  if (!isObject(value)) return undefined;
  switch (type) {
    case "stroke": {
      const points = value.points;
      if (!Array.isArray(points) || points.length < 3 || points.length > 3 * MAX_POINTS) return undefined;
      const read: number[] = [];
      for (let i = 0; i + 2 < points.length; i += 3) {
        const [x, y, p] = [num(points[i]), num(points[i + 1]), num(points[i + 2])];
        if (x === undefined || y === undefined) return undefined;
        read.push(x, y, Math.min(Math.max(p ?? 0.5, 0), 1));
      }
      return { points: read };
    }
    case "arrow": {
      const [from, to] = [point(value.from), point(value.to)];
      if (!from || !to) return undefined;
      const via = point(value.via);
      return via ? { from, to, via } : { from, to };
    }
    case "rect":
    case "ellipse":
    case "mosaic":
    case "image": {
      const [x, y, w, h] = [num(value.x), num(value.y), num(value.w), num(value.h)];
      if (x === undefined || y === undefined || w === undefined || h === undefined) return undefined;
      return { x, y, w: Math.abs(w), h: Math.abs(h) };
    }
    case "text":
    case "counter": {
      const [x, y] = [num(value.x), num(value.y)];
      return x === undefined || y === undefined ? undefined : { x, y };
    }
  }
}

/** The members of an op's fields that read. */
export function readFields(value: unknown): Fields {
  if (!isObject(value)) return {};
  const fields: Fields = {};
  const type = oneOf(value.type, SHAPE_TYPES);
  if (type) fields.type = type;
  if (isObject(value.geometry)) fields.geometry = value.geometry;
  const z = num(value.z);
  if (z !== undefined) fields.z = z;
  if (isObject(value.style)) fields.style = readStyle(value.style);
  if (typeof value.deleted === "boolean") fields.deleted = value.deleted;
  const angle = num(value.angle);
  if (angle !== undefined) fields.angle = angle;
  const words = text(value.text);
  if (words !== undefined) fields.text = words;
  const src = imageSource(value.src);
  if (src) fields.src = src;
  const n = num(value.n);
  if (n !== undefined && Number.isInteger(n) && n >= 0) fields.n = n;
  if (value.attach === null) fields.attach = null;
  else {
    const attach = readAttachment(value.attach);
    if (attach) fields.attach = attach;
  }
  return fields;
}

export function readAttachment(value: unknown): Attachment | undefined {
  if (!isObject(value) || !Array.isArray(value.at) || value.at.length !== 4) return undefined;
  const target = text(value.target, 400);
  const at = value.at.map(num);
  if (!target || !at.every((v) => v !== undefined)) return undefined;
  return { target, at: at as Box };
}

/** An op this engine understands, or undefined. */
export function readOp(value: unknown): Op | undefined {
  if (!isObject(value) || value.kind !== "set") return undefined;
  const key = id(value.id);
  if (!key || !isObject(value.fields)) return undefined;
  return {
    kind: "set",
    id: key,
    by: text(value.by, MAX_ID) ?? "",
    seq: num(value.seq) ?? 0,
    fields: readFields(value.fields),
  };
}

export function readProvisional(value: unknown): ProvisionalFrame | undefined {
  if (!isObject(value)) return undefined;
  const [by, key] = [text(value.by, MAX_ID), id(value.id)];
  if (by === undefined || !key) return undefined;
  const shape = value.shape;
  if (shape === null) return { by, id: key, shape: null };
  if (!isObject(shape)) return undefined;
  const type = oneOf(shape.type, SHAPE_TYPES);
  if (!type) return undefined;
  const read: NonNullable<ProvisionalFrame["shape"]> = {
    type,
    geometry: shape.geometry,
    style: readStyle(shape.style),
  };
  const words = text(shape.text);
  if (words !== undefined) read.text = words;
  const n = num(shape.n);
  if (n !== undefined) read.n = n;
  return { by, id: key, shape: read };
}

export function readMatrix(value: unknown): Matrix | undefined {
  if (!Array.isArray(value) || value.length !== 6) return undefined;
  const read = value.map(num);
  return read.every((v) => v !== undefined) ? (read as Matrix) : undefined;
}

export function readTransform(value: unknown): TransformFrame | undefined {
  if (!isObject(value) || !Array.isArray(value.ids)) return undefined;
  const by = text(value.by, MAX_ID);
  if (by === undefined) return undefined;
  const ids = value.ids
    .map(id)
    .filter((key): key is string => key !== undefined)
    .slice(0, 10_000);
  if (value.matrix === null) return { by, ids, matrix: null };
  const matrix = readMatrix(value.matrix);
  return matrix ? { by, ids, matrix } : undefined;
}

export function readCursor(value: unknown): RemoteCursor | undefined {
  if (!isObject(value)) return undefined;
  const [x, y] = [num(value.x), num(value.y)];
  if (x === undefined || y === undefined) return undefined;
  const pressure = num(value.pressure);
  return {
    x,
    y,
    kind: text(value.kind, 32) ?? null,
    down: value.down === true,
    color: color(value.color) ?? null,
    pressure: pressure === undefined ? null : Math.min(Math.max(pressure, 0), 1),
  };
}
