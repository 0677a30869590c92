import { expect, test, type Page } from "@playwright/test";
import { calls, open, ORIGIN, send } from "./harness";

// The crop page as the program embeds it, in Chromium: what it sends for each choice.

const SOURCE = "display:3";
const LABEL = `crop:${SOURCE}`;

test.use({ viewport: { width: 1000, height: 500 } });

const region = (id: string, kind: string, x: number, y: number, width: number, height: number, more = {}) => ({
  id,
  kind,
  app: kind === "window" ? "Terminal" : "Area",
  x,
  y,
  width,
  height,
  ...more,
});

const INFO = {
  intent: "screenshot",
  regions: [region("window:5", "window", 0.5, 0.5, 0.3, 0.3), region("recent", "recent", 0.1, 0.1, 0.2, 0.2)],
};

async function opened(page: Page, info: object = INFO, answers: Record<string, unknown> = {}) {
  await open(page, "crop.html", LABEL, answers);
  await send(page, "crop:open", info);
  await expect.poll(() => calls(page, "captures_crop_ready")).toEqual([{ source: SOURCE }]);
  await expect(page.locator(".crop-bar")).toBeVisible();
}

const drag = async (page: Page, from: [number, number], to: [number, number]) => {
  await page.mouse.move(...from);
  await page.mouse.down();
  await page.mouse.move((from[0] + to[0]) / 2, (from[1] + to[1]) / 2);
  await page.mouse.move(...to);
  await page.mouse.up();
};

const finishes = (page: Page) => calls(page, "captures_finish_capture");

test("a page opened before any capture waits for one, and reports ready once per opening", async ({ page }) => {
  await open(page, "crop.html", LABEL);
  await expect.poll(() => calls(page, "captures_pending_capture")).toEqual([{ source: SOURCE }]);
  await expect(page.locator(".crop-root")).toHaveClass(/hidden/);
  expect(await calls(page, "captures_crop_ready")).toEqual([]);

  // A backdrop that can't be had makes the page ready as well.
  await page.route(`${ORIGIN}/pending/**`, (route) => route.fulfill({ status: 404 }));
  await send(page, "crop:open", {
    ...INFO,
    image: { path: "/data/.pending/capture-a.png", width: 2000, height: 1000 },
  });
  await expect.poll(() => calls(page, "captures_crop_ready")).toHaveLength(1);
  await send(page, "crop:areas", [region("element:1:2", "element", 0, 0, 0.4, 0.4)]);
  await expect(page.locator(".crop-tag")).toHaveCount(3);
  await send(page, "crop:clear", null);
  await expect(page.locator(".crop-root")).toHaveClass(/hidden/);
  await send(page, "crop:open", INFO);
  await expect.poll(() => calls(page, "captures_crop_ready")).toHaveLength(2);
  await expect(page.locator(".crop-tag")).toHaveCount(2);
});

test("a drag selects, a click toggles the whole display, and the first selection is claimed once", async ({ page }) => {
  await opened(page);
  await drag(page, [100, 50], [400, 250]);
  await expect(page.locator(".crop-size")).toHaveText("300 × 200");
  expect(await calls(page, "captures_crop_select")).toEqual([{ source: SOURCE }]);
  await drag(page, [600, 100], [607, 140]);
  await expect(page.locator(".crop-frame")).toHaveClass(/whole/);
  // A click inside the selection is a click too.
  await page.mouse.click(500, 250);
  await expect(page.locator(".crop-size")).toHaveText("300 × 200");
  await page.keyboard.press("Enter");
  await expect
    .poll(() => finishes(page))
    .toEqual([{ source: SOURCE, region: { x: 0.1, y: 0.1, width: expect.closeTo(0.3, 9), height: 0.4 } }]);
  expect(await calls(page, "captures_crop_select")).toHaveLength(1);
});

