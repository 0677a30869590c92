import { useEffect, useRef, useState } from "preact/hooks";
import { type EditorMenuState, MAX_ZOOM, nextZoom, onMenu, sendMenuState } from "./item";

interface View {
  /** Picture pixels to page pixels; null while it fits the stage. */
  zoom: number | null;
  /** The picture's centre, as a share of its size, at the stage's centre. */
  cx: number;
  cy: number;
}

const FIT: View = { zoom: null, cx: 0.5, cy: 0.5 };

/** A picture capture, seen whole or zoomed and panned. */
export function Editor({ src }: { src: string }) {
  const stage = useRef<HTMLDivElement>(null);
  const [natural, setNatural] = useState<{ width: number; height: number } | null>(null);
  const [box, setBox] = useState({ width: 0, height: 0 });
  const [view, setView] = useState<View>(FIT);
  const [failed, setFailed] = useState(false);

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

  useEffect(() => {
    const state: EditorMenuState = {
      canDraft: false,
      canUndo: false,
      canRedo: false,
      hasInk: false,
      drawings: false,
      areas: false,
      hasAreas: false,
      reading: false,
      canRead: false,
      inspecting: false,
      canInspect: false,
      atFit,
      atMax,
    };
    sendMenuState({ state }).catch(() => undefined);
  }, [atFit, atMax]);

  useEffect(() => {
    const actions: Record<string, () => void> = {
      "editor.zoomIn": () => step(1),
      "editor.zoomOut": () => step(-1),
      "editor.fitWhole": () => zoomTo(null),
      "editor.actualSize": () => zoomTo(1),
    };
    const unlisten = onMenu(({ action }) => actions[action]?.());
    const keys = (event: KeyboardEvent) => {
      if (event.target instanceof HTMLInputElement) return;
      const command = event.ctrlKey || event.metaKey;
      const key: Record<string, () => void> = {
        "=": () => step(1),
        "+": () => step(1),
        "-": () => step(-1),
        "0": () => zoomTo(1),
        "9": () => zoomTo(null),
      };
      if (!command || !key[event.key]) return;
      event.preventDefault();
      key[event.key]!();
    };
    window.addEventListener("keydown", keys);
    return () => {
      unlisten();
      window.removeEventListener("keydown", keys);
    };
  });

  const width = natural ? natural.width * zoom : 0;
  const height = natural ? natural.height * zoom : 0;
  // Centred while it is smaller than the stage, else where the view's centre says.
  const left = width <= box.width ? (box.width - width) / 2 : box.width / 2 - view.cx * width;
  const top = height <= box.height ? (box.height - height) / 2 : box.height / 2 - view.cy * height;
  const clamp = (value: number, size: number, room: number) =>
    size <= room ? 0.5 : Math.min(Math.max(value, room / 2 / size), 1 - room / 2 / size);

  const startPan = (down: PointerEvent) => {
    if (width <= box.width && height <= box.height) return;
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

  const wheel = (event: WheelEvent) => {
    if (!(event.ctrlKey || event.metaKey)) {
      if (width <= box.width && height <= box.height) return;
      event.preventDefault();
      setView((old) => ({
        ...old,
        zoom,
        cx: clamp(old.cx + event.deltaX / width, width, box.width),
        cy: clamp(old.cy + event.deltaY / height, height, box.height),
      }));
      return;
    }
    event.preventDefault();
    step(event.deltaY < 0 ? 1 : -1);
  };

  return (
    <section class="editor-stage">
      <div
        ref={stage}
        class={`editor-canvas ${width > box.width || height > box.height ? "pannable" : ""}`}
        onPointerDown={startPan}
        onWheel={wheel}
        onDblClick={() => zoomTo(atFit ? 1 : null)}
      >
        <img
          class="editor-picture"
          src={src}
          alt=""
          draggable={false}
          onLoad={(event) =>
            setNatural({ width: event.currentTarget.naturalWidth, height: event.currentTarget.naturalHeight })
          }
          onError={() => setFailed(true)}
          style={{
            left: `${left}px`,
            top: `${top}px`,
            width: `${width}px`,
            height: `${height}px`,
            visibility: natural ? "visible" : "hidden",
          }}
        />
        {failed && <p class="player-failed">This picture can't be shown.</p>}
      </div>
      <footer class="editor-controls">
        {natural && (
          <span class="editor-size">
            {natural.width} × {natural.height}
          </span>
        )}
        <span class="capture-spacer" />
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
      </footer>
    </section>
  );
}
