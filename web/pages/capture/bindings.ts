// The editor's commands from outside its controls: the application menu's items, the keys of the page, and copy and
// paste with no field chosen. Bound again at each render, so that each reaches the editor's state of that render.

import { useEffect } from "preact/hooks";
import { onMenu } from "./item";
import { TOOLS } from "./toolbar";

export interface Bindings {
  /** Each menu item's action, by the item's name. */
  actions: Record<string, () => unknown>;
  editable: boolean;
  /** A step in or out of the zoom's scale. */
  step(direction: 1 | -1): void;
  /** Zooms to a scale, or to fit the whole picture. */
  zoomTo(scale: number | null): void;
  eraseSelection(): void;
  chooseTool(id: string): void;
  copyPicture(): Promise<unknown>;
  pasteImage(): Promise<unknown>;
}

const inField = (target: EventTarget | null) =>
  target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement;

export function useBindings(bindings: Bindings) {
  useEffect(() => {
    const { actions, editable, step, zoomTo } = bindings;
    const unlisten = onMenu(({ action }) => void actions[action]?.());
    const keys = (event: KeyboardEvent) => {
      if (inField(event.target)) return;
      if (event.ctrlKey || event.metaKey) {
        const zoomKeys: Record<string, () => void> = {
          "=": () => step(1),
          "+": () => step(1),
          "-": () => step(-1),
          "0": () => zoomTo(1),
          "9": () => zoomTo(null),
        };
        if (!zoomKeys[event.key]) return;
        event.preventDefault();
        zoomKeys[event.key]!();
        return;
      }
      if (!editable || event.altKey) return;
      if (event.key === "Delete" || event.key === "Backspace") return bindings.eraseSelection();
      const chosen = TOOLS.find(({ key }) => key === event.key.toLowerCase());
      if (chosen) bindings.chooseTool(chosen.id);
    };
    // Copy with no text chosen copies the picture's file, as it is saved. WebKit asks first whether copying is
    // possible at all, so both events are answered.
    const pictureCopy = (event: Event) => {
      if (inField(document.activeElement)) return;
      if (!(window.getSelection()?.isCollapsed ?? true)) return;
      event.preventDefault();
      if (event.type === "copy") void bindings.copyPicture();
    };
    // Paste outside the fields puts the clipboard's picture onto the capture. As with copying, WebKit asks first.
    const picturePaste = (event: Event) => {
      if (!editable || inField(document.activeElement)) return;
      event.preventDefault();
      if (event.type === "paste") void bindings.pasteImage();
    };
    const listened = [
      [window, "keydown", keys],
      [document, "beforecopy", pictureCopy],
      [document, "copy", pictureCopy],
      [document, "beforepaste", picturePaste],
      [document, "paste", picturePaste],
    ] as const;
    for (const [target, name, listener] of listened) target.addEventListener(name, listener as EventListener);
    return () => {
      unlisten();
      for (const [target, name, listener] of listened) target.removeEventListener(name, listener as EventListener);
    };
  });
}
