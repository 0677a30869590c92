// The capture window's editor, used as a person would: with the pointer and the keyboard on the real window.

import { copyFileSync, readdirSync, readFileSync } from "node:fs";
import { dirname } from "node:path";
import type { Desktop } from "./support/desktop";
import { canUndo, frameBox, offsetOf, onScreen, pixels, press, sameAsNext, smoothDrag as drag } from "./support/editor";
import { expect, test } from "./support/fixtures";
import { putScreenshot } from "./support/library";
import type { Operator } from "./support/operator";
import { until } from "./support/wait";

interface Capture {
  id: string;
  path: string;
  fileName: string;
  revision: number;
}

/** A new canvas in the editor, with a stroke of the pen across its middle. */
async function drawOnNewCanvas(desktop: Desktop, operator: Operator) {
  expect(await operator.invoke("canvas_new")).toBeNull();
  const sheet = (await operator.invoke<{ captureId: string; placeholder: string }>("capture_window_state"))!;
  const window = await until("the canvas", () => desktop.findWindow(`Velnor Editor - ${sheet.placeholder}`));
  await operator.switchToPage("capture.html");
  await until("the tools", () => operator.page.evaluate(() => document.querySelector(".editor-tools") !== null));
  const [left, top, width, height] = await frameBox(operator);
  const at = (fx: number, fy: number) => onScreen(desktop, operator, window, left! + fx * width!, top! + fy * height!);
  await drag(desktop, await at(0.2, 0.5), await at(0.8, 0.5));
  // The stroke is in the drawing once it can be undone.
  await expect
    .poll(() =>
      operator.page.evaluate(() => !document.querySelector<HTMLButtonElement>('[aria-label="Undo"]')!.disabled),
    )
    .toBe(true);
  return { sheet, window };
}

/** A capture's edit as a save leaves it: its picture is published a moment before its record is written. */
const savedEdit = <Edit>(operator: Operator, captureId: string, saved: (edit: Edit) => boolean) =>
  until("the saved edit", async () => {
    const edit = await operator.invoke<Edit>("capture_edit_open", { captureId });
    return saved(edit) ? edit : null;
  });

/** Whether the editor asks what becomes of its changes, and its answer by the button's text. */
const asking = (operator: Operator) => operator.page.evaluate(() => document.querySelector("dialog[open]") !== null);
const answerWith = (operator: Operator, text: string) =>
  operator.page.evaluate(
    (label: string) =>
      [...document.querySelectorAll<HTMLButtonElement>("dialog button")].find((b) => b.textContent === label)!.click(),
    text,
  );

const captures = async (operator: Operator) =>
  (await operator.invoke<{ captures: Capture[] }>("captures_get_state")).captures;

async function firstDisplay(operator: Operator): Promise<string> {
  const { available } = await operator.invoke<{ available: { id: string }[] }>("list_capture_sources");
  return available.find((source) => source.id.startsWith("display:"))!.id;
}

/** The whole first display, taken as the operator takes a screenshot: the only capture of the library. */
async function screenshot(operator: Operator): Promise<Capture> {
  const display = await firstDisplay(operator);
  await operator.invoke("captures_begin_capture", {});
  await operator.invoke("captures_finish_capture", { source: display, region: { x: 0, y: 0, width: 1, height: 1 } });
  await expect.poll(async () => (await captures(operator)).length).toBe(1);
  return (await captures(operator))[0]!;
}

/** A capture open in the editor under a title, and where a point of the picture's frame, as fractions, is on screen. */
async function openInEditor(desktop: Desktop, operator: Operator, captureId: string, title: string) {
  await operator.invoke("capture_window_open", { item: { kind: "image", src: "", title, placeholder: "", captureId } });
  const window = await until("the editor", () => desktop.findWindow(`Velnor Editor - ${title}`));
  await operator.switchToPage("capture.html");
  await until("the tools", () => operator.page.evaluate(() => document.querySelector(".editor-tools") !== null));
  // Read anew each time: the frame moves as the bars around it change.
  const at = async (fx: number, fy: number) => {
    const [left, top, width, height] = await frameBox(operator);
    return onScreen(desktop, operator, window, left! + fx * width!, top! + fy * height!);
  };
  return { window, at };
}

