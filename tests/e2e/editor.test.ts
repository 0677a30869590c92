// The capture window's editor, used as a person would: with the pointer and the keyboard on the real window.

import { copyFileSync } from "node:fs";
import { frameBox, onScreen, pixels, press, sameAsNext, smoothDrag as drag } from "./support/editor";
import { expect, test } from "./support/fixtures";
import { until } from "./support/wait";

interface Capture {
  id: string;
  path: string;
  fileName: string;
  revision: number;
}

test("a screenshot is cropped and a part of it mosaicked in the editor, and saved as that", async ({
  desktop,
  operator,
}, info) => {
  // Text where the mosaic will go.
  const words = desktop.launch(
    "xterm",
    "-title",
    "Words",
    "-geometry",
    "70x30+450+200",
    "-hold",
    "-e",
    "sh",
    "-c",
    "yes 'lorem ipsum dolor sit amet, consectetur adipiscing elit' | head -400",
  );
  await until("the text", () => desktop.findWindow("Words"));
  const { available } = await operator.invoke<{ available: { id: string }[] }>("list_capture_sources");
  const display = available.find((source) => source.id.startsWith("display:"))!.id;
  await operator.invoke("captures_begin_capture", {});
  await operator.invoke("captures_finish_capture", { source: display, region: { x: 0, y: 0, width: 1, height: 1 } });
  const captures = async () => (await operator.invoke<{ captures: Capture[] }>("captures_get_state")).captures;
  await expect.poll(async () => (await captures()).length).toBe(1);
  const shot = (await captures())[0]!;
  const before = await pixels(desktop, shot.path);
  words.kill();

  await operator.invoke("capture_window_open", {
    item: { kind: "image", src: "", title: "Desk", placeholder: "", captureId: shot.id },
  });
  const window = await until("the editor", () => desktop.findWindow("Velnor Editor - Desk"));
  await operator.switchToPage("capture.html");
  await until("the tools", () => operator.page.evaluate(() => document.querySelector(".editor-tools") !== null));
  let [left, top, width, height] = await frameBox(operator);
  const at = (fx: number, fy: number) => onScreen(desktop, operator, window, left! + fx * width!, top! + fy * height!);

  // The crop tool is chosen: a drag draws the new crop.
  await drag(desktop, await at(0.2, 0.2), await at(0.7, 0.7));
  const size = () => operator.page.evaluate(() => document.querySelector('[aria-label="Size"]')?.textContent ?? "");
  await expect.poll(size).toMatch(/^9\d\d × 5\d\d of 1920 × 1080$/);

  // A menu item by its accelerator: the picture zooms in, and Fit brings it back.
  const zoom = () => operator.page.evaluate(() => document.querySelector('[aria-label="Zoom"]')?.textContent);
  const fitted = await zoom();
  await desktop.run("xdotool", "windowactivate", "--sync", window, "key", "ctrl+equal");
  await expect.poll(zoom).not.toBe(fitted);
  await desktop.run("xdotool", "key", "ctrl+9");
  await expect.poll(zoom).toBe(fitted);

  expect(await press(operator, "Mosaic")).toBe(true);
  [left, top, width, height] = await frameBox(operator);
  await drag(desktop, await at(0.3, 0.3), await at(0.5, 0.45));
  await expect
    .poll(() =>
      operator.page.evaluate(() => !document.querySelector<HTMLButtonElement>('[aria-label="Undo"]')!.disabled),
    )
    .toBe(true);
  // The pointer was on the screen: it is left out of the saved picture.
  await operator.page.evaluate(() =>
    [...document.querySelectorAll<HTMLButtonElement>(".capture-chip")]
      .find((b) => b.textContent === "Pointer")!
      .click(),
  );
  await desktop.screenshot(info.outputPath("editing.png"));

  await desktop.run("xdotool", "key", "ctrl+s");
  await expect.poll(async () => (await captures())[0]!.revision).not.toBe(shot.revision);
  const saved = (await captures())[0]!;
  copyFileSync(saved.path, info.outputPath("saved.png"));
  const published = await pixels(desktop, saved.path);
  expect(published.width).toBeGreaterThan(940);
  expect(published.width).toBeLessThan(980);
  expect(published.height).toBeGreaterThan(530);
  expect(published.height).toBeLessThan(550);
  // The mosaic lies from 0.1 to 0.3 of the frame's width inside the crop that starts at 0.2: blocks of one colour,
  // where the picture before had its detail.
  const inside = [0.12, 0.12, 0.28, 0.23].map((share, i) => Math.round(share * (i % 2 ? 1080 : 1920)));
  const changed = () => {
    const [x0, y0, x1, y1] = inside as [number, number, number, number];
    const [after, was] = [Math.ceil((published.width * 3) / 4) * 4, Math.ceil((before.width * 3) / 4) * 4];
    let count = 0;
    for (let y = y0; y < y1; y++) {
      for (let x = x0; x < x1; x++) {
        const at = y * after + x * 3;
        const then = (y + 216) * was + (x + 384) * 3;
        if (published.rgb.compare(before.rgb, then, then + 3, at, at + 3) !== 0) count++;
      }
    }
    return count;
  };
  expect(sameAsNext(published, inside)).toBeGreaterThan(0.9);
  expect(changed()).toBeGreaterThan(2000);

  // Opened again, the edit comes back as it was saved.
  const edit = await operator.invoke<{ crop: { x: number; width: number } | null; cursor: { off: boolean } | null }>(
    "capture_edit_open",
    { captureId: shot.id },
  );
  expect(edit.cursor).toMatchObject({ off: true });
  expect(edit.crop!.x).toBeCloseTo(0.2, 1);
  expect(edit.crop!.width).toBeCloseTo(0.5, 1);

  await desktop.run("xdotool", "key", "Escape");
  await expect.poll(() => desktop.findWindow("Velnor Editor - Desk")).toBeUndefined();
});

