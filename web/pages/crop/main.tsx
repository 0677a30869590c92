// The crop window's page: its display as it was frozen, with the ink that lay on it, and the choice of what to take
// and how.

import { render } from "preact";
import { useEffect, useReducer, useRef } from "preact/hooks";
import "../../shared/theme.css";
import { CodePanel, Hint, ModeBar } from "./bar";
import * as host from "./host";
import { Guides, RegionTags, SelectionFrame, TextBoxes } from "./layers";
import { model } from "./page";
import { load, pictures, release } from "./pictures";
import type { Grip } from "./selection";
import "./crop.css";

/**
 * The keys held down in this window. The window hides on a key, whose release then goes elsewhere, and the engine
 * would take the same key pressed in a later opening for a repeat.
 */
const held = new Set<string>();

function open(info: host.CropInfo) {
  release();
  held.clear();
  const opening = model.apply(info);
  const image = info.image;
  if (image?.ink) void load("ink", image.ink, opening);
  if (!image) return model.reportReady(opening);
  void load("backdrop", image.path, opening).then(() => model.reportReady(opening));
}

function Page() {
  const [, bump] = useReducer((n: number) => n + 1, 0);
  const update = () => bump(undefined);
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const unsubscribe = model.subscribe(update);
    // The window is placed over its display after the page loads: what is drawn follows its size.
    window.addEventListener("resize", update);
    // What changed between the first render and now.
    update();
    return () => {
      unsubscribe();
      window.removeEventListener("resize", update);
    };
  }, []);
  const width = window.innerWidth;
  const height = window.innerHeight;
  // The window's size as the pointer finds it, not as it was at the last drawing.
  const where = (e: PointerEvent): [[number, number], [number, number]] => [
    [e.clientX / window.innerWidth, e.clientY / window.innerHeight],
    [e.clientX, e.clientY],
  ];
  const onDown = (e: PointerEvent) => {
    model.setAlt(e.altKey);
    if (e.button !== 0 || !model.info) return;
    root.current?.setPointerCapture(e.pointerId);
    const grip = (e.target as HTMLElement).closest<HTMLElement>("[data-grip]")?.dataset.grip as Grip | undefined;
    const [at, px] = where(e);
    model.press(at, px, grip ?? null, e.ctrlKey || e.metaKey || e.shiftKey);
  };
  const onMove = (e: PointerEvent) => {
    if (model.drag?.kind === "tags") {
      const under = document.elementFromPoint(e.clientX, e.clientY) as HTMLElement | null;
      const id = under?.closest<HTMLElement>("[data-region]")?.dataset.region;
      const region = model.regions.find((r) => r.id === id);
      if (region) model.crossTag(region);
      else if (!under?.closest(".crop-tag-row")) model.leaveTags(...where(e));
      return;
    }
    if (!model.drag) return;
    const [at, px] = where(e);
    model.moveTo(at, px);
  };
  const onUp = (e: PointerEvent) => {
    const [at, px] = where(e);
    model.release(at, px);
  };
  return (
    <div
      ref={root}
      class={`crop-root ${model.visible ? "" : "hidden"} ${model.picking ? "picking" : ""}`}
      onPointerDown={onDown}
      onPointerMove={onMove}
      onPointerUp={onUp}
      onPointerCancel={() => model.cancelDrag()}
      onContextMenu={(e) => e.preventDefault()}
    >
      <div
        class="crop-pictures"
        ref={(layer) => {
          if (layer && !layer.firstChild) layer.append(pictures.backdrop, pictures.ink);
        }}
      />
      {/* Outside a selection its frame washes the display; the chosen area shows in its own colours. */}
      {!model.frame && <div class="crop-shade" />}
      <SelectionFrame width={width} height={height} />
      {model.tagsVisible && <RegionTags width={width} height={height} />}
      <TextBoxes width={width} height={height} />
      <Guides width={width} height={height} />
      {model.visible && !model.selection && <Hint />}
      {model.visible && <ModeBar />}
      <CodePanel />
    </div>
  );
}

const press = (e: KeyboardEvent) => ({
  key: e.key,
  code: e.code,
  altKey: e.altKey,
  ctrlKey: e.ctrlKey,
  metaKey: e.metaKey,
  shiftKey: e.shiftKey,
  repeat: e.repeat && held.has(e.code),
});

window.addEventListener("keydown", (e) => {
  const repeat = press(e).repeat;
  held.add(e.code);
  model.setAlt(e.altKey || e.key === "Alt");
  if (e.key === "Escape" && model.inField) {
    (document.activeElement as HTMLElement | null)?.blur();
    model.setInField(false);
    e.preventDefault();
    return;
  }
  if (model.key({ ...press(e), repeat })) e.preventDefault();
});
window.addEventListener("keyup", (e) => {
  held.delete(e.code);
  model.setAlt(e.altKey && e.key !== "Alt");
});
window.addEventListener("blur", () => {
  held.clear();
  model.setAlt(false);
});

host.onOpen(open);
host.onClear(() => {
  model.clear();
  // The frozen pictures are gone from the disk too; their decoded pixels needn't stay.
  release();
});
host.onDeselect(() => model.deselect());
host.onAreas((regions) => model.addAreas(regions));
host.onUiBoxes((boxes) => model.addBoxes(boxes, false));
host.onTextBoxes((boxes) => model.addBoxes(boxes, true));
host.onAlt(({ alt }) => model.setAlt(Boolean(alt)));

render(<Page />, document.body);

void host
  .pendingCapture({ source: model.source })
  .then((pending) => pending && model.opening === 0 && open(pending))
  .catch(() => undefined);
