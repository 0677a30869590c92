import { useState } from "preact/hooks";
import type { Screen } from "../model/screen";
import { useValue } from "./hooks";
import { Icon, IconButton, keepFocus } from "./Icon";
import { useKeyboard } from "./keyboard";
import { AccessNotice } from "./Notice";
import { Picture, usePlayer } from "./Picture";

const toggleFullscreen = () =>
  document.fullscreenElement ? document.exitFullscreen() : document.documentElement.requestFullscreen();

/** The viewed source, filling the screen, under a toolbar that folds away. */
export function Viewer({ screen, onTerminals }: { screen: Screen; onTerminals(): void }) {
  const { viewed, audio, soundWanted = false, textFieldFocused } = useValue(screen.state);
  const mayType = useValue(screen.input).status === "allowed" && !screen.viewOnly;
  const keyboard = useKeyboard((message) => screen.sendInput(message));
  const speaker = usePlayer<HTMLAudioElement>(soundWanted ? audio : undefined);
  const [folded, setFolded] = useState(false);
  const offerKeyboard = mayType && textFieldFocused && !keyboard.isRaised && navigator.maxTouchPoints > 0;

  return (
    <main class="viewer">
      <Picture key={viewed} screen={screen} />
      <audio ref={speaker} autoplay />
      {keyboard.element}
      <nav class={folded ? "toolbar folded" : "toolbar"} aria-label="Tools">
        {!folded && (
          <>
            <IconButton icon="back" label="Back" onClick={() => screen.view(undefined)} />
            <IconButton
              icon="keyboard"
              label="Keyboard"
              disabled={!mayType}
              aria-pressed={keyboard.isRaised}
              onClick={() => keyboard.raise(!keyboard.isRaised)}
            />
            <IconButton
              icon={soundWanted ? "sound" : "muted"}
              label="Sound"
              aria-pressed={soundWanted}
              onClick={() => screen.setSound(!soundWanted)}
            />
            <IconButton icon="terminal" label="Terminal" onClick={onTerminals} />
            {document.fullscreenEnabled && (
              <IconButton icon="fullscreen" label="Full screen" onClick={toggleFullscreen} />
            )}
          </>
        )}
        <IconButton
          icon={folded ? "more" : "less"}
          label={folded ? "Show tools" : "Hide tools"}
          onClick={() => setFolded(!folded)}
        />
      </nav>
      <div class="floating">
        {!screen.viewOnly && <AccessNotice access={screen.input} />}
        {soundWanted && <AccessNotice access={screen.audio} />}
        {offerKeyboard && (
          <button class="button" onMouseDown={keepFocus} onClick={() => keyboard.raise(true)}>
            <Icon name="keyboard" /> Type
          </button>
        )}
      </div>
    </main>
  );
}
