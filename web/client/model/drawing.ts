import {
  AttachPoses,
  ladderAt,
  pointsPerUnit,
  readAttachNode,
  readBox,
  type AttachNode,
} from "../../shared/ink/attach";
import { Ink } from "../../shared/ink/engine";
import { OpCursor } from "../../shared/ink/sync";
import type { Connection } from "../protocol/connection";
import type { DrawMessage, HostMessage, MediaSource } from "../protocol/messages";
import { Observable } from "../protocol/observable";
import { Access } from "./access";
import type { Screen } from "./screen";

export type DrawTool = "pen" | "highlighter" | "eraser";

export interface DrawingState {
  /** The pen draws instead of pointing. */
  on: boolean;
  tool: DrawTool;
  color: string;
  /** In logical units. */
  width: number;
  canUndo: boolean;
  canRedo: boolean;
  isEmpty: boolean;
  /** What is drawn follows the element of the host's screen under the pen, as it moves or scrolls. */
  attach: boolean;
}

export const COLORS = ["#ff3b30", "#ff9f0a", "#ffd60a", "#34c759", "#0a84ff", "#bf5af2", "#ffffff", "#1c1c1e"];
export const WIDTHS = [2, 4, 8];
const CURSOR_INTERVAL_MS = 16;

/** 1000 units across a display; on a window, one unit is 1.28 of the window's points. */
export function unitsAcross(source: MediaSource | undefined): number {
  return source?.kind === "window" && source.contentWidth ? source.contentWidth / 1.28 : 1000;
}

/** This device's ink on the viewed source, and everybody else's. */
export class Drawing {
  readonly access: Access;
  readonly ink: Ink;
  readonly state = new Observable<DrawingState>({
    on: false,
    tool: "pen",
    color: COLORS[0]!,
    width: WIDTHS[1]!,
    canUndo: false,
    canRedo: false,
    isEmpty: true,
    attach: false,
  });

  private source?: string;
  private cursor?: OpCursor;
  private lastCursorAt = 0;
  private queuedCursor?: { message: DrawMessage; timer: ReturnType<typeof setTimeout> };
  private readonly poses = new AttachPoses();
  private targets?: { source: string; root?: AttachNode };
  private targetsAsked?: string;
  private boundKey = "";

  constructor(
    private connection: Connection,
    screen: Screen,
    private now: () => number = () => Date.now(),
  ) {
    this.access = new Access(connection, "drawing");
    this.ink = new Ink((ops) => this.send({ type: "draw-ops", ops }));
    this.applyStyle();
    this.ink.placement = (attachment) => this.poses.place(attachment);
    this.ink.watch((layer) => {
      if (layer !== "scene") return;
      this.noteStatus();
      this.bindAttached();
    });
    connection.messages.listen((message) => this.receive(message));
    screen.selected.listen((source) => this.follow(source));
    this.access.listen(({ status }) => {
      // A new session knows nothing yet, and soon tells: only a refusal ends drawing.
      if (!["off", "refused", "unavailable"].includes(status)) return;
      // Ops sent without the right are dropped by the host, so what they drew must go too.
      this.ink.withdraw();
      if (this.state.value.on) this.setOn(false);
    });
  }

  get mayDraw(): boolean {
    return this.access.allowed;
  }

  setOn(on: boolean) {
    if (on && this.access.value.status === "ask") this.access.ask();
    if (!on) this.ink.cancelStroke();
    this.state.update({ on });
  }

  setTool(tool: DrawTool) {
    this.ink.setTool(tool);
    this.state.update({ tool });
  }

  setColor(color: string) {
    this.state.update({ color, tool: this.state.value.tool === "eraser" ? "pen" : this.state.value.tool });
    this.ink.setTool(this.state.value.tool);
    this.applyStyle();
  }

  setWidth(width: number) {
    this.state.update({ width });
    this.applyStyle();
  }

  setAttach(attach: boolean) {
    this.state.update({ attach });
    if (attach) this.askTargets();
    else this.ink.attachment = undefined;
  }

  /**
   * Called as the pen goes down at (x, y), in logical units: what it draws is attached to the smallest element of the
   * host's screen there, when attaching is on and the host has said what is there.
   */
  aimAt(x: number, y: number) {
    this.ink.attachment = undefined;
    const root = this.targets?.source === this.source ? this.targets?.root : undefined;
    if (!this.state.value.attach || !root) return;
    const k = this.poses.pointsPerUnit;
    const [ox, oy] = this.poses.corner();
    const rungs = ladderAt(root, [ox + x * k, oy + y * k]);
    const rung = rungs[0];
    if (!rung?.target) return;
    const frame = this.poses.pose(rung.target)?.frame ?? rung.rect;
    this.ink.attachment = { target: rung.target, at: this.poses.relative(frame) };
  }

