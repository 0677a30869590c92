// The grid page serves three kinds of window: a drawing overlay's companion, which frames the armed screen and draws
// the grid cursor and the attach hint; the recording area's outline; and the scrolling capture's outline with its guide.

import { isObject } from "../../shared/ink/types";
import { drawHint, readHint, type Hint } from "./hint";
import { AMBER, AMBER_SOLID, drawGuide, FRAME_WIDTH, frameRect, readGuide, readRegion, type Guide } from "./outline";
import { call, event, pageLabel } from "./page";
import type { Rect } from "../../shared/rect";

const label = pageLabel();
const kind = label.startsWith("record-outline:") ? "record" : label.startsWith("scroll-outline:") ? "scroll" : "grid";

const canvas = document.createElement("canvas");
canvas.style.cssText = "position:fixed;inset:0;width:100%;height:100%;pointer-events:none";
document.body.append(canvas);

const state: { cursor?: [number, number]; region?: Rect; guide?: Guide; hint?: Hint } = {};
let frame = 0;

function redraw() {
  if (!frame) frame = requestAnimationFrame(draw);
}

function draw() {
  frame = 0;
  const [width, height, ratio] = [innerWidth, innerHeight, devicePixelRatio || 1];
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  const ctx = canvas.getContext("2d")!;
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, width, height);
  if (kind === "grid") {
    frameRect(ctx, FRAME_WIDTH / 2, FRAME_WIDTH / 2, width - FRAME_WIDTH, height - FRAME_WIDTH, AMBER);
    if (state.hint) drawHint(ctx, state.hint, width, height);
    if (state.cursor) drawGridCursor(ctx, state.cursor, width, height);
  } else if (kind === "record" && state.region) {
    const { x, y, width: w, height: h } = state.region;
    frameRect(ctx, x * width, y * height, w * width, h * height, AMBER_SOLID);
  } else if (kind === "scroll" && state.guide) {
    drawGuide(ctx, state.guide, width, height);
  }
}

/** Thin lines across the screen through the pointer, with a ring where they meet. */
function drawGridCursor(ctx: CanvasRenderingContext2D, [x, y]: [number, number], width: number, height: number) {
  ctx.save();
  ctx.strokeStyle = "rgba(46, 125, 238, 0.45)";
  ctx.lineWidth = 1;
  ctx.setLineDash([4, 4]);
  ctx.beginPath();
  ctx.moveTo(0, y + 0.5);
  ctx.lineTo(width, y + 0.5);
  ctx.moveTo(x + 0.5, 0);
  ctx.lineTo(x + 0.5, height);
  ctx.stroke();
  ctx.setLineDash([]);
  ctx.strokeStyle = "rgba(46, 125, 238, 0.9)";
  ctx.lineWidth = 1.5;
  ctx.beginPath();
  ctx.arc(x, y, 9, 0, 2 * Math.PI);
  ctx.stroke();
  ctx.restore();
}

function readCursor(value: unknown): [number, number] | undefined {
  if (!isObject(value)) return undefined;
  const [x, y] = [value.x, value.y];
  if (typeof x !== "number" || typeof y !== "number") return undefined;
  return x >= 0 && x <= innerWidth && y >= 0 && y <= innerHeight ? [x, y] : undefined;
}

/**
 * Shows what the host sends under `name`, and at start what `ask` answers; the answer to the start-up question is
 * older than any event that overtook it.
 */
function follow(name: string, ask: () => Promise<unknown>, show: (value: unknown) => void) {
  let heard = false;
  event<unknown>(name)((value) => {
    heard = true;
    show(value);
    redraw();
  });
  void ask().then((value) => {
    if (heard) return;
    show(value);
    redraw();
  });
}

addEventListener("resize", redraw);
if (kind === "grid") {
  event<unknown>("overlay-grid:cursor")((payload) => {
    const cursor = readCursor(payload);
    // The host tells where the pointer is many times a second, also while it rests or the grid cursor is off: a
    // picture that stays as it is is neither drawn nor composed again.
    if (cursor?.[0] === state.cursor?.[0] && cursor?.[1] === state.cursor?.[1]) return;
    state.cursor = cursor;
    redraw();
  });
  const source = label.slice("overlay-grid:".length);
  follow(
    "overlay-grid:attach",
    () => call<{ source: string }, unknown>("overlay_attach_hint")({ source }),
    (hint) => (state.hint = readHint(hint)),
  );
} else if (kind === "record") {
  follow(
    "overlay-grid:record-frame",
    () => call<void, unknown>("overlay_record_outline")(),
    (region) => (state.region = readRegion(region)),
  );
} else {
  follow(
    "overlay-grid:scroll-guide",
    () => call<void, unknown>("overlay_scroll_guide")(),
    (guide) => (state.guide = readGuide(guide)),
  );
}
redraw();
