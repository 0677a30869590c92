// What the controls panel shows, as the host sends it whole.

import { command, event, query } from "../host/bridge";

export interface ControlsState {
  viewedSource: string | null;
  fallbackSource: string;
  drawingEnabled: boolean;
  recording: boolean;
  countdown: number | null;
  timelapse: number | null;
  hostDrawing: boolean;
  tool: string;
  pointer: string;
  drawingPanel: boolean;
  nextCounter: number;
  selectionStyle: unknown;
  canUndo: boolean;
  canRedo: boolean;
  isEmpty: boolean;
  hasInk: boolean;
  orphans: number;
  orphansShown: boolean;
  coveredMarks: number;
  captureEditorOpen: boolean;
  webcam: { enabled: boolean; corner: string; shape: string };
  recordingAudio: { microphone: boolean; systemAudio: boolean };
  recordingKeys: { enabled: boolean };
  recordingArea: { x: number; y: number; width: number; height: number } | null;
  recordingCropped: boolean;
  scrolling: ScrollingProgress | null;
}

/** A running scrolling capture, as the host reports it. */
export interface ScrollingProgress {
  method: "ax" | "auto" | "manual";
  area: string | null;
  tiles: number;
  maxTiles: number;
  rows: number;
  position: number | null;
  quality: number | null;
  stickyTop: number;
  stickyBottom: number;
  hint: "scroll" | "tooFar" | "tooFarBack" | null;
  stopping: boolean;
}

export const getState = command<void, ControlsState>("controls_hud_get_state");
export const onState = event<ControlsState>("controls-hud:state");
export const setHostDrawing = command<{ on: boolean }, null>("set_host_drawing");
export const setTool = command<{ tool: string }, null>("set_draw_tool");
export const setPointer = command<{ pointer: string }, null>("set_draw_pointer");
export const drawControl = command<{ payload: object }, null>("draw_control");
export const clearAllInk = command<void, null>("clear_all_ink");
/** Puts the drawing tools away and leaves the ink on the screen. */
export const closeHostDrawing = command<void, null>("close_host_drawing");
/** Clears all ink, then stops drawing. */
export const discardHostDrawing = command<void, null>("discard_host_drawing");
export const stopScrolling = command<void, null>("captures_stop_scrolling_capture");
export { pauseRecording, resumeRecording, stopRecording } from "../host/api/recording";
export const cancelCountdown = command<void, null>("recording_cancel_countdown");

/** How far the recording has come; its length counts neither its pauses nor more than the speed-up allows. */
export interface RecordingProgress {
  recording: boolean;
  paused: boolean;
  elapsedSecs: number;
}
/** Read as a query, so that asking it often leaves the page's other answers standing. */
export const recordingProgress = query<RecordingProgress>("get_recording_status");
/** Opens the sampler over the screen; the colour that a click picks comes as the event below, and Escape sends none. */
export const openColorSampler = command<void, null>("open_color_sampler");
export const onSampledColor = event<{ color: string }>("controls-hud:sampled-color");
/** Keys of the palette that work in every application, but only while a tool is in hand; the operator's own win. */
export const setDrawingShortcuts = command<{ bindings: { chord: string; action: string }[] }, null>(
  "set_drawing_shortcuts",
);
export const onShortcut = event<{ action: string; phase: "down" | "up" }>("shortcut:action");
/** Off lets other windows come above the drawing; on keeps it above them again. */
export const setOverlayTopmost = command<{ on: boolean }, null>("set_overlay_topmost");

/** A camera's latest picture. */
export interface CameraPreview {
  width: number;
  height: number;
  dataUrl: string;
}
/** The webcam of the recordings' corner. Asking keeps its camera running for a moment. */
export const getWebcamPreview = command<void, CameraPreview | null>("get_webcam_overlay_preview");
/** A tablet's camera, as it reaches this computer. */
export const getCameraPreview = command<void, CameraPreview | null>("get_camera_preview");

/** The drawing tools, in the bar's order, with the key that picks each: the capture editor's keys for its tools. */
export const TOOLS = [
  ["pen", "Pen", "P"],
  ["highlighter", "Highlighter", "H"],
  ["arrow", "Arrow", "A"],
  ["rect", "Rectangle", "R"],
  ["ellipse", "Ellipse", "O"],
  ["text", "Text", "T"],
  ["counter", "Counter", "N"],
  ["mosaic", "Blur area", "B"],
  ["select", "Select", "V"],
  ["eraser", "Eraser", "E"],
] as const;

const TOOL_ACTION = "draw.tool.";

/** The tool that a key of the palette picks, from the action that the host announces for it; null for another's. */
export function toolOfShortcut(action: string): string | null {
  const tool = action.startsWith(TOOL_ACTION) ? action.slice(TOOL_ACTION.length) : "";
  return TOOLS.some(([known]) => known === tool) ? tool : null;
}

/** Gives the host the palette's keys, and picks a key's tool as it goes down, until the returned call. */
export function listenForPaletteKeys(onError: (error: unknown) => void): () => void {
  const bindings = TOOLS.map(([tool, , key]) => ({ chord: key, action: TOOL_ACTION + tool }));
  setDrawingShortcuts({ bindings }).catch(onError);
  return onShortcut(({ action, phase }) => {
    const tool = phase === "down" ? toolOfShortcut(action) : null;
    if (tool) setTool({ tool }).catch(onError);
  });
}

export const POINTERS = [
  ["os", "System pointer"],
  ["laser", "Laser pointer"],
  ["arrowhead", "Arrow pointer"],
] as const;

export const COLOURS = ["#ff453a", "#ffd60a", "#32d74b", "#0a84ff", "#ffffff", "#1c1c1e"];

const HINTS = {
  scroll: "Scroll down slowly",
  tooFar: "Too far: scroll back up",
  tooFarBack: "Scroll down again",
} as const;

/** What the operator is told to do, or nothing. */
export function scrollingAdvice(progress: ScrollingProgress): string {
  if (progress.stopping) return "Stopping…";
  return progress.hint ? HINTS[progress.hint] : "";
}

/** "12 of 40 frames · 8,400 px", and how far the bar has come when the host moves it. */
export function scrollingText(progress: ScrollingProgress): string {
  const parts = [`${progress.tiles} of ${progress.maxTiles} frames`, `${progress.rows.toLocaleString("en")} px`];
  if (progress.position !== null) parts.push(`${Math.round(progress.position * 100)}%`);
  return parts.join(" · ");
}

/** "2 off-screen", or nothing when every mark is in place. */
export function orphansText(state: ControlsState): string {
  return state.orphans > 0 ? `${state.orphans} off-screen` : "";
}
