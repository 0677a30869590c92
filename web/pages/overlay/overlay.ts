// The drawing overlay of one source: it shows every viewer's ink over the screen, and while the operator draws it
// takes the pointer. Everything that arrives from the host may come from a peer, and is read as data.

import { Ink } from "../../shared/ink/engine";
import { OpCursor, type SyncRequest } from "../../shared/ink/sync";
import { isObject, num, text, type Op } from "../../shared/ink/types";
import { InkView, type Clip } from "../../shared/ink/view";
import { startAttach } from "./attach";
import { sceneAnswerer } from "./scene";
import { followBackdrop } from "./backdrop";
import { acceptDrops, IMAGE_FIT } from "./drop";
import { call, event, MIN_MOVE, pageLabel } from "./page";
import { applyControl, reporter } from "./state";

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
event<unknown>("overlay:scene-request")(
  sceneAnswerer(ink, view.images, {
    settled: () => cursor.settled(),
    unitsAcross: (width, contentWidth) => unitsAcross(width, contentWidth ?? root.clientWidth),
  }),
);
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
