// On a data channel a message's text travels in pieces of at most 16384 bytes.

export interface Frame {
  id: number;
  i: number;
  n: number;
  data: string;
}

/** No UTF-16 unit takes more than three bytes of UTF-8. */
const MAX_UNITS = Math.floor(16384 / 3);

export function toFrames(id: number, text: string): Frame[] {
  const pieces: string[] = [];
  let start = 0;
  do {
    const splitsPair = (text.codePointAt(start + MAX_UNITS - 1) ?? 0) > 0xffff;
    const end = start + MAX_UNITS - (splitsPair ? 1 : 0);
    pieces.push(text.slice(start, end));
    start = end;
  } while (start < text.length);
  return pieces.map((data, i) => ({ id, i, n: pieces.length, data }));
}

/** Joins the frames of one channel, which delivers them reliably and in order. */
export class Reassembler {
  private pending = new Map<number, string[]>();

  push({ id, n, data }: Frame): string | undefined {
    if (n < 2) return data;
    const pieces = this.pending.get(id) ?? [];
    this.pending.set(id, pieces);
    if (pieces.push(data) < n) return undefined;
    this.pending.delete(id);
    return pieces.join("");
  }
}
