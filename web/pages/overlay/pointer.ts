// The drawn pointer of one source: a laser with a fading trail, or an arrowhead, where the operator's mouse is.

import { drawPointerGlyph } from "../../shared/ink/render";
import { color, isObject, num } from "../../shared/ink/types";
import { call, clearedCanvas, event } from "./page";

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

const canvas = document.createElement("canvas");
canvas.style.cssText = "position:fixed;inset:0;width:100%;height:100%;pointer-events:none";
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

function draw() {
  frame = 0;
  const ctx = clearedCanvas(canvas);
  const last = history[history.length - 1];
  if (!last || (kind !== "laser" && kind !== "arrowhead")) return;
  const now = performance.now();
  if (kind === "laser") {
    const trail = history.filter(({ at }) => now - at < TRAIL_MS);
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
