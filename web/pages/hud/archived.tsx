// The captures put away in the archive: each can come back to the panel or go for good.

import { useEffect, useState } from "preact/hooks";
import {
  type ArchivedCapture as Archived,
  archivedCaptures,
  archivedName as nameOf,
  deleteAllArchived as deleteAll,
  trashCapture as trash,
  unarchiveCapture as unarchive,
} from "../host/api/captures";
import { useLatest } from "../host/hooks";

const listArchived = () => archivedCaptures.fetch(undefined);

interface Props {
  /** The live list: read again each time that it changes, as a capture archived there comes here. */
  live: unknown;
  /** Says how each change went. */
  onNotice(text: string, failed: boolean): void;
}

export function ArchivedCaptures({ live, onNotice }: Props) {
  const [rows, setRows] = useState<Archived[] | null>(null);
  const latest = useLatest();
  const show = (rows: Promise<Archived[]>) => latest(rows, setRows);
  const failed = (error: unknown) => onNotice(String(error), true);
  useEffect(() => void show(listArchived()).catch(failed), [live]);
  const restore = (capture: Archived) =>
    show(unarchive({ captureId: capture.id }).then(listArchived)).then(
      () => onNotice(`${nameOf(capture)} is back`, false),
      failed,
    );
  const remove = (capture: Archived) =>
    show(trash({ captureId: capture.id })).then(() => onNotice("Deleted", false), failed);

  return (
    <section class="hud-archived" aria-label="Archive">
      {rows?.length === 0 && <p class="hud-empty">Nothing archived</p>}
      <ul class="hud-archived-list">
        {rows?.map((capture) => (
          <li key={capture.id} class="hud-archived-row" data-id={capture.id}>
            <span class="hud-name" title={nameOf(capture)}>
              {nameOf(capture)}
            </span>
            <button
              class="hud-choice"
              aria-label={`Restore ${nameOf(capture)}`}
              title="Bring it back to the panel"
              onClick={() => void restore(capture)}
            >
              Restore
            </button>
            <button
              class="hud-choice"
              aria-label={`Delete ${nameOf(capture)}`}
              title="Delete it for good"
              onClick={() => void remove(capture)}
            >
              Delete
            </button>
          </li>
        ))}
      </ul>
      {rows !== null && rows.length > 0 && (
        <button
          class="hud-choice"
          title="Delete every archived capture for good"
          onClick={() => void show(deleteAll(undefined)).then(() => onNotice("Archive emptied", false), failed)}
        >
          Delete All Archived
        </button>
      )}
    </section>
  );
}
