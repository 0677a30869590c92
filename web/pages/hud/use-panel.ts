// What both floating panels do with their layout: load it and reload it after a reset, store the page's changes,
// measure the panel, let it be moved by its grip, hide it when its window is asked to close, and keep the window's
// clickable parts on it.

import { useLayoutEffect, useRef, useState } from "preact/hooks";
import {
  anchorOf,
  type Edge,
  followInputRegion,
  freshLayout,
  getLayout,
  type HudLayout,
  nearestEdge,
  onCloseRequested,
  onLayoutReset,
  placement,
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
  const ref = useRef<HTMLDivElement>(null);

  // Layout effects: ordinary ones wait for a paint that a hidden window never makes.
  useLayoutEffect(() => {
    const load = () =>
      getLayout({})
        .then((stored) => setLayoutState(stored ?? freshLayout(fallback)))
        .catch(() => undefined);
    load();
    const unlisten = [onLayoutReset(load), onCloseRequested(() => void setHidden({ label, hidden: true }))];
    const stopRegion = followInputRegion(() => [ref.current]);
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
    const move = (event: PointerEvent) => setDrag({ x: event.clientX, y: event.clientY });
    const up = (event: PointerEvent) => {
      handle.removeEventListener("pointermove", move);
      handle.removeEventListener("pointerup", up);
      setDrag(null);
      store({ ...layout, ...nearestEdge({ x: event.clientX, y: event.clientY + size.height / 2 - 14 }) });
    };
    handle.addEventListener("pointermove", move);
    handle.addEventListener("pointerup", up);
  };

  const { edge, offset } = anchorOf(layout, fallback);
  const place = drag ? grip(drag, size) : placement(edge, offset, size);
  return { ref, layout, edge, size, place, store, startMove };
}
