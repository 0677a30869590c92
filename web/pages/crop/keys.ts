// What a key does on the crop page, by the mode it is in. Option is Alt here, and Command is Ctrl or Super.

export type Mode = "act" | "scroll" | "record" | "code";
export type Then = "copy" | "download" | "edit";
export type ScrollMethod = "ax" | "auto" | "manual";
export type CodeOrigin = "selection" | "text" | "elements" | "typed";
/** The recording options: the webcam corner, the microphone, the system's sound, time-lapse, the keys. */
export type RecordOption = "webcam" | "microphone" | "systemAudio" | "timelapse" | "keys";

export type Action =
  | { kind: "cancel" }
  | { kind: "finish"; then: Then }
  | { kind: "screenshot"; edit: boolean }
  | { kind: "recent"; edit: boolean }
  | { kind: "enter"; mode: Mode }
  | { kind: "back" }
  | { kind: "scroll"; edit: boolean }
  | { kind: "record"; openPlayer: boolean }
  | { kind: "code" }
  | { kind: "tag"; number: number }
  | { kind: "method"; method: ScrollMethod }
  | { kind: "option"; option: RecordOption }
  | { kind: "origin"; origin: CodeOrigin };

export interface Press {
  key: string;
  /** The physical key, which Alt doesn't change: "KeyC", "Digit1", "Enter". */
  code: string;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  repeat: boolean;
}

export interface Context {
  mode: Mode;
  hidden: boolean;
  /** The focus is in the page's text field. */
  inField: boolean;
  /** The selection is a scrollable element, which can be scrolled through accessibility. */
  hasScrollArea: boolean;
}

const HAND_OFFS: Record<string, Then> = { c: "copy", d: "download", s: "edit" };
const METHODS: Record<string, ScrollMethod> = { e: "ax", a: "auto", m: "manual" };
const OPTIONS: Record<string, RecordOption> = {
  w: "webcam",
  m: "microphone",
  n: "systemAudio",
  t: "timelapse",
  k: "keys",
};
const ORIGINS: CodeOrigin[] = ["selection", "text", "elements", "typed"];

/** The letter of a physical key ("KeyC" is "c"), or "return" for either Enter. */
function physical(code: string): string {
  if (code === "Enter" || code === "NumpadEnter") return "return";
  if (code.startsWith("Key")) return code.slice(3).toLowerCase();
  if (code.startsWith("Digit")) return code.slice(5);
  return code.toLowerCase();
}

/** The typed key in lower case ("c", "backspace"), or "return" for Enter. */
const typed = (key: string) => (key === "Enter" ? "return" : key.toLowerCase());

export function actionFor(press: Press, context: Context): Action | null {
  if (press.key === "Escape") return context.inField ? null : { kind: "cancel" };
  if (context.inField || context.hidden || press.repeat) return null;
  const command = press.ctrlKey || press.metaKey;
  if (command) {
    const then = HAND_OFFS[physical(press.code)] ?? HAND_OFFS[typed(press.key)];
    return then && !press.altKey ? { kind: "finish", then } : null;
  }
  if (press.altKey) return press.shiftKey ? null : optionAction(physical(press.code), context.mode);
  const key = typed(press.key);
  const { mode } = context;
  if (mode !== "code" && /^[1-9]$/.test(key)) return { kind: "tag", number: Number(key) };
  switch (mode) {
    case "act":
      if (key === "c" || key === "return") return { kind: "screenshot", edit: false };
      if (key === "l") return { kind: "recent", edit: false };
      if (key === "s") return { kind: "enter", mode: "scroll" };
      if (key === "r") return { kind: "enter", mode: "record" };
      if (key === "d") return { kind: "enter", mode: "code" };
      return null;
    case "scroll": {
      if (key === "s" || key === "return") return { kind: "scroll", edit: false };
      if (key === "backspace") return { kind: "back" };
      const method = METHODS[key];
      if (!method || (method === "ax" && !context.hasScrollArea)) return null;
      return { kind: "method", method };
    }
    case "record": {
      if (key === "r" || key === "return") return { kind: "record", openPlayer: false };
      if (key === "backspace") return { kind: "back" };
      const option = OPTIONS[key];
      return option ? { kind: "option", option } : null;
    }
    case "code": {
      if (key === "d" || key === "return") return { kind: "code" };
      if (key === "backspace") return { kind: "back" };
      const origin = /^[1-4]$/.test(key) ? ORIGINS[Number(key) - 1] : undefined;
      return origin ? { kind: "origin", origin } : null;
    }
  }
}

/** With Option each action takes its form that acts at once, or opens what it made. */
function optionAction(letter: string, mode: Mode): Action | null {
  if (letter === "return") {
    if (mode === "scroll") return { kind: "scroll", edit: true };
    if (mode === "record") return { kind: "record", openPlayer: true };
    if (mode === "code") return { kind: "code" };
    return { kind: "screenshot", edit: true };
  }
  switch (letter) {
    case "c":
      return { kind: "screenshot", edit: true };
    case "l":
      return { kind: "recent", edit: true };
    case "s":
      return { kind: "scroll", edit: true };
    case "r":
      return { kind: "record", openPlayer: true };
    case "d":
      return { kind: "code" };
    default:
      return null;
  }
}

/** The stored scroll method; anything unknown is "ax". */
export function readScrollMethod(stored: string | null): ScrollMethod {
  return stored === "auto" || stored === "manual" ? stored : "ax";
}

/** The scrolling request: "ax" needs a scroll area, and falls back to "auto" without one. */
export function scrollRequest(method: ScrollMethod, area: string | undefined): { method: ScrollMethod; area?: string } {
  if (method === "ax" && area) return { method, area };
  return { method: method === "ax" ? "auto" : method };
}
