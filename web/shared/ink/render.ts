// Paints shapes on a 2D canvas. Text is drawn as text and images only from data: URLs, so nothing a peer sends can
// become markup or make the page load anything.

import { COUNTER_RADIUS, centre, shapeBox, type MeasureText } from "./geometry";
import type { ArrowEnd, Box, Point, RemoteCursor, Shape } from "./types";

export type Context = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

export const FONT = 'system-ui, -apple-system, "Segoe UI", Inter, Roboto, Cantarell, "DejaVu Sans", sans-serif';
const SELECTION_BLUE = "#2e7dee";

/** Decoded images by source, which tell when one has finished decoding. */
export class Images {
  private cache = new Map<string, HTMLImageElement>();

  constructor(private loaded: () => void) {}

  get(src: string): HTMLImageElement | undefined {
    let image = this.cache.get(src);
    if (!image) {
      if (!src.startsWith("data:image/")) return undefined;
      image = new Image();
      image.onload = this.loaded;
      image.src = src;
      this.cache.set(src, image);
    }
    return image.complete && image.naturalWidth > 0 ? image : undefined;
  }

  /** Once each of these has decoded, or failed to: for a drawing that is painted once, not again as pictures load. */
  async ready(sources: Iterable<string>): Promise<void> {
    const loading = [...sources].map((src) => {
      this.get(src);
      return this.cache
        .get(src)
        ?.decode()
        .catch(() => undefined);
    });
    await Promise.all(loading);
  }
}

/** A pressure of 0 still leaves a line; a full one makes it half again as wide. */
export const widthAt = (width: number, pressure: number) => width * (0.35 + 1.15 * pressure);

function strokePath(ctx: Context, points: number[], width: number) {
  const n = points.length / 3;
  if (n === 1) {
    ctx.beginPath();
    ctx.arc(points[0]!, points[1]!, widthAt(width, points[2]!) / 2, 0, 2 * Math.PI);
    ctx.fill();
    return;
  }
  // The outline of a line whose width follows the pressure: one side forward, the other back, round at both ends.
  const left: Point[] = [];
  const right: Point[] = [];
  for (let i = 0; i < n; i++) {
    const [x, y, p] = [points[3 * i]!, points[3 * i + 1]!, points[3 * i + 2]!];
    const prev = Math.max(0, i - 1);
    const next = Math.min(n - 1, i + 1);
    let [dx, dy] = [points[3 * next]! - points[3 * prev]!, points[3 * next + 1]! - points[3 * prev + 1]!];
    const length = Math.hypot(dx, dy) || 1;
    [dx, dy] = [dx / length, dy / length];
    const half = widthAt(width, p) / 2;
    left.push([x - dy * half, y + dx * half]);
    right.push([x + dy * half, y - dx * half]);
  }
  ctx.beginPath();
  ctx.moveTo(left[0]![0], left[0]![1]);
  for (let i = 1; i < n; i++) {
    const [a, b] = [left[i - 1]!, left[i]!];
    ctx.quadraticCurveTo(a[0], a[1], (a[0] + b[0]) / 2, (a[1] + b[1]) / 2);
  }
  const end = 3 * (n - 1);
  ctx.lineTo(left[n - 1]![0], left[n - 1]![1]);
  ctx.arc(
    points[end]!,
    points[end + 1]!,
    widthAt(width, points[end + 2]!) / 2,
    angleOf(left[n - 1]!, points, end),
    angleOf(right[n - 1]!, points, end),
    true,
  );
  for (let i = n - 2; i >= 0; i--) {
    const [a, b] = [right[i + 1]!, right[i]!];
    ctx.quadraticCurveTo(a[0], a[1], (a[0] + b[0]) / 2, (a[1] + b[1]) / 2);
  }
  ctx.lineTo(right[0]![0], right[0]![1]);
  ctx.arc(
    points[0]!,
    points[1]!,
    widthAt(width, points[2]!) / 2,
    angleOf(right[0]!, points, 0),
    angleOf(left[0]!, points, 0),
    true,
  );
  ctx.closePath();
  ctx.fill("nonzero");
}

