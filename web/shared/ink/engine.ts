// The drawing engine that the overlay pages and the tablet share. It knows nothing of the DOM: pointers come in as
// points in logical units, committed changes go out as batches of ops, and what to draw is asked for.

import {
  boxesMeet,
  COUNTER_RADIUS,
  guessTextSize,
  hits,
  round,
  roundGeometry,
  shapeBox,
  transformGeometry,
  translation,
  widen,
  type MeasureText,
} from "./geometry";
import { documentShapes, fieldsOf, sceneDocument, sortKeys, type SceneDocument } from "./document";
import {
  addSample,
  drawnShape,
  shapeDrawnBy,
  strokeStyle,
  type DrawGesture,
  type Gesture,
  type PointerInput,
} from "./gesture";
import { History } from "./history";
import { Peers } from "./peers";
import { attachedTargets, attachStatus, isOrphan, placedShape, rebound, type PlacementOf } from "./placing";
import { Scene, shapeOf } from "./scene";
import {
  DEFAULT_STYLE,
  readCursor,
  readOp,
  readProvisional,
  readStyle,
  readTransform,
  type Attachment,
  type Box,
  type Fields,
  type Matrix,
  type Op,
  type ProvisionalFrame,
  type RemoteCursor,
  type Shape,
  type Style,
  type TransformFrame,
} from "./types";

export type { PointerInput } from "./gesture";

/** The scene, or only the live layer (what is being drawn, cursors, the selection), has to be drawn again. */
export type Layer = "scene" | "live";

export interface InkStatus {
  canUndo: boolean;
  canRedo: boolean;
  isEmpty: boolean;
  nextCounter: number;
  /** The selection's style as JSON text; empty when nothing is selected. */
  selectionStyle: string;
  transforming: boolean;
  editingText: boolean;
}

/** How far from a shape a pointer may land and still touch it, in logical units. */
const SLOP = 4;

function authorId(): string {
  return Math.random().toString(36).slice(2, 8).padEnd(6, "0");
}

export class Ink {
  readonly author: string;
  readonly scene: Scene;
  tool = "pen";
  style: Style = { ...DEFAULT_STYLE };
  selection = new Set<string>();
  textEdit?: { id: string; x: number; y: number; text: string; style: Style };
  measure: MeasureText = guessTextSize;
  /** What new shapes are attached to; none draws them loose. */
  attachment?: Attachment;
  /** Where attached shapes stand now; without it they stay where they were drawn. */
  placement?: PlacementOf;
  /** Orphans (shapes whose element is gone) are drawn only when shown. */
  showOrphans = false;

  private seq = 0;
  private made = 0;
  private gesture?: Gesture;
  private readonly peers: Peers;
  private readonly history = new History();
  private outgoing: { provisional?: ProvisionalFrame; transform?: TransformFrame } = {};
  /** How many samples of the stroke being drawn the others have been sent. */
  private sharedSamples = 0;

  private watchers = new Set<(layer: Layer) => void>();

  /** `commit` takes the ops to append to the log, in order. */
  constructor(
    private commit: (ops: Op[]) => void,
    now: () => number = () => performance.now(),
    author = authorId(),
  ) {
    this.author = author;
    this.scene = new Scene(author);
    this.peers = new Peers(now);
  }

  /** Where another viewer points, if one does. */
  get cursor(): { value: RemoteCursor; at: number } | undefined {
    return this.peers.cursor;
  }

  /** Calls `changed` whenever a layer must be drawn again. Returns the function that stops it. */
  watch(changed: (layer: Layer) => void): () => void {
    this.watchers.add(changed);
    return () => this.watchers.delete(changed);
  }

  private changed(layer: Layer) {
    for (const watcher of this.watchers) watcher(layer);
  }

  // Tools and styles.

  /**
   * A gesture under way ends as its release would end it, with what it has done kept: the release may yet be on its
   * way, behind a tool chosen after it, and a cancel would bring back what was just erased.
   */
  setTool(tool: string) {
    if (this.gesture) this.pointerUp();
    if (tool !== "text") this.endText();
    this.tool = tool;
    if (tool !== "select") this.deselect();
    this.changed("live");
  }

  setStyle(style: unknown) {
    this.style = { ...this.style, ...readStyle(style) };
    if (this.textEdit) {
      this.textEdit.style = { ...this.textEdit.style, ...readStyle(style) };
      this.shareText();
    }
  }

