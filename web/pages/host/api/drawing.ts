import { command, event, query } from "../bridge";

/** Whether paired devices may draw on this computer. The operator's own drawing doesn't ask. */
export const drawingState = query<{ enabled: boolean }>("get_drawing_state", ["drawing:changed"]);
export const setDrawingEnabled = command<{ enabled: boolean }>("set_drawing_enabled");

/** The crosshair that follows the pointer while a tool is in hand. */
export const cursorGrid = query<boolean>("get_cursor_grid", ["cursor-grid:changed"]);
export const setCursorGrid = command<{ on: boolean }>("set_cursor_grid");

/** Whether ink drawn over a window's control or text is tied to it, and follows it. */
export const attachAuto = query<boolean>("get_attach_auto", ["attach-auto:changed"]);
export const setAttachAuto = command<{ on: boolean }>("set_attach_auto");

export const toggleHostDrawing = command("toggle_host_drawing");

export const shortcutAction = event<{ action: string; phase: "down" | "up" }>("shortcut:action");
