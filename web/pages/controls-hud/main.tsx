import { render } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import "../../shared/theme.css";
import { chordKeys, chordsOf, keymap } from "../host/api/general";
import { windowLabel } from "../host/bridge";
import { useQuery } from "../host/hooks";
import "../hud/hud.css";
import { PlacementButton, PlacementMenu } from "../hud/placement";
import { usePanel } from "../hud/use-panel";
import "./controls.css";
import { Icon } from "./icons";
import {
  cancelCountdown,
  clearAllInk,
  closeHostDrawing,
  COLOURS,
  type ControlsState,
  type CameraPreview,
  discardHostDrawing,
  drawControl,
  getCameraPreview,
  getState,
  getWebcamPreview,
  listenForPaletteKeys,
  onSampledColor,
  onState,
  openColorSampler,
  orphansText,
  pauseRecording,
  POINTERS,
  recordingProgress,
  resumeRecording,
  type ScrollingProgress,
  scrollingAdvice,
  scrollingText,
  setHostDrawing,
  setOverlayTopmost,
  setPointer,
  setTool,
  stopRecording,
  stopScrolling,
  TOOLS,
} from "./state";
import { Swatches } from "../ui/swatches";
import { DrawingsPicker } from "./drawings";
import { elapsedText } from "../../shared/elapsed";

const label = windowLabel() || "controls-hud";
const quietly = (promise: Promise<unknown>) => void promise.catch((error) => console.warn(error));

interface DrawingProps {
  state: ControlsState;
  /** Whether the picker of saved drawings is open. */
  drawingsOpen: boolean;
  onDrawingsOpen(open: boolean): void;
  /** Whether the drawing stays above other windows. */
  onTop: boolean;
  onOnTop(on: boolean): void;
}

/** "Super+Shift+D", or the chords that start and end drawing, for the Draw button's tooltip. */
function useDrawKeys(): string {
  const stored = useQuery(keymap).data ?? {};
  return chordsOf(stored, "mode.draw")
    .map((chord) => chordKeys(chord).join("+"))
    .join(" or ");
}

function DrawingControls({ state, drawingsOpen, onDrawingsOpen, onTop, onOnTop }: DrawingProps) {
  const [colour, setColour] = useState(COLOURS[0]!);
  const drawKeys = useDrawKeys();
  const pick = (next: string) => {
    setColour(next);
    quietly(drawControl({ payload: { kind: "style", style: { color: next } } }));
    if (state.selectionStyle !== null) {
      quietly(drawControl({ payload: { kind: "styleSelection", style: { color: next } } }));
    }
  };
  // A colour taken from the screen is picked as a swatch is, and stands beside them while it is the pen's.
  const latestPick = useRef(pick);
  latestPick.current = pick;
  useEffect(() => onSampledColor(({ color }) => latestPick.current(color)), []);
  const colours = COLOURS.includes(colour) ? COLOURS : [...COLOURS, colour];
  return (
    <div class="controls-group" role="group" aria-label="Drawing">
      <button
        class={`controls-draw ${state.hostDrawing ? "on" : ""}`}
        aria-pressed={state.hostDrawing}
        title={
          state.drawingEnabled
            ? `Draw on the screen${drawKeys ? `; ${drawKeys} starts and ends it anywhere` : ""}`
            : "Drawing is switched off in Settings"
        }
        onClick={() => quietly(setHostDrawing({ on: !state.hostDrawing }))}
      >
        <Icon name="draw" />
        <span>{state.hostDrawing ? "Drawing" : "Draw"}</span>
      </button>
      <span class="controls-divider" />
      {TOOLS.map(([tool, name, key]) => (
        <button
          key={tool}
          class="hud-icon controls-tool"
          aria-label={name}
          title={`${name} (${key})`}
          aria-pressed={state.hostDrawing && state.tool === tool}
          onClick={() => quietly(setTool({ tool }))}
        >
          {tool === "counter" ? <span class="controls-counter">{state.nextCounter}</span> : <Icon name={tool} />}
        </button>
      ))}
      <span class="controls-divider" />
      <Swatches colours={colours} chosen={colour} look="controls-swatch" onPick={pick} />
      <button
        class="hud-icon"
        aria-label="Sample a colour"
        title="Sample a colour from the screen: click to pick it, Esc to cancel"
        onClick={() => quietly(openColorSampler(undefined))}
      >
        <Icon name="sampler" />
      </button>
      <span class="controls-divider" />
      <button
        class="hud-icon"
        aria-label="Undo"
        title="Undo"
        disabled={!state.canUndo}
        onClick={() => quietly(drawControl({ payload: { kind: "undo" } }))}
      >
        <Icon name="undo" />
      </button>
      <button
        class="hud-icon"
        aria-label="Redo"
        title="Redo"
        disabled={!state.canRedo}
        onClick={() => quietly(drawControl({ payload: { kind: "redo" } }))}
      >
        <Icon name="redo" />
      </button>
      <button
        class="hud-icon"
        aria-label="Clear all ink"
        title="Clear all ink"
        disabled={!state.hasInk}
        onClick={() => quietly(clearAllInk(undefined))}
      >
        <Icon name="clear" />
      </button>
      <button
        class="hud-icon"
        aria-label="Drawings"
        title="Saved drawings: open, save or delete"
        aria-pressed={drawingsOpen}
        onClick={() => onDrawingsOpen(!drawingsOpen)}
      >
        <Icon name="drawings" />
      </button>
      <button
        class="hud-icon"
        aria-label="Keep the drawing on top"
        title={onTop ? "The drawing stays above other windows" : "Other windows can cover the drawing"}
        aria-pressed={onTop}
        onClick={() => onOnTop(!onTop)}
      >
        <Icon name="pin" />
      </button>
      <span class="controls-divider" />
      {POINTERS.map(([pointer, name]) => (
        <button
          key={pointer}
          class="hud-icon"
          aria-label={name}
          title={name}
          aria-pressed={state.pointer === pointer}
          onClick={() => quietly(setPointer({ pointer }))}
        >
          <Icon name={pointer} />
        </button>
      ))}
      {state.orphans > 0 && (
        <button
          class="hud-chip controls-orphans"
          aria-pressed={state.orphansShown}
          title="Marks whose place has left the screen"
          onClick={() => quietly(drawControl({ payload: { kind: "showOrphans", on: !state.orphansShown } }))}
        >
          {orphansText(state)}
        </button>
      )}
      <span class="controls-divider" />
      <button
        class="hud-choice"
        aria-label="Discard drawing"
        title="Discard the drawing: clear all ink and stop drawing"
        onClick={() => quietly(discardHostDrawing(undefined))}
      >
        Discard
      </button>
      <button
        class="hud-icon"
        aria-label="Close drawing"
        title="Close the drawing tools; the ink stays on the screen"
        onClick={() => quietly(closeHostDrawing(undefined))}
      >
        ✕
      </button>
    </div>
  );
}

