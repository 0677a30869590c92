import { expect, test } from "@playwright/test";
import { calls, open, send } from "./harness";
import { steadyRows } from "../../web/pages/ui/steady-list";
import { anchorOf, freshLayout, type HudLayout } from "../../web/pages/hud/panel";

test("a panel sits where its page stored it, and a layout that only the host stored keeps a fresh panel's place", () => {
  const stored = (edge: string, offset: number): HudLayout => ({ ...freshLayout("top"), edge, offset });
  const cases: [HudLayout | null, { edge: string; offset: number }][] = [
    [null, { edge: "bottom", offset: 0.5 }],
    [stored("left", 0.2), { edge: "left", offset: 0.2 }],
    [stored("top", 0), { edge: "top", offset: 0 }],
    // What the host stores for a panel that was hidden before it was ever moved.
    [stored("", 0), { edge: "bottom", offset: 0.5 }],
    [stored("middle", 0.9), { edge: "bottom", offset: 0.5 }],
  ];
  for (const [layout, anchor] of cases) expect(anchorOf(layout, "bottom"), JSON.stringify(layout)).toEqual(anchor);
});

const capture = {
  id: "abc",
  fileName: "capture-abc.png",
  path: "/captures/capture-abc/capture-abc.png",
  title: "Screenshot",
  createdAt: "2026-12-30T08:00:00Z",
  mediaType: "image",
  status: "ready",
  revision: 1,
};
const oneCapture = {
  captures_get_state: { drawingPresent: false, drawingEnabled: true, captures: [capture], watcher: null },
};

test("a capture to edit that the host sends before the page has run still opens in the editor", async ({ page }) => {
  await open(page, "hud.html", "hud", oneCapture);
  // The host sends what it has for a fresh window as soon as the engine says that its page has loaded, which can be
  // before the page's scripts have run.
  await page.addInitScript(() =>
    window.dispatchEvent(
      new CustomEvent("velnor-event", {
        detail: { name: "captures:capture", payload: { captureId: "abc", region: null, edit: true } },
      }),
    ),
  );
  await page.reload();
  await expect.poll(() => calls(page, "capture_window_open")).toHaveLength(1);
});

test("a notice shows beside the panel, away from its edge, and moves nothing on it as it comes and goes", async ({
  page,
}) => {
  await page.clock.install();
  await open(page, "hud.html", "hud", oneCapture);
  const panel = page.locator(".hud-panel");
  const notice = page.locator(".hud-notice");
  const place = async () => JSON.stringify(await panel.boundingBox());
  await page.getByRole("button", { name: "Actions" }).click();
  const before = await place();
  await page.getByRole("menuitem", { name: "Copy" }).click();
  await expect(notice).toHaveText("Copied");
  expect(await place(), "the bottom-anchored panel is where it was").toBe(before);
  const [shown, box] = [(await notice.boundingBox())!, (await panel.boundingBox())!];
  expect(shown.y + shown.height).toBeLessThanOrEqual(box.y);

  await page.clock.runFor(4500);
  await expect(notice).toHaveCount(0);
  expect(await place()).toBe(before);
  // The window takes clicks on the notice too, which clicks it away.
  await page.getByRole("button", { name: "Actions" }).click();
  await page.getByRole("menuitem", { name: "Copy" }).click();
  await expect(notice).toHaveText("Copied");
  const regions = await calls(page, "hud_set_input_region");
  expect((regions.at(-1)!.rects as unknown[]).length).toBe(2);
  await notice.click();
  await expect(notice).toHaveCount(0);
});