function angleOf([x, y]: Point, points: number[], at: number) {
  return Math.atan2(y - points[at + 1]!, x - points[at]!);
}

function arrowEnd(ctx: Context, kind: ArrowEnd, tip: Point, from: Point, width: number) {
  if (kind === "none") return;
  const angle = Math.atan2(tip[1] - from[1], tip[0] - from[0]);
  const size = Math.max(10, width * 4);
  ctx.save();
  ctx.translate(tip[0], tip[1]);
  ctx.rotate(angle);
  ctx.beginPath();
  if (kind === "arrow") {
    ctx.moveTo(0, 0);
    ctx.lineTo(-size, size * 0.5);
    ctx.lineTo(-size * 0.8, 0);
    ctx.lineTo(-size, -size * 0.5);
    ctx.closePath();
    ctx.fill();
  } else if (kind === "dot") {
    ctx.arc(0, 0, size * 0.3, 0, 2 * Math.PI);
    ctx.fill();
  } else {
    ctx.moveTo(0, -size * 0.45);
    ctx.lineTo(0, size * 0.45);
    ctx.stroke();
  }
  ctx.restore();
}

function drawArrow(ctx: Context, shape: Extract<Shape, { type: "arrow" }>) {
  const { from, to, via } = shape.geometry;
  const { width, tail, head, mid } = shape.style;
  // The curve passes through `via`; its control point lies beyond it.
  const control: Point | undefined = via && [2 * via[0] - (from[0] + to[0]) / 2, 2 * via[1] - (from[1] + to[1]) / 2];
  const size = Math.max(10, width * 4);
  const back = (tip: Point, towards: Point): Point => {
    const d = Math.hypot(towards[0] - tip[0], towards[1] - tip[1]) || 1;
    const by = Math.min(size * 0.8, d / 2);
    return [tip[0] + ((towards[0] - tip[0]) * by) / d, tip[1] + ((towards[1] - tip[1]) * by) / d];
  };
  const start = tail === "arrow" ? back(from, control ?? to) : from;
  const end = head === "arrow" ? back(to, control ?? from) : to;
  ctx.lineWidth = width;
  ctx.lineCap = "round";
  ctx.beginPath();
  ctx.moveTo(start[0], start[1]);
  if (control) ctx.quadraticCurveTo(control[0], control[1], end[0], end[1]);
  else ctx.lineTo(end[0], end[1]);
  ctx.stroke();
  arrowEnd(ctx, head, to, control ?? from, width);
  arrowEnd(ctx, tail, from, control ?? to, width);
  if (mid !== "none") {
    const m: Point = via ?? [(from[0] + to[0]) / 2, (from[1] + to[1]) / 2];
    arrowEnd(ctx, mid, m, control ? [from[0], from[1]] : from, width);
  }
}

/** The picture under the ink, where a mosaic can show what it makes of it: `scale` of its pixels to a logical unit. */
export interface Backdrop {
  image: CanvasImageSource;
  width: number;
  height: number;
  scale: number;
}

/** Blocks of the picture's own colours, or the picture blurred; a preview of what a capture bakes in. */
function redactBackdrop(ctx: Context, [x, y, w, h]: Box, shape: Shape, { image, width, height, scale }: Backdrop) {
  const { cell, effect } = shape.style;
  if (effect === "blur") {
    // The filter's length is in the canvas's own pixels.
    const radius = 0.6 * Math.max(cell, 3) * ctx.getTransform().a;
    ctx.filter = `blur(${Math.max(1, Math.round(radius))}px)`;
    ctx.drawImage(image, 0, 0, width / scale, height / scale);
    ctx.filter = "none";
    return;
  }
  const size = Math.max(2, cell);
  const [columns, rows] = [Math.max(1, Math.ceil(w / size)), Math.max(1, Math.ceil(h / size))];
  const small = new OffscreenCanvas(columns, rows);
  const shrink = small.getContext("2d")!;
  shrink.imageSmoothingQuality = "high";
  shrink.drawImage(image, x * scale, y * scale, columns * size * scale, rows * size * scale, 0, 0, columns, rows);
  ctx.imageSmoothingEnabled = false;
  ctx.drawImage(small, x, y, columns * size, rows * size);
}

