// Picked pieces of on-screen text laid out again as lines of text, with their indentation and blank lines.

import type { Rect } from "../../shared/rect";

export interface TextBox {
  id: string;
  text: string;
  /** [x, y, width, height] in fractions of the display. */
  rect: [number, number, number, number];
  truncated?: boolean;
}

export const boxRect = ({ rect: [x, y, width, height] }: TextBox): Rect => ({ x, y, width, height });

const LINE_OVERLAP = 0.4;
const BLANK_LINE_GAP = 1.5;
const MAX_BLANK_LINES = 2;

const top = (b: TextBox) => b.rect[1];
const bottom = (b: TextBox) => b.rect[1] + b.rect[3];
const left = (b: TextBox) => b.rect[0];
const breaks = (b: TextBox) => b.text.includes("\n");

function median(values: number[]): number {
  if (!values.length) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
}

function lowerMedian(values: number[]): number {
  if (!values.length) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[(sorted.length - 1) >> 1]!;
}

/** Boxes whose vertical overlap with the line's last box is large enough share its line. */
function cutLines(boxes: TextBox[]): TextBox[][] {
  const lines: TextBox[][] = [];
  for (const box of [...boxes].sort((a, b) => top(a) - top(b))) {
    const line = lines.at(-1);
    const last = line?.at(-1);
    if (line && last) {
      const overlap = Math.min(bottom(last), bottom(box)) - Math.max(top(last), top(box));
      if (overlap > LINE_OVERLAP * Math.min(last.rect[3], box.rect[3])) {
        line.push(box);
        continue;
      }
    }
    lines.push([box]);
  }
  return lines;
}

/** The width of one character, from the boxes that hold a few on one line. */
function characterWidth(boxes: TextBox[]): number {
  const widths = boxes
    .filter((b) => b.text.trim().length >= 3 && b.rect[2] > 0 && !breaks(b))
    .map((b) => b.rect[2] / [...b.text].length);
  const width = median(widths);
  return width > 0 ? width : 0.55 * median(boxes.map((b) => b.rect[3]));
}

export function textFromBoxes(given: readonly TextBox[]): string {
  const boxes = given.filter((b) => b.text.trim() !== "");
  if (boxes.length === 0) return "";
  if (boxes.length === 1) return boxes[0]!.text;
  const lines = cutLines(boxes);
  const charWidth = characterWidth(boxes);
  const pitch = lowerMedian(
    lines
      .slice(1)
      .map((line, i) => top(line[0]!) - top(lines[i]![0]!))
      .filter((d) => d > 0),
  );
  const leftmost = Math.min(...boxes.map(left));
  const column = (b: TextBox) => (charWidth > 0 ? Math.max(0, Math.round((left(b) - leftmost) / charWidth)) : 0);

  const out: string[] = [];
  lines.forEach((line, i) => {
    if (i > 0 && pitch > 0) {
      const previous = lines[i - 1]!;
      const from = previous.some(breaks) ? Math.max(...previous.map(bottom)) : top(previous[0]!);
      const distance = top(line[0]!) - from;
      if (distance > BLANK_LINE_GAP * pitch) {
        const blanks = Math.min(MAX_BLANK_LINES, Math.round(distance / pitch) - 1);
        for (let n = 0; n < blanks; n++) out.push("");
      }
    }
    let current = "";
    let open = false;
    for (const box of [...line].sort((a, b) => left(a) - left(b))) {
      const target = column(box);
      const pad = current.length < target ? target - current.length : current.length > 0 ? 1 : 0;
      current += " ".repeat(pad);
      open = true;
      if (!breaks(box)) {
        current += box.text;
        continue;
      }
      // A box of several lines ends the line that it began on and brings its own.
      const [first, ...rest] = box.text.split("\n");
      out.push(current + first, ...rest);
      current = "";
      open = false;
    }
    if (open) out.push(current);
  });
  return out.join("\n");
}
