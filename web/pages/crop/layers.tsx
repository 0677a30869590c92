// What lies over the frozen display: the offered regions with their tags, the selection with its grips and size, the
// guides that caught its sides, and the text boxes that a code capture picks from.

import { AppWindow, Bookmark, Globe, History, ScrollText, SquareDashed, type LucideIcon } from "lucide-preact";
import { boxRect } from "./boxtext";
import type { Rect, Region } from "./geometry";
import { model } from "./page";
import type { Grip } from "./selection";
import { layoutTags, type Chosen, type TagRow } from "./tags";

const ICONS: Record<string, LucideIcon> = {
  window: AppWindow,
  saved: Bookmark,
  recent: History,
  original: SquareDashed,
  detected: SquareDashed,
  AXWebArea: Globe,
  AXScrollArea: ScrollText,
};

const tagText = (r: Region) => (r.title ? `${r.app} · ${r.title}` : r.app);

/** The tags' widths as drawn: icon, text, marks and padding. */
const measure = (() => {
  const context = document.createElement("canvas").getContext("2d");
  return (region: Region, numbered: boolean) => {
    if (context) context.font = "600 12px system-ui, Inter, 'DejaVu Sans', sans-serif";
    const text = context ? context.measureText(tagText(region)).width : tagText(region).length * 7;
    // Border and padding, the icon, the text, and the scroll mark and number with their gaps.
    return Math.ceil(2 + 16 + 14 + 5 + text + (region.scrolls ? 18 : 0) + (numbered ? 29 : 0) + 2);
  };
})();

const TAG_HEIGHT = 24;

/** A rectangle of fractions of the window, placed in its pixels. */
function placed(r: Rect, width: number, height: number) {
  return {
    left: `${r.x * width}px`,
    top: `${r.y * height}px`,
    width: `${r.width * width}px`,
    height: `${r.height * height}px`,
  };
}

/** Where the regions' outlines may show: everywhere but over the chosen area, which they would hide. */
function outsideOf(hole: Chosen | undefined, width: number, height: number) {
  if (!hole) return undefined;
  const { x, y, width: w, height: h } = hole;
  return { clipPath: `path(evenodd, "M0 0H${width}V${height}H0Z M${x} ${y}h${w}v${h}h${-w}Z")` };
}

export function RegionTags({ width, height }: { width: number; height: number }) {
  const regions = model.regions;
  // Once an area is chosen, what lies inside it is what is to be taken; a drag over the tags picks them as it goes.
  const frame = model.drag ? null : model.frame;
  const chosen = frame
    ? { x: frame.x * width, y: frame.y * height, width: frame.width * width, height: frame.height * height }
    : undefined;
  const rows: TagRow[] = layoutTags(
    regions.map((r, i) => ({
      x: r.x * width,
      y: r.y * height,
      width: r.width * width,
      height: r.height * height,
      natural: measure(r, i < 9),
      tall: TAG_HEIGHT,
    })),
    width,
    height,
    chosen,
  );
  const dragging = model.drag?.kind === "tags" ? model.drag.picked : [];
  return (
    <div class="crop-regions">
      <div class="crop-outlines" style={outsideOf(chosen, width, height)}>
        {regions.map((r) => (
          <div
            key={r.id}
            class={`crop-region kind-${r.kind} ${dragging.includes(r) ? "picked" : ""}`}
            style={placed(r, width, height)}
          />
        ))}
      </div>
      {rows.map((row) => (
        <div class="crop-tag-row" style={{ left: `${row.x}px`, top: `${row.y}px` }} key={row.members[0]!.index}>
          {row.members.map(({ index, width: w }) => {
            const region = regions[index]!;
            const Icon = ICONS[region.role ?? ""] ?? ICONS[region.kind] ?? SquareDashed;
            return (
              <button
                key={region.id}
                class={`crop-tag kind-${region.kind}`}
                style={{ maxWidth: `${w}px` }}
                title={tagText(region)}
                data-region={region.id}
                onPointerDown={(e) => {
                  if (e.button !== 0) return;
                  e.stopPropagation();
                  (e.currentTarget as HTMLElement).releasePointerCapture?.(e.pointerId);
                  model.pressTag(region, [e.clientX / innerWidth, e.clientY / innerHeight], [e.clientX, e.clientY]);
                }}
                onPointerEnter={() => model.crossTag(region)}
              >
                <Icon size={14} aria-hidden="true" />
                <span class="crop-tag-text">{tagText(region)}</span>
                {region.scrolls && <ScrollText class="crop-tag-mark" size={13} aria-label="scrolls" />}
                {index < 9 && <kbd>{index + 1}</kbd>}
              </button>
            );
          })}
        </div>
      ))}
    </div>
  );
}

const GRIPS: Grip[] = ["nw", "n", "ne", "e", "se", "s", "sw", "w"];

/** The size sits under the selection, where no region's tag is: tags stand at regions' top-left corners. It moves
    inside near the bottom of the screen (and the bar there), to the top when the selection is as tall as the screen. */
function sizePlace(rect: { y: number; height: number }, height: number): string {
  const low = (rect.y + rect.height) * height > height - 90;
  if (rect.y * height < 30 && low) return "inside";
  return low ? "inside-bottom" : "";
}

export function SelectionFrame({ width, height }: { width: number; height: number }) {
  const rect = model.frame;
  if (!rect) return null;
  const image = model.info?.image;
  const pixels = (fraction: number, side: number, full: number) => Math.round(fraction * (image ? side : full));
  const w = pixels(rect.width, image?.width ?? 0, width * devicePixelRatio);
  const h = pixels(rect.height, image?.height ?? 0, height * devicePixelRatio);
  const whole = !model.drag && model.selection?.region === null;
  const settled = !model.drag;
  return (
    <div class={`crop-frame ${whole ? "whole" : ""}`} style={placed(rect, width, height)} data-grip="move">
      <span class={`crop-size ${sizePlace(rect, height)}`}>
        {whole ? "Whole display · " : ""}
        {w} × {h}
      </span>
      {settled && GRIPS.map((g) => <span key={g} class="crop-grip" data-grip={g} />)}
    </div>
  );
}

export function Guides({ width, height }: { width: number; height: number }) {
  const { xs, ys } = model.caught;
  return (
    <>
      {xs.map((x) => (
        <div key={`x${x}`} class="crop-guide vertical" style={{ left: `${x * width}px` }} />
      ))}
      {ys.map((y) => (
        <div key={`y${y}`} class="crop-guide horizontal" style={{ top: `${y * height}px` }} />
      ))}
    </>
  );
}

export function TextBoxes({ width, height }: { width: number; height: number }) {
  if (!model.picking) return null;
  const dragged = model.dragged;
  return (
    <div class="crop-boxes">
      {model.boxes.map((b) => (
        <div
          key={b.id}
          class={`crop-box ${model.picked.has(b.id) ? "picked" : ""}`}
          style={placed(boxRect(b), width, height)}
        />
      ))}
      {dragged && <div class="crop-pick" style={placed(dragged, width, height)} />}
    </div>
  );
}