test("a row that a person removes keeps its room in its place while the pointer stays, and only that row", () => {
  type Row = { id: string };
  const rows = (...ids: string[]): Row[] => ids.map((id) => ({ id }));
  const shown = (...entries: (string | [string, string])[]) =>
    entries.map((entry) =>
      typeof entry === "string"
        ? { row: { id: entry }, key: entry }
        : { row: { id: entry[0] }, key: entry[0], gone: entry[1] },
    );
  const said = (...pairs: [string, string][]) => new Map(pairs);
  const cases: [ReturnType<typeof shown>, Row[], Map<string, string>, ReturnType<typeof shown>][] = [
    // Deleted from the middle, from the top, and the last one.
    [shown("a", "b", "c"), rows("a", "c"), said(["b", "Deleted"]), shown("a", ["b", "Deleted"], "c")],
    [shown("a", "b", "c"), rows("b", "c"), said(["a", "Restored"]), shown(["a", "Restored"], "b", "c")],
    [shown("a"), rows(), said(["a", "Deleted"]), shown(["a", "Deleted"])],
    // A row that had gone already stays gone where it was as the next one goes.
    [
      shown("a", ["b", "Deleted"], "c"),
      rows("a"),
      said(["c", "Deleted"]),
      shown("a", ["b", "Deleted"], ["c", "Deleted"]),
    ],
    // On its way out, it says so at once.
    [shown("a", "b"), rows("a", "b"), said(["b", "Deleted"]), shown("a", ["b", "Deleted"])],
    // What left without the person's doing closes up; what came is shown.
    [shown("a", "b", "c"), rows("a", "c", "d"), said(), shown("a", "c", "d")],
    // With the pointer away nothing was before, and nothing is held.
    [[], rows("a"), said(["b", "Deleted"]), shown("a")],
  ];
  for (const [before, fresh, outcomes, after] of cases) {
    expect(
      steadyRows(before, fresh, (row) => row.id, outcomes),
      JSON.stringify(before),
    ).toEqual(after);
  }
});

const captureNumbered = (n: number) => ({
  ...capture,
  id: `c${n}`,
  fileName: `capture-${n}.png`,
  title: `Capture ${n}`,
  createdAt: `2026-12-30T08:${String(n).padStart(2, "0")}:00Z`,
});
/** Newest first, as the host lists them. */
const library = (count: number) => ({
  drawingPresent: false,
  drawingEnabled: true,
  captures: Array.from({ length: count }, (_, i) => captureNumbered(count - i)),
  watcher: null,
});

test("a strip with more cards than fit says how many lie beyond each end, and shows where a new capture went", async ({
  page,
}) => {
  await page.setViewportSize({ width: 1280, height: 720 });
  await open(page, "hud.html", "hud", { captures_get_state: library(12) });
  const strip = page.locator(".hud-strip");
  await expect(page.locator(".hud-capture")).toHaveCount(12);
  await expect(page.locator(".hud-capture.fresh"), "none of the first listing is new").toHaveCount(0);
  const after = page.locator(".hud-beyond.after");
  await expect(after).toHaveText(/^\d+ more ›$/);
  await expect(page.locator(".hud-beyond.before")).toHaveCount(0);

  // Scrolled to the oldest, the newest lie beyond the start.
  await strip.evaluate((element) => (element.scrollLeft = element.scrollWidth));
  await expect(page.locator(".hud-beyond.before")).toHaveText(/^‹ \d+ more$/);
  await expect(after).toHaveCount(0);

  // A new one while the pointer is on the panel: the cards stay put, and the start says where it went.
  const box = (await strip.boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const oldest = page.locator('.hud-capture[data-id="c1"]');
  const where = (await oldest.boundingBox())!.x;
  await send(page, "captures:state", library(13));
  await expect(page.locator(".hud-count")).toHaveText("13");
  await expect(page.locator(".hud-beyond.before")).toHaveText("‹ New");
  expect((await oldest.boundingBox())!.x).toBe(where);
  // Clicked, it shows the new card.
  await page.locator(".hud-beyond.before").click();
  await expect(page.locator('.hud-capture.fresh[data-id="c13"]')).toBeInViewport({ ratio: 1 });

  // With the pointer away, the next new one is scrolled into sight at once.
  await strip.evaluate((element) => (element.scrollLeft = element.scrollWidth));
  await page.mouse.move(1, 1);
  await send(page, "captures:state", library(14));
  await expect(page.locator('.hud-capture.fresh[data-id="c14"]')).toBeInViewport({ ratio: 1 });
});

test("a card's title ends before its actions' button", async ({ page }) => {
  const long = { ...capture, title: "A capture whose title is far too long for its card" };
  await open(page, "hud.html", "hud", { captures_get_state: { ...oneCapture.captures_get_state, captures: [long] } });
  await page.locator(".hud-capture").hover();
  const name = (await page.locator(".hud-capture > .hud-name").boundingBox())!;
  const more = (await page.getByRole("button", { name: "Actions" }).boundingBox())!;
  expect(name.x + name.width).toBeLessThanOrEqual(more.x);
  await page.locator(".hud-panel").screenshot({ path: test.info().outputPath("long-title.png") });
});
