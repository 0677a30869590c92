// Images dropped on the overlay while the operator draws. A dashed square shows where one will land; on the drop, the
// first file that turns out to be an image is added there, selected, and the tool becomes select.

import type { Ink } from "../../shared/ink/engine";
import { call } from "./page";

/** Dropped and pasted images fit this many logical units on their long side. */
export const IMAGE_FIT = 450;
/** A dropped picture is stored with at most this many pixels on its long side. */
const MAX_PIXELS = 1280;
const JPEG_QUALITY = 0.85;
/** The host reads no larger file either. */
const MAX_FILE = 64 * 1024 * 1024;

const MIME_OF: Record<string, string> = {
  jpeg: "image/jpeg",
  jpg: "image/jpeg",
  webp: "image/webp",
  png: "image/png",
  gif: "image/gif",
  bmp: "image/bmp",
};

const SVG = "http://www.w3.org/2000/svg";

export interface DropPlace {
  /** A point of the page, in logical units. */
  toLogical(x: number, y: number): [number, number];
  /** Logical units per CSS pixel. */
  unitsPerPixel(): number;
  editable(): boolean;
  /** After an image was added. */
  added(): void;
}

export function acceptDrops(ink: Ink, root: HTMLElement, place: DropPlace) {
  const fileUrl = call<{ path: string }, string | null>("image_file_to_data_url");
  const preview = document.createElementNS(SVG, "svg");
  preview.setAttribute("class", "overlay-drop");
  const square = document.createElementNS(SVG, "rect");
  Object.entries({ fill: "none", stroke: "#2E7DEE", "stroke-width": "2", "stroke-dasharray": "8 6", rx: "12" }).forEach(
    ([name, value]) => square.setAttribute(name, value),
  );
  preview.append(square);
  preview.style.display = "none";
  root.append(preview);

  const hide = () => (preview.style.display = "none");
  const show = (x: number, y: number) => {
    const side = IMAGE_FIT / place.unitsPerPixel();
    Object.assign(preview.style, {
      display: "block",
      left: `${x - side / 2 - 1}px`,
      top: `${y - side / 2 - 1}px`,
      width: `${side + 2}px`,
      height: `${side + 2}px`,
    });
    Object.entries({ x: "1", y: "1", width: String(side), height: String(side) }).forEach(([name, value]) =>
      square.setAttribute(name, value),
    );
  };

  /** A dropped file as a data URL: through the host when the drop names a path, else read here by the same rules. */
  async function dataUrlOf(file: File | string): Promise<string | undefined> {
    if (typeof file === "string") return (await fileUrl({ path: file })) ?? undefined;
    const mime = MIME_OF[file.name.split(".").pop()?.toLowerCase() ?? ""];
    if (!mime || file.size > MAX_FILE || !file.name.includes(".")) return undefined;
    const read = await new Promise<string | undefined>((done) => {
      const reader = new FileReader();
      reader.onload = () => done(typeof reader.result === "string" ? reader.result : undefined);
      reader.onerror = () => done(undefined);
      reader.readAsDataURL(file);
    });
    return read?.replace(/^data:[^;,]*/, `data:${mime}`);
  }

  /** The picture at its stored size, and that size. */
  async function picture(url: string) {
    const image = new Image();
    image.src = url;
    await image.decode();
    const [w, h] = [image.naturalWidth, image.naturalHeight];
    if (!w || !h) throw new Error("an image without pixels");
    const k = Math.min(1, MAX_PIXELS / Math.max(w, h));
    const canvas = document.createElement("canvas");
    [canvas.width, canvas.height] = [Math.max(1, Math.round(w * k)), Math.max(1, Math.round(h * k))];
    canvas.getContext("2d")!.drawImage(image, 0, 0, canvas.width, canvas.height);
    const png = url.startsWith("data:image/png");
    return { src: canvas.toDataURL(png ? "image/png" : "image/jpeg", JPEG_QUALITY), w, h };
  }

  /** The dropped files in order: paths where the drop names them, else the files themselves. */
  function droppedFiles(data: DataTransfer): (File | string)[] {
    const paths = data
      .getData("text/uri-list")
      .split(/\r?\n/)
      .filter((line) => line.startsWith("file://"))
      .map((line) => decodeURIComponent(new URL(line).pathname));
    return paths.length ? paths : [...data.files];
  }

  async function drop(files: (File | string)[], at: [number, number]) {
    for (const file of files) {
      try {
        const url = await dataUrlOf(file);
        if (!url) continue;
        const { src, w, h } = await picture(url);
        const k = IMAGE_FIT / Math.max(w, h);
        ink.addImage(src, w * k, h * k, at[0] - (w * k) / 2, at[1] - (h * k) / 2);
        place.added();
        return;
      } catch (error) {
        console.warn("a dropped file is not an image", error);
      }
    }
  }

  const over = (e: DragEvent) => {
    if (!place.editable()) return hide();
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = "copy";
    show(e.clientX, e.clientY);
  };
  root.addEventListener("dragenter", over);
  root.addEventListener("dragover", over);
  root.addEventListener("dragleave", (e) => {
    if (e.target === root && !root.contains(e.relatedTarget as Node | null)) hide();
  });
  root.addEventListener("drop", (e) => {
    hide();
    if (!place.editable() || !e.dataTransfer) return;
    e.preventDefault();
    void drop(droppedFiles(e.dataTransfer), place.toLogical(e.clientX, e.clientY));
  });
}
