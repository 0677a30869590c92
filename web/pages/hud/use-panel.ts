// What both floating panels do with their layout: load it and reload it after a reset, store the page's changes,
// measure the panel, let it be moved by its grip (to another display too), hide it when its window is asked to close,
// and keep the window's clickable parts on it.

import { useLayoutEffect, useRef, useState } from "preact/hooks";
import {
  anchorOf,
  dragFollow,
  type Edge,
  followInputRegion,
  freshLayout,
  getLayout,
  type HudLayout,
  nearestEdge,
  onCloseRequested,
  onDisplayChanged,
  onLayoutReset,
  placement,
  setDisplay,
  setHidden,
  setLayout,
} from "./panel";

type Size = { width: number; height: number };
type Spot = { x: number; y: number };

export interface Panel {
  ref: preact.RefObject<HTMLDivElement | null>;
  layout: HudLayout;
  edge: Edge;
  size: Size;
  /** Where the panel's top-left corner goes in the window now. */
  place: Spot;
  /** The display that the panel's window was last fitted to; none for the primary one, by default. */
  display: string | null;
  store(next: HudLayout): void;
  startMove(down: PointerEvent): void;
}

/**
 * `fallback` is the edge of a panel that has no stored layout; `grip` places the panel while it is being moved, from
 * the pointer, by where its grip sits on it.
 */
export function usePanel(label: string, fallback: Edge, grip: (pointer: Spot, size: Size) => Spot): Panel {
  const [layout, setLayoutState] = useState<HudLayout>(freshLayout(fallback));
  const [drag, setDrag] = useState<Spot | null>(null);
  const [size, setSize] = useState<Size>({ width: 0, height: 0 });
  const [display, setDisplayState] = useState<string | null>(null);
  const ref = useRef<HTMLDivElement>(null);
  const shown = useRef(display);
  shown.current = display;

  // Layout effects: ordinary ones wait for a paint that a hidden window never makes.
  useLayoutEffect(() => {
    const load = () =>
      getLayout({})
        .then((stored) => setLayoutState(stored ?? freshLayout(fallback)))
        .catch(() => undefined);
    load();
    const unlisten = [
      onLayoutReset(load),
      onCloseRequested(() => void setHidden({ label, hidden: true })),
      onDisplayChanged((changed) => setDisplayState(changed.display)),
    ];
    // A panel's notice may show beside it, and is clicked away.
    const stopRegion = followInputRegion(() => [ref.current, ref.current?.querySelector(".hud-toast") ?? null]);
    const observer = new ResizeObserver(() => measure());
    if (ref.current) observer.observe(ref.current);
    return () => {
      unlisten.forEach((stop) => stop());
      stopRegion();
      observer.disconnect();
    };
  }, []);

  // Also after each change of what the panel holds, as a page that loads hidden gets no resize reports.
  const measure = () => {
    const box = ref.current?.getBoundingClientRect();
    if (!box) return;
    setSize((old) =>
      box.width === old.width && box.height === old.height ? old : { width: box.width, height: box.height },
    );
  };
  useLayoutEffect(measure);

  const store = (next: HudLayout) => {
    setLayoutState(next);
    setLayout({ layout: next }).catch((error) => console.warn("hud_set_layout failed", error));
  };

  const startMove = (down: PointerEvent) => {
    if (layout.locked) return;
    const handle = down.currentTarget as HTMLElement;
    handle.setPointerCapture(down.pointerId);
    const from = shown.current;
    void dragFollow({ active: true }).catch(() => undefined);
    const move = (event: PointerEvent) => setDrag({ x: event.clientX, y: event.clientY });
    // A cancelled move ends too, or the window would go on following the pointer.
    const end = () => {
      handle.removeEventListener("pointermove", move);
      handle.removeEventListener("pointerup", up);
      handle.removeEventListener("pointercancel", end);
      setDrag(null);
      void dragFollow({ active: false }).catch(() => undefined);
    };
    const up = (event: PointerEvent) => {
      end();
      store({ ...layout, ...nearestEdge({ x: event.clientX, y: event.clientY + size.height / 2 - 14 }) });
      // Taken to another display, the panel stays there until it follows the pointer again.
      const to = shown.current;
      if (to !== null && to !== from) {
        void setDisplay({ display: to }).catch(() => undefined);
      }
    };
    handle.addEventListener("pointermove", move);
    handle.addEventListener("pointerup", up);
    handle.addEventListener("pointercancel", end);
  };

  const { edge, offset } = anchorOf(layout, fallback);
  const place = drag ? grip(drag, size) : placement(edge, offset, size);
  return { ref, layout, edge, size, place, display, store, startMove };
}
