// The crop window's page: shows its display as it was frozen, with the ink that lay on it, and takes what the operator
// chooses. A drag captures that area, a click or Return the whole display, a ready-made region its own area; Escape
// cancels.

import "../../shared/theme.css";
import { command, event, windowLabel } from "../host/bridge";
import "./crop.css";
import { asFinished, dragRegion, type Region } from "./selection";

interface CropImage {
  path: string;
  width: number;
  height: number;
  ink?: string;
}

interface OfferedRegion extends Region {
  id: string;
  kind: string;
  app: string;
  title?: string;
}

interface CropInfo {
  intent: "screenshot" | "record";
  image?: CropImage;
  regions: OfferedRegion[];
}

const source = windowLabel().slice("crop:".length);

type Then = "copy" | "download" | "edit";
type Finish = { source: string; region: Region | null; then?: Then };
/** Cmd or Ctrl with these letters finish with a hand-off. */
const HAND_OFFS: Record<string, Then> = { c: "copy", d: "download", s: "edit" };
const cropReady = command<{ source: string }>("captures_crop_ready");
const cropSelect = command<{ source: string }>("captures_crop_select");
const finishCapture = command<Finish>("captures_finish_capture");
const cancelCapture = command<Record<string, never>>("captures_cancel_capture");

const root = document.createElement("div");
root.className = "crop-root hidden";
const backdrop = document.createElement("img");
backdrop.className = "crop-layer";
backdrop.alt = "";
backdrop.draggable = false;
const ink = document.createElement("img");
ink.className = "crop-layer";
ink.alt = "";
ink.draggable = false;
const shade = document.createElement("div");
shade.className = "crop-shade";
const tags = document.createElement("div");
tags.className = "crop-regions";
const frame = document.createElement("div");
frame.className = "crop-frame";
frame.hidden = true;
const size = document.createElement("span");
size.className = "crop-size";
frame.append(size);
const hint = document.createElement("div");
hint.className = "crop-hint";
hint.innerHTML =
  "<b>Drag</b> to capture an area <span>·</span> <b>Click</b> for the whole screen <span>·</span> <b>Esc</b> to cancel";
root.append(backdrop, ink, shade, tags, frame, hint);
document.body.append(root);

let opening = 0;
let info: CropInfo | null = null;
let drag: { from: [number, number]; to: [number, number] } | null = null;
let selected = false;
let finishing = false;

/** Files of the frozen capture come from the host's pending folder, by their bare names. */
function pendingUrl(path: string): string {
  return `pending/${encodeURIComponent(path.slice(path.lastIndexOf("/") + 1))}`;
}

function reset() {
  drag = null;
  selected = false;
  finishing = false;
  frame.hidden = true;
  shade.classList.remove("dimmed");
  tags.replaceChildren();
}

function apply(next: CropInfo) {
  const mine = ++opening;
  reset();
  info = next;
  let reported = false;
  const ready = () => {
    if (reported || mine !== opening) return;
    reported = true;
    root.classList.remove("hidden");
    setTimeout(() => void cropReady({ source }).catch(() => undefined), 0);
  };
  showRegions(next.regions ?? []);
  release();
  ink.hidden = !next.image?.ink;
  if (next.image?.ink) void show(ink, pendingUrl(next.image.ink), mine);
  if (!next.image) {
    ready();
    return;
  }
  void show(backdrop, pendingUrl(next.image.path), mine).then(ready);
}

/** Object URLs of the pictures shown now, so that their memory goes as soon as the opening ends. */
let shown: string[] = [];

function release() {
  backdrop.removeAttribute("src");
  ink.removeAttribute("src");
  for (const url of shown) URL.revokeObjectURL(url);
  shown = [];
}

/** Loads a picture of this opening; settles once it shows or can't be had. */
async function show(image: HTMLImageElement, url: string, mine: number): Promise<void> {
  try {
    const blob = await (await fetch(url)).blob();
    if (mine !== opening) return;
    const local = URL.createObjectURL(blob);
    shown.push(local);
    image.src = local;
    await image.decode();
  } catch {
    // Shown anyway, without the picture.
  }
}

