// The drawn pointer of one source: a laser or an arrowhead, drawn at the middle of a small window that the host moves
// with the mouse. A move changes nothing that the page shows, so the engine has nothing to compose again for it; the
// laser's fading trail is drawn by the host, below this window.

import { drawPointerGlyph } from "../../shared/ink/render";
import { color, isObject, num } from "../../shared/ink/types";
import { call, event } from "./page";

/** The glyphs are drawn for 20 points; this makes them as large as a pointer should look. */
const GLYPH_SCALE = 2;
/** A press shows the glyph larger for this long. */
const PRESS_MS = 200;

function newCanvas(): HTMLCanvasElement {
  const made = document.createElement("canvas");
  made.style.cssText = "position:fixed;left:0;top:0;pointer-events:none";
  return made;
}
let canvas = newCanvas();
document.body.append(canvas);

let kind = "laser";
let tint = "#ff2d55";
/** Whether the mouse is over this source. */
let over = false;
let pressed = false;
let pressTimer: ReturnType<typeof setTimeout> | undefined;
/** What the canvas shows now: it is drawn again only when that changes. */
let shown = "";
let frame = 0;

function styleColor(value: unknown) {
  const c = isObject(value) ? color(value.color) : undefined;
  if (c) tint = c;
}

/** What the canvas should show: the empty text for nothing. */
function picture(): string {
  const drawn = over && (kind === "laser" || kind === "arrowhead");
  return drawn ? JSON.stringify([kind, tint, pressed, innerWidth, innerHeight, devicePixelRatio]) : "";
}

/** Asks for a frame only when the picture changes: a frame asked for, even one that draws nothing, makes the engine
 * go through its rendering, and a pointer that moves would ask for one on every move. */
function redraw() {
  if (!frame && picture() !== shown) frame = requestAnimationFrame(draw);
}

/** The canvas at the window's size, in its CSS pixels. */
function fittedContext(width: number, height: number): CanvasRenderingContext2D {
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
  const ctx = canvas.getContext("2d")!;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, pixelsWide, pixelsHigh);
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  return ctx;
}

function draw() {
  frame = 0;
  const [width, height] = [innerWidth, innerHeight];
  const now = picture();
  if (now === shown) return;
  shown = now;
  const ctx = fittedContext(width, height);
  if (now) drawPointerGlyph(ctx, kind, width / 2, height / 2, GLYPH_SCALE * (pressed ? 1.25 : 1), tint);
}

event<unknown>("overlay-pointer:mouse")((payload) => {
  over = isObject(payload) && num(payload.x) !== undefined && num(payload.y) !== undefined;
  if (!over) {
    clearTimeout(pressTimer);
    pressed = false;
  } else if (isObject(payload) && payload.kind === "down") {
    pressed = true;
    clearTimeout(pressTimer);
    pressTimer = setTimeout(() => {
      pressed = false;
      redraw();
    }, PRESS_MS);
  }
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