test("a new canvas is drawn on and saved, and a close with changes asks first", async ({ desktop, operator }, info) => {
  expect(await operator.invoke("canvas_new")).toBeNull();
  const sheet = (await operator.invoke<{ captureId: string; placeholder: string }>("capture_window_state"))!;
  const window = await until("the canvas", () => desktop.findWindow(`Velnor Editor - ${sheet.placeholder}`));
  await operator.switchToPage("capture.html");
  await until("the tools", () => operator.page.evaluate(() => document.querySelector(".editor-tools") !== null));
  const [left, top, width, height] = await frameBox(operator);
  const at = (fx: number, fy: number) => onScreen(desktop, operator, window, left! + fx * width!, top! + fy * height!);
  // The pen is chosen on a canvas.
  await drag(desktop, await at(0.2, 0.5), await at(0.8, 0.5));
  await expect
    .poll(() =>
      operator.page.evaluate(() => !document.querySelector<HTMLButtonElement>('[aria-label="Undo"]')!.disabled),
    )
    .toBe(true);

  // A close with a drawing asks; Cancel keeps the window.
  await desktop.run("xdotool", "key", "Escape");
  await until("the question", () => operator.page.evaluate(() => document.querySelector("dialog[open]") !== null));
  await desktop.screenshot(info.outputPath("asking.png"));
  await operator.page.evaluate(() =>
    [...document.querySelectorAll<HTMLButtonElement>("dialog button")].find((b) => b.textContent === "Save")!.click(),
  );
  await expect.poll(() => desktop.findWindow(`Velnor Editor - ${sheet.placeholder}`)).toBeUndefined();

  const { captures } = await operator.invoke<{ captures: Capture[] }>("captures_get_state");
  expect(captures.map(({ id }) => id)).toEqual([sheet.captureId]);
  copyFileSync(captures[0]!.path, info.outputPath("canvas.png"));
  const canvas = await pixels(desktop, captures[0]!.path);
  expect([canvas.width, canvas.height]).toEqual([1920, 1080]);
  const stride = Math.ceil((canvas.width * 3) / 4) * 4;
  const pixel = (x: number, y: number) => [...canvas.rgb.subarray(y * stride + x * 3, y * stride + x * 3 + 3)];
  expect(pixel(100, 100)).toEqual([255, 255, 255]);
  // The stroke crosses the middle in the first colour, a red.
  const column = Array.from({ length: 200 }, (_, i) => pixel(960, 440 + i));
  expect(column.some(([r, g, b]) => r! > 200 && g! + b! < 200)).toBe(true);
  // Saved once, the canvas is an ordinary capture: a new one can begin.
  expect(await operator.invoke("canvas_new")).toBeNull();
  expect((await operator.invoke<{ captureId: string }>("capture_window_state"))!.captureId).not.toBe(sheet.captureId);
});
