// The picture editor: the capture's clean frame with its crop, its drawing and its redactions, seen whole or zoomed
// and panned. Saving hands the whole edit to the host, which renders the capture again from its retained source; a
// capture that can't be edited is only shown.

import {
  ArrowUpRight,
  Circle,
  Copy,
  Crop,
  Download,
  Droplets,
  Eraser,
  FileClock,
  Grid3x3,
  Hash,
  Highlighter,
  MousePointer2,
  Pen,
  Redo2,
  Save,
  Square,
  Trash,
  Type,
  Undo2,
  type LucideIcon,
} from "lucide-preact";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { type CodeSource, renderSheet } from "../../shared/code-sheet";
import { sceneAnnotations } from "../../shared/ink/annotations";
import { Ink } from "../../shared/ink/engine";
import { drawShape } from "../../shared/ink/render";
import { InkView, measureText } from "../../shared/ink/view";
import { Button } from "../ui/controls";
import { Dialog } from "../ui/dialog";
import {
  BACKGROUNDS,
  type CaptureEdit,
  copyCapture,
  cropOrNone,
  cropPixels,
  discardDraft,
  downloadCapture,
  drawsPointer,
  dragCrop,
  fingerprint,
  type Handle,
  normalised,
  openEdit,
  type PointerStyle,
  readRaster,
  readText,
  type Rect,
  retypeset,
  type Region,
  saveDraft,
  saveEdit,
  snapEdge,
  sourceUrl,
  styleOf,
  type Submission,
  type TextLine,
  unitsAcross,
  writeClipboard,
} from "./edit";
import { CodePanel, useTypeset } from "./code";
import { type CaptureItem, type EditorMenuState, MAX_ZOOM, nextZoom, onMenu, sendMenuState } from "./item";
import { PointerPanel, PointerPicture, usePointerLooks } from "./pointer";

interface View {
  /** Picture pixels to page pixels; null while it fits the stage. */
  zoom: number | null;
  /** The picture's centre, as a share of its size, at the stage's centre. */
  cx: number;
  cy: number;
}

const FIT: View = { zoom: null, cx: 0.5, cy: 0.5 };

/** What a close does with changes that are not saved. */
export type CloseGuard = () => Promise<boolean>;

interface Tool {
  id: string;
  name: string;
  icon: LucideIcon;
  key: string;
  /** The ink engine's tool, and the style it draws with. */
  ink?: string;
  effect?: "mosaic" | "blur";
}

const TOOLS: Tool[] = [
  { id: "crop", name: "Crop", icon: Crop, key: "c" },
  { id: "select", name: "Select", icon: MousePointer2, key: "v", ink: "select" },
  { id: "pen", name: "Pen", icon: Pen, key: "p", ink: "pen" },
  { id: "highlighter", name: "Highlighter", icon: Highlighter, key: "h", ink: "highlighter" },
  { id: "arrow", name: "Arrow", icon: ArrowUpRight, key: "a", ink: "arrow" },
  { id: "rect", name: "Rectangle", icon: Square, key: "r", ink: "rect" },
  { id: "ellipse", name: "Ellipse", icon: Circle, key: "o", ink: "ellipse" },
  { id: "text", name: "Text", icon: Type, key: "t", ink: "text" },
  { id: "counter", name: "Counter", icon: Hash, key: "n", ink: "counter" },
  { id: "mosaic", name: "Mosaic", icon: Grid3x3, key: "m", ink: "mosaic", effect: "mosaic" },
  { id: "blur", name: "Blur", icon: Droplets, key: "b", ink: "mosaic", effect: "blur" },
  { id: "eraser", name: "Eraser", icon: Eraser, key: "e", ink: "eraser" },
];

const COLOURS = ["#ff3b30", "#ff9f0a", "#ffd60a", "#34c759", "#0a84ff", "#bf5af2", "#ffffff", "#111111"];

const HANDLES: Handle[] = ["nw", "n", "ne", "e", "se", "s", "sw", "w"];

