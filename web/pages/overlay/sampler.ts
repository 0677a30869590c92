// The colour sampler over one display: a crosshair where the pointer is; a click picks the colour under it, and
// Escape, or a click with another button, gives up.

import { call, clearedCanvas, event } from "./page";

const RING = 14;

const canvas = document.createElement("canvas");
canvas.style.cssText = "position:fixed;inset:0;width:100%;height:100%";
document.body.append(canvas);
let at: [number, number] | undefined;
let frame = 0;

function draw() {
  frame = 0;
  const ctx = clearedCanvas(canvas);
  if (!at) return;
  const [x, y] = at;
  // Dark under light, so that it shows on any colour; the point itself stays clear.
  for (const [color, line] of [
    ["rgba(0, 0, 0, 0.6)", 3],
    ["rgba(255, 255, 255, 0.95)", 1.5],
  ] as const) {
    ctx.strokeStyle = color;
    ctx.lineWidth = line;
    ctx.beginPath();
    ctx.arc(x, y, RING, 0, 2 * Math.PI);
    for (const [dx, dy] of [
      [1, 0],
      [-1, 0],
      [0, 1],
      [0, -1],
    ] as const) {
      ctx.moveTo(x + dx * 4, y + dy * 4);
      ctx.lineTo(x + dx * (RING + 8), y + dy * (RING + 8));
    }
    ctx.stroke();
  }
  drawHint(ctx, x, y);
}

const HINT = "Click to pick this colour · Esc to cancel";

/** How to pick and how to give up, beside the crosshair, on the side of it where there is room. */
function drawHint(ctx: CanvasRenderingContext2D, x: number, y: number) {
  ctx.font = "600 12px system-ui, 'DejaVu Sans', sans-serif";
  const width = ctx.measureText(HINT).width + 16;
  const height = 24;
  const gap = RING + 12;
  const left = x + gap + width <= innerWidth ? x + gap : x - gap - width;
  const top = y + gap + height <= innerHeight ? y + gap : y - gap - height;
  ctx.fillStyle = "rgba(22, 24, 32, 0.88)";
  ctx.beginPath();
  ctx.roundRect(left, top, width, height, 6);
  ctx.fill();
  ctx.fillStyle = "#fff";
  ctx.textBaseline = "middle";
  ctx.fillText(HINT, left + 8, top + height / 2);
}

addEventListener("pointermove", (e) => {
  at = [e.clientX, e.clientY];
  if (!frame) frame = requestAnimationFrame(draw);
});
addEventListener("pointerleave", () => {
  at = undefined;
  if (!frame) frame = requestAnimationFrame(draw);
});
addEventListener("pointerdown", (e) => {
  e.preventDefault();
  if (e.button === 0) void call("color_sampler_pick")({ x: e.clientX, y: e.clientY });
  else void call("color_sampler_cancel")({});
});
addEventListener("contextmenu", (e) => e.preventDefault());
// Opened again: the last crosshair is gone until the pointer moves.
event<unknown>("color-sampler:opened")(() => {
  at = undefined;
  if (!frame) frame = requestAnimationFrame(draw);
});
addEventListener("keydown", (e) => {
  if (e.key === "Escape") void call("color_sampler_cancel")({});
});
