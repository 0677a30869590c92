// What the capture window shows, and the host's commands and events about it.

import { command, event } from "../host/bridge";
import { fetchMedia } from "../host/media";

export interface CaptureItem {
  kind: string;
  src: string;
  title: string;
  placeholder: string;
  captureId: string;
}

export interface EditorMenuState {
  canDraft: boolean;
  canUndo: boolean;
  canRedo: boolean;
  hasInk: boolean;
  drawings: boolean;
  areas: boolean;
  hasAreas: boolean;
  reading: boolean;
  canRead: boolean;
  inspecting: boolean;
  canInspect: boolean;
  atFit: boolean;
  atMax: boolean;
}

export const getItem = command<void, CaptureItem | null>("capture_window_state");
export const openWindow = command<{ item: CaptureItem }, null>("capture_window_open");
export const closeWindow = command<void, null>("capture_window_close");
export const renameItem = command<{ name: string }, null>("capture_window_rename");
/** Titles the capture in the library, or the canvas that was never saved; blanks clear the title. */
export const setTitle = command<{ captureId: string; title: string }, null>("captures_set_title");
export const sendMenuState = command<{ state: EditorMenuState }, null>("capture_menu_state");
/** Tells the captures panel that the capture is being written; an empty label says that it no longer is. */
export const tellWriting = command<{ captureId: string; label: string }, null>("capture_window_writing");
/** Never answers: the program goes away. */
export const quitApp = command<void, never>("quit_app");
export const onOpen = event<CaptureItem>("capture:open");
export const onMenu = event<{ action: string }>("capture:menu");
export const onCloseRequested = event<null>("hud:close-requested");
export const onQuitRequested = event<null>("hud:quit-requested");

/** The name the window shows: the title, else the placeholder. */
export function nameOf(item: CaptureItem): string {
  return item.title.trim() || item.placeholder.trim();
}

/** The zoom steps of the editor's view, as factors of the picture's own size. */
export const ZOOM_STEPS = [0.1, 0.25, 0.33, 0.5, 0.67, 0.75, 1, 1.25, 1.5, 2, 3, 4, 6, 8];
export const MAX_ZOOM = ZOOM_STEPS[ZOOM_STEPS.length - 1]!;

/** The next step in a direction from a zoom that need not be a step. */
export function nextZoom(zoom: number, direction: 1 | -1): number {
  if (direction > 0) return ZOOM_STEPS.find((step) => step > zoom + 1e-6) ?? MAX_ZOOM;
  return [...ZOOM_STEPS].reverse().find((step) => step < zoom - 1e-6) ?? ZOOM_STEPS[0]!;
}

/**
 * Loads a library file and hands back an address that the page's media elements can play: the engine's player reaches
 * only the web's own schemes. `progress` hears the share loaded so far, 0 to 1.
 */
export async function loadMedia(src: string, progress: (share: number) => void, signal: AbortSignal): Promise<string> {
  return URL.createObjectURL(await fetchMedia(src, progress, signal));
}
