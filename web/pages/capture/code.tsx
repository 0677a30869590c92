// A code sheet's source beside its picture: the text, the file name on its bar and its colours. Each change typesets
// the sheet again, here as the picture shown, and on saving as the capture's new source.

import { useEffect, useState } from "preact/hooks";
import { type CodeSource, langFor, renderSheet } from "../../shared/code-sheet";
import { Segmented } from "../ui/controls";
import { retypeset } from "./edit";

/** The sheet of the edited code, drawn again a moment after the typing stops; none while the code is as opened. */
export function useTypeset(opened: CodeSource | null, edited: CodeSource | null, scale: number): string | null {
  const [sheet, setSheet] = useState<string | null>(null);
  useEffect(() => {
    const changed = retypeset(opened, edited, (code) => code.text);
    if (!("code" in changed)) return setSheet(null);
    const timer = setTimeout(() => setSheet(renderSheet(changed.code, scale)), 120);
    return () => clearTimeout(timer);
  }, [edited]);
  return sheet;
}

const THEMES = [
  ["dark", "Dark"],
  ["light", "Light"],
] as const;

export function CodePanel({ code, onChange }: { code: CodeSource; onChange: (code: CodeSource) => void }) {
  const light = /light/i.test(code.theme);
  return (
    <aside class="code-panel" aria-label="Code">
      <label class="code-field">
        <span>File name</span>
        <input
          class="code-filename"
          aria-label="File name"
          value={code.filename}
          placeholder="None on the sheet"
          spellcheck={false}
          onInput={({ currentTarget }) => {
            const filename = currentTarget.value;
            onChange({ ...code, filename, lang: langFor(filename) });
          }}
        />
      </label>
      <div class="code-field">
        <span>Colours</span>
        <Segmented
          label="Colours"
          options={THEMES}
          value={light ? "light" : "dark"}
          onChange={(theme) => onChange({ ...code, theme })}
        />
        <span class="code-lang" title="Taken from the file name">
          {code.lang === "plain" ? "Plain text" : code.lang}
        </span>
      </div>
      <textarea
        class="code-text"
        aria-label="Code"
        value={code.text}
        spellcheck={false}
        wrap="off"
        onInput={({ currentTarget }) => onChange({ ...code, text: currentTarget.value })}
        onKeyDown={(event) => {
          // A tab is part of code; leaving the field is Escape's job.
          if (event.key === "Tab" && !event.shiftKey) {
            event.preventDefault();
            const area = event.currentTarget;
            area.setRangeText("\t", area.selectionStart, area.selectionEnd, "end");
            onChange({ ...code, text: area.value });
          }
          if (event.key === "Escape") event.currentTarget.blur();
        }}
      />
    </aside>
  );
}
