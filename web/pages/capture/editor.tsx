// The picture editor: the capture's clean frame with its crop, its drawing and its redactions, seen whole or zoomed
// and panned. Saving hands the whole edit to the host, which renders the capture again from its retained source; a
// capture that can't be edited is only shown.

import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { type CodeSource, renderSheet } from "../../shared/code-sheet";
import { sceneAnnotations } from "../../shared/ink/annotations";
import { Ink } from "../../shared/ink/engine";
import { drawShape, Images } from "../../shared/ink/render";
import { InkView, measureText } from "../../shared/ink/view";
import { AskSave } from "./ask-save";
import { useBindings } from "./bindings";
import { CodePanel, useTypeset } from "./code";
import { CropFrame, cropDrag, fractionIn } from "./crop";
import {
  type CaptureEdit,
  copyCapture,
  cropOrNone,
  cropPixels,
  discardDraft,
  downloadCapture,
  drawsPointer,
  fingerprint,
  openEdit,
  pastedPlace,
  type PointerStyle,
  readClipboard,
  readRaster,
  readText,
  type Rect,
  retypeset,
  saveDraft,
  saveEdit,
  sourceUrl,
  styleOf,
  type Submission,
  unitsAcross,
} from "./edit";
import { type CaptureItem, type EditorMenuState, sendMenuState, tellWriting } from "./item";
import { RegionBoxes, TextBoxes } from "./marks";
import { PointerPanel, PointerPicture, usePointerLooks } from "./pointer";
import { type Status } from "./status";
import { COLOURS, TOOLS, Toolbar } from "./toolbar";
import { useView, ZoomControls } from "./view";

