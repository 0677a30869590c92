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
import type { Drawing } from "../model/drawing";
import { elapsedText } from "../../shared/elapsed";
import type { Recording } from "../model/recording";
import type { Screen } from "../model/screen";
import { Webcam } from "../model/webcam";
import { IconButton, keepFocus } from "./controls";
import { DrawBar } from "./drawing";
import { useValue } from "./hooks";
import { useKeyboard } from "./keyboard";
import { AccessNotice, Notice } from "./notice";
import { Picture, usePlayer } from "./picture";

const toggleFullscreen = () =>
  document.fullscreenElement ? document.exitFullscreen() : document.documentElement.requestFullscreen();

/** The viewed source, filling the screen, under a toolbar that folds away. */
interface ViewerProps {
  screen: Screen;
  drawing: Drawing;
  recording: Recording;
  webcam: Webcam;
  onTerminals(): void;
}

/** Offers this device's camera to the computer as a webcam. */
function WebcamButton({ webcam }: { webcam: Webcam }) {
  const { on, problem } = useValue(webcam.state);
  const { status, reason } = useValue(webcam.access);
  if (status === "unknown") return null;
  const barred = !on && (!Webcam.supported || status === "off" || status === "unavailable");
  const why = !Webcam.supported
    ? "This browser offers its camera only to pages that it reached securely"
    : status === "off"
      ? "Using this camera is turned off on the computer"
      : reason;
  return (
    <IconButton
      icon={on ? Video : VideoOff}
      label={on ? "Stop webcam" : "Use as webcam"}
      title={barred ? why : (problem ?? (on ? "Stop webcam" : "Use as webcam"))}
      disabled={barred}
      aria-pressed={on}
      onClick={() => void webcam.setOn(!on)}
    />
  );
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
  const drawStatus = useValue(drawing.access).status;
  const mayDraw = !screen.viewOnly && !["off", "unavailable", "unknown"].includes(drawStatus);
  const mayType = useValue(screen.input).status === "allowed" && !screen.viewOnly;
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
              disabled={!mayType}
              aria-pressed={keyboard.isRaised}
              onClick={() => keyboard.raise(!keyboard.isRaised)}
            />
            <IconButton
              icon={PenLine}
              label="Draw"
              disabled={!mayDraw}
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
            {!screen.viewOnly && <WebcamButton webcam={webcam} />}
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
        <IconButton
          icon={folded ? ChevronDown : ChevronUp}
          label={folded ? "Show tools" : "Hide tools"}
          onClick={() => setFolded(!folded)}
        />
      </nav>
      {isRecording && (
        <div class={`recording-chip ${recorded.status}`} role="status">
          <span class="dot" aria-hidden="true" />
          {recorded.status === "paused" ? "Paused" : "Recording"} {elapsedText(recorded.durationSecs)}
        </div>
      )}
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
        {offerKeyboard && (
          <button class="button" onMouseDown={keepFocus} onClick={() => keyboard.raise(true)}>
            <Keyboard /> Type
          </button>
        )}
      </div>
    </main>
  );
}
