// The grid page serves three kinds of window: a drawing overlay's companion, which frames the armed screen and draws
// the grid cursor and the attach hint; the recording area's outline; and the scrolling capture's outline with its guide.

import { isObject, num, text } from "../../shared/ink/types";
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

type Rect = { x: number; y: number; w: number; h: number };
type RungIcon = "screen" | "window" | "text" | "button" | "element";
interface Rung {
  name: string;
  icon: RungIcon;
}
interface Hint {
  rect: Rect;
  startRect?: Rect;
  rungs: Rung[];
  index: number;
  phase: string;
  start?: string;
}

const BLUE = "rgb(46, 125, 238)";
const TEXT_ROLES = new Set(["TextField", "TextArea", "StaticText", "SecureTextField", "ComboBox"]);
const BUTTON_ROLES = new Set([
  "Button",
  "MenuButton",
  "CheckBox",
  "RadioButton",
  "PopUpButton",
  "Toggle",
  "Switch",
  "MenuItem",
]);

const label = pageLabel();
const kind = label.startsWith("record-outline:") ? "record" : label.startsWith("scroll-outline:") ? "scroll" : "grid";

const canvas = document.createElement("canvas");
canvas.style.cssText = "position:fixed;inset:0;width:100%;height:100%;pointer-events:none";
document.body.append(canvas);

const state: { cursor?: [number, number]; region?: Region; guide?: Guide; hint?: Hint } = {};
let frame = 0;

function readRegion(value: unknown): Region | undefined {
  if (!isObject(value)) return undefined;
  const [x, y, width, height] = [num(value.x), num(value.y), num(value.width), num(value.height)];
  if (x === undefined || y === undefined || width === undefined || height === undefined) return undefined;
  return { x, y, width, height };
}

function readRect(value: unknown): Rect | undefined {
  if (!isObject(value)) return undefined;
  const [x, y, w, h] = [num(value.x), num(value.y), num(value.w), num(value.h)];
  if (x === undefined || y === undefined || w === undefined || h === undefined) return undefined;
  return { x, y, w, h };
}

function rungIcon(kind: unknown, role: unknown): RungIcon {
  if (kind === "screen" || kind === "window") return kind;
  const plain = typeof role === "string" ? role.replace(/^AX/, "") : "";
  return TEXT_ROLES.has(plain) ? "text" : BUTTON_ROLES.has(plain) ? "button" : "element";
}

