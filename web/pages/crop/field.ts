// Rectangles and edge guides found in the small grey copy of a frozen display. Everything here counts in raster
// samples and answers positions as fractions of the raster's width or height.

import { sameRegion, type Rect } from "./geometry";

export interface Edge {
  /** The sample column of a vertical edge, or the sample row of a horizontal one. */
  index: number;
  /** Fraction of the width or height, with the sub-sample offset. */
  pos: number;
  /** +1 where the luma rises left to right or top to bottom, -1 where it falls. */
  sign: 1 | -1;
  /** The edge's longest run along the other axis, as a fraction of it. */
  energy: number;
  confidence: number;
  /** Running counts along the edge of the positions supported with a rising and with a falling gradient. */
  rising: Int32Array;
  falling: Int32Array;
}

export interface Field {
  width: number;
  height: number;
  verticals: Edge[];
  horizontals: Edge[];
}

export interface Raster {
  width: number;
  height: number;
  /** One byte a sample, row after row, as Base64. */
  luma: string;
}

export const EMPTY_FIELD: Field = { width: 0, height: 0, verticals: [], horizontals: [] };

const GRADIENT_FLOOR = 1.5;
const PROMINENCE = 2;
const SUPPORT_PROMINENCE = 1.4;
const MIN_RUN = 0.18;
const MAX_GAP = 3;
const MAX_EDGES = 32;
const MERGE = 2;

const MIN_SIDE = 0.1;
const MIN_SIDE_SUPPORT = 0.7;
const STRONGEST = 14;
const MAX_AREA = 0.9;
const BORDER_CONFIDENCE = 0.5;
const CORNER_BAND = 0.12;
const INTERIOR_SUPPORT = 0.9;
const INTERIOR_WEIGHT = 0.55;
const INTERIOR_PENALTY = 0.8;
const MIN_CONFIDENCE = 0.3;
const CONFIDENCE_STEP = 0.05;
export const MAX_DETECTED = 5;

export type Warn = (message: string) => void;