test("a window placed over its display after the page drew still takes its choices as fractions of its size", async ({
  page,
}) => {
  await opened(page);
  await page.setViewportSize({ width: 2000, height: 1000 });
  await expect(page.locator(".crop-region").first()).toHaveCSS("left", "1000px");
  await drag(page, [100, 50], [400, 250]);
  await page.keyboard.press("Enter");
  await expect
    .poll(() => finishes(page))
    .toEqual([{ source: SOURCE, region: { x: 0.05, y: 0.05, width: expect.closeTo(0.15, 9), height: 0.2 } }]);
});

test("the other display's selection drops this one's", async ({ page }) => {
  await opened(page, { ...INFO, intent: "record" });
  await drag(page, [100, 50], [400, 250]);
  await expect(page.locator(".crop-bar")).toHaveAttribute("data-mode", "record");
  await send(page, "crop:deselect", null);
  await expect(page.locator(".crop-frame")).toHaveCount(0);
  await expect(page.locator(".crop-bar")).toHaveAttribute("data-mode", "act");
});

test("tags pick their region by click, by number, or all that a drag crosses; the choice to hide them lasts", async ({
  page,
}) => {
  await opened(page);
  const tag = (id: string) => page.locator(`.crop-tag[data-region="${id}"]`);
  // From one tag across the other: the rectangle around both.
  const first = await tag("recent").boundingBox();
  const second = await tag("window:5").boundingBox();
  await page.mouse.move(first!.x + 10, first!.y + 10);
  await page.mouse.down();
  await page.mouse.move(second!.x + 10, second!.y + 10, { steps: 5 });
  await page.mouse.up();
  await expect(page.locator(".crop-size")).toHaveText("700 × 350");
  // What lies inside the chosen area is not covered by tags.
  await expect(page.locator(".crop-tag")).toHaveCount(0);
  await send(page, "crop:deselect", null);
  // From one tag into the open, crossing no other: the rectangle dragged, from where the press was.
  await drag(page, [second!.x + 10, second!.y + 10], [second!.x + 130, second!.y + 70]);
  await expect(page.locator(".crop-size")).toHaveText("120 × 60");
  await send(page, "crop:deselect", null);

  await tag("window:5").click();
  await expect(page.locator(".crop-size")).toHaveText("300 × 150");
  await expect(tag("window:5")).toHaveCount(0);
  await page.keyboard.press("2");
  await expect(page.locator(".crop-size")).toHaveText("200 × 100");
  await expect(tag("recent")).toHaveCount(0);
  await expect(tag("window:5")).toHaveCount(1);

  await page.getByRole("button", { name: "Areas" }).click();
  await expect(page.locator(".crop-tag")).toHaveCount(0);
  expect(await page.evaluate(() => localStorage.getItem("velnor.crop.areas"))).toBe("off");
  await send(page, "crop:open", INFO);
  await expect(page.locator(".crop-bar")).toBeVisible();
  await expect(page.locator(".crop-tag")).toHaveCount(0);
  await page.keyboard.press("1");
  await expect(page.locator(".crop-frame")).toHaveCount(0);
});

test("the selection's size stays clear of the tags, and keeps on the screen at its bottom", async ({ page }) => {
  // A window's tag stands at its top-left corner, just above the part of it that is chosen.
  const nested = [region("window:5", "window", 0.2, 0.2, 0.6, 0.5), region("inner", "element", 0.21, 0.26, 0.5, 0.3)];
  await opened(page, { ...INFO, regions: nested });
  const overlaps = () =>
    page.evaluate(() => {
      const size = document.querySelector(".crop-size")!.getBoundingClientRect();
      return [...document.querySelectorAll(".crop-tag")]
        .map((tag) => tag.getBoundingClientRect())
        .some(
          (tag) => tag.left < size.right && size.left < tag.right && tag.top < size.bottom && size.top < tag.bottom,
        );
    });
  await page.keyboard.press("2");
  await expect(page.locator(".crop-size")).toHaveText("500 × 150");
  expect(await overlaps()).toBe(false);

  await drag(page, [300, 420], [600, 500]);
  const size = (await page.locator(".crop-size").boundingBox())!;
  expect(size.y + size.height).toBeLessThanOrEqual(500);
});

