import { RotateCcw } from "lucide-preact";
import { useState } from "preact/hooks";
import {
  chordKeys,
  chordsOf,
  keymap,
  setKeymap,
  SHORTCUT_ACTIONS as ACTIONS,
  storedChords,
  type Keymap,
} from "../../host/api/general";
import { useQuery } from "../../host/hooks";
import { useAttempt } from "../../ui/attempt";
import { Button } from "../../ui/controls";
import { Card, Notice, Page, Row } from "../../ui/layout";

const MODIFIER_KEYS = ["Control", "Shift", "Alt", "Meta", "Super"];
const STANDS_ALONE = /^(F\d+|PrintScreen|Pause|ScrollLock)$/;

/** A letter or a named key goes by what the layout makes of it; Shift changes the others, so they go by their place. */
function keyName({ key, code }: KeyboardEvent): string {
  if (/^[a-z]$/i.test(key)) return key.toUpperCase();
  if (code.startsWith("Numpad") || key.length === 1) return code.replace(/^(Key|Digit)/, "");
  return key;
}

function chordOf(event: KeyboardEvent, superHeld: boolean): string {
  const modifiers = [superHeld && "CmdOrCtrl", event.ctrlKey && "Ctrl", event.altKey && "Alt"].filter(Boolean);
  if (modifiers.length === 0 && !STANDS_ALONE.test(event.key)) {
    throw new Error("Hold Super, Ctrl or Alt too, or the key could no longer be typed anywhere.");
  }
  return [...modifiers, event.shiftKey && "Shift", keyName(event)].filter(Boolean).join("+");
}

function Keys({ chord }: { chord: string }) {
  return (
    <span class="keys">
      {chordKeys(chord).map((key) => (
        <kbd key={key}>{key}</kbd>
      ))}
    </span>
  );
}

function Recorder({
  label,
  chords,
  onChord,
}: {
  label: string;
  chords: string[];
  onChord: (chord: string) => unknown;
}) {
  const attempt = useAttempt();
  const [listening, setListening] = useState(false);
  // The web view doesn't report Super as a modifier of other keys, so its own presses are followed.
  const [superHeld, setSuperHeld] = useState(false);
  const stop = () => {
    setListening(false);
    setSuperHeld(false);
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (!listening) return;
    event.preventDefault();
    if (event.key === "Super") setSuperHeld(true);
    if (MODIFIER_KEYS.includes(event.key)) return;
    stop();
    if (event.key !== "Escape") void attempt(() => onChord(chordOf(event, superHeld)));
  };
  const shown = chords.length > 0 ? chords.map((chord) => <Keys key={chord} chord={chord} />) : "Not set";
  return (
    <button
      type="button"
      class="recorder"
      aria-label={label}
      aria-pressed={listening}
      onClick={({ currentTarget }) => {
        currentTarget.focus();
        setListening(true);
      }}
      onKeyDown={onKeyDown}
      onKeyUp={({ key }) => key === "Super" && setSuperHeld(false)}
      onBlur={stop}
    >
      {listening ? "Press the keys…" : shown}
    </button>
  );
}

/** One action's chords, which a click records anew, and a way back to its default once it has its own. */
export function ShortcutRow({
  id,
  title,
  detail,
  stored,
}: {
  id: string;
  title: string;
  detail?: string;
  stored: Keymap;
}) {
  const own = storedChords(stored, id);
  const { [id]: _, ...others } = stored;
  return (
    <Row title={title} detail={detail}>
      {own.length > 0 && (
        <Button look="quiet" icon={RotateCcw} label={`Reset ${title}`} onClick={() => setKeymap({ keymap: others })} />
      )}
      <Recorder
        label={`Shortcut for ${title}`}
        chords={chordsOf(stored, id)}
        onChord={(chord) => setKeymap({ keymap: { ...others, [id]: [chord] } })}
      />
    </Row>
  );
}

export function ShortcutsSection() {
  const { data, error } = useQuery(keymap);
  const stored = data ?? {};
  return (
    <Page title="Shortcuts" lead="They work in every application. Click one to change it.">
      <Notice tone="neutral">
        Screenshot mode and Take a screenshot freeze your screens so that you can pick an area; pressing Take a
        screenshot again takes the whole screen under the pointer.
      </Notice>
      <Card error={error}>
        {ACTIONS.map(({ id, title }) => (
          <ShortcutRow key={id} id={id} title={title} stored={stored} />
        ))}
      </Card>
    </Page>
  );
}