/** The samples of a raster, or null when it has no area, isn't Base64 or is short. */
export function decodeLuma(raster: Raster, warn: Warn = console.warn): Uint8Array | null {
  const { width, height } = raster;
  if (!(width > 0 && height > 0) || !Number.isInteger(width) || !Number.isInteger(height)) return null;
  let text: string;
  try {
    text = atob(raster.luma);
  } catch {
    return null;
  }
  const expected = width * height;
  if (text.length < expected) {
    warn(`crop: luma plane is short: got ${text.length} bytes, expected ${expected}`);
    return null;
  }
  const bytes = new Uint8Array(expected);
  for (let i = 0; i < expected; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

/** The upper middle of up to ten values, sorted in place in `scratch`. */
function median(scratch: Int32Array, count: number): number {
  for (let i = 1; i < count; i++) {
    const value = scratch[i]!;
    let j = i - 1;
    while (j >= 0 && scratch[j]! > value) {
      scratch[j + 1] = scratch[j]!;
      j--;
    }
    scratch[j + 1] = value;
  }
  return count === 0 ? 0 : scratch[count >> 1]!;
}

/**
 * One direction of the analysis, as lines across which the gradient is taken: for vertical edges a line is a column
 * and runs down the rows.
 */
interface Lines {
  /** Number of lines, and samples along each. */
  count: number;
  length: number;
  /** The raw, counted and supporting gradient of sample `t` of line `i`, at `i * length + t`. */
  raw: Int16Array;
  counted: Int16Array;
  support: Int16Array;
}

interface Planes {
  raw: Int16Array;
  size: Int32Array;
  counted: Int16Array;
  support: Int16Array;
}

let kept: Planes | undefined;

/**
 * Zeroed planes of `samples` each. One set serves each direction in turn and every later opening: new ones each time
 * came to a megabyte an opening that the collector let pile up.
 */
function planes(samples: number): Planes {
  if (kept?.raw.length !== samples) {
    kept = {
      raw: new Int16Array(samples),
      size: new Int32Array(samples),
      counted: new Int16Array(samples),
      support: new Int16Array(samples),
    };
    return kept;
  }
  for (const plane of Object.values(kept)) plane.fill(0);
  return kept;
}

/** The gradients of one direction, in planes that the next call reuses: they must not outlive the edges' analysis. */
function gradients(luma: Uint8Array, width: number, height: number, vertical: boolean): Lines {
  const count = vertical ? width : height;
  const length = vertical ? height : width;
  // Sample t of line i is at i * step + t * stride in the raster.
  const step = vertical ? 1 : width;
  const stride = vertical ? width : 1;
  const { raw, size, counted, support } = planes(count * length);
  for (let i = 1; i < count - 1; i++) {
    for (let t = 0; t < length; t++) {
      const g = luma[(i + 1) * step + t * stride]! - luma[(i - 1) * step + t * stride]!;
      raw[i * length + t] = g;
      size[i * length + t] = g < 0 ? -g : g;
    }
  }
  const scratch = new Int32Array(10);
  for (let i = 1; i < count - 1; i++) {
    for (let t = 0; t < length; t++) {
      const at = i * length + t;
      const magnitude = size[at]!;
      // Below 1 it neither counts nor supports, whatever lies around it.
      if (magnitude < 1) continue;
      // The gradient's neighbours across the line, two to six lines away, within the lines that have one.
      let n = 0;
      for (let d = 2; d <= 6; d++) {
        if (i - d >= 1) scratch[n++] = size[(i - d) * length + t]!;
        if (i + d <= count - 2) scratch[n++] = size[(i + d) * length + t]!;
      }
      const background = median(scratch, n);
      if (magnitude >= GRADIENT_FLOOR && magnitude >= PROMINENCE * Math.max(background, 0.75)) counted[at] = raw[at]!;
      if (magnitude >= 1 && magnitude >= SUPPORT_PROMINENCE * Math.max(background, 1 / SUPPORT_PROMINENCE))
        support[at] = raw[at]!;
    }
  }
  return { count, length, raw, counted, support };
}

interface LineRun {
  energy: number;
  strength: number;
  sign: 1 | -1;
}

/** The longest run of one sign along a line, where gaps of up to three samples don't break it. */
function lineRun(lines: Lines, i: number): LineRun {
  const { length, counted } = lines;
  // For each sign: the run going on, the gap since its last sample, the longest run, and the sum and count of |g|.
  let upRun = 0;
  let upGap = 0;
  let upBest = 0;
  let upSum = 0;
  let upCount = 0;
  let downRun = 0;
  let downGap = 0;
  let downBest = 0;
  let downSum = 0;
  let downCount = 0;
  for (let t = 0; t < length; t++) {
    const g = counted[i * length + t]!;
    if (g > 0) {
      upRun = upRun > 0 ? upRun + upGap + 1 : 1;
      upGap = 0;
      if (upRun > upBest) upBest = upRun;
      upSum += g;
      upCount++;
    } else if (upRun > 0 && ++upGap > MAX_GAP) {
      upRun = 0;
      upGap = 0;
    }
    if (g < 0) {
      downRun = downRun > 0 ? downRun + downGap + 1 : 1;
      downGap = 0;
      if (downRun > downBest) downBest = downRun;
      downSum -= g;
      downCount++;
    } else if (downRun > 0 && ++downGap > MAX_GAP) {
      downRun = 0;
      downGap = 0;
    }
  }
  if (upBest >= downBest) return { energy: upBest / length, strength: upCount ? upSum / upCount : 0, sign: 1 };
  return { energy: downBest / length, strength: downCount ? downSum / downCount : 0, sign: -1 };
}

function edgesOf(lines: Lines): Edge[] {
  const { count, length, support } = lines;
  const runs: LineRun[] = [];
  for (let i = 0; i < count; i++) {
    runs.push(i >= 1 && i <= count - 2 ? lineRun(lines, i) : { energy: 0, strength: 0, sign: 1 });
  }
  const candidates: number[] = [];
  for (let i = 1; i <= count - 2; i++) {
    const energy = runs[i]!.energy;
    if (energy >= MIN_RUN && energy >= runs[i - 1]!.energy && energy >= runs[i + 1]!.energy) candidates.push(i);
  }
  candidates.sort((a, b) => runs[b]!.energy - runs[a]!.energy || runs[b]!.strength - runs[a]!.strength);
  const taken: Edge[] = [];
  for (const index of candidates) {
    if (taken.length >= MAX_EDGES) break;
    const { energy, strength, sign } = runs[index]!;
    if (taken.some((edge) => edge.sign === sign && Math.abs(edge.index - index) <= MERGE)) continue;
    taken.push({
      index,
      pos: (index + subSample(lines, index, sign) + 0.5) / count,
      sign,
      energy,
      confidence: 0.65 * energy + 0.35 * Math.min(1, strength / 8),
      ...supportCounts(support, count, length, index),
    });
  }
  return taken;
}

/** Where between its neighbours the edge lies, from the gradients on either side of it: -0.5 to 0.5. */
function subSample(lines: Lines, index: number, sign: 1 | -1): number {
  const { count, length, raw, support } = lines;
  if (index < 2 || index > count - 3) return 0;
  let before = 0;
  let own = 0;
  let after = 0;
  for (let t = 0; t < length; t++) {
    const g = support[index * length + t]!;
    if (g * sign <= 0) continue;
    own += Math.abs(g);
    before += Math.max(0, sign * raw[(index - 1) * length + t]!);
    after += Math.max(0, sign * raw[(index + 1) * length + t]!);
  }
  const total = before + own + after;
  if (!(total > 0)) return 0;
  return Math.min(0.5, Math.max(-0.5, (after - before) / total));
}

function supportCounts(support: Int16Array, count: number, length: number, index: number) {
  const rising = new Int32Array(length + 1);
  const falling = new Int32Array(length + 1);
  for (let t = 0; t < length; t++) {
    let strongest = 0;
    for (let i = Math.max(0, index - 1); i <= Math.min(count - 1, index + 1); i++) {
      const g = support[i * length + t]!;
      if (Math.abs(g) > Math.abs(strongest)) strongest = g;
    }
    rising[t + 1] = rising[t]! + (strongest > 0 ? 1 : 0);
    falling[t + 1] = falling[t]! + (strongest < 0 ? 1 : 0);
  }
  return { rising, falling };
}

/** The share of positions from `from` up to `to` at which the edge is present, with either sign. */
export function supportOver(edge: Edge, from: number, to: number): number {
  const n = Math.min(to, edge.rising.length - 1);
  const t = Math.max(0, from);
  if (n <= t) return 0;
  return Math.max(edge.rising[n]! - edge.rising[t]!, edge.falling[n]! - edge.falling[t]!) / (n - t);
}

export function edgeField(luma: Uint8Array, width: number, height: number): Field {
  if (width < 3 || height < 3 || luma.length < width * height) return EMPTY_FIELD;
  return {
    width,
    height,
    verticals: edgesOf(gradients(luma, width, height, true)),
    horizontals: edgesOf(gradients(luma, width, height, false)),
  };
}

/** A side of a rectangle: an edge, or the raster's border, which counts as wholly present. */
interface Side {
  index: number;
  pos: number;
  confidence: number;
  edge: Edge | null;
}

function sidesOf(edges: Edge[], lines: number): Side[] {
  const strongest = [...edges].sort((a, b) => b.energy - a.energy).slice(0, STRONGEST);
  const sides: Side[] = strongest.map((edge) => ({
    index: edge.index,
    pos: edge.pos,
    confidence: edge.confidence,
    edge,
  }));
  sides.push({ index: 0, pos: 0, confidence: BORDER_CONFIDENCE, edge: null });
  sides.push({ index: lines - 1, pos: 1, confidence: BORDER_CONFIDENCE, edge: null });
  return sides.sort((a, b) => a.index - b.index);
}

const sideSupport = (side: Side, from: number, to: number) => (side.edge ? supportOver(side.edge, from, to) : 1);

export interface Found extends Rect {
  confidence: number;
}

/** Rectangles whose four sides the field holds, best first, at most `limit`. */
export function rectangles(field: Field, limit: number): Found[] {
  const { width, height } = field;
  if (width < 3 || height < 3) return [];
  const columns = sidesOf(field.verticals, width);
  const rows = sidesOf(field.horizontals, height);
  const found: Found[] = [];
  for (let a = 0; a < columns.length; a++) {
    for (let b = a + 1; b < columns.length; b++) {
      const left = columns[a]!;
      const right = columns[b]!;
      if ((right.index - left.index) / (width - 1) < MIN_SIDE) continue;
      for (let c = 0; c < rows.length; c++) {
        for (let d = c + 1; d < rows.length; d++) {
          const top = rows[c]!;
          const bottom = rows[d]!;
          if ((bottom.index - top.index) / (height - 1) < MIN_SIDE) continue;
          const rect = scored(field, left, right, top, bottom);
          if (rect) found.push(rect);
        }
      }
    }
  }
  const step = (value: number) => Math.round(value / CONFIDENCE_STEP);
  found.sort((p, q) => step(q.confidence) - step(p.confidence) || q.width * q.height - p.width * p.height);
  const kept: Found[] = [];
  for (const rect of found) {
    if (kept.length >= limit) break;
    if (!kept.some((other) => sameRegion(other, rect))) kept.push(rect);
  }
  return kept;
}

function scored(field: Field, left: Side, right: Side, top: Side, bottom: Side): Found | null {
  const supports = [
    sideSupport(left, top.index, bottom.index),
    sideSupport(right, top.index, bottom.index),
    sideSupport(top, left.index, right.index),
    sideSupport(bottom, left.index, right.index),
  ];
  if (Math.min(...supports) < MIN_SIDE_SUPPORT) return null;
  const rect = { x: left.pos, y: top.pos, width: right.pos - left.pos, height: bottom.pos - top.pos };
  if (rect.width * rect.height > MAX_AREA) return null;
  const sides = [left, right, top, bottom];
  const sideScore = sides.reduce((sum, side, i) => sum + supports[i]! * side.confidence, 0) / 4;

  const tall = bottom.index - top.index;
  const wide = right.index - left.index;
  const bandV = Math.max(2, Math.round(CORNER_BAND * tall));
  const bandH = Math.max(2, Math.round(CORNER_BAND * wide));
  const corner = (vertical: Side, atTop: boolean, horizontal: Side, atLeft: boolean) =>
    Math.min(
      atTop
        ? sideSupport(vertical, top.index, top.index + bandV)
        : sideSupport(vertical, bottom.index - bandV, bottom.index),
      atLeft
        ? sideSupport(horizontal, left.index, left.index + bandH)
        : sideSupport(horizontal, right.index - bandH, right.index),
    );
  const cornerScore =
    (corner(left, true, top, true) +
      corner(right, true, top, false) +
      corner(left, false, bottom, true) +
      corner(right, false, bottom, false)) /
    4;

  let penalty = 0;
  const inside = (edge: Edge, low: number, high: number, from: number, to: number) => {
    const margin = MIN_SIDE * (high - low);
    if (edge.pos <= low + margin || edge.pos >= high - margin) return;
    const support = supportOver(edge, from, to);
    const weight = support * edge.confidence;
    if (support >= INTERIOR_SUPPORT && weight >= INTERIOR_WEIGHT) penalty = Math.max(penalty, weight);
  };
  for (const edge of field.verticals) inside(edge, left.pos, right.pos, top.index, bottom.index);
  for (const edge of field.horizontals) inside(edge, top.pos, bottom.pos, left.index, right.index);

  const confidence = sideScore * cornerScore * (1 - INTERIOR_PENALTY * penalty);
  return confidence >= MIN_CONFIDENCE ? { ...rect, confidence } : null;
}

export interface DetectedRegion extends Rect {
  id: string;
  kind: "detected";
  app: "Detected";
}

export interface Detection {
  regions: DetectedRegion[];
  field: Field;
  /** The line that the page logs. */
  summary: string | null;
}

const percent = (value: number) => Math.round(value * 100);

/** The rectangles of a raster that the known regions don't already offer, and its edges as guides for snapping. */
export function detect(raster: Raster | undefined, known: readonly Rect[], warn: Warn = console.warn): Detection {
  const luma = raster ? decodeLuma(raster, warn) : null;
  if (!raster || !luma) return { regions: [], field: EMPTY_FIELD, summary: null };
  const field = edgeField(luma, raster.width, raster.height);
  if (field === EMPTY_FIELD) return { regions: [], field, summary: null };
  const found = rectangles(field, MAX_DETECTED + known.length);
  const kept: Found[] = [];
  let duplicates = 0;
  for (const rect of found) {
    if (kept.length >= MAX_DETECTED) break;
    if (known.some((region) => sameRegion(region, rect))) {
      duplicates++;
    } else {
      kept.push(rect);
    }
  }
  const ranked = found
    .slice(0, kept.length + duplicates)
    .map((r) => `${r.confidence.toFixed(2)}@${percent(r.x)},${percent(r.y)},${percent(r.width)},${percent(r.height)}`);
  const summary =
    `pixel regions: raster ${raster.width}x${raster.height}, edges ${field.verticals.length}|${field.horizontals.length}` +
    `, found ${found.length}, duplicates ${duplicates}, kept ${kept.length}: ${ranked.join(" ")}`;
  return {
    regions: kept.map(({ x, y, width, height }, n) => ({
      id: `detected:${n}`,
      kind: "detected",
      app: "Detected",
      x,
      y,
      width,
      height,
    })),
    field,
    summary,
  };
}