/** Without the picture below, a mosaic hides what it covers behind grey blocks. */
function drawMosaic(ctx: Context, [x, y, w, h]: Box, shape: Shape, backdrop?: Backdrop) {
  const { cell, scrim, color } = shape.style;
  const size = Math.max(2, cell);
  ctx.save();
  ctx.beginPath();
  ctx.rect(x, y, w, h);
  ctx.clip();
  if (backdrop && !shape.angle) redactBackdrop(ctx, [x, y, w, h], shape, backdrop);
  for (let j = 0; !(backdrop && !shape.angle) && j * size < h; j++) {
    for (let i = 0; i * size < w; i++) {
      const shade = 128 + ((i * 7 + j * 13) % 5) * 12;
      ctx.fillStyle = `rgb(${shade}, ${shade}, ${shade + 4})`;
      ctx.fillRect(x + i * size, y + j * size, size + 0.5, size + 0.5);
    }
  }
  if (scrim > 0) {
    ctx.globalAlpha *= scrim;
    ctx.fillStyle = color;
    ctx.fillRect(x, y, w, h);
  }
  ctx.restore();
}

export function drawShape(ctx: Context, shape: Shape, images?: Images, measure?: MeasureText, backdrop?: Backdrop) {
  const { style } = shape;
  ctx.save();
  ctx.globalAlpha = style.opacity;
  ctx.fillStyle = style.color;
  ctx.strokeStyle = style.color;
  ctx.lineJoin = "round";
  const box = shapeBox(shape, measure);
  if (shape.angle) {
    const [cx, cy] = centre(box);
    ctx.translate(cx, cy);
    ctx.rotate((shape.angle * Math.PI) / 180);
    ctx.translate(-cx, -cy);
  }
  switch (shape.type) {
    case "stroke":
      strokePath(ctx, shape.geometry.points, style.width);
      break;
    case "arrow":
      drawArrow(ctx, shape);
      break;
    case "rect":
    case "ellipse": {
      const [x, y, w, h] = box;
      ctx.lineWidth = style.width;
      ctx.beginPath();
      // Older engines have no rounded rectangles.
      if (shape.type === "rect" && ctx.roundRect) ctx.roundRect(x, y, w, h, Math.min(style.width, w / 2, h / 2));
      else if (shape.type === "rect") ctx.rect(x, y, w, h);
      else ctx.ellipse(x + w / 2, y + h / 2, w / 2, h / 2, 0, 0, 2 * Math.PI);
      if (style.fill) ctx.fill();
      else ctx.stroke();
      break;
    }
    case "text": {
      ctx.font = `600 ${style.fontSize}px ${FONT}`;
      ctx.textBaseline = "top";
      const lineHeight = style.fontSize * 1.25;
      // A thin dark edge keeps light text readable over a light screen.
      ctx.lineWidth = Math.max(1, style.fontSize / 10);
      ctx.strokeStyle = "rgba(0, 0, 0, 0.35)";
      shape.text.split("\n").forEach((line, i) => {
        const y = shape.geometry.y + i * lineHeight + style.fontSize * 0.12;
        ctx.strokeText(line, shape.geometry.x, y);
        ctx.fillText(line, shape.geometry.x, y);
      });
      break;
    }
    case "image": {
      const image = images?.get(shape.src);
      const [x, y, w, h] = box;
      if (image) ctx.drawImage(image, x, y, w, h);
      break;
    }
    case "mosaic":
      drawMosaic(ctx, box, shape, backdrop);
      break;
    case "counter": {
      const r = COUNTER_RADIUS(style.fontSize);
      const { x, y } = shape.geometry;
      ctx.beginPath();
      ctx.arc(x, y, r, 0, 2 * Math.PI);
      ctx.fill();
      ctx.lineWidth = Math.max(1.5, r / 8);
      ctx.strokeStyle = "#ffffff";
      ctx.stroke();
      ctx.fillStyle = "#ffffff";
      ctx.font = `700 ${Math.round(r * 1.1)}px ${FONT}`;
      ctx.textAlign = "center";
      ctx.textBaseline = "middle";
      ctx.fillText(String(shape.n), x, y + r * 0.05);
      break;
    }
  }
  ctx.restore();
}

