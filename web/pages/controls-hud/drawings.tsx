// The drawings of the display being drawn on: the one that the last load replaced, the last session's autosave and
// those saved, to open again; and the drawing on the screen, to keep under a name.

import { useEffect, useState } from "preact/hooks";
import { command } from "../host/bridge";
import { useLatest } from "../host/hooks";
import { counted, facts } from "../ui/text";

/** One row, in the host's order: "Previous scene", "Last session autosave", then the saved ones, newest first. */
export interface SavedDrawing {
  id: string;
  label: string;
  savedAt: string;
  shapes: number;
  autosave: boolean;
  deletable: boolean;
}

const listDrawings = command<void, SavedDrawing[]>("list_drawings");
const loadDrawing = command<{ id: string }, null>("load_drawing");
const saveDrawing = command<{ name: string }, SavedDrawing>("save_drawing");
const deleteDrawing = command<{ id: string }, null>("delete_drawing");
const discardAutosave = command<void, null>("discard_autosave");
const revealFolder = command<void, null>("reveal_drawings_folder");

function savedWhen(savedAt: string): string {
  const date = new Date(savedAt);
  if (!savedAt || Number.isNaN(date.getTime())) return "";
  return date.toLocaleString([], { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" });
}

export function DrawingsPicker() {
  const [rows, setRows] = useState<SavedDrawing[] | null>(null);
  const [name, setName] = useState("");
  const [notice, setNotice] = useState<{ text: string; failed: boolean } | null>(null);
  // One action at a time: a save just after an open must find what was opened on the screen.
  const [busy, setBusy] = useState(false);
  const latest = useLatest();
  const refresh = () =>
    latest(listDrawings(undefined), setRows).catch((error: unknown) =>
      setNotice({ text: String(error), failed: true }),
    );
  useEffect(() => void refresh(), []);
  /** Runs a command, says how it went, and lists the drawings again. */
  const run = (done: string, promise: Promise<unknown>) => {
    setBusy(true);
    return promise
      .then(
        () => (setNotice({ text: done, failed: false }), refresh()),
        (error: unknown) => setNotice({ text: String(error), failed: true }),
      )
      .finally(() => setBusy(false));
  };
  const save = (submit: Event) => {
    submit.preventDefault();
    const chosen = name.trim();
    if (chosen && !busy)
      void run(
        `Saved as ${chosen}`,
        saveDrawing({ name: chosen }).then(() => setName("")),
      );
  };

  return (
    <section class="controls-drawings" aria-label="Saved drawings">
      <ul class="controls-drawings-list">
        {rows?.length === 0 && <li class="hud-empty">No drawings saved yet</li>}
        {rows?.map((row) => (
          <li key={row.id} class="controls-drawing" data-id={row.id}>
            <button
              class="controls-drawing-open"
              aria-label={row.label}
              title={`Open “${row.label}” on the screen`}
              disabled={busy}
              onClick={() => void run(`Opened ${row.label}`, loadDrawing({ id: row.id }))}
            >
              <span class="hud-name">{row.label}</span>
              <span class="hud-meta">{facts(savedWhen(row.savedAt), counted(row.shapes, "shape"))}</span>
            </button>
            {row.deletable && (
              <button
                class="hud-choice"
                aria-label={`Delete ${row.label}`}
                title={`Delete “${row.label}”`}
                disabled={busy}
                onClick={() => void run(`Deleted ${row.label}`, deleteDrawing({ id: row.id }))}
              >
                Delete
              </button>
            )}
            {row.autosave && (
              <button
                class="hud-choice"
                title="Discard the last session's autosave"
                disabled={busy}
                onClick={() => void run("Autosave discarded", discardAutosave(undefined))}
              >
                Discard
              </button>
            )}
          </li>
        ))}
      </ul>
      <form class="controls-drawings-save" onSubmit={save}>
        <input
          class="controls-drawings-name"
          aria-label="Name of the drawing"
          placeholder="Name"
          value={name}
          onInput={(input) => setName(input.currentTarget.value)}
        />
        <button class="hud-choice" type="submit" disabled={busy || !name.trim()} title="Save the drawing on the screen">
          Save
        </button>
        <span class="hud-spacer" />
        <button
          class="hud-choice"
          type="button"
          title="Show the saved drawings in the file manager"
          onClick={() => void run("Folder shown", revealFolder(undefined))}
        >
          Show Folder
        </button>
      </form>
      {notice && (
        <p class={notice.failed ? "hud-notice failed" : "hud-notice"} role="status" onClick={() => setNotice(null)}>
          {notice.text}
        </p>
      )}
    </section>
  );
}
