// The captures library's commands as the pages call them, against the desktop's real clipboard.

import { mkdtemp, readFile, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import type { Desktop } from "./support/desktop";
import { expect, test } from "./support/fixtures";

/** What another program would paste. */
function xclip(desktop: Desktop, target: string): Promise<string> {
  return desktop.run("xclip", "-selection", "clipboard", "-t", target, "-o");
}

/** An uncompressed 4 × 4 RGB file whose pixel i is (16 i, 255 − 16 i, 7 i). */
function tiff4x4(): Buffer {
  const entries: [number, number, number, number][] = [
    [256, 3, 1, 4],
    [257, 3, 1, 4],
    [258, 3, 3, 0], // bits, filled in below
    [259, 3, 1, 1],
    [262, 3, 1, 2],
    [273, 4, 1, 0], // the strip, filled in below
    [277, 3, 1, 3],
    [278, 3, 1, 4],
    [279, 4, 1, 48],
  ];
  const bitsAt = 8 + 2 + entries.length * 12 + 4;
  const pixelsAt = bitsAt + 6;
  const file = Buffer.alloc(pixelsAt + 48);
  file.write("II*\0", 0, "latin1");
  file.writeUInt32LE(8, 4);
  file.writeUInt16LE(entries.length, 8);
  entries.forEach(([tag, type, count, value], index) => {
    const at = 10 + index * 12;
    file.writeUInt16LE(tag, at);
    file.writeUInt16LE(type, at + 2);
    file.writeUInt32LE(count, at + 4);
    const filled = tag === 258 ? bitsAt : tag === 273 ? pixelsAt : value;
    if (type === 3 && count === 1) file.writeUInt16LE(filled, at + 8);
    else file.writeUInt32LE(filled, at + 8);
  });
  for (let i = 0; i < 3; i++) file.writeUInt16LE(8, bitsAt + 2 * i);
  for (let i = 0; i < 16; i++) file.set([16 * i, 255 - 16 * i, 7 * i], pixelsAt + 3 * i);
  return file;
}

/** The RGBA bytes of a PNG data URL, decoded by GStreamer. */
async function pixelsOf(desktop: Desktop, url: string): Promise<number[]> {
  const folder = await mkdtemp(`${tmpdir()}/velnor-e2e-`);
  await writeFile(`${folder}/in.png`, Buffer.from(url.replace(/^data:image\/png;base64,/, ""), "base64"));
  const decode = ["filesrc", `location=${folder}/in.png`, "!", "pngdec", "!", "videoconvert"];
  const raw = ["video/x-raw,format=RGBA", "!", "filesink", `location=${folder}/out.rgba`];
  await desktop.run("gst-launch-1.0", "-q", ...decode, "!", ...raw);
  return [...(await readFile(`${folder}/out.rgba`))];
}

test("text goes onto the clipboard and another program's TIFF comes back as PNG", async ({ desktop, operator }) => {
  await operator.invoke("write_clipboard", { text: "hi" });
  expect(await xclip(desktop, "UTF8_STRING")).toBe("hi");
  expect(await operator.invoke("read_clipboard")).toEqual({ image: null, text: "hi" });

  const folder = await mkdtemp(`${tmpdir()}/velnor-e2e-`);
  await writeFile(`${folder}/in.tiff`, tiff4x4());
  desktop.launch("xclip", "-quiet", "-selection", "clipboard", "-t", "image/tiff", "-i", `${folder}/in.tiff`);
  await expect.poll(() => xclip(desktop, "TARGETS").catch(() => "")).toContain("image/tiff");
  const read = await operator.invoke<{ image: string | null; text: string | null }>("read_clipboard");
  expect(read.text).toBeNull();
  expect(read.image).toMatch(/^data:image\/png;base64,[A-Za-z0-9+/]+=*$/);
  const expected = [...Array(16).keys()].flatMap((i) => [16 * i, 255 - 16 * i, 7 * i, 255]);
  expect(await pixelsOf(desktop, read.image!)).toEqual(expected);
});