const chip = (operator: Operator, text: string) =>
  operator.page.evaluate((label: string) => {
    const button = [...document.querySelectorAll<HTMLButtonElement>(".capture-chip")].find((b) =>
      b.textContent?.trim().startsWith(label),
    );
    button?.click();
    return button !== undefined;
  }, text);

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
  const shot = await screenshot(operator);
  const before = await pixels(desktop, shot.path);
  words.kill();

  const { window, at } = await openInEditor(desktop, operator, shot.id, "Desk");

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
  await drag(desktop, await at(0.3, 0.3), await at(0.5, 0.45));
  await expect
    .poll(() =>
      operator.page.evaluate(() => !document.querySelector<HTMLButtonElement>('[aria-label="Undo"]')!.disabled),
    )
    .toBe(true);
  // The pointer was on the screen: it is left out of the saved picture.
  expect(await chip(operator, "Pointer")).toBe(true);
  expect(await until("the pointer's switch", () => press(operator, "Draw the pointer"))).toBe(true);
  await expect.poll(() => operator.text(".editor-controls")).toContain("Pointer off");
  await desktop.screenshot(info.outputPath("editing.png"));

  // The captures panel tells of the save while it lasts, and then shows the capture as before.
  await operator.switchToPage("hud.html");
  await operator.page.evaluate((id: string) => {
    const seen: string[] = [];
    Object.assign(window, { seen });
    const line = () => document.querySelector(`[data-id="${id}"] .hud-meta`)?.textContent ?? "";
    const options = { subtree: true, childList: true, characterData: true };
    new MutationObserver(() => seen.push(line())).observe(document.body, options);
  }, shot.id);
  await operator.switchToPage("capture.html");
  await desktop.run("xdotool", "windowactivate", "--sync", window, "key", "ctrl+s");
  await expect.poll(async () => (await captures(operator))[0]!.revision).not.toBe(shot.revision);
  await operator.switchToPage("hud.html");
  const panel = () =>
    operator.page.evaluate(
      (id: string) => ({
        seen: (window as unknown as { seen: string[] }).seen,
        now: document.querySelector(`[data-id="${id}"] .hud-meta`)?.textContent ?? "",
      }),
      shot.id,
    );
  await expect.poll(async () => (await panel()).seen).toContain("Saving…");
  await expect.poll(async () => (await panel()).now).toMatch(/^\d/);
  // A picture has no length to show.
  expect((await panel()).now).not.toContain("·");
  await operator.switchToPage("capture.html");
  const saved = (await captures(operator))[0]!;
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
  const edit = await savedEdit<{ crop: { x: number; width: number } | null; cursor: { off: boolean } | null }>(
    operator,
    shot.id,
    ({ cursor }) => cursor?.off === true,
  );
  expect(edit.crop!.x).toBeCloseTo(0.2, 1);
  expect(edit.crop!.width).toBeCloseTo(0.5, 1);

  await desktop.run("xdotool", "key", "Escape");
  await expect.poll(() => desktop.findWindow("Velnor Editor - Desk")).toBeUndefined();
});

test("a picture on the clipboard is pasted onto a screenshot at its own size, selected, and saved with it", async ({
  desktop,
  host,
  operator,
}) => {
  const shot = await screenshot(operator);
  // Colour bars, 64 × 40, outside the library: green in the middle.
  const clip = await putScreenshot(desktop, `${host.dataDir}/elsewhere`, "clip");
  desktop.launch("xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", clip);
  const targets = () => desktop.run("xclip", "-selection", "clipboard", "-t", "TARGETS", "-o").catch(() => "");
  await expect.poll(targets).toContain("image/png");
  const { window } = await openInEditor(desktop, operator, shot.id, "Desk");
  const pressed = (name: string) =>
    operator.page.evaluate(
      (label: string) => document.querySelector(`[aria-label="${label}"]`)?.getAttribute("aria-pressed"),
      name,
    );
  expect(await pressed("Select")).toBe("false");

  await desktop.run("xdotool", "windowactivate", "--sync", window, "key", "ctrl+v");
  await expect.poll(() => pressed("Select")).toBe("true");
  expect(await canUndo(operator)).toBe(true);
  await desktop.screenshot(test.info().outputPath("pasted.png"));
  await desktop.run("xdotool", "windowactivate", "--sync", window, "key", "ctrl+s");
  await expect.poll(async () => (await captures(operator))[0]!.revision).not.toBe(shot.revision);

  const saved = await pixels(desktop, shot.path);
  const at = (x: number, y: number) => [...saved.rgb.subarray(offsetOf(saved, x, y), offsetOf(saved, x, y) + 3)];
  const [r = 0, g = 0, b = 0] = at(960, 540);
  expect(g).toBeGreaterThan(150);
  expect(r + b).toBeLessThan(80);
  // 64 pixels wide about the middle, as it was on the clipboard: the bars' white begins 32 to the left.
  expect(at(931, 530).every((part) => part > 150)).toBe(true);
  expect(at(924, 530).every((part) => part > 150)).toBe(false);
  expect(readdirSync(`${dirname(shot.path)}/assets`)).toEqual([expect.stringMatching(/^stamp-.*-01\.png$/)]);
});