  undo() {
    this.ink.undo();
  }

  redo() {
    this.ink.redo();
  }

  clear() {
    this.ink.clear();
  }

  /** What this device is drawing, for the host's overlay; a frame's worth at a time. */
  share(type: "draw-provisional" | "draw-transform", frame: unknown) {
    this.send({ type, frame });
  }

  /** Where the pen is, in logical units, at most once a frame. */
  moveCursor(x: number, y: number, down: boolean, pressure: number) {
    const { color, tool } = this.state.value;
    const message: DrawMessage = {
      type: "draw-cursor",
      x,
      y,
      kind: tool === "eraser" ? "eraser" : "pen",
      down,
      color,
      pressure,
    };
    clearTimeout(this.queuedCursor?.timer);
    const wait = this.lastCursorAt + CURSOR_INTERVAL_MS - this.now();
    if (wait <= 0) return this.sendCursor(message);
    this.queuedCursor = { message, timer: setTimeout(() => this.sendCursor(message), wait) };
  }

  private sendCursor(message: DrawMessage) {
    this.queuedCursor = undefined;
    this.lastCursorAt = this.now();
    this.send(message);
  }

  private applyStyle() {
    const { color, width } = this.state.value;
    this.ink.setStyle({ color, width });
  }

  /** Another source starts another copy of another log, which the host is asked for. */
  private follow(source: string | undefined) {
    if (source !== this.source || !this.cursor) {
      this.source = source;
      this.poses.clear();
      this.poses.window = source?.startsWith("window:") ? source : undefined;
      this.ink.attachment = undefined;
      this.boundKey = "";
      this.targetsAsked = undefined;
      this.ink.reset();
      this.cursor = new OpCursor({
        reset: () => this.ink.reset(),
        apply: (ops) => this.ink.absorb(ops),
        request: (ask) => {
          if (this.source) this.connection.send({ type: "draw-sync", source: this.source, ...ask });
        },
        log: (message) => console.warn(message),
      });
    }
    if (source) this.cursor.catchUp();
    if (source && this.state.value.attach) this.askTargets();
  }

  /** The host's elements under the source, and its rectangle, which attached ink is placed by. */
  private askTargets() {
    if (!this.source || !this.mayDraw || this.targetsAsked === this.source) return;
    this.targetsAsked = this.source;
    this.connection.send({ type: "request-attach-targets", sourceId: this.source });
  }

  /** Has the host follow every element that ink here is attached to. */
  private bindAttached() {
    if (!this.source || !this.mayDraw) return;
    const ids = this.poses.bindings(this.ink.attachedTargets());
    if (ids.length) this.askTargets();
    const key = JSON.stringify([this.source, ids]);
    if (key === this.boundKey) return;
    this.boundKey = key;
    this.connection.send({ type: "attach-bindings", sourceId: this.source, ids });
  }

  private receive(message: HostMessage) {
    switch (message.type) {
      case "draw-ops":
        if (message.source === this.source) this.cursor?.absorb(message);
        return;
      case "draw-provisional":
        return this.ink.remoteProvisional(message.frame);
      case "draw-transform":
        return this.ink.remoteTransform(message.frame);
      case "attach-targets": {
        if (message.sourceId !== this.source) return;
        const rect = readBox(message.captureRect);
        if (rect) {
          this.poses.origin = [rect[0], rect[1]];
          this.poses.pointsPerUnit = pointsPerUnit(message.sourceId, rect[2]);
        }
        this.targets = { source: message.sourceId, root: readAttachNode(message.root) };
        return this.ink.placementChanged();
      }
      case "attach-poses":
        if (message.sourceId === this.source && this.poses.absorb(message)) this.ink.placementChanged();
        return;
    }
  }

  private send(message: DrawMessage) {
    if (this.mayDraw && this.source) this.connection.sendInput(message);
  }

  private noteStatus() {
    const { canUndo, canRedo, isEmpty } = this.ink.status();
    const value = this.state.value;
    if (value.canUndo !== canUndo || value.canRedo !== canRedo || value.isEmpty !== isEmpty) {
      this.state.update({ canUndo, canRedo, isEmpty });
    }
  }
}
