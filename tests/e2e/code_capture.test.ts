// The crop page's code mode, as the host serves it: the text read off a frozen display, an element's whole text, and a
// typeset sheet stored as a capture that keeps its source.

import { readFile } from "node:fs/promises";
import { ROOT } from "./support/desktop";
import { expect, test } from "./support/fixtures";
import type { Host } from "./support/host";
import type { Operator } from "./support/operator";
import { until } from "./support/wait";

const SAMPLE = `${ROOT}build/release/bin/ax_sample_app`;
const CROP = "^Select capture$";

interface TextBox {
  id: string;
  text: string;
  rect: number[];
  truncated?: boolean;
}

interface Capture {
  id: string;
  dir: string;
}

async function cropWindowsShown(host: Host): Promise<number> {
  const found = await host.desktop.run("xdotool", "search", "--onlyvisible", "--name", CROP).catch(() => "");
  return found.split("\n").filter(Boolean).length;
}

async function firstDisplay(operator: Operator): Promise<string> {
  const { available } = await operator.invoke<{ available: { id: string }[] }>("list_capture_sources");
  return available.map(({ id }) => id).find((id) => id.startsWith("display:"))!;
}

/** Opens the crop windows and points the driver at the first one's page, which then keeps the host's events. */
async function openCrop(host: Host, operator: Operator): Promise<void> {
  await operator.switchToPage("index.html");
  expect(await operator.invoke("captures_begin_capture", {})).toBeNull();
  await expect.poll(() => cropWindowsShown(host)).toBe(1);
  await operator.switchToPage("crop.html");
  await operator.page.evaluate(() => {
    window.unheard = [];
    window.addEventListener("velnor-event", ({ detail }) => window.unheard.push(detail));
  });
}

/** A small typeset sheet, drawn by the page's own canvas. */
function sheetUrl(operator: Operator, type: string): Promise<string> {
  return operator.page.evaluate((mime: string) => {
    const canvas = document.createElement("canvas");
    canvas.width = 120;
    canvas.height = 40;
    const context = canvas.getContext("2d")!;
    context.fillStyle = "#1e1e2e";
    context.fillRect(0, 0, 120, 40);
    context.fillStyle = "#cdd6f4";
    context.fillText("int x = 1;", 8, 24);
    return canvas.toDataURL(mime);
  }, type);
}

async function rejection(promise: Promise<unknown>): Promise<string> {
  return promise.then(
    () => "(succeeded)",
    (error: Error) => error.message,
  );
}

