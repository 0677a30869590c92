// The elements of one drawing: what the log committed, with this engine's own ops on top until the log gives them back.

import {
  DEFAULT_STYLE,
  readGeometry,
  type Attachment,
  type Fields,
  type Op,
  type Shape,
  type ShapeType,
  type Style,
} from "./types";

/** Everything that ops have set on one id. It is a shape once it has a type, a geometry and a z, and isn't deleted. */
export interface Element {
  id: string;
  type?: ShapeType;
  geometry?: unknown;
  z?: number;
  style: Partial<Style>;
  deleted: boolean;
  angle: number;
  text: string;
  src?: string;
  n: number;
  attach?: Attachment;
}

function merge(element: Element | undefined, id: string, fields: Fields): Element {
  const next: Element = element ? { ...element } : { id, style: {}, deleted: false, angle: 0, text: "", n: 0 };
  if (fields.type !== undefined) next.type = fields.type;
  if (fields.geometry !== undefined) next.geometry = fields.geometry;
  if (fields.z !== undefined) next.z = fields.z;
  if (fields.style !== undefined) next.style = { ...next.style, ...fields.style };
  if (fields.deleted !== undefined) next.deleted = fields.deleted;
  if (fields.angle !== undefined) next.angle = fields.angle;
  if (fields.text !== undefined) next.text = fields.text;
  if (fields.src !== undefined) next.src = fields.src;
  if (fields.n !== undefined) next.n = fields.n;
  if (fields.attach !== undefined) next.attach = fields.attach ?? undefined;
  return next;
}

/** The element as a shape, when it is one whose geometry reads. */
export function shapeOf(element: Element): Shape | undefined {
  const { id, type, z, deleted, angle } = element;
  if (type === undefined || z === undefined || deleted) return undefined;
  const geometry = readGeometry(type, element.geometry);
  if (!geometry) return undefined;
  const style = { ...DEFAULT_STYLE, ...element.style };
  const common = element.attach ? { id, z, style, angle, attach: element.attach } : { id, z, style, angle };
  switch (type) {
    case "image":
      return element.src ? ({ ...common, type, geometry, src: element.src } as Shape) : undefined;
    case "text":
      return { ...common, type, geometry, text: element.text } as Shape;
    case "counter":
      return { ...common, type, geometry, n: element.n } as Shape;
    default:
      return { ...common, type, geometry } as Shape;
  }
}

export function byDrawOrder(a: { z: number; id: string }, b: { z: number; id: string }): number {
  return a.z - b.z || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
}

export class Scene {
  private committed = new Map<string, Element>();
  private pending: Op[] = [];
  private cache?: { elements: Map<string, Element>; shapes: Shape[] };

  constructor(private author: string) {}

  /** Ops in the log's order. Those of this engine's own that come back end their pending copies. */
  commit(ops: readonly Op[]) {
    for (const op of ops) {
      this.committed.set(op.id, merge(this.committed.get(op.id), op.id, op.fields));
      if (op.by === this.author) this.pending = this.pending.filter((mine) => mine.seq > op.seq);
    }
    this.cache = undefined;
  }

  /** This engine's own ops, shown at once, before the log has them. */
  propose(ops: readonly Op[]) {
    this.pending.push(...ops);
    this.cache = undefined;
  }

  /** Ops that will never reach the log. */
  withdraw() {
    this.pending = [];
    this.cache = undefined;
  }

  reset() {
    this.committed.clear();
    this.pending = [];
    this.cache = undefined;
  }

  get hasPending() {
    return this.pending.length > 0;
  }

  /** Every element that was ever set, in the order in which each first appeared, deleted ones too. */
  elements(): Map<string, Element> {
    return this.view().elements;
  }

  element(id: string): Element | undefined {
    return this.view().elements.get(id);
  }

  /** The shapes, bottom first. */
  shapes(): Shape[] {
    return this.view().shapes;
  }

  private view() {
    if (this.cache) return this.cache;
    let elements = this.committed;
    if (this.pending.length) {
      elements = new Map(this.committed);
      for (const op of this.pending) elements.set(op.id, merge(elements.get(op.id), op.id, op.fields));
    }
    const shapes: Shape[] = [];
    for (const element of elements.values()) {
      const shape = shapeOf(element);
      if (shape) shapes.push(shape);
    }
    shapes.sort(byDrawOrder);
    this.cache = { elements, shapes };
    return this.cache;
  }
}
