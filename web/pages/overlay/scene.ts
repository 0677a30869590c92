// The overlay's drawing as a capture takes it: its shapes as annotations in logical units, its mosaics, and its ink
// painted at the size of the captured frame.

import { sceneAnnotations } from "../../shared/ink/annotations";
import type { Ink } from "../../shared/ink/engine";
import { drawPointerGlyph, drawShape, type Images } from "../../shared/ink/render";
import { isObject, num, text } from "../../shared/ink/types";
import { measureText } from "../../shared/ink/view";
import { call } from "./page";

/**
 * How long a capture's question waits for the page to catch up with the host's log. The host gives up a second after
 * asking, and painting the ink takes a while too.
 */
const SCENE_CATCH_UP_MS = 600;
/** The largest side of a canvas that the engine paints. */
const MAX_SIDE = 16384;

export interface ScenePage {
  /** Resolves once the page holds what the host's log held when it was asked. */
  settled(): Promise<unknown>;
  /** How many logical units a width of the page holds, for a source of `contentWidth` points (the page's own). */
  unitsAcross(width: number, contentWidth?: number): number;
}

/** What the page answers a capture's "overlay:scene-request" with. */
export function sceneAnswerer(ink: Ink, images: Images, page: ScenePage): (request: unknown) => void {
  const answer = (nonce: string, request: Record<string, unknown>) => {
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
  };

  const paintInk = (width: number, height: number, contentWidth?: number, pointer?: Record<string, unknown>) => {
    const canvas = document.createElement("canvas");
    canvas.width = Math.min(width, MAX_SIDE);
    canvas.height = Math.min(height, MAX_SIDE);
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
    const scale = width / page.unitsAcross(width, contentWidth);
    ctx.setTransform(scale, 0, 0, scale, 0, 0);
    // The host bakes the mosaics into the picture from its own pixels; drawn here, they would cover that with grey.
    for (const shape of ink.placedShapes()) {
      if (shape.type !== "mosaic") drawShape(ctx, shape, images, measureText);
    }
    return canvas.toDataURL("image/png");
  };

  return (request) => {
    if (!isObject(request)) return;
    const nonce = text(request.nonce, 200);
    if (!nonce) return;
    // A page that has just loaded, or found a gap, may not hold yet what the screen is about to show.
    const late = new Promise((resolve) => setTimeout(resolve, SCENE_CATCH_UP_MS));
    void Promise.race([page.settled(), late]).then(() => answer(nonce, request));
  };
}