/** Dashed boxes around the selected shapes; `unit` is the length of one screen point in logical units. */
export function drawSelection(ctx: Context, boxes: Box[], marquee: Box | undefined, unit: number) {
  ctx.save();
  ctx.strokeStyle = SELECTION_BLUE;
  ctx.lineWidth = 1.5 * unit;
  ctx.setLineDash([6 * unit, 4 * unit]);
  for (const [x, y, w, h] of boxes) ctx.strokeRect(x, y, w, h);
  if (marquee) {
    ctx.fillStyle = "rgba(46, 125, 238, 0.12)";
    ctx.fillRect(...marquee);
    ctx.strokeRect(...marquee);
  }
  ctx.restore();
}

/** Another viewer's pen: a ring in its colour, filled while it touches, larger as it presses. */
export function drawCursor(ctx: Context, cursor: RemoteCursor, unit: number) {
  const color = cursor.color ?? "#2e7dee";
  const r = (cursor.down ? 5 + 5 * (cursor.pressure ?? 0.5) : 7) * unit;
  ctx.save();
  ctx.beginPath();
  ctx.arc(cursor.x, cursor.y, r, 0, 2 * Math.PI);
  ctx.lineWidth = 2 * unit;
  ctx.strokeStyle = "rgba(255, 255, 255, 0.9)";
  ctx.stroke();
  ctx.lineWidth = 1.25 * unit;
  ctx.strokeStyle = color;
  ctx.fillStyle = color;
  if (cursor.down) ctx.fill();
  ctx.stroke();
  ctx.restore();
}

/** The drawn pointers, at (x, y), `scale` times their size of 20 points. */
export function drawPointerGlyph(ctx: Context, kind: string, x: number, y: number, scale: number, color = "#ff2d55") {
  ctx.save();
  ctx.translate(x, y);
  ctx.scale(scale, scale);
  if (kind === "arrowhead") {
    ctx.beginPath();
    ctx.moveTo(0, 0);
    ctx.lineTo(0, 17);
    ctx.lineTo(4.5, 13);
    ctx.lineTo(8, 20);
    ctx.lineTo(10.5, 19);
    ctx.lineTo(7.2, 12);
    ctx.lineTo(13, 12);
    ctx.closePath();
    ctx.fillStyle = color;
    ctx.strokeStyle = "#ffffff";
    ctx.lineWidth = 1.5;
    ctx.lineJoin = "round";
    ctx.fill();
    ctx.stroke();
  } else {
    const glow = ctx.createRadialGradient(0, 0, 0, 0, 0, 10);
    glow.addColorStop(0, color);
    glow.addColorStop(0.45, color);
    glow.addColorStop(1, "rgba(255, 255, 255, 0)");
    ctx.globalAlpha *= 0.55;
    ctx.fillStyle = glow;
    ctx.beginPath();
    ctx.arc(0, 0, 10, 0, 2 * Math.PI);
    ctx.fill();
    ctx.globalAlpha /= 0.55;
    ctx.fillStyle = "#ffffff";
    ctx.beginPath();
    ctx.arc(0, 0, 2.6, 0, 2 * Math.PI);
    ctx.fill();
    ctx.fillStyle = color;
    ctx.beginPath();
    ctx.arc(0, 0, 1.8, 0, 2 * Math.PI);
    ctx.fill();
  }
  ctx.restore();
}