test("the keys finish with their hand-off, or cancel", async ({ page }) => {
  await opened(page);
  const sent = [];
  for (const [chord, then] of [
    ["Control+s", "edit"],
    ["Control+c", "copy"],
    ["Control+d", "download"],
    ["Alt+KeyC", "edit"],
    ["Alt+Enter", "edit"],
  ] as const) {
    // Each opening finishes once.
    await send(page, "crop:open", INFO);
    await page.keyboard.press(chord);
    await page.keyboard.press(chord);
    sent.push({ source: SOURCE, region: null, then });
    await expect.poll(() => finishes(page), chord).toEqual(sent);
  }
  await send(page, "crop:open", INFO);
  await page.keyboard.press("l");
  sent.push({ source: SOURCE, region: { x: 0.1, y: 0.1, width: 0.2, height: 0.2 } } as never);
  await expect.poll(() => finishes(page)).toEqual(sent);
  await page.keyboard.press("Escape");
  await expect.poll(() => calls(page, "captures_cancel_capture")).toEqual([{}]);
});

test("a button clicked with the option key held acts in its option form, however the page last drew it", async ({
  page,
}) => {
  // A click that carries the key, with no key event before it to draw the bar anew.
  const altClick = (name: string) => page.getByRole("button", { name }).dispatchEvent("click", { altKey: true });
  await opened(page);
  await altClick("Screenshot");
  await expect.poll(() => finishes(page)).toEqual([{ source: SOURCE, region: null, then: "edit" }]);

  for (const [enter, start, command, expected] of [
    ["s", "Start scrolling", "captures_finish_capture", { scroll: { method: "auto" }, then: "edit" }],
    ["r", "Record", "recording_arm", { openPlayer: true }],
  ] as const) {
    await opened(page);
    await page.keyboard.press(enter);
    await altClick(start);
    await expect.poll(async () => (await calls(page, command)).at(-1)).toMatchObject(expected);
  }
});

test("a scrolling capture asks for its method, and by element only where there is one to scroll", async ({ page }) => {
  await opened(page);
  await page.keyboard.press("s");
  await expect(page.locator(".crop-bar")).toHaveAttribute("data-mode", "scroll");
  await expect(page.locator(".crop-frame")).toHaveClass(/whole/);
  await page.keyboard.press("s");
  await expect.poll(() => finishes(page)).toEqual([{ source: SOURCE, region: null, scroll: { method: "auto" } }]);

  const scrollable = region("element:4:9", "element", 0.2, 0.2, 0.5, 0.5, { role: "AXScrollArea", scrolls: true });
  await opened(page, { ...INFO, regions: [scrollable] });
  await page.keyboard.press("1");
  await page.keyboard.press("s");
  await page.keyboard.press("m");
  await page.keyboard.press("e");
  await page.keyboard.press("Alt+KeyS");
  await expect
    .poll(() => finishes(page))
    .toEqual([
      {
        source: SOURCE,
        region: { x: 0.2, y: 0.2, width: 0.5, height: 0.5 },
        scroll: { method: "ax", area: "element:4:9" },
        then: "edit",
      },
    ]);
  expect(await page.evaluate(() => localStorage.getItem("velnor.crop.scrollMethod"))).toBe("ax");
});

test("for a recording the first selection enters record mode, and starting arms it", async ({ page }) => {
  await opened(page, { ...INFO, intent: "record" });
  await drag(page, [100, 50], [400, 250]);
  await expect(page.locator(".crop-bar")).toHaveAttribute("data-mode", "record");
  await page.keyboard.press("r");
  await expect
    .poll(() => calls(page, "recording_arm"))
    .toEqual([
      { source: SOURCE, region: { x: 0.1, y: 0.1, width: expect.closeTo(0.3, 9), height: 0.4 }, openPlayer: false },
    ]);

  await opened(page, { ...INFO, intent: "record" });
  await page.keyboard.press("Alt+KeyR");
  await expect.poll(() => calls(page, "recording_arm")).toEqual([{ source: SOURCE, region: null, openPlayer: true }]);
});

