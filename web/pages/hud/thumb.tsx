// A capture's picture in the captures panel, a few dozen pixels a side. It is drawn once from the file into a canvas
// of that size, so that the panel doesn't hold every picture of the library decoded at its full size.

import { useEffect, useRef } from "preact/hooks";
import { fetchMedia } from "../host/media";

/** The side of a thumbnail, in CSS pixels. */
const SIDE = 30;

/** One at a time, as each decodes its whole picture for a moment. */
let drawing: Promise<unknown> = Promise.resolve();

/** The middle of the picture, scaled to fill the square. */
async function draw(canvas: HTMLCanvasElement, src: string, signal: AbortSignal): Promise<void> {
  const picture = await createImageBitmap(await fetchMedia(src, undefined, signal));
  try {
    if (signal.aborted) return;
    const side = canvas.width;
    const shown = Math.min(picture.width, picture.height);
    const context = canvas.getContext("2d")!;
    context.imageSmoothingQuality = "high";
    context.clearRect(0, 0, side, side);
    context.drawImage(
      picture,
      (picture.width - shown) / 2,
      (picture.height - shown) / 2,
      shown,
      shown,
      0,
      0,
      side,
      side,
    );
  } finally {
    picture.close();
  }
}

export function Thumb({ src }: { src: string }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const abort = new AbortController();
    const target = canvas.current!;
    drawing = drawing.then(() => draw(target, src, abort.signal)).catch(() => undefined);
    return () => abort.abort();
  }, [src]);
  const side = Math.round(SIDE * devicePixelRatio);
  return <canvas ref={canvas} class="hud-thumb" width={side} height={side} aria-hidden="true" />;
}
