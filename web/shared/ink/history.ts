// What undo and redo take back and bring again: each change as the fields it set, and as they were before.

import type { Element } from "./scene";
import type { Fields } from "./types";

/** A change that undo takes back: each id's fields as they were, and as they became. */
export interface Change {
  before: Map<string, Fields>;
  after: Map<string, Fields>;
}

/** The current values of the named fields of an element, for undo. */
function snapshot(element: Element | undefined, names: readonly (keyof Fields)[]): Fields {
  const fields: Fields = {};
  for (const name of names) {
    if (name === "deleted") fields.deleted = element ? element.deleted : true;
    else if (name === "attach") fields.attach = element?.attach ?? null;
    else if (element && element[name as keyof Element] !== undefined) {
      (fields as Record<string, unknown>)[name] = element[name as keyof Element];
    }
  }
  return fields;
}

export class History {
  private undos: Change[] = [];
  private redos: Change[] = [];

  /** Records new values for some elements as one change, and answers the values to send. */
  record(changes: readonly (readonly [string, Fields])[], element: (id: string) => Element | undefined) {
    const change: Change = { before: new Map(), after: new Map() };
    for (const [id, fields] of changes) {
      const names = Object.keys(fields) as (keyof Fields)[];
      // Undoing a shape's creation deletes it; redoing it brings it back.
      const creates = fields.type !== undefined && !element(id);
      change.before.set(id, creates ? { deleted: true } : snapshot(element(id), names));
      change.after.set(id, creates ? { ...fields, deleted: false } : fields);
    }
    this.redos = [];
    this.undos.push(change);
    return change.after;
  }

  /** The values that take the last change back, if there is one. */
  undo(): Map<string, Fields> | undefined {
    const change = this.undos.pop();
    if (!change) return undefined;
    this.redos.push(change);
    return change.before;
  }

  redo(): Map<string, Fields> | undefined {
    const change = this.redos.pop();
    if (!change) return undefined;
    this.undos.push(change);
    return change.after;
  }

  forget() {
    this.undos = [];
    this.redos = [];
  }

  get canUndo(): boolean {
    return this.undos.length > 0;
  }

  get canRedo(): boolean {
    return this.redos.length > 0;
  }
}