function RecordingStatus({ state }: { state: ControlsState }) {
  const armed = state.countdown !== null;
  const [progress, refresh] = usePolled(() => recordingProgress.fetch(undefined), 500, state.recording && !armed);
  const paused = !armed && (progress?.paused ?? false);
  const toggle = () =>
    void (paused ? resumeRecording(undefined) : pauseRecording(undefined))
      .catch((error) => console.warn(error))
      .finally(refresh);
  return (
    <div class="controls-group" role="group" aria-label="Recording">
      <span class={`controls-rec ${armed ? "armed" : paused ? "paused" : ""}`} aria-hidden="true" />
      <span class="controls-rec-text" role="status">
        {armed ? (
          `Recording in ${state.countdown}`
        ) : (
          // Both words take the room of the wider one, so that Pause and Stop stay under the pointer.
          <span class="controls-rec-word" data-room="Recording">
            {paused ? "Paused" : "Recording"}
          </span>
        )}
        {!armed && progress && <span class="controls-rec-time"> {elapsedText(progress.elapsedSecs)}</span>}
        {state.timelapse !== null && ` · ${state.timelapse}×`}
        {state.recordingCropped && " · area"}
      </span>
      {state.recordingAudio.microphone && <span class="hud-chip">Mic</span>}
      {state.recordingAudio.systemAudio && <span class="hud-chip">Sound</span>}
      {state.recordingKeys.enabled && <span class="hud-chip">Keys</span>}
      {state.webcam.enabled && <span class="hud-chip">Camera</span>}
      {armed ? (
        <button class="controls-stop" title="Cancel the countdown" onClick={() => quietly(cancelCountdown(undefined))}>
          <span>Cancel</span>
        </button>
      ) : (
        <>
          <button
            class="hud-icon"
            aria-label={paused ? "Resume recording" : "Pause recording"}
            title={paused ? "Resume recording" : "Pause recording"}
            onClick={toggle}
          >
            <Icon name={paused ? "resume" : "pause"} />
          </button>
          <button
            class="controls-stop"
            title="Stop and keep the recording"
            onClick={() => quietly(stopRecording(undefined))}
          >
            <span class="controls-stop-square" aria-hidden="true" />
            <span>Stop</span>
          </button>
        </>
      )}
    </div>
  );
}

