import type { InkView } from "../../shared/ink/view";
import type { Drawing } from "../model/drawing";

/** The barrel button of a pen, which erases while it is held. */
const BARREL = 32;

/**
 * While drawing is on, a pen or a mouse on the layer draws instead of pointing. Once a pen has been seen, fingers go on
 * pointing and scrolling below, so that a resting palm draws nothing. Returns the function that undoes it.
 */
export function takeDrawingInput(layer: HTMLElement, view: InkView, drawing: Drawing): () => void {
  const listening = new AbortController();
  const options = { signal: listening.signal, passive: false };
  let penSeen = false;
  let active: number | undefined;

  const drawingOn = () => drawing.state.value.on && drawing.mayDraw;
  const at = (event: PointerEvent) => {
    const box = layer.getBoundingClientRect();
    return view.toLogical(event.clientX - box.left, event.clientY - box.top);
  };
  const pressureOf = (event: PointerEvent) =>
    event.pointerType === "pen" && event.pressure > 0 ? event.pressure : 0.5;
  const ours = (event: PointerEvent) => {
    if (!drawingOn()) return false;
    if (event.pointerType === "pen") penSeen = true;
    return event.pointerType !== "touch" || !penSeen || event.pointerId === active;
  };

  layer.addEventListener(
    "pointerdown",
    (event) => {
      if (!ours(event)) return;
      event.stopPropagation();
      event.preventDefault();
      if (active !== undefined) return; // A second contact while one draws.
      active = event.pointerId;
      layer.setPointerCapture(event.pointerId);
      const [x, y] = at(event);
      const pressure = pressureOf(event);
      drawing.aimAt(x, y);
      drawing.ink.pointerDown({ x, y, pressure, secondary: event.button === 2 || (event.buttons & BARREL) !== 0 });
      drawing.moveCursor(x, y, true, pressure);
    },
    options,
  );
  layer.addEventListener(
    "pointermove",
    (event) => {
      if (!ours(event)) return;
      event.stopPropagation();
      if (event.pointerId !== active) {
        // A pen that hovers shows where it would draw.
        if (event.pointerType !== "touch") drawing.moveCursor(...at(event), false, 0);
        return;
      }
      const samples = event.getCoalescedEvents?.() ?? [];
      for (const sample of samples.length ? samples : [event]) {
        const [x, y] = at(sample);
        drawing.ink.pointerMove({ x, y, pressure: pressureOf(sample) });
      }
      drawing.moveCursor(...at(event), true, pressureOf(event));
    },
    options,
  );
  const end = (event: PointerEvent, cancelled: boolean) => {
    if (event.pointerId !== active) return;
    event.stopPropagation();
    active = undefined;
    if (cancelled) drawing.ink.cancelStroke();
    else drawing.ink.pointerUp();
    drawing.moveCursor(...at(event), false, 0);
  };
  layer.addEventListener("pointerup", (event) => end(event, false), options);
  layer.addEventListener("pointercancel", (event) => end(event, true), options);

  return () => {
    listening.abort();
    drawing.ink.cancelStroke();
  };
}
