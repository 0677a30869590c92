// The drawn pointer of one source: a laser with a fading trail, or an arrowhead, where the operator's mouse is.

import { drawPointerGlyph } from "../../shared/ink/render";
import { color, isObject, num } from "../../shared/ink/types";
import { call, event } from "./page";

/** The glyphs are drawn for 20 points; this makes them as large as a pointer should look. */
const GLYPH_SCALE = 2;
const TRAIL_MS = 350;
const HISTORY = 32;

interface Sample {
  x: number;
  y: number;
  kind: string;
  at: number;
}

/** Room around the trail's points for the glyph, pressed, and the trail's width. */
const MARGIN = 56;

// The canvas covers only the trail and the glyph, and moves with them: the page then repaints and composes a few
// thousand pixels a move rather than the whole display.
function newCanvas(): HTMLCanvasElement {
  const made = document.createElement("canvas");
  made.style.cssText = "position:fixed;left:0;top:0;pointer-events:none";
  return made;
}
let canvas = newCanvas();
document.body.append(canvas);

let kind = "laser";
let tint = "#ff2d55";
let history: Sample[] = [];
let frame = 0;

function readSample(value: unknown): Sample | undefined {
  if (!isObject(value)) return undefined;
  const [x, y] = [num(value.x), num(value.y)];
  if (x === undefined || y === undefined) return undefined;
  return { x, y, kind: typeof value.kind === "string" ? value.kind : "move", at: performance.now() };
}

function styleColor(value: unknown) {
  const c = isObject(value) ? color(value.color) : undefined;
  if (c) tint = c;
}

function redraw() {
  if (!frame) frame = requestAnimationFrame(draw);
}

/** The context of the canvas placed over the points, in the window's CSS pixels; cleared. */
function canvasOver(points: readonly Sample[]): CanvasRenderingContext2D {
  const xs = points.map(({ x }) => x);
  const ys = points.map(({ y }) => y);
  const [left, top] = [Math.floor(Math.min(...xs) - MARGIN), Math.floor(Math.min(...ys) - MARGIN)];
  // In steps, so that a canvas is seldom made anew.
  const step = (length: number) => Math.ceil(length / 64) * 64;
  const [width, height] = [step(Math.max(...xs) + MARGIN - left), step(Math.max(...ys) + MARGIN - top)];
  const ratio = devicePixelRatio || 1;
  const [pixelsWide, pixelsHigh] = [Math.round(width * ratio), Math.round(height * ratio)];
  if (canvas.width !== pixelsWide || canvas.height !== pixelsHigh) {
    // A new canvas rather than a resized one: the engine may go on showing a resized canvas's old picture, squeezed
    // into its new size.
    const fresh = newCanvas();
    canvas.replaceWith(fresh);
    canvas = fresh;
    [canvas.width, canvas.height] = [pixelsWide, pixelsHigh];
    canvas.style.width = `${width}px`;
    canvas.style.height = `${height}px`;
  }
  canvas.style.transform = `translate(${left}px, ${top}px)`;
  const ctx = canvas.getContext("2d")!;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, pixelsWide, pixelsHigh);
  ctx.setTransform(ratio, 0, 0, ratio, -left * ratio, -top * ratio);
  return ctx;
}

function draw() {
  frame = 0;
  const last = history[history.length - 1];
  if (!last || (kind !== "laser" && kind !== "arrowhead")) {
    canvas.width = canvas.height = 0;
    return;
  }
  const now = performance.now();
  const trail = kind === "laser" ? history.filter(({ at }) => now - at < TRAIL_MS) : [];
  const ctx = canvasOver([...trail, last]);
  if (kind === "laser") {
    ctx.lineCap = "round";
    ctx.strokeStyle = tint;
    for (let i = 1; i < trail.length; i++) {
      const [a, b] = [trail[i - 1]!, trail[i]!];
      ctx.globalAlpha = 0.5 * (1 - (now - b.at) / TRAIL_MS);
      ctx.lineWidth = 5 * GLYPH_SCALE * (1 - (now - b.at) / TRAIL_MS);
      ctx.beginPath();
      ctx.moveTo(a.x, a.y);
      ctx.lineTo(b.x, b.y);
      ctx.stroke();
    }
    ctx.globalAlpha = 1;
    if (trail.length > 1) redraw();
  }
  const pressed = history.some(({ kind: k, at }) => k === "down" && now - at < 200);
  drawPointerGlyph(ctx, kind, last.x, last.y, GLYPH_SCALE * (pressed ? 1.25 : 1), tint);
  if (pressed) redraw();
}

event<unknown>("overlay-pointer:mouse")((payload) => {
  const sample = readSample(payload);
  history = sample ? [...history.slice(-HISTORY + 1), sample] : [];
  redraw();
});
event<unknown>("overlay:control")((payload) => {
  if (!isObject(payload)) return;
  if (payload.kind === "pointer" && typeof payload.pointer === "string") kind = payload.pointer;
  if (payload.kind === "style" || payload.kind === "styleSelection") styleColor(payload.style);
  redraw();
});
void call<void, unknown>("overlay_pointer_state")().then((state) => {
  if (!isObject(state)) return;
  if (typeof state.pointer === "string") kind = state.pointer;
  if (state.style) styleColor(state.style);
  redraw();
});
addEventListener("resize", redraw);