/** Asks at once and then this often while `on`, and again at each `refresh`; null while off or unanswered. */
function usePolled<Value>(
  fetch: () => Promise<Value | null>,
  everyMs: number,
  on: boolean,
): [Value | null, () => void] {
  const [value, setValue] = useState<Value | null>(null);
  const [round, setRound] = useState(0);
  useEffect(() => {
    if (!on) return setValue(null);
    let live = true;
    const ask = () =>
      fetch()
        .then((next) => live && setValue(next))
        .catch(() => live && setValue(null));
    ask();
    const timer = setInterval(ask, everyMs);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [on, round]);
  return [value, () => setRound((count) => count + 1)];
}

/** The webcam that the recordings show in their corner, and a tablet's camera, small, while there are pictures. */
function CameraPreviews({ state }: { state: ControlsState }) {
  const [webcam] = usePolled<CameraPreview>(() => getWebcamPreview(undefined), 250, state.webcam.enabled);
  const [tablet] = usePolled<CameraPreview>(() => getCameraPreview(undefined), 1000, state.drawingPanel);
  if (!webcam && !tablet) return null;
  return (
    <div class="controls-group" role="group" aria-label="Cameras">
      {webcam && (
        <img
          class={`controls-camera ${state.webcam.shape}`}
          src={webcam.dataUrl}
          alt="Webcam corner"
          title="The webcam in the recording's corner"
        />
      )}
      {tablet && <img class="controls-camera" src={tablet.dataUrl} alt="Tablet camera" title="The tablet's camera" />}
    </div>
  );
}

function ScrollingStatus({ progress }: { progress: ScrollingProgress }) {
  const advice = scrollingAdvice(progress);
  return (
    <div class="controls-group" role="group" aria-label="Scrolling capture">
      <span class={`controls-scroll ${progress.stopping ? "stopping" : ""}`} aria-hidden="true" />
      <span class="controls-rec-text">{progress.area ?? "Scrolling capture"}</span>
      <span class="hud-meta controls-scroll-count">{scrollingText(progress)}</span>
      {advice && <span class={`hud-chip controls-scroll-hint ${progress.hint ?? ""}`}>{advice}</span>}
      <button
        class="controls-stop"
        title="Stop and keep what was captured"
        disabled={progress.stopping}
        onClick={() => quietly(stopScrolling(undefined))}
      >
        <span class="controls-stop-square" aria-hidden="true" />
        <span>Stop</span>
      </button>
    </div>
  );
}

function Controls() {
  const [state, setState] = useState<ControlsState | null>(null);
  const [placing, setPlacing] = useState(false);
  const [drawingsOpen, setDrawingsOpen] = useState(false);
  // The panel starts with the drawing on top, and tells the host so: a panel that went and came back doesn't know
  // what was chosen before it.
  const [onTop, setOnTop] = useState(true);
  const keepOnTop = (on: boolean) => {
    setOnTop(on);
    quietly(setOverlayTopmost({ on }));
  };
  useEffect(() => keepOnTop(true), []);
  const { ref, layout, size, place, display, store, startMove } = usePanel(label, "top", (pointer, box) => ({
    x: pointer.x - 12,
    y: pointer.y - box.height / 2,
  }));

  useEffect(() => {
    getState(undefined)
      .then(setState)
      .catch(() => undefined);
    return onState(setState);
  }, []);
  useEffect(() => listenForPaletteKeys((error) => console.warn(error)), []);

  return (
    <div
      ref={ref}
      class={`hud-panel controls-panel ${layout.collapsed ? "collapsed" : ""}`}
      style={{ left: `${place.x}px`, top: `${place.y}px`, visibility: size.width > 0 && state ? "visible" : "hidden" }}
    >
      <div class="controls-bar">
        <span class={`hud-grip ${layout.locked ? "locked" : ""}`} onPointerDown={startMove} title="Move" />
        {state?.drawingPanel && !layout.collapsed && (
          <DrawingControls
            state={state}
            drawingsOpen={drawingsOpen}
            onDrawingsOpen={setDrawingsOpen}
            onTop={onTop}
            onOnTop={keepOnTop}
          />
        )}
        {state && (state.recording || state.countdown !== null) && <RecordingStatus state={state} />}
        {state?.scrolling && <ScrollingStatus progress={state.scrolling} />}
        {state && !layout.collapsed && <CameraPreviews state={state} />}
        {placing && <PlacementMenu display={display} />}
        <PlacementButton open={placing} onToggle={() => setPlacing(!placing)} />
        <button
          class="hud-icon"
          title={layout.collapsed ? "Expand" : "Collapse"}
          onClick={() => store({ ...layout, collapsed: !layout.collapsed })}
        >
          {layout.collapsed ? "▸" : "◂"}
        </button>
      </div>
      {drawingsOpen && state?.drawingPanel && !layout.collapsed && <DrawingsPicker />}
    </div>
  );
}

render(<Controls />, document.body);
