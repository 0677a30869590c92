// What the grid page draws of an outline: the amber frame, and the guide of a scrolling capture.

import { isObject, num } from "../../shared/ink/types";
import type { Rect } from "../../shared/rect";

export const AMBER = "rgba(245, 165, 36, 0.55)";
export const AMBER_SOLID = "rgb(245, 165, 36)";
export const FRAME_WIDTH = 2;

export interface Guide {
  region: Rect;
  covered: number | null;
  coveredFrom: "top" | "bottom";
  stickyTop: number;
  stickyBottom: number;
  go: "up" | "down" | "hold" | null;
}

export function readRegion(value: unknown): Rect | undefined {
  if (!isObject(value)) return undefined;
  const [x, y, width, height] = [num(value.x), num(value.y), num(value.width), num(value.height)];
  if (x === undefined || y === undefined || width === undefined || height === undefined) return undefined;
  return { x, y, width, height };
}

export function readGuide(value: unknown): Guide | undefined {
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

export function frameRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, color: string) {
  ctx.strokeStyle = color;
  ctx.lineWidth = FRAME_WIDTH;
  ctx.strokeRect(x, y, w, h);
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

export function drawGuide(ctx: CanvasRenderingContext2D, guide: Guide, width: number, height: number) {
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