function showRegions(regions: OfferedRegion[]) {
  tags.replaceChildren(
    ...regions.map((region) => {
      const box = document.createElement("button");
      box.className = `crop-region kind-${region.kind}`;
      Object.assign(box.style, {
        left: `${region.x * 100}%`,
        top: `${region.y * 100}%`,
        width: `${region.width * 100}%`,
        height: `${region.height * 100}%`,
      });
      const label = document.createElement("span");
      label.textContent = region.title ? `${region.app} — ${region.title}` : region.app;
      box.append(label);
      box.addEventListener("pointerdown", (e) => e.stopPropagation());
      box.addEventListener("click", (e) => {
        e.stopPropagation();
        select();
        finish({ x: region.x, y: region.y, width: region.width, height: region.height });
      });
      return box;
    }),
  );
}

function select() {
  if (selected) return;
  selected = true;
  void cropSelect({ source }).catch(() => undefined);
}

function finish(region: Region | null, then?: Then) {
  if (finishing || !info) return;
  finishing = true;
  void finishCapture({ source, region: asFinished(region), ...(then ? { then } : {}) }).catch((error) => {
    console.warn("captures_finish_capture failed", error);
    finishing = false;
  });
}

function cancel() {
  void cancelCapture({}).catch(() => undefined);
}

function drawDrag() {
  if (!drag) return;
  const [x0, y0] = [Math.min(drag.from[0], drag.to[0]), Math.min(drag.from[1], drag.to[1])];
  const [w, h] = [Math.abs(drag.to[0] - drag.from[0]), Math.abs(drag.to[1] - drag.from[1])];
  Object.assign(frame.style, { left: `${x0}px`, top: `${y0}px`, width: `${w}px`, height: `${h}px` });
  frame.hidden = false;
  shade.classList.add("dimmed");
  const scale = info?.image ? info.image.width / window.innerWidth : window.devicePixelRatio;
  size.textContent = `${Math.round(w * scale)} × ${Math.round(h * scale)}`;
}

root.addEventListener("pointerdown", (e) => {
  if (e.button !== 0 || !info || finishing) return;
  root.setPointerCapture(e.pointerId);
  drag = { from: [e.clientX, e.clientY], to: [e.clientX, e.clientY] };
  tags.classList.add("dragging");
});

root.addEventListener("pointermove", (e) => {
  if (!drag) return;
  drag.to = [e.clientX, e.clientY];
  if (dragRegion(drag.from, drag.to, [window.innerWidth, window.innerHeight])) select();
  drawDrag();
});

root.addEventListener("pointerup", (e) => {
  if (!drag) return;
  drag.to = [e.clientX, e.clientY];
  const region = dragRegion(drag.from, drag.to, [window.innerWidth, window.innerHeight]);
  drag = null;
  tags.classList.remove("dragging");
  select();
  finish(region ?? { x: 0, y: 0, width: 1, height: 1 });
});

root.addEventListener("pointercancel", () => {
  drag = null;
  frame.hidden = true;
  shade.classList.remove("dimmed");
  tags.classList.remove("dragging");
});

root.addEventListener("contextmenu", (e) => e.preventDefault());

window.addEventListener("keydown", (e) => {
  if (e.key === "Escape") {
    e.preventDefault();
    cancel();
    return;
  }
  if (root.classList.contains("hidden") || e.repeat) return;
  if (e.key === "Enter") {
    e.preventDefault();
    select();
    finish(null);
  } else if ((e.metaKey || e.ctrlKey) && HAND_OFFS[e.key.toLowerCase()]) {
    e.preventDefault();
    select();
    finish(null, HAND_OFFS[e.key.toLowerCase()]);
  }
});

event<CropInfo>("crop:open")(apply);
event<unknown>("crop:clear")(() => {
  opening++;
  info = null;
  reset();
  root.classList.add("hidden");
  // The frozen pictures are gone from the disk too; their decoded pixels needn't stay.
  release();
});
event<unknown>("crop:deselect")(() => {
  drag = null;
  selected = false;
  frame.hidden = true;
  shade.classList.remove("dimmed");
});
event<OfferedRegion[]>("crop:areas")((regions) => {
  if (info && Array.isArray(regions)) {
    info.regions = [...info.regions, ...regions];
    showRegions(info.regions);
  }
});

void command<{ source: string }, CropInfo | null>("captures_pending_capture")({ source })
  .then((pending) => pending && opening === 0 && apply(pending))
  .catch(() => undefined);
