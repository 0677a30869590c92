// The drawing overlay of one source: it shows every viewer's ink over the screen, and while the operator draws it
// takes the pointer. Everything that arrives from the host may come from a peer, and is read as data.

import { sceneAnnotations } from "../../shared/ink/annotations";
import { Ink } from "../../shared/ink/engine";
import { drawPointerGlyph, drawShape } from "../../shared/ink/render";
import { OpCursor, type SyncRequest } from "../../shared/ink/sync";
import { isObject, num, text, type Op } from "../../shared/ink/types";
import { InkView, measureText, type Clip } from "../../shared/ink/view";
import { startAttach } from "./attach";
import { followBackdrop } from "./backdrop";
import { acceptDrops, IMAGE_FIT } from "./drop";
import { call, event, pageLabel } from "./page";
import { applyControl, reporter } from "./state";

/** Pointer moves closer than this to the last one, in points, are ignored. */
const MIN_MOVE = 0.5;

const label = pageLabel();
const source = label.startsWith("overlay:") ? label.slice("overlay:".length) : "";
const isWindow = source.startsWith("window:");

/** 1000 units across a display; on a window, one unit is 1.28 of its points. */
const unitsAcross = (viewWidth: number, contentWidth = viewWidth) => (isWindow ? contentWidth / 1.28 : 1000);

const root = document.createElement("div");
root.className = "overlay-root";
const typing = document.createElement("textarea");
typing.className = "overlay-typing";
typing.setAttribute("aria-label", "Text");
document.body.append(root, typing);

const emitOps = call<{ source: string; ops: Op[] }>("draw_emit_ops");
const emitProvisional = call<{ source: string; frame: unknown }>("draw_emit_provisional");
const emitTransform = call<{ source: string; frame: unknown }>("draw_emit_transform");
const drawSync = call<{ source: string } & SyncRequest, unknown>("overlay_draw_sync");

const ink = new Ink((ops) => void emitOps({ source, ops }));
const backdrop = followBackdrop(
  ink,
  source,
  () => unitsAcross(root.clientWidth),
  () => view.refit(),
);
const view = new InkView(root, ink, {
  share: ({ provisional, transform }) => {
    if (provisional) void emitProvisional({ source, frame: provisional });
    if (transform) void emitTransform({ source, frame: transform });
  },
  unitsAcross: (width) => unitsAcross(width),
  changed: () => report(),
  backdrop,
});
const report = reporter(ink, source);
const attach = startAttach(ink, root, source, () => editable);

const cursor = new OpCursor({
  reset: () => ink.reset(),
  apply: (ops) => ink.absorb(ops),
  request: (ask) => drawSync({ source, ...ask }),
  log: (message, error) => console.warn(message, error ?? ""),
});

let editable = false;

function setEditable(on: boolean) {
  editable = on;
  root.classList.toggle("editable", on);
  attach.setEditable(on);
  if (!on) {
    ink.cancelStroke();
    ink.endText();
    ink.deselect();
  }
}

function showTool() {
  for (const name of [...root.classList]) if (name.startsWith("tool-")) root.classList.remove(name);
  root.classList.add(`tool-${ink.tool.replace(/[^a-z-]/g, "")}`);
}

function readClip(value: unknown): Clip {
  if (!isObject(value) || !Array.isArray(value.rects)) return undefined;
  return value.rects.flatMap((rect) => {
    if (!isObject(rect)) return [];
    const [x, y, w, h] = [num(rect.x), num(rect.y), num(rect.w), num(rect.h)];
    return x === undefined || y === undefined || w === undefined || h === undefined ? [] : [{ x, y, w, h }];
  });
}

// The pointer, while the operator draws.

let last: [number, number] | undefined;
const pressureOf = (e: PointerEvent) => (e.pointerType === "pen" && e.pressure > 0 ? e.pressure : 0.5);

function input(e: PointerEvent) {
  const [x, y] = view.toLogical(e.clientX, e.clientY);
  return { x, y, pressure: pressureOf(e), shift: e.shiftKey, secondary: e.button === 2 || (e.buttons & 32) !== 0 };
}

root.addEventListener("pointerdown", (e) => {
  if (!editable || e.button === 1) return;
  e.preventDefault();
  last = [e.clientX, e.clientY];
  attach.aimAt(e.clientX, e.clientY);
  if (ink.tool === "text" && e.button === 0) {
    const [x, y] = view.toLogical(e.clientX, e.clientY);
    ink.endText();
    ink.beginText(x, y);
    typing.value = "";
    window.focus();
    typing.focus();
    report();
    return;
  }
  root.setPointerCapture(e.pointerId);
  ink.pointerDown(input(e));
});

root.addEventListener("pointermove", (e) => {
  if (!editable || !ink.drawing) return;
  for (const sample of e.getCoalescedEvents?.().length ? e.getCoalescedEvents() : [e]) {
    if (last && Math.hypot(sample.clientX - last[0], sample.clientY - last[1]) < MIN_MOVE) continue;
    last = [sample.clientX, sample.clientY];
    ink.pointerMove(input(sample));
  }
});

acceptDrops(ink, root, {
  toLogical: (x, y) => view.toLogical(x, y),
  unitsPerPixel: () => view.unitsPerPixel,
  editable: () => editable,
  added: () => {
    showTool();
    report();
  },
});

