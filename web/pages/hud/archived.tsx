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
import { counted } from "../ui/text";
import { useSteadyList } from "../ui/steady-list";

const listArchived = () => archivedCaptures.fetch(undefined);

interface Props {
  /** The live list: read again each time that it changes, as a capture archived there comes here. */
  live: unknown;
  /** Says how each change went. */
  onNotice(text: string, failed: boolean): void;
}

export function ArchivedCaptures({ live, onNotice }: Props) {
  const [rows, setRows] = useState<Archived[] | null>(null);
  const [asking, setAsking] = useState(false);
  const latest = useLatest();
  const { shown, leaving, stayed, hold } = useSteadyList(rows ?? undefined, (capture) => capture.id);
  const show = (rows: Promise<Archived[]>) => latest(rows, setRows);
  const failed = (error: unknown) => onNotice(String(error), true);
  useEffect(() => void show(listArchived()).catch(failed), [live]);
  const restore = (capture: Archived) => {
    leaving(capture.id, "Restored");
    return show(unarchive({ captureId: capture.id }).then(listArchived)).then(
      () => onNotice(`${nameOf(capture)} is back`, false),
      (error: unknown) => (stayed(capture.id), failed(error)),
    );
  };
  const remove = (capture: Archived) => {
    leaving(capture.id, "Deleted");
    return show(trash({ captureId: capture.id })).then(
      () => onNotice("Deleted", false),
      (error: unknown) => (stayed(capture.id), failed(error)),
    );
  };
  const removeAll = () => {
    setAsking(false);
    return show(deleteAll(undefined)).then(() => onNotice("Archive emptied", false), failed);
  };
  const count = rows?.length ?? 0;

  const choices = [
    ["Restore", "Bring it back to the panel", restore],
    ["Delete", "Delete it for good", remove],
  ] as const;

  return (
    <section class="hud-archived" aria-label="Archive">
      {shown.length === 0 && rows !== null && <p class="hud-empty">Nothing archived</p>}
      <ul class="hud-archived-list" {...hold}>
        {shown.map(({ row: capture, gone }) => (
          <li key={capture.id} class={`hud-archived-row ${gone ? "gone" : ""}`} data-id={capture.id}>
            <span class="hud-name" title={nameOf(capture)}>
              {nameOf(capture)}
            </span>
            {gone ? (
              <span class="hud-gone" role="status">
                {gone}
              </span>
            ) : (
              choices.map(([label, title, act]) => (
                <button
                  key={label}
                  class="hud-choice"
                  aria-label={`${label} ${nameOf(capture)}`}
                  title={title}
                  onClick={() => void act(capture)}
                >
                  {label}
                </button>
              ))
            )}
          </li>
        ))}
      </ul>
      {count > 0 &&
        (asking ? (
          // The question takes the button's place, and what deletes stands beyond it: a second click at the same
          // spot lands on the question.
          <p class="hud-confirm" role="group" aria-label="Delete all archived">
            <span title={`Delete ${counted(count, "archived capture")} for good?`}>Delete {count} for good?</span>
            <button class="hud-choice" onClick={() => setAsking(false)}>
              Cancel
            </button>
            <button class="hud-choice danger" onClick={() => void removeAll()}>
              Delete {count}
            </button>
          </p>
        ) : (
          <button
            class="hud-choice"
            title={`Delete ${counted(count, "archived capture")} for good`}
            onClick={() => setAsking(true)}
          >
            Delete All Archived
          </button>
        ))}
    </section>
  );
}
