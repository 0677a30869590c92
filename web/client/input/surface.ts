import type { InputMessage } from "../protocol/messages";
import { Gestures, type Contact, type Point } from "./gestures";

const PHASES = { pointerdown: "down", pointermove: "move", pointerup: "up", pointercancel: "cancel" } as const;
const PIXELS_PER_WHEEL_UNIT = [1, 33, 600];

/**
 * Makes an element that lies exactly over the picture take input. `hold` learns, in the page's coordinates, where a
 * finger rests that may become a long press. Returns the function that undoes it.
 */
export function takePointerInput(
  picture: HTMLElement,
  send: (message: InputMessage) => void,
  hold: (at: Point | undefined) => void,
): () => void {
  let box = picture.getBoundingClientRect();
  const gestures = new Gestures(
    send,
    () => box,
    (at) => hold(at && { x: at.x + box.left, y: at.y + box.top }),
  );
  const locate = (event: MouseEvent) => ({ x: event.clientX - box.left, y: event.clientY - box.top });
  const listening = new AbortController();
  const options = { signal: listening.signal, passive: false };

  const onPointer = (event: PointerEvent, phase: Contact["phase"]) => {
    box = picture.getBoundingClientRect();
    if (phase === "down") picture.setPointerCapture(event.pointerId);
    // A pen reports faster than the page draws. Some browsers keep the samples in between for secure pages only.
    const coalesced = phase === "move" && event.pointerType === "pen" ? event.getCoalescedEvents?.() : undefined;
    const { pointerId: id, pointerType, buttons, timeStamp: timeMs } = event;
    for (const sample of coalesced?.length ? coalesced : [event]) {
      const { pressure, tiltX, tiltY } = sample;
      gestures.handle({ phase, id, pointerType, buttons, timeMs, pressure, tiltX, tiltY, ...locate(sample) });
    }
  };
  const onWheel = (event: WheelEvent) => {
    event.preventDefault();
    box = picture.getBoundingClientRect();
    const unit = PIXELS_PER_WHEEL_UNIT[event.deltaMode] ?? 1;
    gestures.wheel(locate(event), { x: event.deltaX * unit, y: event.deltaY * unit }, event.ctrlKey);
  };

  for (const [name, phase] of Object.entries(PHASES)) {
    picture.addEventListener(name as keyof typeof PHASES, (event) => onPointer(event, phase), options);
  }
  picture.addEventListener("wheel", onWheel, options);
  // Keeps the keyboard's focus where it is, and the browser's menus, loupe and zoom away.
  for (const name of ["mousedown", "touchstart", "contextmenu", "gesturestart"]) {
    picture.addEventListener(name, (event) => event.preventDefault(), options);
  }
  addEventListener("blur", () => gestures.release(), options);

  return () => {
    listening.abort();
    gestures.release();
  };
}