test("the crop page gets the frozen display's text, an element's whole text, and keeps its typeset sheet", async ({
  desktop,
  host,
  operator,
}) => {
  desktop.launch(SAMPLE, "Main,100,100");
  await until("the sample's window", () => desktop.findWindow("Main"));
  const display = await firstDisplay(operator);

  // A screenshot first, whose windows pass names the editor of the sample, whose value is cut.
  await openCrop(host, operator);
  expect(await operator.invoke("captures_finish_capture", { source: display })).toBeNull();
  await operator.switchToPage("index.html");
  const [shot] = await operator.invoke<Capture[]>("captures_list");
  interface Node {
    id: string;
    value?: string;
    valueLen?: number;
    children?: Node[];
  }
  const record = `${host.dataDir}/captures/.sources/${shot!.id}.edit.json`;
  const windows = await until("the screenshot's windows", async () => {
    const read = await readFile(record, "utf8").catch(() => "{}");
    return (JSON.parse(read) as { ax?: { windows: { id: string; title?: string; root: Node }[] } }).ax?.windows;
  });
  const cut = (node: Node): Node | undefined => (node.valueLen ? node : node.children?.map(cut).find(Boolean));
  const main = windows.find(({ title }) => title === "Main")!;
  const editorId = `${main.id}#${cut(main.root)!.id}`;

  await openCrop(host, operator);
  expect(await operator.invoke("captures_crop_read_text", { source: display })).toBeNull();
  const boxes = await until("the recognised text", () =>
    operator.page.evaluate(
      () => window.unheard.find(({ name }) => name === "crop:text")?.payload as TextBox[] | undefined,
    ),
  );
  expect(boxes.map(({ id }) => id)).toEqual(boxes.map((_, index) => `t${index + 1}`));
  const first = boxes.find(({ text }) => text === "Line 0000");
  expect(first, JSON.stringify(boxes.map(({ text }) => text))).toBeDefined();
  const [x, y, width, height] = first!.rect;
  // The editor's first line, in fractions of the 1920 × 1080 display.
  expect(x! * 1920).toBeGreaterThan(100);
  expect(x! * 1920).toBeLessThan(300);
  expect(y! * 1080).toBeGreaterThan(100);
  expect(width! * 1920).toBeGreaterThan(40);
  expect(height! * 1080).toBeGreaterThan(5);
  expect(boxes.every((box) => box.truncated === undefined)).toBe(true);
  await desktop.screenshot(test.info().outputPath("code-crop.png"));

  const [whole, line] = await operator.invoke<(string | null)[]>("captures_code_node_text", {
    ids: [editorId, first!.id],
  });
  expect(whole).toMatch(/^Line 0000\n/);
  expect(whole).toMatch(/Line 0099\n$/);
  expect(line).toBeNull();
  expect(await operator.invoke("captures_code_node_text", { ids: [`${main.id}#9/9/9/9`] })).toEqual([null]);

  // The sheet ends the capture, is stored as it came with its source beside it, and is opened for editing.
  await operator.switchToPage("hud.html");
  await operator.page.evaluate(() => {
    window.unheard = [];
    window.addEventListener("velnor-event", ({ detail }) => window.unheard.push(detail));
  });
  await operator.switchToPage("crop.html");
  const sheet = await sheetUrl(operator, "image/png");
  const code = { text: "int x = 1;", lang: "cpp", theme: "mocha", origin: "selection" };
  expect(await operator.invoke("captures_take_code", { source: display, scale: 2, code, sheet })).toBeNull();
  await expect.poll(() => cropWindowsShown(host)).toBe(0);
  await operator.switchToPage("index.html");
  const [taken] = await operator.invoke<Capture[]>("captures_list");
  expect(taken!.id).not.toBe(shot!.id);
  const sidecar = JSON.parse(await readFile(`${taken!.dir}/${taken!.id}.annot.json`, "utf8"));
  expect(sidecar.code).toEqual({ ...code, filename: "" });
  expect(sidecar.frame).toEqual({ size_px: [120, 40], scale: 2, origin: "top-left" });
  const stored = await readFile(`${taken!.dir}/${taken!.id}.png`);
  expect(stored.equals(Buffer.from(sheet.split(",")[1]!, "base64"))).toBe(true);
  expect(await rejection(operator.invoke("capture_ocr", { captureId: taken!.id }))).toBe(
    `capture ${taken!.id} was typeset — its text is the code block, read exactly`,
  );
  await operator.switchToPage("hud.html");
  const announced = await until("the hand-off", () =>
    operator.page.evaluate(() => window.unheard.find(({ name }) => name === "captures:capture")?.payload),
  );
  expect(announced).toEqual({ captureId: taken!.id, region: null, edit: true });
});

test("a sheet that is not a PNG closes the crop windows all the same, and one after a cancel is dropped", async ({
  host,
  operator,
}) => {
  const display = await firstDisplay(operator);
  const code = ["x", "plain", "dark"];
  await openCrop(host, operator);
  const jpeg = await sheetUrl(operator, "image/jpeg");
  expect(jpeg).toMatch(/^data:image\/jpeg;base64,/);
  expect(await rejection(operator.invoke("captures_take_code", { source: display, scale: 1, code, sheet: jpeg }))).toBe(
    "the code sheet did not arrive as a PNG data URL",
  );
  await expect.poll(() => cropWindowsShown(host)).toBe(0);

  await openCrop(host, operator);
  const empty = "data:image/png;base64,";
  expect(
    await rejection(operator.invoke("captures_take_code", { source: display, scale: 1, code, sheet: empty })),
  ).toBe("the rendered code sheet is not a readable PNG");
  await expect.poll(() => cropWindowsShown(host)).toBe(0);

  await openCrop(host, operator);
  const sheet = await sheetUrl(operator, "image/png");
  await operator.invoke("captures_cancel_capture");
  await expect.poll(() => cropWindowsShown(host)).toBe(0);
  expect(await operator.invoke("captures_take_code", { source: display, scale: 1, code, sheet })).toBeNull();
  await operator.switchToPage("index.html");
  expect(await operator.invoke("captures_list")).toEqual([]);
  expect(
    await rejection(operator.invoke("captures_take_code", { source: display, scale: 1, code: null, sheet })),
  ).toMatch(/^invalid args `code`/);
});
