// What the overlay pages share: their own label, and logging through the host's console.

import { command, event } from "../host/bridge";
import "./overlay.css";

/** Pointer moves closer than this to the last one, in points, are ignored. */
export const MIN_MOVE = 0.5;

/** The label of this page's window, which names it in events and commands. */
export function pageLabel(): string {
  return new URLSearchParams(location.search).get("label") ?? "";
}

/** A command whose failure is only worth a line in the console: the next event or reconcile repairs the state. */
export function call<Args = Record<string, unknown>, Result = null>(name: string) {
  const run = command<Args, Result>(name);
  return (args: Args): Promise<Result | undefined> =>
    run(args).catch((error) => {
      console.warn(`${name} failed`, error);
      return undefined;
    });
}

/** The context of a canvas that fills the window, sized to it and cleared, in CSS pixels. */
export function clearedCanvas(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const [width, height, ratio] = [innerWidth, innerHeight, devicePixelRatio || 1];
  if (canvas.width !== Math.round(width * ratio)) canvas.width = Math.round(width * ratio);
  if (canvas.height !== Math.round(height * ratio)) canvas.height = Math.round(height * ratio);
  const ctx = canvas.getContext("2d")!;
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, width, height);
  return ctx;
}

export { event };
