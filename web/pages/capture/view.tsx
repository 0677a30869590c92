// How the editor shows its picture: fitted to the stage or zoomed, and panned by drag or wheel while it is larger.

import { type RefObject } from "preact";
import { useEffect, useState } from "preact/hooks";
import { type Rect } from "./edit";
import { MAX_ZOOM, nextZoom } from "./item";

interface ViewState {
  /** Picture pixels to page pixels; null while it fits the stage. */
  zoom: number | null;
  /** The picture's centre, as a share of its size, at the stage's centre. */
  cx: number;
  cy: number;
}

const FIT: ViewState = { zoom: null, cx: 0.5, cy: 0.5 };

export interface Size {
  width: number;
  height: number;
}

/** Keeps a centre where the picture still covers the stage; a picture that fits stays centred. */
const clamp = (value: number, size: number, room: number) =>
  size <= room ? 0.5 : Math.min(Math.max(value, room / 2 / size), 1 - room / 2 / size);

/** The zoom and place of a picture of `natural` size on the `stage`, and the gestures that change them. */
export function useView(natural: Size | null, stage: RefObject<HTMLDivElement | null>) {
  const [box, setBox] = useState<Size>({ width: 0, height: 0 });
  const [view, setView] = useState<ViewState>(FIT);

  useEffect(() => {
    if (!stage.current) return;
    const observer = new ResizeObserver(([entry]) => {
      if (entry) setBox({ width: entry.contentRect.width, height: entry.contentRect.height });
    });
    observer.observe(stage.current);
    return () => observer.disconnect();
  }, []);

  const fitZoom = natural && box.width > 0 ? Math.min(box.width / natural.width, box.height / natural.height, 1) : 1;
  const zoom = view.zoom ?? fitZoom;
  const atFit = view.zoom === null || Math.abs(zoom - fitZoom) < 1e-6;
  const atMax = zoom >= MAX_ZOOM - 1e-6;
  const zoomTo = (next: number | null) => setView((old) => (next === null ? FIT : { ...old, zoom: next }));
  const step = (direction: 1 | -1) => {
    const next = nextZoom(zoom, direction);
    zoomTo(direction < 0 && next <= fitZoom ? null : next);
  };
  /** The crop filling the stage, with a margin; the whole picture without one. */
  const zoomToCrop = (shown: Rect | null) => {
    if (!shown || !natural) return zoomTo(null);
    const fit = Math.min(box.width / (shown.width * natural.width), box.height / (shown.height * natural.height));
    setView({ zoom: Math.min(fit * 0.94, MAX_ZOOM), cx: shown.x + shown.width / 2, cy: shown.y + shown.height / 2 });
  };

  const width = natural ? natural.width * zoom : 0;
  const height = natural ? natural.height * zoom : 0;
  // Centred while it is smaller than the stage, else where the view's centre says.
  const left = width <= box.width ? (box.width - width) / 2 : box.width / 2 - view.cx * width;
  const top = height <= box.height ? (box.height - height) / 2 : box.height / 2 - view.cy * height;
  const pannable = width > box.width || height > box.height;

  const pan = (down: PointerEvent) => {
    if (!pannable) return;
    const target = down.currentTarget as HTMLElement;
    target.setPointerCapture(down.pointerId);
    const start = { x: down.clientX, y: down.clientY, cx: view.cx, cy: view.cy };
    const move = (event: PointerEvent) =>
      setView((old) => ({
        ...old,
        zoom,
        cx: clamp(start.cx - (event.clientX - start.x) / width, width, box.width),
        cy: clamp(start.cy - (event.clientY - start.y) / height, height, box.height),
      }));
    const up = () => {
      target.removeEventListener("pointermove", move);
      target.removeEventListener("pointerup", up);
    };
    target.addEventListener("pointermove", move);
    target.addEventListener("pointerup", up);
  };

  /** With Ctrl or Cmd a step of zoom, else a pan. */
  const wheel = (event: WheelEvent) => {
    event.preventDefault();
    if (event.ctrlKey || event.metaKey) return step(event.deltaY < 0 ? 1 : -1);
    if (!pannable) return;
    setView((old) => ({
      ...old,
      zoom,
      cx: clamp(old.cx + event.deltaX / width, width, box.width),
      cy: clamp(old.cy + event.deltaY / height, height, box.height),
    }));
  };

  return { zoom, atFit, atMax, zoomTo, step, zoomToCrop, left, top, width, height, pannable, pan, wheel };
}

/** The zoom's buttons and figure, for the view of `useView`. */
export function ZoomControls({ view }: { view: ReturnType<typeof useView> }) {
  const { zoom, atFit, atMax, step, zoomTo } = view;
  return (
    <>
      <button class="capture-icon" aria-label="Zoom out" disabled={atFit} onClick={() => step(-1)}>
        −
      </button>
      <span class="editor-zoom" aria-label="Zoom">
        {Math.round(zoom * 100)}%
      </span>
      <button class="capture-icon" aria-label="Zoom in" disabled={atMax} onClick={() => step(1)}>
        +
      </button>
      <button class="capture-chip" aria-pressed={atFit} onClick={() => zoomTo(null)}>
        Fit
      </button>
      <button class="capture-chip" aria-pressed={Math.abs(zoom - 1) < 1e-6} onClick={() => zoomTo(1)}>
        100%
      </button>
    </>
  );
}