  /** Gives the selected shapes the style. */
  styleSelection(style: unknown) {
    const read = readStyle(style);
    if (!Object.keys(read).length) return;
    const changes = [...this.selection]
      .map((id) => this.scene.element(id))
      .filter((element) => element && shapeOf(element))
      .map((element) => [element!.id, { style: { ...element!.style, ...read } }] as const);
    this.change(changes);
  }

  // Committed ops from the log.

  /** Ops as the log gives them; those that don't read are skipped. */
  absorb(ops: readonly unknown[]) {
    const read = ops.map(readOp).filter((op): op is Op => op !== undefined);
    if (!read.length) return;
    this.scene.commit(read);
    for (const op of read) this.peers.committed(op);
    this.pruneSelection();
    this.changed("scene");
    this.changed("live");
  }

  /** The log began again: everything held is gone, the history with it. */
  reset() {
    this.scene.reset();
    this.gesture = undefined;
    this.peers.clear();
    this.selection.clear();
    this.history.forget();
    this.changed("scene");
    this.changed("live");
  }

  /** What is there now is where undo stops, as when a document was opened. */
  forgetHistory() {
    this.history.forget();
    this.changed("live");
  }

  /** Drops this engine's ops that the log has not given back, as they will never reach it. */
  withdraw() {
    if (!this.scene.hasPending) return;
    this.scene.withdraw();
    this.pruneSelection();
    this.changed("scene");
    this.changed("live");
  }

  // What other viewers are doing.

  remoteProvisional(value: unknown) {
    const frame = readProvisional(value);
    if (!frame || frame.by === this.author) return;
    this.peers.stroke(frame, this.scene.element(frame.id) !== undefined);
    this.changed("live");
  }

  remoteTransform(value: unknown) {
    const frame = readTransform(value);
    if (!frame || frame.by === this.author) return;
    this.peers.move(frame);
    this.changed("scene");
  }

  remoteCursor(value: unknown) {
    const cursor = readCursor(value);
    if (!cursor) return;
    this.peers.point(cursor);
    this.changed("live");
  }

  /** Lets go of what went quiet. True while something remote may still need it. */
  tick(): boolean {
    const { live, scene, left } = this.peers.expire();
    if (live) this.changed("live");
    if (scene) this.changed("scene");
    return left;
  }

  // The pointer.

  pointerDown(input: PointerInput) {
    if (this.gesture) this.cancelStroke();
    const at: [number, number] = [input.x, input.y];
    if (input.secondary && this.tool !== "select") return this.beginErase(at);
    const type = shapeDrawnBy(this.tool);
    if (type) {
      const style = strokeStyle(this.tool, this.style);
      const gesture: DrawGesture = { kind: "draw", id: this.nextId(), type, style, start: at, points: [] };
      this.gesture = gesture;
      this.sharedSamples = 0;
      addSample(gesture, input);
    } else if (this.tool === "eraser") {
      this.beginErase(at);
    } else if (this.tool === "select") {
      this.beginSelect(at, input.shift === true);
    } else if (this.tool === "counter") {
      this.placeCounter(at);
    }
    this.changed("live");
  }

  pointerMove(input: PointerInput) {
    const gesture = this.gesture;
    if (!gesture) return;
    const at: [number, number] = [input.x, input.y];
    if (gesture.kind === "draw") addSample(gesture, input);
    else if (gesture.kind === "erase") this.eraseAt(at);
    else if (gesture.kind === "move") {
      gesture.matrix = translation(at[0] - gesture.start[0], at[1] - gesture.start[1]);
      this.outgoing.transform = { by: this.author, ids: gesture.ids, matrix: gesture.matrix };
      this.changed("scene");
    } else {
      const [x0, y0] = gesture.start;
      gesture.box = [Math.min(x0, at[0]), Math.min(y0, at[1]), Math.abs(at[0] - x0), Math.abs(at[1] - y0)];
    }
    this.changed("live");
  }

  pointerUp(input?: PointerInput) {
    const gesture = this.gesture;
    if (!gesture) return;
    if (input) this.pointerMove(input);
    this.gesture = undefined;
    if (gesture.kind === "draw") this.finishDrawing(gesture);
    else if (gesture.kind === "erase") this.change([...gesture.ids].map((id) => [id, { deleted: true }] as const));
    else if (gesture.kind === "move") this.finishMove(gesture);
    else this.finishMarquee(gesture);
    this.changed("scene");
    this.changed("live");
  }