/** What a close does with changes that are not saved. */
export type CloseGuard = () => Promise<boolean>;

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
  const view = useView(natural, stage);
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
  const [status, setStatus] = useState<Status | null>(null);
  const [asking, setAsking] = useState<((saved: boolean) => void) | null>(null);
  const [, redraw] = useState(0);

  const units = edit ? unitsAcross(edit) : 1000;
  const luma = useMemo(() => readRaster(edit?.raster), []);
  const ink = useMemo(() => {
    const engine: Ink = new Ink((ops) => queueMicrotask(() => engine.absorb(ops)));
    return engine;
  }, []);
  const [baseline, setBaseline] = useState("");
  /** What a save would keep, to tell whether anything changed since the last. */
  const fingerprintOf = (parts: Omit<Parameters<typeof fingerprint>[0], "scene">) =>
    fingerprint({ ...parts, scene: ink.scene.shapes().length ? ink.exportDocument().shapes : null });
  const snapshot = () =>
    fingerprintOf({ crop: cropOrNone(crop), annotationsOff: !drawings, background, pointer, code });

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
        fingerprintOf({
          crop: cropOrNone(edit.crop),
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

  const { atFit, atMax, zoomTo, step } = view;
  const history = ink.status();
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
      canUndo: editable && history.canUndo,
      canRedo: editable && history.canRedo,
      hasInk: editable && !history.isEmpty,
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
  }, [history.canUndo, history.canRedo, history.isEmpty, drawings, areas, reading, inspecting, atFit, atMax, canDraft]);

  // The edit as the host takes it.
  const submission = async (): Promise<Submission> => {
    const { annotations, mosaics } = sceneAnnotations(ink);
    return {
      crop: cropOrNone(crop),
      scene: ink.scene.shapes().length ? ink.exportDocument() : null,
      ink: drawings ? await paintInk() : null,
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
  const paintInk = async (): Promise<string | null> => {
    if (!edit) return null;
    const shapes = ink.placedShapes().filter((shape) => shape.type !== "mosaic");
    if (!shapes.length) return null;
    const canvas = document.createElement("canvas");
    canvas.width = Math.min(edit.width, 16384);
    canvas.height = Math.min(edit.height, 16384);
    // Pictures pasted or dropped onto it are drawn too, once they have decoded.
    const images = new Images(() => undefined);
    await images.ready(shapes.flatMap((shape) => (shape.type === "image" ? [shape.src] : [])));
    const ctx = canvas.getContext("2d")!;
    const scale = edit.width / units;
    ctx.setTransform(scale, 0, 0, scale, 0, 0);
    for (const shape of shapes) drawShape(ctx, shape, images, measureText);
    return canvas.toDataURL("image/png");
  };

  const dirty = () => editable && snapshot() !== baseline;

  const save = async (): Promise<boolean> => {
    if (!editable) return true;
    ink.endText();
    setStatus({ text: "Saving…" });
    // The captures panel shows the capture being written until the save ends, whichever way.
    const writing = (label: string) => tellWriting({ captureId: item.captureId, label }).catch(() => undefined);
    void writing("Saving…");
    try {
      await saveEdit({ captureId: item.captureId, submission: await submission() });
      setBaseline(snapshot());
      setStatus({ text: "Saved" });
      reopen();
      return true;
    } catch (error) {
      setStatus({ text: String(error), failed: true });
      return false;
    } finally {
      void writing("");
    }
  };
  const keepDraft = async (): Promise<boolean> => {
    if (!canDraft) return false;
    ink.endText();
    try {
      await saveDraft({ captureId: item.captureId, submission: await submission() });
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
  const draftAndClose = async () => (await keepDraft()) && closeNow();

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

  // A picture on the clipboard goes onto the capture, selected; text on it is for the fields, which paste it themselves.
  const pasteImage = async () => {
    const { image } = await readClipboard(undefined).catch(() => ({ image: null }));
    const shown = picture.current;
    if (!image || !shown?.naturalWidth) return;
    const pasted = new Image();
    pasted.src = image;
    try {
      await pasted.decode();
    } catch {
      return setStatus({ text: "The clipboard's picture can't be read", failed: true });
    }
    const place = pastedPlace(
      { width: pasted.naturalWidth, height: pasted.naturalHeight },
      { width: shown.naturalWidth, height: shown.naturalHeight },
      units,
    );
    ink.addImage(image, place.w, place.h, place.x, place.y);
    setTool("select");
  };

  const shownCrop = cropOrNone(crop);
  const undo = () => (document.activeElement instanceof HTMLInputElement ? document.execCommand("undo") : ink.undo());
  const redo = () => (document.activeElement instanceof HTMLInputElement ? document.execCommand("redo") : ink.redo());
  const actions: Record<string, () => unknown> = {
    "editor.save": save,
    "editor.copy": saveAndCopy,
    "editor.download": saveAndDownload,
    "editor.draft": draftAndClose,
    "edit.undo": undo,
    "edit.redo": redo,
    "edit.clear": () => ink.clear(),
    "editor.zoomIn": () => step(1),
    "editor.zoomOut": () => step(-1),
    "editor.zoomToCrop": () => view.zoomToCrop(shownCrop),
    "editor.actualSize": () => zoomTo(1),
    "editor.fitWhole": () => zoomTo(null),
    "editor.drawings": () => setDrawings((shown) => !shown),
    "editor.areas": () => setAreas((shown) => !shown),
    "editor.readText": toggleReading,
    "editor.elements": () => setInspecting((shown) => !shown),
  };

  useBindings({
    actions,
    editable,
    step,
    zoomTo,
    eraseSelection: () => ink.eraseSelection(),
    chooseTool: setTool,
    copyPicture,
    pasteImage,
  });

  const startCrop = cropDrag(frame, crop, setCrop, luma);
  const inkInput = (event: PointerEvent) => {
    const [x, y] = fractionIn(frame.current!, event);
    return {
      x: x * units,
      y: y * units * (natural ? natural.height / natural.width : 1),
      pressure: event.pointerType === "pen" && event.pressure > 0 ? event.pressure : 0.5,
      shift: event.shiftKey,
      secondary: event.button === 2,
    };
  };

  const pointerDown = (down: PointerEvent) => {
    if (down.button === 1 || !editable || (tool !== "crop" && !drawings)) return view.pan(down);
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

  const pixels = natural ? cropPixels(shownCrop, natural.width, natural.height) : null;
  const src = edit ? (edit.background === null ? (sheet ?? sourceUrl(edit)) : null) : item.src;
  const chip = (pressed: boolean, toggle: () => void, label: string) => (
    <button class="capture-chip" aria-pressed={pressed} onClick={toggle}>
      {label}
    </button>
  );

  return (
    <section class="editor-stage">
      {edit && (
        <Toolbar
          tool={tool}
          onTool={setTool}
          colour={colour}
          onColour={setColour}
          canUndo={history.canUndo}
          canRedo={history.canRedo}
          isEmpty={history.isEmpty}
          onUndo={() => ink.undo()}
          onRedo={() => ink.redo()}
          onClear={() => ink.clear()}
          background={background}
          onBackground={setBackground}
          status={status}
          offersDraft={!edit.unsaved}
          canDraft={canDraft}
          onDraft={() => void draftAndClose()}
          onCopy={() => void saveAndCopy()}
          onDownload={() => void saveAndDownload()}
          onSave={() => void save()}
        />
      )}
      <div class="editor-body">
        <div
          ref={stage}
          class={`editor-canvas ${view.pannable && (!editable || tool === "crop") ? "pannable" : ""}`}
          onWheel={view.wheel}
          onPointerDown={(event) => event.target === stage.current && view.pan(event)}
          onDblClick={(event) => event.target === stage.current && zoomTo(atFit ? 1 : null)}
        >
          <div
            ref={frame}
            class={`editor-frame tool-${editable ? tool : "view"}`}
            style={{
              left: `${view.left}px`,
              top: `${view.top}px`,
              width: `${view.width}px`,
              height: `${view.height}px`,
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
            {editable && <CropFrame crop={shownCrop} cropping={tool === "crop"} onHandle={startCrop} />}
            {mark && pointer && natural && (
              <PointerPicture
                mark={mark}
                style={pointer}
                look={looks.find(({ id }) => id === pointer.texture)}
                scale={edit?.scale ?? 1}
                frame={natural}
              />
            )}
            {areas && <RegionBoxes regions={presets} onCrop={setCrop} />}
            {inspecting && <RegionBoxes regions={elements} onCrop={setCrop} />}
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
            {chip(drawings, () => setDrawings(!drawings), "Drawings")}
            {presets.length > 0 && chip(areas, () => setAreas(!areas), "Areas")}
            {elements.length > 0 && chip(inspecting, () => setInspecting(!inspecting), "Elements")}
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
            {edit.code && chip(codeOpen, () => setCodeOpen(!codeOpen), "Code")}
            {canRead && chip(reading, () => void toggleReading(), "Text")}
            <span class="editor-divider" />
          </>
        )}
        <ZoomControls view={view} />
      </footer>
      {asking && (
        <AskSave
          unsaved={edit?.unsaved ?? false}
          canDraft={canDraft}
          answer={answer}
          discard={async () => {
            if (edit?.unsaved) await discardDraft({ captureId: item.captureId });
          }}
          keepDraft={keepDraft}
          save={save}
        />
      )}
    </section>
  );
}
