// What both floating panels share: their stored layout, where it puts the panel on the display, and the parts of the
// window that take clicks.

import { command, event } from "../host/bridge";
import type { Rect } from "../../shared/rect";

export type Edge = "top" | "bottom" | "left" | "right";
export type FollowMode = "off" | "drawing" | "always";

export interface HudLayout {
  edge: string;
  offset: number;
  collapsed: boolean;
  locked: boolean;
  hidden: boolean;
  display: string | null;
  follow: FollowMode;
}

export interface DisplayChanged {
  display: string | null;
}

export const getLayout = command<{ panelId?: string }, HudLayout | null>("hud_get_layout");
export const setLayout = command<{ layout: HudLayout; panelId?: string }, null>("hud_set_layout");
export const setHidden = command<{ label: string; hidden: boolean }, null>("hud_set_hidden");
export const setInputRegion = command<{ rects: Rect[] }, null>("hud_set_input_region");
export const setDisplay = command<{ display: string | null }, null>("hud_set_display");
/** While the page moves its panel, the panel's window follows the pointer to whichever display it is on. */
export const dragFollow = command<{ active: boolean }, null>("hud_drag_follow");
export const onDisplayChanged = event<DisplayChanged>("hud:display-changed");
export const onLayoutReset = event<null>("hud:layout-reset");
export const onCloseRequested = event<null>("hud:close-requested");

export type { Rect };

const edges: readonly Edge[] = ["top", "bottom", "left", "right"];

/**
 * Where a stored layout anchors the panel. A layout without one of the page's edges was stored by the host, which
 * knows nothing of edges (hiding a panel that was never moved stores such a one): the panel keeps a fresh one's place.
 */
export function anchorOf(layout: HudLayout | null, fallback: Edge): { edge: Edge; offset: number } {
  const edge = edges.find((known) => known === layout?.edge);
  return edge ? { edge, offset: layout!.offset } : { edge: fallback, offset: freshLayout(fallback).offset };
}

/** A layout that has never been stored: "offset" is the panel's centre along its edge, from 0 to 1. */
export function freshLayout(edge: Edge): HudLayout {
  return { edge, offset: 0.5, collapsed: false, locked: false, hidden: false, display: null, follow: "off" };
}

const kMargin = 14;

/** The panel's top-left corner in the window, for its size and the window's. */
export function placement(
  edge: Edge,
  offset: number,
  panel: { width: number; height: number },
): { x: number; y: number } {
  const along = Math.min(Math.max(Number.isFinite(offset) ? offset : 0.5, 0), 1);
  const width = window.innerWidth;
  const height = window.innerHeight;
  const clampX = (x: number) => Math.min(Math.max(x, kMargin), Math.max(kMargin, width - panel.width - kMargin));
  const clampY = (y: number) => Math.min(Math.max(y, kMargin), Math.max(kMargin, height - panel.height - kMargin));
  switch (edge) {
    case "top":
      return { x: clampX(along * width - panel.width / 2), y: kMargin };
    case "bottom":
      return { x: clampX(along * width - panel.width / 2), y: height - panel.height - kMargin };
    case "left":
      return { x: kMargin, y: clampY(along * height - panel.height / 2) };
    case "right":
      return { x: width - panel.width - kMargin, y: clampY(along * height - panel.height / 2) };
  }
}

/** Where a panel dropped at this centre point belongs: the nearest edge, and how far along it. */
export function nearestEdge(centre: { x: number; y: number }): { edge: Edge; offset: number } {
  const width = window.innerWidth || 1;
  const height = window.innerHeight || 1;
  const distances: [Edge, number][] = [
    ["top", centre.y],
    ["bottom", height - centre.y],
    ["left", centre.x],
    ["right", width - centre.x],
  ];
  const [edge] = distances.reduce((best, next) => (next[1] < best[1] ? next : best));
  const offset = edge === "top" || edge === "bottom" ? centre.x / width : centre.y / height;
  return { edge, offset: Math.min(Math.max(offset, 0), 1) };
}

/** Keeps the window's clickable parts on the given elements, as they move and change size. */
export function followInputRegion(elements: () => (Element | null)[]): () => void {
  let last = "";
  const update = () => {
    const rects = elements()
      .filter((element): element is Element => element !== null)
      .map((element) => {
        const box = element.getBoundingClientRect();
        return { x: box.x, y: box.y, width: box.width, height: box.height };
      });
    const text = JSON.stringify(rects);
    if (text === last) return;
    last = text;
    setInputRegion({ rects }).catch((error) => console.warn("hud_set_input_region failed", error));
  };
  const observer = new ResizeObserver(update);
  const mutations = new MutationObserver(update);
  mutations.observe(document.body, { subtree: true, childList: true, attributes: true });
  observer.observe(document.body);
  window.addEventListener("resize", update);
  update();
  return () => {
    observer.disconnect();
    mutations.disconnect();
    window.removeEventListener("resize", update);
  };
}