function readHint(value: unknown): Hint | undefined {
  if (!isObject(value)) return undefined;
  const rect = readRect(value.rect);
  const index = num(value.index);
  if (!rect || index === undefined || !Array.isArray(value.rungs)) return undefined;
  const rungs = value.rungs.filter(isObject).map((rung) => ({
    name: text(rung.name, 200) ?? "",
    icon: rungIcon(rung.kind, rung.role),
  }));
  return {
    rect,
    startRect: readRect(value.startRect),
    rungs,
    index,
    phase: text(value.phase, 40) ?? "",
    start: text(value.start, 200),
  };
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
    if (state.hint) drawHint(ctx, state.hint, width, height);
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

/** The aimed rectangle (dashed while offered, solid once chosen), where the gesture began, and the ladder around the
 * chosen rung. */
function drawHint(ctx: CanvasRenderingContext2D, hint: Hint, width: number, height: number) {
  ctx.save();
  if (hint.startRect) {
    const { x, y, w, h } = hint.startRect;
    // Dashed blue on a pale edge, so that it shows on dark and light screens alike.
    ctx.strokeStyle = "rgba(255, 255, 255, 0.7)";
    ctx.lineWidth = 3;
    ctx.strokeRect(x + 1.5, y + 1.5, w - 3, h - 3);
    ctx.setLineDash([4, 3]);
    ctx.strokeStyle = BLUE;
    ctx.lineWidth = 1.5;
    ctx.strokeRect(x + 1.5, y + 1.5, w - 3, h - 3);
    ctx.setLineDash([]);
  }
  const { x, y, w, h } = hint.rect;
  const settled = hint.phase === "selection";
  ctx.fillStyle = settled ? "rgba(46, 125, 238, 0.16)" : "rgba(46, 125, 238, 0.07)";
  ctx.fillRect(x, y, w, h);
  ctx.strokeStyle = BLUE;
  ctx.lineWidth = 2;
  ctx.setLineDash(settled ? [] : [6, 4]);
  ctx.strokeRect(x + 1, y + 1, w - 2, h - 2);
  ctx.setLineDash([]);
  drawLadder(ctx, hint, width, height);
  ctx.restore();
}

const ROW = 24;
const PANEL_WIDTH = 260;
const PAD = 8;

function drawLadder(ctx: CanvasRenderingContext2D, hint: Hint, width: number, height: number) {
  const header = hint.start !== undefined ? ROW : 0;
  const panelHeight = header + 5 * ROW + 2 * PAD;
  const { x, y, w, h } = hint.rect;
  // Below the aimed rectangle where there is room, else above it, else inside its bottom edge.
  let top = y + h + 8;
  if (top + panelHeight > height) top = y - 8 - panelHeight;
  if (top < 0) top = Math.max(0, Math.min(height - panelHeight, y + h - panelHeight - 8));
  const left = Math.max(0, Math.min(width - PANEL_WIDTH, x + w / 2 - PANEL_WIDTH / 2));

  ctx.fillStyle = "rgba(28, 28, 30, 0.88)";
  ctx.strokeStyle = "rgba(255, 255, 255, 0.14)";
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.roundRect(left + 0.5, top + 0.5, PANEL_WIDTH - 1, panelHeight - 1, 10);
  ctx.fill();
  ctx.stroke();

  ctx.font = "12px system-ui, -apple-system, 'Segoe UI', sans-serif";
  ctx.textBaseline = "middle";
  let rowTop = top + PAD;
  if (hint.start !== undefined) {
    ctx.fillStyle = "rgba(255, 255, 255, 0.55)";
    ctx.fillText(fit(ctx, `from ${hint.start}`, PANEL_WIDTH - 2 * PAD), left + PAD + 2, rowTop + ROW / 2);
    rowTop += ROW;
  }
  for (let offset = 2; offset >= -2; offset--) {
    const rung = hint.rungs[hint.index + offset];
    if (rung) {
      const distance = Math.abs(offset);
      ctx.globalAlpha = distance === 0 ? 1 : distance === 1 ? 0.5 : 0.25;
      if (distance === 0) {
        ctx.fillStyle = "rgba(46, 125, 238, 0.35)";
        ctx.beginPath();
        ctx.roundRect(left + 4, rowTop + 1, PANEL_WIDTH - 8, ROW - 2, 6);
        ctx.fill();
      }
      drawRungIcon(ctx, rung.icon, left + PAD + 9, rowTop + ROW / 2);
      ctx.fillStyle = "white";
      ctx.fillText(fit(ctx, rung.name, PANEL_WIDTH - 2 * PAD - 28), left + PAD + 24, rowTop + ROW / 2);
      ctx.globalAlpha = 1;
    }
    rowTop += ROW;
  }
}

/** The text cut short with an ellipsis to fit `room`. */
function fit(ctx: CanvasRenderingContext2D, value: string, room: number): string {
  if (ctx.measureText(value).width <= room) return value;
  let end = value.length;
  while (end > 0 && ctx.measureText(value.slice(0, end) + "…").width > room) end--;
  return value.slice(0, end) + "…";
}

/** A 16-point glyph centred on (cx, cy). */
function drawRungIcon(ctx: CanvasRenderingContext2D, icon: RungIcon, cx: number, cy: number) {
  ctx.save();
  ctx.strokeStyle = "white";
  ctx.fillStyle = "white";
  ctx.lineWidth = 1.3;
  ctx.beginPath();
  switch (icon) {
    case "screen":
      ctx.roundRect(cx - 7, cy - 6, 14, 9, 1.5);
      ctx.moveTo(cx, cy + 3);
      ctx.lineTo(cx, cy + 6);
      ctx.moveTo(cx - 4, cy + 6.5);
      ctx.lineTo(cx + 4, cy + 6.5);
      break;
    case "window":
      ctx.roundRect(cx - 7, cy - 6, 14, 12, 1.5);
      ctx.moveTo(cx - 7, cy - 2.5);
      ctx.lineTo(cx + 7, cy - 2.5);
      break;
    case "text":
      ctx.moveTo(cx - 5, cy - 5);
      ctx.lineTo(cx + 5, cy - 5);
      ctx.moveTo(cx, cy - 5);
      ctx.lineTo(cx, cy + 6);
      break;
    case "button":
      ctx.roundRect(cx - 7, cy - 4.5, 14, 9, 4.5);
      ctx.moveTo(cx + 1.5, cy);
      ctx.arc(cx, cy, 1.5, 0, 2 * Math.PI);
      break;
    case "element":
      ctx.setLineDash([2, 2]);
      ctx.rect(cx - 6, cy - 6, 12, 12);
      break;
  }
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
  // The answer to the start-up question is older than any event that overtook it.
  let heard = false;
  const showHint = (hint: unknown) => {
    state.hint = readHint(hint);
    redraw();
  };
  event<unknown>("overlay-grid:attach")((hint) => {
    heard = true;
    showHint(hint);
  });
  void call<{ source: string }, unknown>("overlay_attach_hint")({ source: label.slice("overlay-grid:".length) }).then(
    (hint) => {
      if (!heard) showHint(hint);
    },
  );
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
  // The answer to the start-up question is older than any guide that overtook it.
  let heard = false;
  event<unknown>("overlay-grid:scroll-guide")((guide) => {
    heard = true;
    show(guide);
  });
  void call<void, unknown>("overlay_scroll_guide")().then((guide) => {
    if (!heard) show(guide);
  });
}
redraw();