  /** Drops what is being drawn, and tells the others to drop it too. */
  cancelStroke() {
    const gesture = this.gesture;
    this.gesture = undefined;
    if (gesture?.kind === "draw") this.outgoing.provisional = { by: this.author, id: gesture.id, shape: null };
    if (gesture?.kind === "move") this.outgoing.transform = { by: this.author, ids: gesture.ids, matrix: null };
    this.changed("scene");
    this.changed("live");
  }

  get drawing(): boolean {
    return this.gesture !== undefined;
  }

  // Text.

  /** Starts a text at the point; it is committed when editing ends, unless it is empty. */
  beginText(x: number, y: number) {
    this.endText();
    this.textEdit = { id: this.nextId(), x, y, text: "", style: { ...this.style } };
    this.changed("live");
  }

  editText(value: string) {
    if (!this.textEdit) return;
    this.textEdit.text = value.slice(0, 10_000);
    this.shareText();
  }

  endText() {
    const edit = this.textEdit;
    if (!edit) return;
    this.textEdit = undefined;
    if (edit.text.trim()) {
      const fields: Fields = {
        type: "text",
        geometry: { x: round(edit.x), y: round(edit.y) },
        z: this.topZ(),
        style: edit.style,
        text: edit.text,
      };
      this.change([[edit.id, this.attached(fields)]]);
    } else {
      this.outgoing.provisional = { by: this.author, id: edit.id, shape: null };
    }
    this.changed("live");
  }

  // Whole shapes.

  addImage(src: string, w: number, h: number, x: number, y: number) {
    const id = this.nextId();
    const fields = this.attached({ type: "image", geometry: { x, y, w, h }, z: this.topZ(), style: this.style, src });
    const before = this.scene.shapes().length;
    this.change([[id, fields]]);
    if (this.scene.shapes().length === before) return; // Its source wasn't an inline image.
    this.tool = "select";
    this.selection = new Set([id]);
    this.changed("live");
  }

  select(ids: Iterable<string>) {
    this.selection = new Set(ids);
    this.pruneSelection();
    this.changed("live");
  }

  deselect() {
    if (!this.selection.size) return;
    this.selection.clear();
    this.changed("live");
  }

  eraseSelection() {
    const ids = [...this.selection];
    this.selection.clear();
    this.change(ids.map((id) => [id, { deleted: true }] as const));
  }

  clear() {
    this.selection.clear();
    this.change(this.scene.shapes().map(({ id }) => [id, { deleted: true }] as const));
  }

  undo() {
    const values = this.history.undo();
    if (values) this.send(values);
  }

  redo() {
    const values = this.history.redo();
    if (values) this.send(values);
  }

  // Documents.

  /** The scene as a document that `loadDocument` reads back. */
  exportDocument(): SceneDocument {
    return sceneDocument(this.scene.shapes(), this.status().nextCounter);
  }

  /** Replaces the scene with a document's shapes, as one change that every viewer sees and undo takes back. */
  loadDocument(doc: unknown): boolean {
    const shapes = documentShapes(doc);
    if (!shapes) return false;
    const changes: [string, Fields][] = this.scene.shapes().map(({ id }) => [id, { deleted: true }]);
    const base = this.topZ();
    for (const shape of shapes) changes.push([this.nextId(), fieldsOf({ ...shape, z: base + shape.z })]);
    this.selection.clear();
    this.change(changes);
    return true;
  }

  // What the page shows and reports.

  /** The committed shapes as they are to be drawn now: moved ones moved, ones being erased left out. */
  visibleShapes(): Shape[] {
    const moving = new Map<string, Matrix>();
    this.peers.moving(moving);
    if (this.gesture?.kind === "move") for (const id of this.gesture.ids) moving.set(id, this.gesture.matrix);
    const erasing = this.gesture?.kind === "erase" ? this.gesture.ids : undefined;
    const shapes: Shape[] = [];
    for (const placed of this.placedShapes()) {
      if (erasing?.has(placed.id)) continue;
      const matrix = moving.get(placed.id);
      shapes.push(matrix ? ({ ...placed, geometry: transformGeometry(placed, matrix) } as Shape) : placed);
    }
    return shapes;
  }