/** A picture capture: edited when the host can re-render it, else only shown. */
export function Editor({
  item,
  guard,
  closeNow,
}: {
  item: CaptureItem;
  guard: { current: CloseGuard | null };
  /** Closes the window without asking. */
  closeNow: () => void;
}) {
  const [edit, setEdit] = useState<CaptureEdit | null | undefined>(undefined);
  const [generation, setGeneration] = useState(0);
  useLayoutEffect(() => {
    let current = true;
    openEdit({ captureId: item.captureId }).then(
      (opened) => current && setEdit(opened),
      () => current && setEdit(null),
    );
    return () => {
      current = false;
    };
  }, [item.captureId, generation]);
  if (edit === undefined) return <section class="editor-stage" aria-busy="true" />;
  return (
    <PictureEditor
      key={`${item.captureId}/${generation}`}
      item={item}
      edit={edit}
      guard={guard}
      closeNow={closeNow}
      reopen={() => setGeneration((next) => next + 1)}
    />
  );
}

interface EditorProps {
  item: CaptureItem;
  /** Null for a capture that can only be shown. */
  edit: CaptureEdit | null;
  guard: { current: CloseGuard | null };
  closeNow(): void;
  /** Reads the capture again, as a save made a new one. */
  reopen(): void;
}

function PictureEditor({ item, edit, guard, closeNow, reopen }: EditorProps) {
  const stage = useRef<HTMLDivElement>(null);
  const frame = useRef<HTMLDivElement>(null);
  const inkHost = useRef<HTMLDivElement>(null);
  const picture = useRef<HTMLImageElement>(null);
  const typing = useRef<HTMLTextAreaElement>(null);
  const [natural, setNatural] = useState(edit ? { width: edit.width, height: edit.height } : null);
  const [box, setBox] = useState({ width: 0, height: 0 });
  const [view, setView] = useState<View>(FIT);
  const [failed, setFailed] = useState(false);

  const editable = edit !== null;
  const [crop, setCrop] = useState<Rect | null>(edit?.crop ?? null);
  // A screenshot is mostly cropped; a sheet of its own making, a canvas or typeset code, is drawn on.
  const [tool, setTool] = useState(editable && !edit.background && !edit.code ? "crop" : "pen");
  const [colour, setColour] = useState(COLOURS[0]!);
  const [drawings, setDrawings] = useState(!(edit?.annotationsOff ?? false));
  const [background, setBackground] = useState(edit?.background ?? null);
  // The pointer of the capture: the host draws it into the picture in its style, unless it is off.
  const mark = edit?.cursor ?? null;
  const [pointer, setPointer] = useState<PointerStyle | null>(mark && styleOf(mark));
  const [pointerOpen, setPointerOpen] = useState(false);
  const looks = usePointerLooks(mark);
  // A code sheet's source, typeset again as it changes.
  const [code, setCode] = useState<CodeSource | null>(edit?.code ?? null);
  const [codeOpen, setCodeOpen] = useState(true);
  const sheet = useTypeset(edit?.code ?? null, code, edit?.scale ?? 1);
  const [areas, setAreas] = useState(false);
  const [inspecting, setInspecting] = useState(false);
  const [reading, setReading] = useState(false);
  const [text, setText] = useState(edit?.ocr ?? null);
  const [status, setStatus] = useState<{ text: string; failed?: boolean } | null>(null);
  const [asking, setAsking] = useState<((saved: boolean) => void) | null>(null);
  const [, redraw] = useState(0);

  const units = edit ? unitsAcross(edit) : 1000;
  const luma = useMemo(() => readRaster(edit?.raster), []);
  const ink = useMemo(() => {
    const engine: Ink = new Ink((ops) => queueMicrotask(() => engine.absorb(ops)));
    return engine;
  }, []);
  const [baseline, setBaseline] = useState("");
  const snapshot = () =>
    fingerprint({
      crop: cropOrNone(crop),
      scene: ink.scene.shapes().length ? ink.exportDocument().shapes : null,
      annotationsOff: !drawings,
      background,
      pointer,
      code,
    });

  // The drawing of the edit, with its history starting after it.
  useLayoutEffect(() => {
    if (!inkHost.current || !edit) return;
    const inkView = new InkView(inkHost.current, ink, {
      unitsAcross: () => units,
      changed: () => redraw((count) => count + 1),
      backdrop: () => {
        const image = picture.current;
        return image?.complete && image.naturalWidth
          ? { image, width: image.naturalWidth, height: image.naturalHeight, scale: image.naturalWidth / units }
          : undefined;
      },
    });
    ink.tool = "pen";
    if (edit.scene) ink.loadDocument(edit.scene);
    queueMicrotask(() => {
      ink.forgetHistory();
      setBaseline(
        fingerprint({
          crop: cropOrNone(edit.crop),
          scene: ink.scene.shapes().length ? ink.exportDocument().shapes : null,
          annotationsOff: edit.annotationsOff,
          background: edit.background,
          pointer: mark && styleOf(mark),
          code: edit.code,
        }),
      );
    });
    return () => inkView.destroy();
  }, []);

  useEffect(() => {
    const chosen = TOOLS.find(({ id }) => id === tool);
    ink.setTool(chosen?.ink ?? "none");
    if (chosen?.effect) ink.setStyle({ effect: chosen.effect, cell: chosen.effect === "blur" ? 8 : 12 });
  }, [tool]);
  useEffect(() => ink.setStyle({ color: colour }), [colour]);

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
  const zoomToCrop = () => {
    const shown = cropOrNone(crop);
    if (!shown || !natural) return zoomTo(null);
    const fit = Math.min(box.width / (shown.width * natural.width), box.height / (shown.height * natural.height));
    setView({ zoom: Math.min(fit * 0.94, MAX_ZOOM), cx: shown.x + shown.width / 2, cy: shown.y + shown.height / 2 });
  };

  const status_ = ink.status();
  const offered = edit?.regions ?? [];
  const presets = offered.filter(({ kind }) => kind !== "element");
  const elements = offered.filter(({ kind }) => kind === "element");
  const canRead = editable && edit.background === null && edit.code === null;
  // A draft keeps no code: with the code changed, only a save keeps it.
  const codeChanged = editable && "code" in retypeset(edit.code, code, () => "");
  const canDraft = editable && !edit.unsaved && !codeChanged;

  // What the application menu may offer now.
  useEffect(() => {
    const state: EditorMenuState = {
      canDraft,
      canUndo: editable && status_.canUndo,
      canRedo: editable && status_.canRedo,
      hasInk: editable && !status_.isEmpty,
      drawings,
      areas,
      hasAreas: presets.length > 0,
      reading,
      canRead,
      inspecting,
      canInspect: elements.length > 0,
      atFit,
      atMax,
    };
    sendMenuState({ state }).catch(() => undefined);
  }, [status_.canUndo, status_.canRedo, status_.isEmpty, drawings, areas, reading, inspecting, atFit, atMax, canDraft]);

  // The edit as the host takes it.
  const submission = (): Submission => {
    const { annotations, mosaics } = sceneAnnotations(ink);
    return {
      crop: cropOrNone(crop),
      scene: ink.scene.shapes().length ? ink.exportDocument() : null,
      ink: drawings ? paintInk() : null,
      // Hidden drawings leave the picture, but its redactions stay.
      annotations: drawings ? annotations : annotations.filter(({ type }) => type === "mosaic"),
      mosaics,
      annotationsOff: !drawings,
      cursor: mark && pointer ? { ...mark, ...pointer } : null,
      background,
      ...(edit ? retypeset(edit.code, code, (edited) => renderSheet(edited, edit.scale)) : {}),
    };
  };

  /** The drawing at the frame's size, without its redactions, which the host bakes into the picture itself. */
  const paintInk = (): string | null => {
    if (!edit) return null;
    const shapes = ink.placedShapes().filter((shape) => shape.type !== "mosaic");
    if (!shapes.length) return null;
    const canvas = document.createElement("canvas");
    canvas.width = Math.min(edit.width, 16384);
    canvas.height = Math.min(edit.height, 16384);
    const ctx = canvas.getContext("2d")!;
    const scale = edit.width / units;
    ctx.setTransform(scale, 0, 0, scale, 0, 0);
    for (const shape of shapes) drawShape(ctx, shape, undefined, measureText);
    return canvas.toDataURL("image/png");
  };

  const dirty = () => editable && snapshot() !== baseline;

  const save = async (): Promise<boolean> => {
    if (!editable) return true;
    ink.endText();
    setStatus({ text: "Saving…" });
    try {
      await saveEdit({ captureId: item.captureId, submission: submission() });
      setBaseline(snapshot());
      setStatus({ text: "Saved" });
      reopen();
      return true;
    } catch (error) {
      setStatus({ text: String(error), failed: true });
      return false;
    }
  };
  const keepDraft = async (): Promise<boolean> => {
    if (!canDraft) return false;
    ink.endText();
    try {
      await saveDraft({ captureId: item.captureId, submission: submission() });
      setBaseline(snapshot());
      return true;
    } catch (error) {
      setStatus({ text: String(error), failed: true });
      return false;
    }
  };
  const then =
    (after: () => Promise<unknown>, done: string, onlyWhenChanged = false) =>
    async () => {
      if ((!onlyWhenChanged || dirty()) && !(await save())) return;
      try {
        await after();
        setStatus({ text: done });
      } catch (error) {
        setStatus({ text: String(error), failed: true });
      }
    };
  const saveAndCopy = then(() => copyCapture({ captureId: item.captureId }), "Saved and copied");
  const copyPicture = then(() => copyCapture({ captureId: item.captureId }), "Copied", true);
  const saveAndDownload = then(() => downloadCapture({ captureId: item.captureId }), "Saved to Downloads");

  // A close asks first when there are changes: true lets it go on.
  guard.current = () => (dirty() ? new Promise<boolean>((resolve) => setAsking(() => resolve)) : Promise.resolve(true));
  const answer = (closes: boolean) => {
    asking?.(closes);
    setAsking(null);
  };

  const toggleReading = async () => {
    if (reading) return setReading(false);
    setReading(true);
    if (text) return;
    setStatus({ text: "Reading the text…" });
    try {
      setText(await readText({ captureId: item.captureId }));
      setStatus(null);
    } catch (error) {
      setReading(false);
      setStatus({ text: String(error), failed: true });
    }
  };

  const undo = () => (document.activeElement instanceof HTMLInputElement ? document.execCommand("undo") : ink.undo());
  const redo = () => (document.activeElement instanceof HTMLInputElement ? document.execCommand("redo") : ink.redo());
  const actions: Record<string, () => unknown> = {
    "editor.save": save,
    "editor.copy": saveAndCopy,
    "editor.download": saveAndDownload,
    "editor.draft": async () => (await keepDraft()) && closeNow(),
    "edit.undo": undo,
    "edit.redo": redo,
    "edit.clear": () => ink.clear(),
    "editor.zoomIn": () => step(1),
    "editor.zoomOut": () => step(-1),
    "editor.zoomToCrop": zoomToCrop,
    "editor.actualSize": () => zoomTo(1),
    "editor.fitWhole": () => zoomTo(null),
    "editor.drawings": () => setDrawings((shown) => !shown),
    "editor.areas": () => setAreas((shown) => !shown),
    "editor.readText": toggleReading,
    "editor.elements": () => setInspecting((shown) => !shown),
  };

  useEffect(() => {
    const unlisten = onMenu(({ action }) => void actions[action]?.());
    const keys = (event: KeyboardEvent) => {
      const target = event.target;
      if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) return;
      const command = event.ctrlKey || event.metaKey;
      if (command) {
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
      if (event.key === "Delete" || event.key === "Backspace") return ink.eraseSelection();
      const chosen = TOOLS.find(({ key }) => key === event.key.toLowerCase());
      if (chosen) setTool(chosen.id);
    };
    // Copy with no text chosen copies the picture's file, as it is saved. WebKit asks first whether copying is
    // possible at all, so both events are answered.
    const pictureCopy = (event: Event) => {
      const target = document.activeElement;
      if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) return;
      if (!(window.getSelection()?.isCollapsed ?? true)) return;
      event.preventDefault();
      if (event.type === "copy") void copyPicture();
    };
    window.addEventListener("keydown", keys);
    document.addEventListener("beforecopy", pictureCopy);
    document.addEventListener("copy", pictureCopy);
    return () => {
      unlisten();
      window.removeEventListener("keydown", keys);
      document.removeEventListener("beforecopy", pictureCopy);
      document.removeEventListener("copy", pictureCopy);
    };
  });

  const width = natural ? natural.width * zoom : 0;
  const height = natural ? natural.height * zoom : 0;
  // Centred while it is smaller than the stage, else where the view's centre says.
  const left = width <= box.width ? (box.width - width) / 2 : box.width / 2 - view.cx * width;
  const top = height <= box.height ? (box.height - height) / 2 : box.height / 2 - view.cy * height;
  const clamp = (value: number, size: number, room: number) =>
    size <= room ? 0.5 : Math.min(Math.max(value, room / 2 / size), 1 - room / 2 / size);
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

  /** A point of the pointer, as a fraction of the frame. */
  const fraction = (event: PointerEvent): [number, number] => {
    const rect = frame.current!.getBoundingClientRect();
    return [(event.clientX - rect.left) / rect.width, (event.clientY - rect.top) / rect.height];
  };

  const startCrop = (down: PointerEvent, handle?: Handle) => {
    const target = down.currentTarget as HTMLElement;
    target.setPointerCapture(down.pointerId);
    const [x0, y0] = fraction(down);
    const start = cropOrNone(crop) ?? { x: 0, y: 0, width: 1, height: 1 };
    const inside = x0 >= start.x && x0 <= start.x + start.width && y0 >= start.y && y0 <= start.y + start.height;
    const grip: Handle | "new" = handle ?? (cropOrNone(crop) && inside ? "move" : "new");
    const move = (event: PointerEvent) => {
      const [x, y] = fraction(event);
      const next =
        grip === "new"
          ? normalised({ x: x0, y: y0, width: x - x0, height: y - y0 })
          : dragCrop(start, grip, x - x0, y - y0);
      // Edges rest on the picture's own lines, unless Alt is held.
      setCrop(next && luma && grip !== "move" && !event.altKey ? snapped(next, grip) : (next ?? crop));
    };
    const up = () => {
      target.removeEventListener("pointermove", move);
      target.removeEventListener("pointerup", up);
    };
    target.addEventListener("pointermove", move);
    target.addEventListener("pointerup", up);
  };

  /** The edges that a drag moves, on the lines of the picture near them. */
  const snapped = (rect: Rect, grip: Handle | "new"): Rect => {
    if (!luma) return rect;
    let [x0, y0, x1, y1] = [rect.x, rect.y, rect.x + rect.width, rect.y + rect.height];
    const moves = (side: string) => grip === "new" || grip.includes(side);
    if (moves("w")) x0 = snapEdge(luma, "x", x0, y0, y1);
    if (moves("e")) x1 = snapEdge(luma, "x", x1, y0, y1);
    if (moves("n")) y0 = snapEdge(luma, "y", y0, x0, x1);
    if (moves("s")) y1 = snapEdge(luma, "y", y1, x0, x1);
    return normalised({ x: x0, y: y0, width: x1 - x0, height: y1 - y0 }) ?? rect;
  };

  const inkInput = (event: PointerEvent) => {
    const [x, y] = fraction(event);
    return {
      x: x * units,
      y: y * units * (natural ? natural.height / natural.width : 1),
      pressure: event.pointerType === "pen" && event.pressure > 0 ? event.pressure : 0.5,
      shift: event.shiftKey,
      secondary: event.button === 2,
    };
  };

  const pointerDown = (down: PointerEvent) => {
    if (down.button === 1 || !editable || (tool !== "crop" && !drawings)) return pan(down);
    down.preventDefault();
    if (tool === "crop") return startCrop(down);
    const input = inkInput(down);
    if (tool === "text") {
      ink.beginText(input.x, input.y);
      if (typing.current) {
        typing.current.value = "";
        typing.current.focus();
      }
      return;
    }
    (down.currentTarget as HTMLElement).setPointerCapture(down.pointerId);
    ink.pointerDown(input);
  };
  const pointerMove = (event: PointerEvent) => ink.drawing && ink.pointerMove(inkInput(event));
  const pointerUp = (event: PointerEvent) => ink.drawing && ink.pointerUp(inkInput(event));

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

  const shownCrop = cropOrNone(crop);
  const pixels = natural ? cropPixels(shownCrop, natural.width, natural.height) : null;
  const src = edit ? (edit.background === null ? (sheet ?? sourceUrl(edit)) : null) : item.src;
  const boxes = (regions: Region[]) =>
    regions.map((region) => (
      <button
        key={region.id}
        class={`editor-region ${region.kind}`}
        title={[region.app, region.title, region.role].filter(Boolean).join(" · ")}
        style={{
          left: `${region.x * 100}%`,
          top: `${region.y * 100}%`,
          width: `${region.width * 100}%`,
          height: `${region.height * 100}%`,
        }}
        onPointerDown={(event) => event.stopPropagation()}
        onClick={() => setCrop(normalised(region))}
      >
        <span>{region.kind === "original" ? "Original" : region.role || region.title || region.app}</span>
      </button>
    ));

  return (
    <section class="editor-stage">
      {edit && (
        <div class="editor-tools" role="toolbar" aria-label="Tools">
          {TOOLS.map(({ id, name, icon: Icon, key }) => (
            <button
              key={id}
              class="capture-icon editor-tool"
              aria-label={name}
              title={`${name} (${key.toUpperCase()})`}
              aria-pressed={tool === id}
              onClick={() => setTool(id)}
            >
              <Icon size={16} aria-hidden />
            </button>
          ))}
          <span class="editor-divider" />
          {COLOURS.map((swatch) => (
            <button
              key={swatch}
              class={`editor-swatch ${swatch === colour ? "on" : ""}`}
              aria-label={`Colour ${swatch}`}
              style={{ "--swatch": swatch }}
              onClick={() => setColour(swatch)}
            />
          ))}
          <span class="editor-divider" />
          <button class="capture-icon" aria-label="Undo" disabled={!status_.canUndo} onClick={() => ink.undo()}>
            <Undo2 size={16} aria-hidden />
          </button>
          <button class="capture-icon" aria-label="Redo" disabled={!status_.canRedo} onClick={() => ink.redo()}>
            <Redo2 size={16} aria-hidden />
          </button>
          <button
            class="capture-icon"
            aria-label="Clear drawing"
            disabled={status_.isEmpty}
            onClick={() => ink.clear()}
          >
            <Trash size={16} aria-hidden />
          </button>
          {background !== null && (
            <>
              <span class="editor-divider" />
              {BACKGROUNDS.map((sheet) => (
                <button
                  key={sheet}
                  class={`editor-swatch sheet ${sheet === background ? "on" : ""}`}
                  aria-label={`Sheet ${sheet}`}
                  style={{ "--swatch": sheet }}
                  onClick={() => setBackground(sheet)}
                />
              ))}
            </>
          )}
          <span class="capture-spacer" />
          {status && (
            <span class={`editor-status ${status.failed ? "failed" : ""}`} role="status" title={status.text}>
              {status.text}
            </span>
          )}
          {!edit.unsaved && (
            <button
              class="capture-icon"
              disabled={!canDraft}
              aria-label="Keep draft and close"
              title="Keep Draft and Close"
              onClick={() => void actions["editor.draft"]!()}
            >
              <FileClock size={16} aria-hidden />
            </button>
          )}
          <button
            class="capture-icon"
            aria-label="Save and copy picture"
            title="Save and Copy Picture"
            onClick={() => void saveAndCopy()}
          >
            <Copy size={16} aria-hidden />
          </button>
          <button
            class="capture-icon"
            aria-label="Save and download"
            title="Save and Download"
            onClick={() => void saveAndDownload()}
          >
            <Download size={16} aria-hidden />
          </button>
          <button class="capture-button capture-save" onClick={() => void save()}>
            <Save size={15} aria-hidden />
            Save
          </button>
        </div>
      )}
      <div class="editor-body">
        <div
          ref={stage}
          class={`editor-canvas ${pannable && (!editable || tool === "crop") ? "pannable" : ""}`}
          onWheel={wheel}
          onPointerDown={(event) => event.target === stage.current && pan(event)}
          onDblClick={(event) => event.target === stage.current && zoomTo(atFit ? 1 : null)}
        >
          <div
            ref={frame}
            class={`editor-frame tool-${editable ? tool : "view"}`}
            style={{
              left: `${left}px`,
              top: `${top}px`,
              width: `${width}px`,
              height: `${height}px`,
              visibility: natural ? "visible" : "hidden",
              background: background ?? undefined,
            }}
            onPointerDown={pointerDown}
            onPointerMove={pointerMove}
            onPointerUp={pointerUp}
            onPointerCancel={() => ink.cancelStroke()}
            onContextMenu={(event) => event.preventDefault()}
          >
            {src && (
              <img
                ref={picture}
                class="editor-picture"
                src={src}
                alt=""
                draggable={false}
                onLoad={(event) => {
                  // A code sheet typeset again may have a new size.
                  const { naturalWidth, naturalHeight } = event.currentTarget;
                  if (!edit || edit.code) setNatural({ width: naturalWidth, height: naturalHeight });
                  redraw((count) => count + 1);
                }}
                onError={() => setFailed(true)}
              />
            )}
            <div ref={inkHost} class="editor-ink" hidden={!drawings} />
            {editable && shownCrop && (
              <svg class="editor-crop-shade" viewBox="0 0 1 1" preserveAspectRatio="none" aria-hidden="true">
                <path
                  fill-rule="evenodd"
                  d={`M0 0H1V1H0Z M${shownCrop.x} ${shownCrop.y}h${shownCrop.width}v${shownCrop.height}h${-shownCrop.width}Z`}
                />
              </svg>
            )}
            {editable && tool === "crop" && (
              <div
                class="editor-crop"
                style={{
                  left: `${(shownCrop?.x ?? 0) * 100}%`,
                  top: `${(shownCrop?.y ?? 0) * 100}%`,
                  width: `${(shownCrop?.width ?? 1) * 100}%`,
                  height: `${(shownCrop?.height ?? 1) * 100}%`,
                }}
              >
                {HANDLES.map((handle) => (
                  <span
                    key={handle}
                    class={`editor-handle ${handle}`}
                    onPointerDown={(event) => {
                      event.stopPropagation();
                      startCrop(event, handle);
                    }}
                  />
                ))}
              </div>
            )}
            {mark && pointer && natural && (
              <PointerPicture
                mark={mark}
                style={pointer}
                look={looks.find(({ id }) => id === pointer.texture)}
                scale={edit?.scale ?? 1}
                frame={natural}
              />
            )}
            {areas && boxes(presets)}
            {inspecting && boxes(elements)}
            {reading && text && natural && (
              <TextBoxes lines={text.lines} width={natural.width} height={natural.height} />
            )}
          </div>
          <textarea
            ref={typing}
            class="editor-typing"
            aria-label="Text"
            onInput={(event) => ink.editText(event.currentTarget.value)}
            onBlur={() => ink.endText()}
            onKeyDown={(event) => {
              if (event.key === "Escape" || (event.key === "Enter" && !event.shiftKey)) {
                event.preventDefault();
                event.currentTarget.blur();
              }
            }}
          />
          {failed && <p class="player-failed">This picture can't be shown.</p>}
        </div>
        {code && codeOpen && (
          <CodePanel
            code={code}
            onChange={(next) => {
              setCode(next);
              // The sheet takes the size of its new text: the old crop means nothing on it.
              setCrop(null);
            }}
          />
        )}
        {pointerOpen && pointer && (
          <PointerPanel style={pointer} looks={looks} onChange={setPointer} onClose={() => setPointerOpen(false)} />
        )}
      </div>
      <footer class="editor-controls">
        {pixels && (
          <span class="editor-size" aria-label="Size">
            {pixels.width} × {pixels.height}
            {shownCrop && natural && (
              <span class="editor-of">
                {" "}
                of {natural.width} × {natural.height}
              </span>
            )}
          </span>
        )}
        {editable && shownCrop && (
          <button class="capture-chip" onClick={() => setCrop(null)}>
            Whole picture
          </button>
        )}
        {edit?.originScene != null && edit.originShapes > 0 && (
          <button
            class="capture-chip"
            title="Replace the drawing with the one the capture was taken with; undo brings yours back"
            onClick={() => ink.loadDocument(edit.originScene)}
          >
            Drawing as captured
          </button>
        )}
        {edit?.draft && <span class="hud-chip editor-draft">Draft</span>}
        <span class="capture-spacer" />
        {edit && (
          <>
            <button class="capture-chip" aria-pressed={drawings} onClick={() => setDrawings(!drawings)}>
              Drawings
            </button>
            {presets.length > 0 && (
              <button class="capture-chip" aria-pressed={areas} onClick={() => setAreas(!areas)}>
                Areas
              </button>
            )}
            {elements.length > 0 && (
              <button class="capture-chip" aria-pressed={inspecting} onClick={() => setInspecting(!inspecting)}>
                Elements
              </button>
            )}
            {mark && pointer && (
              <button
                class="capture-chip"
                aria-pressed={pointerOpen}
                aria-expanded={pointerOpen}
                title="How the pointer is drawn into the picture"
                onClick={() => setPointerOpen(!pointerOpen)}
              >
                {drawsPointer(pointer) ? "Pointer" : "Pointer off"}
              </button>
            )}
            {edit.code && (
              <button class="capture-chip" aria-pressed={codeOpen} onClick={() => setCodeOpen(!codeOpen)}>
                Code
              </button>
            )}
            {canRead && (
              <button class="capture-chip" aria-pressed={reading} onClick={() => void toggleReading()}>
                Text
              </button>
            )}
            <span class="editor-divider" />
          </>
        )}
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
      {asking && (
        <Dialog
          title="Save your changes?"
          icon={Save}
          onDismiss={() => answer(false)}
          buttons={
            <>
              <Button look="quiet" onClick={() => answer(false)}>
                Cancel
              </Button>
              <Button
                look="danger"
                onClick={async () => {
                  if (edit?.unsaved) await discardDraft({ captureId: item.captureId });
                  answer(true);
                }}
              >
                Discard
              </Button>
              {canDraft && <Button onClick={async () => answer(await keepDraft())}>Keep Draft</Button>}
              <Button look="primary" onClick={async () => answer(await save())}>
                Save
              </Button>
            </>
          }
        >
          <p>
            {edit?.unsaved
              ? "This canvas has never been saved. Discarding it throws it away."
              : canDraft
                ? "The capture keeps its last saved picture unless you save. A draft keeps your edit for later."
                : "The capture keeps its last saved sheet unless you save. A draft can't keep changed code."}
          </p>
        </Dialog>
      )}
    </section>
  );
}

/** The lines of text read in the picture; a click copies one. */
function TextBoxes({ lines, width, height }: { lines: TextLine[]; width: number; height: number }) {
  const [copied, setCopied] = useState<string | null>(null);
  return (
    <>
      {lines.map((line) => (
        <button
          key={line.id}
          class={`editor-text-line ${copied === line.id ? "copied" : ""}`}
          title={`Copy “${line.text}”`}
          style={{
            left: `${(line.bbox[0] / width) * 100}%`,
            top: `${(line.bbox[1] / height) * 100}%`,
            width: `${(line.bbox[2] / width) * 100}%`,
            height: `${(line.bbox[3] / height) * 100}%`,
          }}
          onPointerDown={(event) => event.stopPropagation()}
          onClick={() => void writeClipboard({ text: line.text }).then(() => setCopied(line.id))}
        />
      ))}
    </>
  );
}
