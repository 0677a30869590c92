// The picture under a source's overlay, which its mosaics show redacted. The host grabs it without the overlay, once a
// second while the scene holds a mosaic, one request at a time; without a mosaic nothing is asked for or kept.

import type { Ink } from "../../shared/ink/engine";
import type { Backdrop } from "../../shared/ink/render";
import { call } from "./page";

const REFRESH_MS = 1000;

/**
 * Follows the picture under the overlay for as long as the scene needs it. `unitsAcross` is the page's width in
 * logical units; `redraw` draws the ink again over a new picture. Returns what the view draws mosaics with.
 */
export function followBackdrop(
  ink: Ink,
  source: string,
  unitsAcross: () => number,
  redraw: () => void,
): () => Backdrop | undefined {
  const grab = call<{ source: string }, string | null>("overlay_backdrop");
  let picture: HTMLImageElement | undefined;
  let asking = false;

  const wanted = () => ink.scene.shapes().some((shape) => shape.type === "mosaic");

  async function refresh() {
    if (asking) return;
    if (!wanted()) {
      picture = undefined;
      return;
    }
    asking = true;
    try {
      const url = await grab({ source });
      if (typeof url !== "string" || !url.startsWith("data:image/")) return;
      const image = new Image();
      image.src = url;
      await image.decode();
      if (!wanted()) return;
      picture = image;
      redraw();
    } catch (error) {
      console.warn("mosaic backdrop failed", error);
    } finally {
      asking = false;
    }
  }

  setInterval(() => void refresh(), REFRESH_MS);
  // The first mosaic shows its picture at once rather than at the next tick.
  ink.watch((layer) => {
    if (layer === "scene" && !picture && wanted()) void refresh();
  });

  return () => {
    if (!picture) return undefined;
    const units = unitsAcross();
    if (!(units > 0)) return undefined;
    const { naturalWidth: width, naturalHeight: height } = picture;
    return { image: picture, width, height, scale: width / units };
  };
}