  /** The committed shapes where their elements put them; orphans only while they are shown. */
  placedShapes(): Shape[] {
    const shapes: Shape[] = [];
    for (const shape of this.scene.shapes()) {
      const placed = placedShape(shape, this.placement, this.showOrphans);
      if (placed) shapes.push(placed);
    }
    return shapes;
  }

  /** The elements that attached shapes follow moved: they are drawn again. */
  placementChanged() {
    this.changed("scene");
    this.changed("live");
  }

  /** The targets that shapes are attached to, each once, sorted. */
  attachedTargets(): string[] {
    return attachedTargets(this.scene.shapes());
  }

  /** How many attached shapes lost their element, and how many lie under other windows. */
  attachStatus(): { orphans: number; covered: number } {
    return attachStatus(this.scene.shapes(), this.placement);
  }

  /** Attaches the selection to another element, or lets it go; each shape stays where it is seen now. */
  attachSelection(attachment: Attachment | undefined) {
    const selected = this.scene.shapes().filter(({ id }) => this.selection.has(id));
    this.change(rebound(selected, attachment, this.placement));
  }

  /** Orphans become loose ink where their element was last seen. */
  flattenOrphans() {
    this.change(rebound(this.orphans(), undefined, this.placement));
  }

  removeOrphans() {
    this.change(this.orphans().map(({ id }) => [id, { deleted: true }] as const));
  }

  private orphans(): Shape[] {
    return this.scene.shapes().filter((shape) => isOrphan(shape, this.placement));
  }

  /** What is being drawn here and elsewhere, as shapes. */
  liveShapes(): Shape[] {
    const shapes: Shape[] = [];
    const gesture = this.gesture;
    if (gesture?.kind === "draw") {
      const shape = drawnShape(gesture);
      if (shape) shapes.push(shape);
    }
    if (this.textEdit) {
      const { id, x, y, text, style } = this.textEdit;
      shapes.push({ id, z: Infinity, type: "text", geometry: { x, y }, text, style, angle: 0 });
    }
    shapes.push(...this.peers.strokeShapes());
    return shapes;
  }

  /** The boxes of the selected shapes, and of the marquee being dragged. */
  selectionBoxes(): { selected: Box[]; marquee?: Box } {
    const shapes = this.visibleShapes().filter(({ id }) => this.selection.has(id));
    const selected = shapes.map((shape) => widen(shapeBox(shape, this.measure), shape.style.width / 2 + 3));
    return { selected, marquee: this.gesture?.kind === "marquee" ? this.gesture.box : undefined };
  }

  status(): InkStatus {
    const shapes = this.scene.shapes();
    const counters = shapes.filter((shape) => shape.type === "counter").map((shape) => (shape as { n: number }).n);
    const first = shapes.find(({ id }) => this.selection.has(id));
    return {
      canUndo: this.history.canUndo,
      canRedo: this.history.canRedo,
      isEmpty: shapes.length === 0,
      nextCounter: Math.max(0, ...counters) + 1,
      selectionStyle: first ? JSON.stringify(sortKeys(first.style)) : "",
      transforming: this.gesture?.kind === "move",
      editingText: this.textEdit !== undefined,
    };
  }

  /** What to share with the other viewers since the last call: at most one frame of each kind. */
  takeOutgoing(): { provisional?: ProvisionalFrame; transform?: TransformFrame } {
    const gesture = this.gesture;
    if (gesture?.kind === "draw") {
      const shape = drawnShape(gesture);
      if (shape && this.sharedSamples !== gesture.points.length) {
        this.sharedSamples = gesture.points.length;
        this.outgoing.provisional = {
          by: this.author,
          id: gesture.id,
          shape: { type: shape.type, geometry: shape.geometry, style: shape.style },
        };
      }
    }
    const taken = this.outgoing;
    this.outgoing = {};
    return taken;
  }

  // Inside.

  private attached(fields: Fields): Fields {
    return this.attachment ? { ...fields, attach: this.attachment } : fields;
  }

  private nextId(): string {
    return `${this.author}:${++this.made}`;
  }

  private topZ(): number {
    const shapes = this.scene.shapes();
    return (shapes.length ? shapes[shapes.length - 1]!.z : 0) + 1;
  }

