// Puts an engine on a page: two canvases over an element, the scene below and what is live above, each drawn again
// only when it changed, at most once a frame, in logical units mapped onto the element's width.

import { Ink } from "./engine";
import type { MeasureText } from "./geometry";
import { type Backdrop, drawCursor, drawSelection, drawShape, FONT, Images, type Context } from "./render";
import type { ProvisionalFrame, TransformFrame } from "./types";

export interface InkViewOptions {
  /** Once a frame at most, what this viewer is drawing for the others to see. */
  share?(frames: { provisional?: ProvisionalFrame; transform?: TransformFrame }): void;
  /** How many logical units the element's width holds: 1000 for a display. */
  unitsAcross(width: number): number;
  /** After every change of what is shown, when the engine's status may have changed too. */
  changed?(): void;
  /** The picture below the ink, which mosaics then show redacted. */
  backdrop?(): Backdrop | undefined;
}

/** Rectangles in CSS pixels of the element, outside which nothing is drawn; undefined for none. */
export type Clip = { x: number; y: number; w: number; h: number }[] | undefined;

export class InkView {
  readonly scene: HTMLCanvasElement;
  readonly live: HTMLCanvasElement;
  /** Decoded once, for every drawing of the page. */
  readonly images: Images;
  private dirty = { scene: true, live: true };
  private frame = 0;
  private size = { width: 0, height: 0, ratio: 1 };
  private clip: Clip;
  private resize: ResizeObserver;
  private quietTimer?: ReturnType<typeof setInterval>;
  private unwatch: () => void;

  constructor(
    readonly element: HTMLElement,
    readonly ink: Ink,
    private options: InkViewOptions,
  ) {
    this.unwatch = ink.watch((layer) => this.invalidate(layer));
    ink.measure = measureText;
    this.images = new Images(() => this.invalidate("scene"));
    this.scene = canvas("ink-scene");
    this.live = canvas("ink-live");
    element.append(this.scene, this.live);
    this.resize = new ResizeObserver(() => this.fit());
    this.resize.observe(element);
    this.fit();
    // Remote strokes whose author went quiet are let go even while nothing else happens.
    this.quietTimer = setInterval(() => this.ink.tick(), 1000);
  }

  /** Logical units per CSS pixel of the element. */
  get unitsPerPixel(): number {
    return this.size.width ? this.options.unitsAcross(this.size.width) / this.size.width : 1;
  }

  /** A point in the element's CSS pixels, in logical units. */
  toLogical(x: number, y: number): [number, number] {
    const k = this.unitsPerPixel;
    return [x * k, y * k];
  }

  setClip(clip: Clip) {
    this.clip = clip?.length ? clip : undefined;
    this.invalidate("scene");
    this.invalidate("live");
  }

  /** Draws again, e.g. when the units changed. */
  refit() {
    this.fit();
  }

  destroy() {
    cancelAnimationFrame(this.frame);
    clearInterval(this.quietTimer);
    this.unwatch();
    this.resize.disconnect();
    this.scene.remove();
    this.live.remove();
  }

  private invalidate(layer: "scene" | "live") {
    this.dirty[layer] = true;
    this.options.changed?.();
    if (!this.frame) this.frame = requestAnimationFrame(() => this.draw());
  }

  private fit() {
    const { width, height } = this.element.getBoundingClientRect();
    this.size = { width, height, ratio: devicePixelRatio || 1 };
    this.dirty = { scene: true, live: true };
    this.draw();
  }

  /**
   * The layer's context, cleared, in logical units; undefined when the layer has nothing to show. An empty layer
   * takes no memory and costs the compositor nothing, which matters over a video.
   */
  private prepare(layer: HTMLCanvasElement, shows: boolean): CanvasRenderingContext2D | undefined {
    const { width, height, ratio } = this.size;
    if (!shows) {
      if (!layer.hidden) [layer.width, layer.height, layer.hidden] = [1, 1, true];
      return undefined;
    }
    const [w, h] = [Math.max(1, Math.round(width * ratio)), Math.max(1, Math.round(height * ratio))];
    const ctx = layer.getContext("2d")!;
    if (layer.width !== w || layer.height !== h) [layer.width, layer.height] = [w, h];
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, w, h);
    layer.hidden = false;
    if (this.clip) {
      ctx.beginPath();
      for (const { x, y, w, h } of this.clip) ctx.rect(x * ratio, y * ratio, w * ratio, h * ratio);
      ctx.clip();
    }
    const scale = ratio / this.unitsPerPixel;
    ctx.setTransform(scale, 0, 0, scale, 0, 0);
    return ctx;
  }

  private draw() {
    this.frame = 0;
    if (this.dirty.scene) {
      this.dirty.scene = false;
      const shapes = this.ink.visibleShapes();
      const ctx = this.prepare(this.scene, shapes.length > 0);
      const backdrop = this.options.backdrop?.();
      for (const shape of ctx ? shapes : []) {
        if (!shape.clip) {
          drawShape(ctx!, shape, this.images, measureText, backdrop);
          continue;
        }
        // Attached ink shows only where its element's window does.
        ctx!.save();
        ctx!.beginPath();
        for (const [x, y, w, h] of shape.clip) ctx!.rect(x, y, w, h);
        ctx!.clip();
        drawShape(ctx!, shape, this.images, measureText);
        ctx!.restore();
      }
    }
    if (this.dirty.live) {
      this.dirty.live = false;
      const { ink } = this;
      const { selected, marquee } = ink.selectionBoxes();
      const shows = ink.liveShapes().length > 0 || selected.length > 0 || !!marquee || !!ink.cursor || !!ink.textEdit;
      const ctx = this.prepare(this.live, shows);
      if (ctx) this.drawLive(ctx);
    }
    const outgoing = this.ink.takeOutgoing();
    if (outgoing.provisional || outgoing.transform) this.options.share?.(outgoing);
  }

  private drawLive(ctx: Context) {
    const unit = this.unitsPerPixel;
    const backdrop = this.options.backdrop?.();
    for (const shape of this.ink.liveShapes()) drawShape(ctx, shape, this.images, measureText, backdrop);
    const { selected, marquee } = this.ink.selectionBoxes();
    drawSelection(ctx, selected, marquee, unit);
    if (this.ink.cursor) drawCursor(ctx, this.ink.cursor.value, unit);
    const edit = this.ink.textEdit;
    if (edit) {
      // A caret after the text being typed.
      const lines = edit.text.split("\n");
      const last = lines[lines.length - 1] ?? "";
      const { width } = measureText(last, edit.style.fontSize);
      const x = edit.x + (last ? width : 0);
      const y = edit.y + (lines.length - 1) * edit.style.fontSize * 1.25;
      ctx.fillStyle = edit.style.color;
      ctx.fillRect(x + 1, y, Math.max(1, edit.style.fontSize / 14), edit.style.fontSize * 1.2);
    }
  }
}

function canvas(name: string): HTMLCanvasElement {
  const element = document.createElement("canvas");
  element.className = name;
  element.style.cssText = "position:absolute;inset:0;width:100%;height:100%;pointer-events:none";
  return element;
}

let measuring: CanvasRenderingContext2D | undefined;

/** The size of a text as the canvas draws it, in the units of its font size. */
export const measureText: MeasureText = (text, fontSize) => {
  measuring ??= document.createElement("canvas").getContext("2d")!;
  measuring.font = `600 ${fontSize}px ${FONT}`;
  const lines = text.split("\n");
  const width = Math.max(fontSize * 0.3, ...lines.map((line) => measuring!.measureText(line).width));
  return { width, height: lines.length * fontSize * 1.25 };
};
