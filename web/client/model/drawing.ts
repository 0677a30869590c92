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
  });

  private source?: string;
  private cursor?: OpCursor;
  private lastCursorAt = 0;
  private queuedCursor?: { message: DrawMessage; timer: ReturnType<typeof setTimeout> };

  constructor(
    private connection: Connection,
    screen: Screen,
    private now: () => number = () => Date.now(),
  ) {
    this.access = new Access(connection, "drawing");
    this.ink = new Ink((ops) => this.send({ type: "draw-ops", ops }));
    this.applyStyle();
    this.ink.watch((layer) => layer === "scene" && this.noteStatus());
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