test("recording options typed quickly each start from what the one before left", async ({ page }) => {
  const audio = { microphone: false, systemAudio: false, microphoneId: null };
  await opened(page, { ...INFO, intent: "record" }, { get_recording_audio: audio });
  await drag(page, [100, 50], [400, 250]);
  await expect(page.locator(".crop-bar")).toHaveAttribute("data-mode", "record");
  await page.evaluate(() => (window.slow = { set_recording_audio: 300 }));
  await page.keyboard.press("m");
  await expect.poll(() => calls(page, "set_recording_audio")).toHaveLength(1);
  // The host has taken the microphone; the sound's key comes before it has said so.
  await page.evaluate((on) => (window.answers.get_recording_audio = on), { ...audio, microphone: true });
  await page.keyboard.press("n");
  await expect
    .poll(() => calls(page, "set_recording_audio"))
    .toEqual([
      { config: { ...audio, microphone: true } },
      { config: { ...audio, microphone: true, systemAudio: true } },
    ]);
});

test("a code sheet of typed text is typeset at the window's scale and sent", async ({ page }) => {
  await opened(page, INFO, { get_code_theme: "light" });
  await page.keyboard.press("d");
  await page.keyboard.press("4");
  // In the field only Escape counts, and it leaves the field.
  await page.keyboard.press("d");
  await expect(page.locator(".crop-typed")).toHaveValue("d");
  expect(await calls(page, "captures_take_code")).toEqual([]);
  await page.locator(".crop-typed").fill("fn main() {\n    println!();\n}");
  await page.keyboard.press("Escape");
  expect(await calls(page, "captures_cancel_capture")).toEqual([]);
  await page.keyboard.press("d");
  await expect.poll(() => calls(page, "captures_take_code")).toHaveLength(1);
  const [sent] = (await calls(page, "captures_take_code")) as {
    source: string;
    scale: number;
    code: object;
    sheet: string;
  }[];
  expect(sent!.source).toBe(SOURCE);
  expect(sent!.scale).toBe(1);
  expect(sent!.code).toEqual({
    text: "fn main() {\n    println!();\n}",
    lang: "plain",
    theme: "light",
    filename: "",
    origin: "typed",
  });
  expect(sent!.sheet).toMatch(/^data:image\/png;base64,/);
});

test("text boxes are picked by a drag, and elements cut short are read whole first", async ({ page }) => {
  const boxes = [
    { id: "1#1", text: "let a", rect: [0.1, 0.1, 0.1, 0.04] },
    { id: "1#2", text: "let b = …", rect: [0.1, 0.2, 0.15, 0.04], truncated: true },
    { id: "1#3", text: "other", rect: [0.6, 0.6, 0.1, 0.04] },
  ];
  await opened(page, INFO, { captures_code_node_text: ["let b = 2;"] });
  await send(page, "crop:ui", boxes);
  await page.keyboard.press("d");
  await page.keyboard.press("3");
  await drag(page, [80, 40], [300, 130]);
  await expect(page.locator(".crop-box.picked")).toHaveCount(2);
  await page.keyboard.press("Enter");
  await expect.poll(() => calls(page, "captures_take_code")).toHaveLength(1);
  expect(await calls(page, "captures_code_node_text")).toEqual([{ ids: ["1#2"] }]);
  const [sent] = (await calls(page, "captures_take_code")) as { code: { text: string; origin: string } }[];
  expect(sent!.code).toMatchObject({ text: "let a\nlet b = 2;", origin: "elements" });
  // Recognised text is asked for the first time its origin is chosen.
  await page.keyboard.press("2");
  await page.keyboard.press("2");
  expect(await calls(page, "captures_crop_read_text")).toEqual([{ source: SOURCE }]);
});
