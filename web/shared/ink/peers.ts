// What the other viewers are doing before it reaches the log: the strokes they are drawing, the shapes they are moving,
// and where one of them points. Each is let go when its author goes quiet.

import { shapeOf } from "./scene";
import type { Matrix, Op, ProvisionalFrame, RemoteCursor, Shape, TransformFrame } from "./types";

/** A remote stroke, move or cursor whose author went quiet is let go. */
const STALE_MS = 4000;

export class Peers {
  cursor?: { value: RemoteCursor; at: number };

  private strokes = new Map<string, { frame: ProvisionalFrame; at: number }>();
  private moves = new Map<string, { frame: TransformFrame; at: number }>();

  constructor(private now: () => number) {}

  /** A stroke as its author draws it; `committed` when its shape is already in the scene, which would show it twice. */
  stroke(frame: ProvisionalFrame, committed: boolean) {
    if (!frame.shape || committed) this.strokes.delete(frame.by);
    else this.strokes.set(frame.by, { frame, at: this.now() });
  }

  move(frame: TransformFrame) {
    if (frame.matrix) this.moves.set(frame.by, { frame, at: this.now() });
    else this.moves.delete(frame.by);
  }

  point(cursor: RemoteCursor) {
    this.cursor = { value: cursor, at: this.now() };
  }

  /** An op reached the log: the stroke that showed it goes, and so does a move that its new geometry ends. */
  committed(op: Op) {
    this.strokes.forEach(({ frame }, by) => frame.id === op.id && this.strokes.delete(by));
    if (op.fields.geometry) this.moves.forEach(({ frame }, by) => frame.ids.includes(op.id) && this.moves.delete(by));
  }

  clear() {
    this.strokes.clear();
    this.moves.clear();
  }

  /** Lets go of what went quiet: which layers that changed, and whether anything is left to watch. */
  expire(): { live: boolean; scene: boolean; left: boolean } {
    const old = this.now() - STALE_MS;
    let [live, scene] = [false, false];
    for (const [by, { at }] of this.strokes) if (at < old) (this.strokes.delete(by), (live = true));
    for (const [by, { at }] of this.moves) if (at < old) (this.moves.delete(by), (scene = true));
    if (this.cursor && this.cursor.at < old) ((this.cursor = undefined), (live = true));
    return { live, scene, left: this.strokes.size > 0 || this.moves.size > 0 || this.cursor !== undefined };
  }

  /** Where each shape that someone moves stands for now. */
  moving(into: Map<string, Matrix>) {
    for (const { frame } of this.moves.values()) for (const id of frame.ids) into.set(id, frame.matrix!);
  }

  /** The strokes being drawn elsewhere, as shapes above everything. */
  strokeShapes(): Shape[] {
    const shapes: Shape[] = [];
    for (const { frame } of this.strokes.values()) {
      const { shape } = frame;
      const read =
        shape &&
        shapeOf({
          id: frame.id,
          style: shape.style,
          deleted: false,
          angle: 0,
          text: shape.text ?? "",
          n: shape.n ?? 0,
          type: shape.type,
          geometry: shape.geometry,
          z: Infinity,
        });
      if (read) shapes.push(read);
    }
    return shapes;
  }
}
