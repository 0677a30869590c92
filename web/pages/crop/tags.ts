// Where the regions' tags go: at each region's top-left corner, merged into one row where they would overlap, and
// always inside the window; never over the chosen area, which they would hide. In window pixels.

export interface TagInput {
  /** The region's box. */
  x: number;
  y: number;
  width: number;
  height: number;
  /** The tag's own width and height, as drawn. */
  natural: number;
  tall: number;
}

export interface TagRow {
  x: number;
  y: number;
  /** The tags in it, smaller regions first, and the width of each. */
  members: { index: number; width: number }[];
}

const INSET = 4;
const MIN_WIDTH = 64;
const NEAR = 2;
export const GAP = 4;

interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

const overlap = (a: Box, b: Box) =>
  a.x < b.x + b.w + NEAR && b.x < a.x + a.w + NEAR && a.y < b.y + b.h + NEAR && b.y < a.y + a.h + NEAR;

export const tagWidth = (tag: TagInput) => Math.min(tag.natural, Math.max(MIN_WIDTH, tag.width - 2 * INSET));

/** The chosen area, which no tag may cover. */
export interface Chosen {
  x: number;
  y: number;
  width: number;
  height: number;
}

export function layoutTags(
  tags: readonly TagInput[],
  windowWidth: number,
  windowHeight: number,
  chosen?: Chosen,
): TagRow[] {
  const area = (i: number) => tags[i]!.width * tags[i]!.height;
  const hides = (box: Box) =>
    chosen !== undefined &&
    box.x < chosen.x + chosen.width &&
    chosen.x < box.x + box.w &&
    box.y < chosen.y + chosen.height &&
    chosen.y < box.y + box.h;
  let rows: TagRow[] = tags.map((tag, index) => ({
    x: tag.x + INSET,
    y: tag.y + INSET,
    members: [{ index, width: tagWidth(tag) }],
  }));
  const boxOf = (row: TagRow): Box => ({
    x: row.x,
    y: row.y,
    w: row.members.reduce((sum, m) => sum + m.width, 0) + GAP * (row.members.length - 1),
    h: Math.max(...row.members.map((m) => tags[m.index]!.tall)),
  });
  const inside = (row: TagRow): TagRow => {
    const box = boxOf(row);
    return {
      ...row,
      x: Math.max(0, Math.min(row.x, windowWidth - box.w)),
      y: Math.max(0, Math.min(row.y, windowHeight - box.h)),
    };
  };
  rows = rows.map(inside).filter((row) => !hides(boxOf(row)));
  // Merging can make a row that reaches another, so it goes on until no two touch.
  for (let merged = true; merged;) {
    merged = false;
    for (let a = 0; a < rows.length && !merged; a++) {
      for (let b = a + 1; b < rows.length && !merged; b++) {
        if (!overlap(boxOf(rows[a]!), boxOf(rows[b]!))) continue;
        const members = [...rows[a]!.members, ...rows[b]!.members].sort((p, q) => area(p.index) - area(q.index));
        const first = tags[members[0]!.index]!;
        const row = inside({ x: first.x + INSET, y: first.y + INSET, members });
        rows = [...rows.slice(0, a), row, ...rows.slice(a + 1, b), ...rows.slice(b + 1)];
        merged = true;
      }
    }
  }
  // A merged row is placed anew, and may have come over the chosen area.
  return rows.filter((row) => !hides(boxOf(row)));
}
