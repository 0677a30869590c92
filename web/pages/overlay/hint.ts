// The attach hint on a drawing overlay's grid: the rectangle that an attach gesture aims at, where it began, and the
// ladder of targets around the chosen one.

import { isObject, num, text } from "../../shared/ink/types";

type Rect = { x: number; y: number; w: number; h: number };
type RungIcon = "screen" | "window" | "text" | "button" | "element";
interface Rung {
  name: string;
  icon: RungIcon;
}
export interface Hint {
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

export function readHint(value: unknown): Hint | undefined {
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

/** The aimed rectangle (dashed while offered, solid once chosen), where the gesture began, and the ladder around the
 * chosen rung. */
export function drawHint(ctx: CanvasRenderingContext2D, hint: Hint, width: number, height: number) {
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