test("a side of the crop is pulled by its handle and the other sides stay", async ({ desktop, operator }) => {
  const shot = await screenshot(operator);
  const { at } = await openInEditor(desktop, operator, shot.id, "Sides");
  await drag(desktop, await at(0.2, 0.2), await at(0.7, 0.7));
  const size = () => operator.page.evaluate(() => document.querySelector('[aria-label="Size"]')?.textContent ?? "");
  await expect.poll(size).toMatch(/^9\d\d × 5\d\d of 1920 × 1080$/);
  const tall = (await size()).split(" × ")[1];
  // The east handle sits on the middle of the right side; pulled further right, only the width grows.
  await drag(desktop, await at(0.7, 0.45), await at(0.85, 0.45));
  await expect.poll(size).toMatch(/^12\d\d × 5\d\d of 1920 × 1080$/);
  expect((await size()).split(" × ")[1]).toBe(tall);
});

test("a new canvas is drawn on and saved, and a close with changes asks first", async ({ desktop, operator }, info) => {
  // The pen is chosen on a canvas.
  const { sheet } = await drawOnNewCanvas(desktop, operator);
  // Titled before it was ever saved, it keeps the title when it is.
  await operator.fill(".capture-title", "Sketch");
  await until("the canvas's title", () => desktop.findWindow("Velnor Editor - Sketch"));

  // A close with a drawing asks; Cancel keeps the window.
  await desktop.run("xdotool", "key", "Escape");
  await until("the question", () => operator.page.evaluate(() => document.querySelector("dialog[open]") !== null));
  await desktop.screenshot(info.outputPath("asking.png"));
  await operator.page.evaluate(() =>
    [...document.querySelectorAll<HTMLButtonElement>("dialog button")].find((b) => b.textContent === "Save")!.click(),
  );
  await expect.poll(() => desktop.findWindow("Velnor Editor - Sketch")).toBeUndefined();

  const { captures } = await operator.invoke<{ captures: (Capture & { title: string })[] }>("captures_get_state");
  expect(captures.map(({ id, title }) => [id, title])).toEqual([[sheet.captureId, "Sketch"]]);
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

/** The size of a PNG file, from its header. */
const pngSize = (path: string) => {
  const header = readFileSync(path).subarray(16, 24);
  return [header.readUInt32BE(0), header.readUInt32BE(4)];
};

test("a code sheet's source is edited beside its picture and saved typeset again", async ({
  desktop,
  operator,
}, info) => {
  const display = await firstDisplay(operator);
  await operator.invoke("captures_begin_capture", {});
  // A small sheet stands for the one the crop page typesets.
  const sheet = await operator.page.evaluate(() => {
    const canvas = Object.assign(document.createElement("canvas"), { width: 120, height: 40 });
    const context = canvas.getContext("2d")!;
    context.fillStyle = "#161a22";
    context.fillRect(0, 0, 120, 40);
    return canvas.toDataURL("image/png");
  });
  const code = { text: "int x = 1;", lang: "plain", theme: "dark", filename: "", origin: "typed" };
  expect(await operator.invoke("captures_take_code", { source: display, scale: 1, code, sheet })).toBeNull();
  await expect.poll(async () => (await captures(operator)).length).toBe(1);
  const taken = (await captures(operator))[0]!;

  // The hand-off opens it for editing; opened again here, under a title of the test's own.
  await operator.invoke("capture_window_open", {
    item: { kind: "image", src: "", title: "Sheet", placeholder: "", captureId: taken.id },
  });
  await until("the editor", () => desktop.findWindow("Velnor Editor - Sheet"));
  await operator.switchToPage("capture.html");
  const source = () =>
    operator.page.evaluate(() => document.querySelector<HTMLTextAreaElement>(".code-panel textarea")?.value);
  await expect.poll(source).toBe("int x = 1;");
  const draftable = () =>
    operator.page.evaluate(
      () => !document.querySelector<HTMLButtonElement>('[aria-label="Keep draft and close"]')!.disabled,
    );
  expect(await draftable()).toBe(true);
  await operator.page.evaluate(() => {
    const area = document.querySelector<HTMLTextAreaElement>(".code-panel textarea")!;
    area.focus();
    area.setSelectionRange(area.value.length, area.value.length);
  });
  await desktop.run("xdotool", "key", "Return", "type", "return x;");
  await expect.poll(source).toBe("int x = 1;\nreturn x;");
  await operator.page.evaluate(() => {
    const name = document.querySelector<HTMLInputElement>(".code-filename")!;
    name.focus();
  });
  await desktop.run("xdotool", "type", "main.cpp");
  await expect.poll(() => operator.text(".code-lang")).toBe("cpp");
  // Typeset again on the page: a sheet of two lines under a bar with the file's name.
  const shown = () =>
    operator.page.evaluate(() => {
      const picture = document.querySelector<HTMLImageElement>(".editor-picture");
      return picture?.src.startsWith("data:image/png") && picture.complete ? picture.naturalHeight : 0;
    });
  await expect.poll(shown).toBe(120);
  await desktop.screenshot(info.outputPath("retypeset.png"));
  // A draft keeps no code, so only a save can keep this edit.
  expect(await draftable()).toBe(false);

  await desktop.run("xdotool", "key", "ctrl+s");
  await expect.poll(async () => (await captures(operator))[0]!.revision).not.toBe(taken.revision);
  const saved = (await captures(operator))[0]!;
  copyFileSync(saved.path, info.outputPath("sheet.png"));
  const [width, height] = pngSize(saved.path);
  expect(height).toBe(120);
  expect(width).toBeGreaterThanOrEqual(284);
  const edit = await savedEdit<{ width: number; height: number; code: { text: string } }>(
    operator,
    taken.id,
    ({ code }) => code.text.endsWith("return x;"),
  );
  expect(edit.code).toEqual({ ...code, text: "int x = 1;\nreturn x;", filename: "main.cpp", lang: "cpp" });
  expect([edit.width, edit.height]).toEqual([width, height]);
});

test("the captured pointer is drawn in another look and size, as the editor showed it", async ({
  desktop,
  operator,
}, info) => {
  await desktop.run("xdotool", "mousemove", "600", "400");
  const shot = await screenshot(operator);
  const red = ({ width, rgb }: { width: number; rgb: Buffer }) => {
    const stride = Math.ceil((width * 3) / 4) * 4;
    let count = 0;
    for (let y = 395; y < 480; y++) {
      for (let x = 595; x < 660; x++) {
        const [r, g, b] = rgb.subarray(y * stride + x * 3, y * stride + x * 3 + 3);
        if (r! > 200 && g! < 110 && b! < 110) count++;
      }
    }
    return count;
  };
  expect(red(await pixels(desktop, shot.path))).toBeLessThan(20);

  await operator.invoke("capture_window_open", {
    item: { kind: "image", src: "", title: "Pointer", placeholder: "", captureId: shot.id },
  });
  await until("the editor", () => desktop.findWindow("Velnor Editor - Pointer"));
  await operator.switchToPage("capture.html");
  await until("the tools", () => operator.page.evaluate(() => document.querySelector(".editor-tools") !== null));
  expect(await chip(operator, "Pointer")).toBe(true);
  const looks = await until("the pointer's looks", () =>
    operator.page.evaluate(() => {
      const found = [...document.querySelectorAll(".pointer-look")].map((look) => look.getAttribute("title"));
      return found.length ? found : null;
    }),
  );
  expect(looks).toEqual(expect.arrayContaining(["Black", "White", "Amber", "Red", "Green", "Blue"]));
  expect(looks).not.toContain("Arrowhead");
  await operator.page.evaluate(() => {
    document.querySelector<HTMLButtonElement>('.pointer-look[title="Red"]')!.click();
    const size = document.querySelector<HTMLInputElement>('.pointer-panel input[aria-label="Size"]')!;
    size.value = "3";
    size.dispatchEvent(new Event("input", { bubbles: true }));
  });
  // Shown where the host will draw it: its hot spot on the mark, three times the size.
  const box = await until("the red pointer", () =>
    operator.page.evaluate(() => {
      const picture = document.querySelector<HTMLImageElement>(".editor-pointer-picture");
      const frame = document.querySelector(".editor-frame")!.getBoundingClientRect();
      if (!picture?.complete || !picture.naturalWidth) return null;
      const box = picture.getBoundingClientRect();
      const scale = 1920 / frame.width;
      return [(box.x - frame.x) * scale, (box.y - frame.y) * scale, box.width * scale, box.height * scale];
    }),
  );
  const [x, y, w, h] = box as [number, number, number, number];
  expect([x <= 600 && 600 < x + 0.3 * w, y <= 400 && 400 < y + 0.3 * h]).toEqual([true, true]);
  expect(h).toBeGreaterThan(55);
  await desktop.screenshot(info.outputPath("pointer.png"));

  await desktop.run("xdotool", "key", "ctrl+s");
  await expect.poll(async () => (await captures(operator))[0]!.revision).not.toBe(shot.revision);
  const saved = (await captures(operator))[0]!;
  copyFileSync(saved.path, info.outputPath("saved.png"));
  expect(red(await pixels(desktop, saved.path))).toBeGreaterThan(500);
  const edit = await savedEdit<{ cursor: { texture: string } }>(
    operator,
    shot.id,
    ({ cursor }) => cursor.texture === "red",
  );
  expect(edit.cursor).toMatchObject({ at: [600, 400], off: false, texture: "red", size: 3, opacity: 1 });
});

test("Quit from the menu while the editor has the keyboard asks about the edit first, then quits", async ({
  desktop,
  host,
  operator,
}, info) => {
  const { sheet, window } = await drawOnNewCanvas(desktop, operator);
  const asked = () => asking(operator);
  const answer = (text: string) => answerWith(operator, text);

  // Called off: the program and its edit stay.
  await desktop.run("xdotool", "windowactivate", "--sync", window, "key", "ctrl+q");
  await until("the question", asked);
  await desktop.screenshot(info.outputPath("quitting.png"));
  await answer("Cancel");
  await expect.poll(asked).toBe(false);
  expect(host.ended).toBe(false);
  expect(await desktop.findWindow(`Velnor Editor - ${sheet.placeholder}`)).toBe(window);

  // Let go: the program ends, as Quit asked.
  await desktop.run("xdotool", "windowactivate", "--sync", window, "key", "ctrl+q");
  await until("the question again", asked);
  answer("Discard").catch(() => {}); // The page may be gone before it answers.
  expect(await host.exited).toBe(0);
});

test("another capture opened over an edit that isn't saved asks first, and Cancel keeps the edit", async ({
  desktop,
  host,
  operator,
}) => {
  await putScreenshot(desktop, host.dataDir, "shot", { width: 320, height: 200 });
  const { sheet } = await drawOnNewCanvas(desktop, operator);
  const src = "velnor-media://files/shot/shot.png";
  const other = { kind: "image", src, title: "Other", placeholder: "", captureId: "shot" };
  const asked = () => asking(operator);
  const answer = (text: string) => answerWith(operator, text);
  const state = async () => (await operator.invoke<{ captureId: string }>("capture_window_state"))?.captureId;

  await operator.invoke("capture_window_open", { item: other });
  await until("the question", asked);
  await answer("Cancel");
  // The canvas stays, in the page and for the host.
  await expect.poll(state).toBe(sheet.captureId);
  await until("the canvas's title again", () => desktop.findWindow(`Velnor Editor - ${sheet.placeholder}`));
  expect(await operator.page.evaluate(() => document.querySelector("main")?.dataset.capture)).toBe(sheet.captureId);

  await operator.invoke("capture_window_open", { item: other });
  await until("the question again", asked);
  await answer("Discard");
  await until("the other capture", () => desktop.findWindow("Velnor Editor - Other"));
  await expect.poll(() => operator.page.evaluate(() => document.querySelector("main")?.dataset.capture)).toBe("shot");
  expect(await state()).toBe("shot");
});
