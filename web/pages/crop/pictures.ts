// The frozen display and its ink, as two pictures laid over the window.

import { model } from "./page";

/** Files of the frozen capture come from the host's pending folder, by their bare names. */
function pendingUrl(path: string): string {
  return `pending/${encodeURIComponent(path.slice(path.lastIndexOf("/") + 1))}`;
}

/**
 * The pictures of the open capture: two elements for the life of the page, whose object URLs go as soon as the
 * opening ends, so that the engine can let their decoded pixels go too.
 */
export const pictures = { backdrop: picture(), ink: picture() };
const urls: string[] = [];

function picture(): HTMLImageElement {
  const image = new Image();
  image.className = "crop-layer";
  image.alt = "";
  image.draggable = false;
  image.hidden = true;
  return image;
}

export function release() {
  for (const image of Object.values(pictures)) {
    image.hidden = true;
    image.removeAttribute("src");
  }
  for (const url of urls.splice(0)) URL.revokeObjectURL(url);
}

export async function load(which: "backdrop" | "ink", path: string, opening: number): Promise<void> {
  const image = pictures[which];
  try {
    const blob = await (await fetch(pendingUrl(path))).blob();
    if (opening !== model.opening) return;
    const url = URL.createObjectURL(blob);
    urls.push(url);
    image.src = url;
    // Decoded before the window shows, so that it appears with its picture.
    const started = performance.now();
    await image.decode();
    if (opening !== model.opening) return;
    image.hidden = false;
    if (which === "backdrop") window.cropTimings = { ...window.cropTimings, decode: performance.now() - started };
  } catch {
    // Shown anyway, without the picture.
  }
}
