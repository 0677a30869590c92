// Scrolling captures: an area of a display scrolled through by the host or the operator and stored as one tall picture.

import { spawn, type ChildProcess } from "node:child_process";
import { readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { createInterface } from "node:readline";
import { findNode } from "./support/accessibility";
import { showPage, stickyPage } from "./support/browser";
import { editRecord } from "./support/editor";
import { ROOT, terminate, type Desktop } from "./support/desktop";
import { expect, test } from "./support/fixtures";
import type { Operator } from "./support/operator";
import { until } from "./support/wait";
import type { ScrollingProgress as Progress } from "../../web/pages/controls-hud/state";

const SCREEN = { width: 1920, height: 1080 };
const OUTLINE = "Velnor Scrolling Capture";

interface Listed {
  captures: { id: string; path: string }[];
}

/** The tall page of long_page.cpp, and where its content has been scrolled to. */
class LongPage {
  offsets: number[] = [0];

  private constructor(
    private readonly process: ChildProcess,
    readonly expected: string,
  ) {}

  /** With `rows` rows between the header and the footer, 2400 unless given. */
  static async show(desktop: Desktop, [x, y, width, height]: number[], rows?: number): Promise<LongPage> {
    const expected = `${tmpdir()}/velnor-long-page-${process.pid}-${Date.now()}.png`;
    const args = [x, y, width, height, expected, ...(rows === undefined ? [] : [rows])];
    const child = spawn(`${ROOT}build/release/bin/long_page`, args.map(String), {
      env: desktop.env,
    });
    const lines = createInterface(child.stdout!);
    const page = new LongPage(child, expected);
    await new Promise<void>((shown, failed) => {
      lines.on("line", (line) => {
        if (line.startsWith("offset ")) page.offsets.push(Number(line.slice(7)));
        else shown();
      });
      child.on("exit", () => failed(new Error("the page did not appear")));
    });
    return page;
  }

  get offset(): number {
    return this.offsets.at(-1)!;
  }

  async close(): Promise<void> {
    await terminate(this.process);
    await rm(this.expected, { force: true });
  }
}

/** The first display's source id. */
async function firstDisplay(operator: Operator): Promise<string> {
  const { available } = await operator.invoke<{ available: { id: string }[] }>("list_capture_sources");
  return available.find(({ id }) => id.startsWith("display:"))!.id;
}

/** The area of the screen as the crop page gives it: fractions of the display. */
function region([x, y, width, height]: [number, number, number, number]) {
  return { x: x / SCREEN.width, y: y / SCREEN.height, width: width / SCREEN.width, height: height / SCREEN.height };
}

/** Opens the crop windows, and finishes with a scrolling request without waiting for the run, which may be long. */
async function startScrolling(operator: Operator, args: object): Promise<void> {
  const source = await firstDisplay(operator);
  await operator.invoke("captures_begin_capture", {});
  await until("the pending capture", () => operator.invoke("captures_pending_capture", { source }));
  await operator.page.evaluate(
    (json: string) => {
      const done = window as unknown as { scrollDone?: { ok: boolean; text: string } };
      delete done.scrollDone;
      void window.velnor.invoke("captures_finish_capture", json).then(
        (text) => (done.scrollDone = { ok: true, text }),
        (text: string) => (done.scrollDone = { ok: false, text }),
      );
    },
    JSON.stringify({ source, ...args }),
  );
}

/** The finish's answer, once the run is over and its capture stored. */
async function scrollingDone(operator: Operator): Promise<unknown> {
  const read = () => (window as unknown as { scrollDone?: { ok: boolean; text: string } }).scrollDone ?? null;
  const { ok, text } = await until("the scrolling capture to end", () => operator.page.evaluate(read), {
    patienceMs: 120_000,
  });
  if (!ok) throw new Error(text);
  return JSON.parse(text);
}

async function progress(operator: Operator): Promise<Progress | null> {
  return (await operator.invoke<{ scrolling: Progress | null }>("controls_hud_get_state")).scrolling;
}

/** From now on, the controls panel keeps every state that it is sent. */
async function recordPanel(operator: Operator): Promise<void> {
  await operator.switchToPage("controls-hud.html");
  await operator.page.evaluate(() => {
    const seen = window as unknown as { panelStates?: unknown[] };
    seen.panelStates = [];
    window.addEventListener("velnor-event", ({ detail }) => {
      if (detail.name === "controls-hud:state") seen.panelStates!.push(detail.payload);
    });
  });
  await operator.switchToPage("index.html");
}

/** The progress of every state that the controls panel was sent since `recordPanel`. */
async function panelProgress(operator: Operator): Promise<(Progress | null)[]> {
  await operator.switchToPage("controls-hud.html");
  const states = await operator.page.evaluate(
    () => (window as unknown as { panelStates: { scrolling: Progress | null }[] }).panelStates,
  );
  await operator.switchToPage("index.html");
  return states.map(({ scrolling }) => scrolling);
}

async function storedCapture(operator: Operator): Promise<Buffer> {
  const { captures } = await until("the stored capture", async () => {
    const listed = await operator.invoke<Listed>("captures_get_state");
    return listed.captures.length > 0 && listed;
  });
  return readFile(captures[0]!.path);
}

/** Width and height from a PNG's header. */
function pngSize(bytes: Buffer): number[] {
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

async function pointer(desktop: Desktop): Promise<string> {
  const location = await desktop.run("xdotool", "getmouselocation");
  return location.split(" ").slice(0, 2).join(" ");
}

test.describe("on a page that the host scrolls with the wheel", () => {
  const bounds: [number, number, number, number] = [400, 200, 600, 700];
  let page: LongPage;
  test.beforeEach(async ({ desktop }) => {
    page = await LongPage.show(desktop, bounds);
  });
  test.afterEach(async () => page.close());

  test("the whole page is stored once, between its header and footer, and the page and pointer are put back", async ({
    desktop,
    host,
    operator,
  }) => {
    await desktop.run("xdotool", "mousemove", "30", "40");
    await startScrolling(operator, { region: region(bounds), scroll: { method: "auto" } });

    // The outline stands around the area while the run goes on, and the controls panel shows its progress.
    await until("the outline", () => desktop.findWindow(OUTLINE));
    const running = await until("the progress", () => progress(operator));
    expect(running).toMatchObject({ method: "auto", area: null, maxTiles: 40, position: null, hint: null });
    expect(await operator.invoke("overlay_scroll_guide")).toMatchObject({ covered: null, go: null });
    await until("the page to scroll", () => page.offset > 0);

    expect(await scrollingDone(operator)).toBeNull();
    const stored = await storedCapture(operator);
    expect(pngSize(stored)).toEqual([600, 60 + 2400 + 40]);
    // Byte for byte: nothing of the outline or the panel, and every row once, in order.
    expect(stored.equals(await readFile(page.expected))).toBe(true);
    expect(host.log).toMatch(/scroll shot \(Auto\): 600x2500 from \d+ tile\(s\) in [\d.]+s, ended End/);

    await until("the page back at its top", () => page.offset === 0);
    expect(await pointer(desktop)).toBe("x:30 y:40");
    expect(await progress(operator)).toBeNull();
    expect(await operator.invoke("overlay_scroll_guide")).toBeNull();
    await until("the outline to go", async () => !(await desktop.findWindow(OUTLINE)));
  });

  test("the panel's stop button ends the run at its next round, and what it had is stored", async ({
    desktop,
    host,
    operator,
  }) => {
    // Long enough that a quick run doesn't reach its end before the panel is looked at and stopped.
    const rows = 12_000;
    await page.close();
    page = await LongPage.show(desktop, bounds, rows);
    await startScrolling(operator, { region: region(bounds), scroll: { method: "auto" } });
    await until("two frames", async () => ((await progress(operator))?.tiles ?? 0) >= 2);
    await until("the controls panel", () => desktop.findWindow("Velnor Controls"));
    await recordPanel(operator);
    // The bar is drawn at the top of the display, in the middle.
    await expect
      .poll(async () => (await desktop.rootPixel([960, 20])).reduce((sum, part) => sum + part))
      .toBeLessThan(200);
    await desktop.screenshot(test.info().outputPath("scrolling.png"));
    await operator.switchToPage("controls-hud.html");
    await operator.click("Stop", "Scrolling capture");
    await operator.switchToPage("index.html");

    expect(await scrollingDone(operator)).toBeNull();
    expect(host.log).toMatch(/scroll shot \(Auto\): 600x\d+ from \d+ tile\(s\) in [\d.]+s, ended Cancelled/);
    const seen = await panelProgress(operator);
    expect(seen).toContainEqual(expect.objectContaining({ method: "auto", stopping: true, hint: null }));
    // The finish pushes the panel once the run is over, and it lets the progress go.
    await expect.poll(async () => (await panelProgress(operator)).at(-1)).toBeNull();
    const [width, height] = pngSize(await storedCapture(operator));
    expect(width).toBe(600);
    expect(height).toBeGreaterThan(700);
    expect(height).toBeLessThan(60 + rows + 40);
    await until("the page back at its top", () => page.offset === 0);
  });

  test("an operator who scrolls is guided back and forth; a second run is refused; stopping keeps the rest", async ({
    desktop,
    host,
    operator,
  }) => {
    // Each move is one click: a place passed through on a loaded machine may be held long enough to be pushed. Buttons
    // 8 and 9 jump a long way at once.
    const wheel = (button: "4" | "5" | "8" | "9", clicks = 1) =>
      desktop.run("xdotool", "mousemove", "700", "550", "click", "--repeat", String(clicks), "--delay", "30", button);
    const guide = () =>
      operator.invoke<{ go: string | null; covered: number | null; coveredFrom: string }>("overlay_scroll_guide");
    await startScrolling(operator, { region: region(bounds), scroll: { method: "manual" } });
    expect(await until("the progress", () => progress(operator))).toMatchObject({
      method: "manual",
      maxTiles: 200,
      hint: "scroll",
    });
    expect(await guide()).toMatchObject({ covered: 100, go: "down" });

    await wheel("5");
    await until("the held frame", async () => (await progress(operator))?.tiles === 2);
    await wheel("4", 6);
    await until("the advice to scroll down again", async () => (await progress(operator))?.hint === "tooFarBack");
    expect(await guide()).toMatchObject({ go: "down", coveredFrom: "bottom" });
    await expect
      .poll(async () => (await desktop.rootPixel([960, 20])).reduce((sum, part) => sum + part))
      .toBeLessThan(200);
    await desktop.screenshot(test.info().outputPath("scroll-down-again.png"));
    await wheel("9");
    await until("the advice to go back", async () => (await progress(operator))?.hint === "tooFar");
    expect(await guide()).toMatchObject({ go: "up", covered: null });
    await wheel("8");
    await until("the advice to scroll down again", async () => (await progress(operator))?.hint === "tooFarBack");
    await wheel("5");
    await until("the advice to scroll on", async () => (await progress(operator))?.hint === "scroll");

    // Another opening, while this one runs: its windows are left out of the watched picture.
    const source = await firstDisplay(operator);
    await operator.invoke("captures_begin_capture", {});
    await until("the pending capture", () => operator.invoke("captures_pending_capture", { source }));
    expect(
      await operator.invoke("captures_finish_capture", { source, region: region(bounds), scroll: ["auto", null] }),
    ).toBeNull();
    expect(host.log).toContain("scroll shot: a scrolling capture is already running; saving the visible area instead");
    expect(await progress(operator)).toMatchObject({ method: "manual", tiles: 2, stopping: false });

    await recordPanel(operator);
    expect(await operator.invoke("captures_stop_scrolling_capture")).toBeNull();
    expect(await scrollingDone(operator)).toBeNull();
    expect(await panelProgress(operator)).toContainEqual(
      expect.objectContaining({ method: "manual", stopping: true, hint: null }),
    );
    expect(host.log).toMatch(/scroll shot \(Manual\): 600x737 from 2 tile\(s\) in [\d.]+s, ended Cancelled/);
    const { captures } = await operator.invoke<Listed>("captures_get_state");
    const heights = await Promise.all(captures.map(async ({ path }) => pngSize(await readFile(path))[1]));
    expect(heights.sort()).toEqual([700, 737]);
  });
});

test("what can't be scrolled stores the visible area and says why", async ({ host, operator }) => {
  const source = await firstDisplay(operator);
  const cases: [object, string][] = [
    [
      { region: { x: 0.1, y: 0.1, width: 0.5, height: 0.5 }, scroll: { method: "ax" } },
      "scroll shot: that area has no node in the tree to scroll; saving the visible area instead",
    ],
    [
      { region: { x: 0.1, y: 0.1, width: 0.5, height: 31 / SCREEN.height }, scroll: { method: "manual" } },
      "scroll shot: the picked area is too small to scroll; saving the visible area instead",
    ],
  ];
  for (const [index, [args, line]] of cases.entries()) {
    await operator.invoke("captures_begin_capture", {});
    await until("the pending capture", () => operator.invoke("captures_pending_capture", { source }));
    expect(await operator.invoke("captures_finish_capture", { source, ...args })).toBeNull();
    expect(host.log).toContain(line);
    const { captures } = await operator.invoke<Listed>("captures_get_state");
    expect(captures).toHaveLength(index + 1);
  }
  const { captures } = await operator.invoke<Listed>("captures_get_state");
  const sizes = await Promise.all(captures.map(async ({ path }) => pngSize(await readFile(path))));
  expect(sizes).toContainEqual([960, 540]);
  expect(sizes).toContainEqual([960, 31]);

  // A request that isn't one is refused before anything is done, and the capture stays open.
  await operator.invoke("captures_begin_capture", {});
  await until("the pending capture", () => operator.invoke("captures_pending_capture", { source }));
  await expect(operator.invoke("captures_finish_capture", { source, scroll: { method: "sideways" } })).rejects.toThrow(
    /unknown variant `sideways`/,
  );
  expect(await operator.invoke("captures_pending_capture", { source })).not.toBeNull();
  await operator.invoke("captures_cancel_capture");
});

interface UiNode {
  id: string;
  role: string;
  bbox: [number, number, number, number];
  children?: UiNode[];
}

test("a text view is scrolled by its scroll bar to the end, read once in order, and its bar put back", async ({
  desktop,
  host,
  operator,
}) => {
  const app = spawn(`${ROOT}build/release/bin/ax_sample_app`, ["Main,100,100,prose"], { env: desktop.env });
  const reports: string[] = [];
  createInterface(app.stdout!).on("line", (line) => reports.push(line));
  try {
    const window = await until("the sample", () => desktop.findWindow("Main"));
    const source = await firstDisplay(operator);

    // A plain capture first, for the elements that the crop page offers: its edit record gets them.
    await operator.invoke("captures_begin_capture", {});
    await until("the pending capture", () => operator.invoke("captures_pending_capture", { source }));
    await operator.invoke("captures_finish_capture", { source });
    type Record = { ax?: { windows: { id: string; root: UiNode }[] } };
    const { ax } = await editRecord<Record>(host, (record) => record.ax !== undefined && record.ax !== null);
    const sample = ax!.windows.find(({ id }) => id === `window:${window}`)!;
    const pane = findNode(sample.root, (node) => node.role === "AXScrollArea")!;
    const [x, y, width, height] = pane.bbox;

    // The panel exists before the run, so that it hears every state of it.
    await operator.invoke("set_draw_pointer", { pointer: "laser" });
    await until("the controls panel", () => desktop.findWindow("Velnor Controls"));
    await recordPanel(operator);
    await operator.invoke("set_draw_pointer", { pointer: "os" });

    // A node that isn't there, and an area that has mostly moved off the pane: the visible area is stored instead.
    const area = `element:window:${window}:${pane.id}`;
    for (const [args, line] of [
      [
        { region: region([x, y, width, height]), scroll: { method: "ax", area: `element:window:${window}:9/9/9/9` } },
        "scroll shot: nothing to scroll behind that area; saving the visible area instead",
      ],
      [
        { region: region([x + width / 2, y, width, height]), scroll: { method: "ax", area } },
        "scroll shot: the area moved since it was picked (50% of it is still inside AXScrollArea); saving the visible",
      ],
    ] as const) {
      await operator.invoke("captures_begin_capture", {});
      await until("the pending capture", () => operator.invoke("captures_pending_capture", { source }));
      expect(await operator.invoke("captures_finish_capture", { source, ...args })).toBeNull();
      expect(host.log).toContain(line);
    }

    await startScrolling(operator, { region: region([x, y, width, height]), scroll: { method: "ax", area } });
    expect(await scrollingDone(operator)).toBeNull();
    expect(host.log).toMatch(/scroll shot \(Ax\): \d+x\d+ from \d+ tile\(s\) in [\d.]+s, ended End/);
    const seen = (await panelProgress(operator)).filter((progress) => progress !== null);
    expect(seen[0]).toMatchObject({ method: "ax", area: "Scrollable area", maxTiles: 40 });
    expect(seen.map(({ position }) => position)).toContain(1);
    await until("the bar back at its start", () => reports.at(-1) === "Main: scroll=0%");

    // The stored picture's text, as the library reads it: each line once, in order.
    type Read = { ocr?: { lines: { text: string }[] } | null };
    const { ocr } = await editRecord<Read>(host, (record) => (record.ocr?.lines.length ?? 0) > 50);
    const numbers = ocr!.lines
      .map(({ text }) => /Line\s*(\d{4})/.exec(text)?.[1])
      .filter(Boolean)
      .map(Number);
    expect(numbers).toEqual([...Array(100).keys()]);
  } finally {
    await terminate(app);
  }
});

test("a browser page is scrolled by the wheel, its sticky header kept once at the top and its scroll bar left out, and put back", async ({
  desktop,
  host,
  operator,
  launchOptions,
}) => {
  const { browser, page, area } = await showPage(desktop, launchOptions, stickyPage(120), [200, 120, 1000, 860]);
  try {
    // The area takes in the page's scroll bar, as a selection of the whole view does.
    const [x, y, client, height] = area;
    const inner = await page.evaluate(() => innerWidth);
    expect(inner).toBeGreaterThan(client);
    await startScrolling(operator, { region: region([x, y, inner, height]), scroll: { method: "auto" } });
    let stickyTop = 0;
    while (!(await operator.page.evaluate(() => "scrollDone" in window))) {
      stickyTop = Math.max(stickyTop, (await progress(operator))?.stickyTop ?? 0);
    }
    expect(await scrollingDone(operator)).toBeNull();
    expect(host.log).toMatch(/scroll shot \(Auto\): \d+x\d+ from \d+ tile\(s\) in [\d.]+s, ended End/);
    expect(stickyTop).toBeGreaterThan(0);
    await expect.poll(() => page.evaluate(() => scrollY)).toBe(0);

    // The header's colour, down the stored picture: only in one band at its top.
    const stored = (await storedCapture(operator)).toString("base64");
    const { headerRows, width, tall } = await page.evaluate(async (png: string) => {
      const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${png}`)).blob());
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext("2d")!;
      context.drawImage(bitmap, 0, 0);
      const column = context.getImageData(500, 0, 1, bitmap.height).data;
      const rows = [];
      for (let y = 0; y < bitmap.height; ++y) {
        if (column[4 * y] === 0x1d && column[4 * y + 1] === 0x35 && column[4 * y + 2] === 0x57) rows.push(y);
      }
      return { headerRows: rows, width: bitmap.width, tall: bitmap.height };
    }, stored);
    // Every row of the page once, and its columns without the bar's.
    expect(tall).toBe(await page.evaluate(() => document.documentElement.scrollHeight));
    expect(width).toBe(client);
    expect(headerRows[0]).toBe(0);
    expect(headerRows.length).toBeGreaterThan(48);
    expect(headerRows.at(-1)).toBe(headerRows.length - 1);

    // Every paragraph once, in order, as the library reads the picture.
    type Read = { ocr?: { lines: { text: string }[] } | null };
    const { ocr } = await editRecord<Read>(host, (record) => (record.ocr?.lines.length ?? 0) > 60);
    const paragraphs = ocr!.lines
      .map(({ text }) => /Paragraph (\d+)/.exec(text)?.[1])
      .filter(Boolean)
      .map(Number);
    expect(paragraphs.at(-1)).toBe(120);
    expect(paragraphs).toEqual([...paragraphs].sort((a, b) => a - b));
    expect(new Set(paragraphs).size).toBe(paragraphs.length);
    expect(paragraphs.length).toBeGreaterThan(110);
  } finally {
    await browser.close();
  }
});