root.addEventListener("pointerup", (e) => ink.drawing && ink.pointerUp(input(e)));
root.addEventListener("pointercancel", () => ink.cancelStroke());
root.addEventListener("contextmenu", (e) => e.preventDefault());

typing.addEventListener("input", () => ink.editText(typing.value));
typing.addEventListener("keydown", (e) => {
  if (e.key === "Escape" || (e.key === "Enter" && !e.shiftKey)) {
    e.preventDefault();
    ink.endText();
    typing.blur();
    report();
  }
});
typing.addEventListener("blur", () => {
  ink.endText();
  report();
});

// The scene, for a capture.

/**
 * How long a capture's question waits for the page to catch up with the host's log. The host gives up a second after
 * asking, and painting the ink takes a while too.
 */
const SCENE_CATCH_UP_MS = 600;

function sceneResponse(request: unknown) {
  if (!isObject(request)) return;
  const nonce = text(request.nonce, 200);
  if (!nonce) return;
  // A page that has just loaded, or found a gap, may not hold yet what the screen is about to show.
  const late = new Promise((resolve) => setTimeout(resolve, SCENE_CATCH_UP_MS));
  void Promise.race([cursor.settled(), late]).then(() => answerScene(nonce, request));
}

function answerScene(nonce: string, request: Record<string, unknown>) {
  const { annotations, mosaics, next } = sceneAnnotations(ink);
  const empty = ink.scene.shapes().length === 0;
  const pointer = isObject(request.pointer) ? request.pointer : undefined;
  const inkWidth = num(request.inkWidth);
  const inkHeight = num(request.inkHeight);
  let inkUrl: string | null = null;
  if (inkWidth && inkHeight && inkWidth > 0 && inkHeight > 0 && (!empty || pointer)) {
    inkUrl = paintInk(Math.round(inkWidth), Math.round(inkHeight), num(request.contentWidth), pointer);
  }
  const doc = empty ? null : ink.exportDocument();
  void call("overlay_scene_response")({ nonce, annotations, mosaics, next, ink: inkUrl, doc });
}

function paintInk(width: number, height: number, contentWidth: number | undefined, pointer?: Record<string, unknown>) {
  const canvas = document.createElement("canvas");
  canvas.width = Math.min(width, 16384);
  canvas.height = Math.min(height, 16384);
  const ctx = canvas.getContext("2d")!;
  if (pointer) {
    const at = Array.isArray(pointer.at) ? [num(pointer.at[0]), num(pointer.at[1])] : [];
    const [glyph, opacity] = [num(pointer.glyphPx) ?? 0, num(pointer.opacity) ?? 0];
    if (at[0] !== undefined && at[1] !== undefined && glyph > 0 && opacity > 0) {
      ctx.globalAlpha = Math.min(opacity, 1);
      drawPointerGlyph(ctx, text(pointer.kind, 32) ?? "laser", at[0], at[1], glyph / 20);
      ctx.globalAlpha = 1;
    }
  }
  const scale = width / unitsAcross(width, contentWidth ?? root.clientWidth);
  ctx.setTransform(scale, 0, 0, scale, 0, 0);
  // The host bakes the mosaics into the picture from its own pixels; drawn here, they would cover that with grey.
  for (const shape of ink.placedShapes()) {
    if (shape.type !== "mosaic") drawShape(ctx, shape, view.images, measureText);
  }
  return canvas.toDataURL("image/png");
}

// The drawing as a document, for the host to save or keep.

function documentResponse(request: unknown) {
  if (!isObject(request)) return;
  const nonce = text(request.nonce, 200);
  if (nonce) void call("overlay_document_response")({ nonce, source, doc: ink.exportDocument() });
}

// The host's events.

const applyOps = (payload: unknown) => cursor.absorb(payload);
event<unknown>("overlay:ops")(applyOps);
event<unknown>("overlay:provisional")((frame) => ink.remoteProvisional(frame));
event<unknown>("overlay:transform")((frame) => ink.remoteTransform(frame));
event<unknown>("overlay:cursor")((payload) => ink.remoteCursor(payload));
event<unknown>("overlay:editable")((payload) => setEditable(isObject(payload) && payload.on === true));
event<unknown>("overlay:clip")((payload) => view.setClip(readClip(payload)));
event<unknown>("overlay:scene-request")(sceneResponse);
event<unknown>("overlay:document-request")(documentResponse);
event<unknown>("overlay:control")((payload) => {
  if (
    applyControl(ink, payload, {
      centre: () => view.toLogical(root.clientWidth / 2, root.clientHeight / 2),
      fit: IMAGE_FIT,
    })
  ) {
    showTool();
    if (ink.tool === "text") typing.focus();
  }
  report();
});

// At start, what the host already knows.

void call<void, boolean>("host_is_drawing")().then((on) => setEditable(on === true));
void call<void, string>("draw_tool")().then((tool) => {
  if (typeof tool === "string") applyControl(ink, { kind: "tool", tool });
  showTool();
});
void call<{ source: string }, unknown>("overlay_clip")({ source }).then((clip) => view.setClip(readClip(clip)));
cursor.catchUp();
report();
