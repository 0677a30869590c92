import {
  Camera,
  ChevronDown,
  ChevronLeft,
  ChevronUp,
  Keyboard,
  Circle,
  Maximize,
  Pause,
  PenLine,
  Play,
  Square,
  Terminal,
  Video,
  VideoOff,
  Volume2,
  VolumeX,
} from "lucide-preact";
import { useEffect, useRef, useState } from "preact/hooks";
import type { Standing } from "../model/access";
import type { Drawing } from "../model/drawing";
import { elapsedText } from "../../shared/elapsed";
import type { Recording } from "../model/recording";
import type { Screen } from "../model/screen";
import { Webcam } from "../model/webcam";
import type { Resource } from "../protocol/messages";
import { IconButton, keepFocus } from "./controls";
import { DrawBar } from "./drawing";
import { useValue } from "./hooks";
import { useKeyboard } from "./keyboard";
import { AccessNotice, Notice, standingText } from "./notice";
import { Picture, usePlayer } from "./picture";

const toggleFullscreen = () =>
  document.fullscreenElement ? document.exitFullscreen() : document.documentElement.requestFullscreen();

/** The viewed source, as large as the room beside a toolbar that folds away, which covers none of it. */
interface ViewerProps {
  screen: Screen;
  drawing: Drawing;
  recording: Recording;
  webcam: Webcam;
  onTerminals(): void;
}

/** Offers this device's camera to the computer as a webcam. */
function WebcamButton({ webcam, onBarred }: { webcam: Webcam; onBarred(why: string): void }) {
  const { on, problem } = useValue(webcam.state);
  const standing = useValue(webcam.access);
  if (standing.status === "unknown") return null;
  const barred = !on && (!Webcam.supported || standing.status === "off" || standing.status === "unavailable");
  const why = Webcam.supported
    ? standingText("camera", standing)
    : "This browser offers its camera only to pages that it reached securely.";
  const label = on ? "Stop webcam" : "Use as webcam";
  return (
    <IconButton
      icon={on ? Video : VideoOff}
      label={label}
      barred={barred ? why : undefined}
      onBarred={onBarred}
      title={barred ? undefined : (problem ?? label)}
      aria-pressed={on}
      onClick={() => void webcam.setOn(!on)}
    />
  );
}

/** Why this device can't use a resource now, as a tap on its control says. */
function whyBarred(resource: Resource, standing: Standing, viewOnly: boolean): string {
  if (viewOnly) return "This device may only watch the screen.";
  return standingText(resource, standing) ?? "The computer hasn't said yet whether this device may do that.";
}

/** How long a word that something was done stays. */
const SAID_MS = 4000;

/** A word on what the last tap did, for a moment. */
function useSaid(): [string | null, (text: string) => void] {
  const [said, setSaid] = useState<{ text: string; at: number } | null>(null);
  useEffect(() => {
    if (!said) return;
    const gone = setTimeout(() => setSaid(null), SAID_MS);
    return () => clearTimeout(gone);
  }, [said]);
  return [said?.text ?? null, (text) => setSaid({ text, at: performance.now() })];
}

/**
 * Says that a recording this device stopped is kept, once the computer reports it stopped: the computer saves every
 * recording that it stops.
 */
function useKeptRecording(recording: Recording, say: (text: string) => void) {
  const { status } = useValue(recording.state);
  const stopping = useRef(false);
  useEffect(() => {
    if (status !== "idle" || !stopping.current) return;
    stopping.current = false;
    say("Recording stopped and kept in the computer's captures");
  }, [status]);
  return () => {
    stopping.current = true;
    recording.stop();
  };
}

