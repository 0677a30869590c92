import { expect, test } from "@playwright/test";
import { calls, open } from "./harness";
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

test("a notice that has had its moment keeps its room under the pointer, so that the panel moves only once it leaves", async ({
  page,
}) => {
  await page.clock.install();
  await open(page, "hud.html", "hud", oneCapture);
  const panel = page.locator(".hud-panel");
  const notice = page.locator(".hud-notice");
  const top = async () => (await panel.boundingBox())!.y;
  await page.getByRole("button", { name: "Actions" }).click();
  await page.getByRole("menuitem", { name: "Copy" }).click();
  await expect(notice).toHaveText("Copied");
  const withNotice = await top();

  await page.clock.runFor(4500);
  await expect(notice).toBeHidden();
  expect(await top(), "the bottom-anchored panel is where it was").toBe(withNotice);
  await page.mouse.move(1, 1);
  await expect(notice).toHaveCount(0);
  expect(await top()).toBeGreaterThan(withNotice);

  // Away from the panel, the notice simply goes.
  await page.getByRole("button", { name: "Actions" }).click();
  await page.getByRole("menuitem", { name: "Copy" }).click();
  await expect(notice).toHaveText("Copied");
  await page.mouse.move(1, 1);
  await page.clock.runFor(4500);
  await expect(notice).toHaveCount(0);
});
