// The grid page serves three kinds of window: a drawing overlay's companion, which frames the armed screen and draws
// the grid cursor; the recording area's outline; and the scrolling capture's outline with its guide.

import { isObject, num } from "../../shared/ink/types";
import { call, event, pageLabel } from "./page";

const AMBER = "rgba(245, 165, 36, 0.55)";
const AMBER_SOLID = "rgb(245, 165, 36)";
const FRAME_WIDTH = 2;

type Region = { x: number; y: number; width: number; height: number };
interface Guide {
  region: Region;
  covered: number | null;
  coveredFrom: "top" | "bottom";
  stickyTop: number;
  stickyBottom: number;
  go: "up" | "down" | "hold" | null;
}

const label = pageLabel();
const kind = label.startsWith("record-outline:") ? "record" : label.startsWith("scroll-outline:") ? "scroll" : "grid";

const canvas = document.createElement("canvas");
canvas.style.cssText = "position:fixed;inset:0;width:100%;height:100%;pointer-events:none";
document.body.append(canvas);

const state: { cursor?: [number, number]; region?: Region; guide?: Guide } = {};
let frame = 0;

function readRegion(value: unknown): Region | undefined {
  if (!isObject(value)) return undefined;
  const [x, y, width, height] = [num(value.x), num(value.y), num(value.width), num(value.height)];
  if (x === undefined || y === undefined || width === undefined || height === undefined) return undefined;
  return { x, y, width, height };
}

function readGuide(value: unknown): Guide | undefined {
  if (!isObject(value)) return undefined;
  const region = readRegion(value.region);
  if (!region) return undefined;
  const percent = (v: unknown) => Math.min(Math.max(num(v) ?? 0, 0), 100);
  return {
    region,
    covered: value.covered === null ? null : percent(value.covered),
    coveredFrom: value.coveredFrom === "bottom" ? "bottom" : "top",
    stickyTop: percent(value.stickyTop),
    stickyBottom: percent(value.stickyBottom),
    go: value.go === "up" || value.go === "down" || value.go === "hold" ? value.go : null,
  };
}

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
    if (state.cursor) drawGridCursor(ctx, state.cursor, width, height);
  } else if (kind === "record" && state.region) {
    const { x, y, width: w, height: h } = state.region;
    frameRect(ctx, x * width, y * height, w * width, h * height, AMBER_SOLID);
  } else if (kind === "scroll" && state.guide) {
    drawGuide(ctx, state.guide, width, height);
  }
}

function frameRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, color: string) {
  ctx.strokeStyle = color;
  ctx.lineWidth = FRAME_WIDTH;
  ctx.strokeRect(x, y, w, h);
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

function hatch(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, color: string) {
  if (h <= 0 || w <= 0) return;
  ctx.save();
  ctx.beginPath();
  ctx.rect(x, y, w, h);
  ctx.clip();
  ctx.fillStyle = "rgba(245, 165, 36, 0.12)";
  ctx.fillRect(x, y, w, h);
  ctx.strokeStyle = color;
  ctx.lineWidth = 1;
  for (let d = -h; d < w; d += 10) {
    ctx.beginPath();
    ctx.moveTo(x + d, y + h);
    ctx.lineTo(x + d + h, y);
    ctx.stroke();
  }
  ctx.restore();
}

function drawGuide(ctx: CanvasRenderingContext2D, guide: Guide, width: number, height: number) {
  const { region } = guide;
  const [x, y, w, h] = [region.x * width, region.y * height, region.width * width, region.height * height];
  if (guide.covered !== null && guide.covered > 0) {
    const band = (h * guide.covered) / 100;
    hatch(ctx, x, guide.coveredFrom === "bottom" ? y + h - band : y, w, band, "rgba(245, 165, 36, 0.5)");
  }
  ctx.fillStyle = "rgba(46, 125, 238, 0.14)";
  if (guide.stickyTop > 0) ctx.fillRect(x, y, w, (h * guide.stickyTop) / 100);
  if (guide.stickyBottom > 0)
    ctx.fillRect(x, y + h - (h * guide.stickyBottom) / 100, w, (h * guide.stickyBottom) / 100);
  frameRect(ctx, x, y, w, h, AMBER_SOLID);
  // Two arrows at the right edge; the one to follow is lit, or a bar between them to hold still.
  const [ax, size] = [x + w - 28, 14];
  const arrow = (up: boolean, lit: boolean) => {
    const cy = y + h / 2 + (up ? -24 : 24);
    ctx.beginPath();
    ctx.moveTo(ax - size / 2, cy + (up ? size / 3 : -size / 3));
    ctx.lineTo(ax, cy + (up ? -size / 2 : size / 2));
    ctx.lineTo(ax + size / 2, cy + (up ? size / 3 : -size / 3));
    ctx.closePath();
    ctx.fillStyle = lit ? AMBER_SOLID : "rgba(255, 255, 255, 0.35)";
    ctx.fill();
  };
  arrow(true, guide.go === "up");
  arrow(false, guide.go === "down");
  ctx.fillStyle = guide.go === "hold" ? AMBER_SOLID : "rgba(255, 255, 255, 0.35)";
  ctx.fillRect(ax - size / 2, y + h / 2 - 2, size, 4);
}

function readCursor(value: unknown): [number, number] | undefined {
  if (!isObject(value)) return undefined;
  const [x, y] = [value.x, value.y];
  if (typeof x !== "number" || typeof y !== "number") return undefined;
  return x >= 0 && x <= innerWidth && y >= 0 && y <= innerHeight ? [x, y] : undefined;
}

addEventListener("resize", redraw);
if (kind === "grid") {
  event<unknown>("overlay-grid:cursor")((payload) => {
    state.cursor = readCursor(payload);
    redraw();
  });
} else if (kind === "record") {
  const show = (region: unknown) => {
    state.region = readRegion(region);
    redraw();
  };
  event<unknown>("overlay-grid:record-frame")(show);
  void call<void, unknown>("overlay_record_outline")().then(show);
} else {
  const show = (guide: unknown) => {
    state.guide = readGuide(guide);
    redraw();
  };
  event<unknown>("overlay-grid:scroll-guide")(show);
  void call<void, unknown>("overlay_scroll_guide")().then(show);
}
redraw();