export function Viewer({ screen, drawing, recording, webcam, onTerminals }: ViewerProps) {
  const { viewed, audio, soundWanted = false, textFieldFocused } = useValue(screen.state);
  const drawingOn = useValue(drawing.state).on;
  const drawStanding = useValue(drawing.access);
  const mayDraw = !screen.viewOnly && !["off", "unavailable", "unknown"].includes(drawStanding.status);
  const inputStanding = useValue(screen.input);
  const mayType = inputStanding.status === "allowed" && !screen.viewOnly;
  const keyboard = useKeyboard((message) => screen.sendInput(message));
  const speaker = usePlayer<HTMLAudioElement>(soundWanted ? audio : undefined);
  const [folded, setFolded] = useState(false);
  const recorded = useValue(recording.state);
  const isRecording = recorded.status !== "idle";
  const webcamOn = useValue(webcam.state).on;
  const offerKeyboard = mayType && textFieldFocused && !keyboard.isRaised && navigator.maxTouchPoints > 0;
  const [said, say] = useSaid();
  const stop = useKeptRecording(recording, say);
  const capture = () => {
    screen.capture();
    say("Screenshot sent to the computer's captures");
  };

  return (
    <main class="viewer">
      <Picture key={viewed} screen={screen} drawing={drawing} />
      <audio ref={speaker} autoplay />
      {keyboard.element}
      <nav class={folded ? "toolbar folded" : "toolbar"} aria-label="Tools">
        {!folded && (
          <>
            <IconButton icon={ChevronLeft} label="Back" onClick={() => screen.view(undefined)} />
            <IconButton
              icon={Keyboard}
              label="Keyboard"
              barred={mayType ? undefined : whyBarred("input", inputStanding, screen.viewOnly)}
              onBarred={say}
              aria-pressed={keyboard.isRaised}
              onClick={() => keyboard.raise(!keyboard.isRaised)}
            />
            <IconButton
              icon={PenLine}
              label="Draw"
              barred={mayDraw ? undefined : whyBarred("drawing", drawStanding, screen.viewOnly)}
              onBarred={say}
              aria-pressed={drawingOn}
              onClick={() => drawing.setOn(!drawingOn)}
            />
            <IconButton
              icon={soundWanted ? Volume2 : VolumeX}
              label="Sound"
              aria-pressed={soundWanted}
              onClick={() => screen.setSound(!soundWanted)}
            />
            <IconButton icon={Camera} label="Capture" onClick={capture} />
            {!screen.viewOnly && <WebcamButton webcam={webcam} onBarred={say} />}
            {!screen.viewOnly && (
              <IconButton
                icon={isRecording ? Square : Circle}
                label={isRecording ? "Stop recording" : "Record"}
                class={isRecording ? "icon-button record live" : "icon-button record"}
                onClick={() => (isRecording ? stop() : viewed && recording.start(viewed))}
              />
            )}
            {!screen.viewOnly && isRecording && (
              <IconButton
                icon={recorded.status === "paused" ? Play : Pause}
                label={recorded.status === "paused" ? "Resume recording" : "Pause recording"}
                onClick={() => (recorded.status === "paused" ? recording.resume() : recording.pause())}
              />
            )}
            <IconButton icon={Terminal} label="Terminal" onClick={onTerminals} />
            {document.fullscreenEnabled && (
              <IconButton icon={Maximize} label="Full screen" onClick={toggleFullscreen} />
            )}
          </>
        )}
        {isRecording && (
          <div class={`recording-chip ${recorded.status}`} role="status">
            <span class="dot" aria-hidden="true" />
            {recorded.status === "paused" ? "Paused" : "Recording"} {elapsedText(recorded.durationSecs)}
          </div>
        )}
        {offerKeyboard && (
          <button class="button small type-offer" onMouseDown={keepFocus} onClick={() => keyboard.raise(true)}>
            <Keyboard /> Type
          </button>
        )}
        <IconButton
          icon={folded ? ChevronDown : ChevronUp}
          label={folded ? "Show tools" : "Hide tools"}
          onClick={() => setFolded(!folded)}
        />
      </nav>
      <div class="floating">
        {said && (
          <div class="passing">
            <Notice>{said}</Notice>
          </div>
        )}
        {drawingOn && drawing.mayDraw && <DrawBar drawing={drawing} />}
        {drawingOn && <AccessNotice access={drawing.access} />}
        {!screen.viewOnly && !drawingOn && <AccessNotice access={screen.input} />}
        {soundWanted && <AccessNotice access={screen.audio} />}
        {webcamOn && <AccessNotice access={webcam.access} />}
      </div>
    </main>
  );
}
