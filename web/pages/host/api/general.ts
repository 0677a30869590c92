import { command, query } from "../bridge";

export type Theme = "dark" | "light";
export type LogLevel = "info" | "debug" | "trace";
export type AppDir = "logs" | "data";

/** Action to chords. The host stores whatever it is given, so nothing about the values is certain. */
export type Keymap = Record<string, unknown>;

export const theme = query<Theme>("get_theme", ["theme:changed"]);
export const setTheme = command<{ theme: Theme }>("set_theme");

/** The palette of code sheets. The host keeps any name; the sheets tell only light from dark. */
export const codeTheme = query<string>("get_code_theme");
export const setCodeTheme = command<{ theme: string }>("set_code_theme");

/** Whether Velnor's panels show in screenshots, recordings and shared screens. */
export const capturableWindows = query<boolean>("get_capturable_windows");
export const setCapturableWindows = command<{ on: boolean }>("set_capturable_windows");

export const logLevel = query<LogLevel>("get_log_level");
export const setLogLevel = command<{ level: LogLevel }>("set_log_level");

/** Kept for those who build on Velnor; nothing in Velnor reads it yet. */
export const developerMode = query<boolean>("get_developer_mode");
export const setDeveloperMode = command<{ on: boolean }>("set_developer_mode");

export const autostart = query<boolean>("get_autostart");
export const setAutostart = command<{ enabled: boolean }>("set_autostart");

export const experiments = query<string[]>("get_experiments", ["experiments:changed"]);
export const setExperimentEnabled = command<{ feature: string; enabled: boolean }>("set_experiment_enabled");

export const keymap = query<Keymap | null>("get_shortcuts", ["shortcuts:changed"]);

/** The host's actions and the chords that it uses where the keymap names none. */
export const SHORTCUT_ACTIONS: { id: string; title: string; preset?: string }[] = [
  { id: "mode.draw", title: "Draw", preset: "CmdOrCtrl+Shift+D" },
  { id: "mode.screenshot", title: "Screenshot mode", preset: "CmdOrCtrl+Shift+S" },
  { id: "mode.record", title: "Recording mode", preset: "CmdOrCtrl+Shift+R" },
  { id: "mode.off", title: "Leave the mode", preset: "CmdOrCtrl+Shift+O" },
  { id: "capture.screenshot", title: "Take a screenshot", preset: "PrintScreen" },
  { id: "capture.timelapse", title: "Timelapse", preset: "CmdOrCtrl+Shift+T" },
  { id: "canvas.new", title: "New canvas" },
];

/** The chords that the keymap gives an action of its own; none when it keeps its preset. */
export function storedChords(stored: Keymap, action: string): string[] {
  const entry = stored[action];
  return Array.isArray(entry) ? entry.filter((chord) => typeof chord === "string") : [];
}

/** The chords that an action answers to now: its own, else its preset. */
export function chordsOf(stored: Keymap, action: string): string[] {
  const own = storedChords(stored, action);
  const preset = SHORTCUT_ACTIONS.find(({ id }) => id === action)?.preset;
  return own.length === 0 && preset ? [preset] : own;
}

/** A chord's keys as this system names them: the keymap's "CmdOrCtrl" is Super here. */
export const chordKeys = (chord: string) => chord.split("+").map((key) => (key === "CmdOrCtrl" ? "Super" : key));
export const setKeymap = command<{ keymap: Keymap }>("set_shortcuts");

export const revealAppDir = command<{ which: AppDir }>("reveal_app_dir");
export const restartApp = command("restart_app");
export const factoryReset = command("factory_reset");
