// A list whose rows don't move up under the pointer. A row that a person removes from it (by deleting or restoring
// it) keeps its room, marked with what became of it, until the pointer leaves the list: otherwise the next row would
// slide under the pointer, and a second click meant for the same spot would act on another row.

import { useCallback, useRef, useState } from "preact/hooks";

export interface Shown<Row> {
  row: Row;
  key: string;
  /** What became of a row that has left the list but still holds its room, such as "Deleted". */
  gone?: string;
}

export interface SteadyList<Row> {
  shown: Shown<Row>[];
  /**
   * Says what becomes of a row that is about to leave: it shows so at once, and holds its room while the pointer is
   * on the list.
   */
  leaving(key: string, outcome: string): void;
  /** The row did not leave after all. */
  stayed(key: string): void;
  /** For the element that holds the rows. */
  hold: { onPointerEnter(): void; onPointerLeave(): void };
}

/**
 * The rows to show: the fresh ones in their order, those on their way out marked so, and among them, where they
 * were, those that left with a word said by `leaving` while the pointer was on the list. A pure rule, kept apart for
 * its tests.
 */
export function steadyRows<Row>(
  before: Shown<Row>[],
  rows: Row[],
  keyOf: (row: Row) => string,
  outcomes: ReadonlyMap<string, string>,
): Shown<Row>[] {
  const fresh = new Map(rows.map((row) => [keyOf(row), row]));
  const held = before.filter(({ key, gone }) => !fresh.has(key) && (gone ?? outcomes.get(key)) !== undefined);
  const result: Shown<Row>[] = rows.map((row) => {
    const key = keyOf(row);
    const gone = outcomes.get(key);
    return gone === undefined ? { row, key } : { row, key, gone };
  });
  // Each held row goes back after the row that came before it, or first when none of those is still shown.
  for (const row of held) {
    const index = before.findIndex(({ key }) => key === row.key);
    const earlier = new Set(before.slice(0, index).map(({ key }) => key));
    let at = 0;
    result.forEach(({ key }, position) => earlier.has(key) && (at = position + 1));
    result.splice(at, 0, { ...row, gone: row.gone ?? outcomes.get(row.key)! });
  }
  return result;
}

export function useSteadyList<Row>(rows: Row[] | undefined, keyOf: (row: Row) => string): SteadyList<Row> {
  const pointed = useRef(false);
  const outcomes = useRef(new Map<string, string>());
  const last = useRef<Shown<Row>[]>([]);
  const [, release] = useState(0);
  const shown = steadyRows(pointed.current ? last.current : [], rows ?? [], keyOf, outcomes.current);
  last.current = shown;
  // A word about a row that is no longer shown has had its use.
  const keys = new Set(shown.map(({ key }) => key));
  for (const key of outcomes.current.keys()) if (!keys.has(key)) outcomes.current.delete(key);
  const leaving = useCallback((key: string, outcome: string) => {
    outcomes.current.set(key, outcome);
    release((count) => count + 1);
  }, []);
  const stayed = useCallback((key: string) => {
    outcomes.current.delete(key);
    release((count) => count + 1);
  }, []);
  const hold = {
    onPointerEnter: () => void (pointed.current = true),
    onPointerLeave: () => {
      pointed.current = false;
      outcomes.current.clear();
      release((count) => count + 1);
    },
  };
  return { shown, leaving, stayed, hold };
}