  private finishDrawing(gesture: DrawGesture) {
    const shape = drawnShape(gesture);
    const tiny = shape && shape.type !== "stroke" && Math.max(shapeBox(shape)[2], shapeBox(shape)[3]) < 2;
    if (!shape || tiny) {
      this.outgoing.provisional = { by: this.author, id: gesture.id, shape: null };
      return;
    }
    this.sharedSamples = 0;
    this.change([[gesture.id, this.attached(fieldsOf({ ...shape, z: this.topZ() }))]]);
  }

  private beginErase(at: [number, number]) {
    this.gesture = { kind: "erase", ids: new Set() };
    this.eraseAt(at);
  }

  private eraseAt(at: [number, number]) {
    const gesture = this.gesture;
    if (gesture?.kind !== "erase") return;
    for (const shape of this.placedShapes()) {
      if (!gesture.ids.has(shape.id) && hits(shape, at, SLOP * 2, this.measure)) gesture.ids.add(shape.id);
    }
    this.changed("scene");
  }

  private topShapeAt(at: [number, number]): Shape | undefined {
    const shapes = this.visibleShapes();
    for (let i = shapes.length - 1; i >= 0; i--) if (hits(shapes[i]!, at, SLOP, this.measure)) return shapes[i];
    return undefined;
  }

  private beginSelect(at: [number, number], additive: boolean) {
    const hit = this.topShapeAt(at);
    if (!hit) {
      if (!additive) this.selection.clear();
      this.gesture = { kind: "marquee", start: at, box: [at[0], at[1], 0, 0], additive };
      return;
    }
    if (additive) {
      if (this.selection.has(hit.id)) this.selection.delete(hit.id);
      else this.selection.add(hit.id);
    } else if (!this.selection.has(hit.id)) {
      this.selection = new Set([hit.id]);
    }
    if (this.selection.has(hit.id)) {
      this.gesture = { kind: "move", ids: [...this.selection], start: at, matrix: translation(0, 0) };
    }
  }

  private finishMove(gesture: Extract<Gesture, { kind: "move" }>) {
    this.outgoing.transform = { by: this.author, ids: gesture.ids, matrix: null };
    if (gesture.matrix[4] === 0 && gesture.matrix[5] === 0) return;
    const changes: [string, Fields][] = [];
    for (const shape of this.scene.shapes()) {
      if (!gesture.ids.includes(shape.id)) continue;
      changes.push([shape.id, { geometry: roundGeometry(transformGeometry(shape, gesture.matrix)) }]);
    }
    this.change(changes);
  }

  private finishMarquee(gesture: Extract<Gesture, { kind: "marquee" }>) {
    if (gesture.box[2] < 1 && gesture.box[3] < 1) return;
    for (const shape of this.placedShapes()) {
      if (boxesMeet(shapeBox(shape, this.measure), gesture.box)) this.selection.add(shape.id);
    }
  }

  private placeCounter(at: [number, number]) {
    const n = this.status().nextCounter;
    const r = COUNTER_RADIUS(this.style.fontSize);
    if (!Number.isFinite(r)) return;
    this.change([
      [
        this.nextId(),
        this.attached({
          type: "counter",
          geometry: { x: round(at[0]), y: round(at[1]) },
          z: this.topZ(),
          style: { ...this.style },
          n,
        }),
      ],
    ]);
  }

  private shareText() {
    const edit = this.textEdit;
    if (!edit) return;
    const shape = { type: "text" as const, geometry: { x: edit.x, y: edit.y }, style: edit.style, text: edit.text };
    this.outgoing.provisional = { by: this.author, id: edit.id, shape };
    this.changed("live");
  }

  /** Commits new values for some elements, as one change that undo takes back. */
  private change(changes: readonly (readonly [string, Fields])[]) {
    if (!changes.length) return;
    this.send(this.history.record(changes, (id) => this.scene.element(id)));
  }

  private send(values: Map<string, Fields>) {
    const ops: Op[] = [...values].map(([id, fields]) => ({
      kind: "set",
      id,
      by: this.author,
      seq: ++this.seq,
      fields,
    }));
    // What reads back is what the others will see; a field that doesn't read isn't sent at all.
    const read = ops.map((op) => readOp(op)).filter((op): op is Op => op !== undefined);
    if (!read.length) return;
    this.scene.propose(read);
    this.pruneSelection();
    this.commit(read);
    this.changed("scene");
    this.changed("live");
  }

  private pruneSelection() {
    for (const id of this.selection)
      if (!this.scene.element(id) || !shapeOf(this.scene.element(id)!)) this.selection.delete(id);
  }
}
