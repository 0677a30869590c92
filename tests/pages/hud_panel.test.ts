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

test("a capture to edit that the host sends before the page has run still opens in the editor", async ({ page }) => {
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
  await open(page, "hud.html", "hud", {
    captures_get_state: { drawingPresent: false, drawingEnabled: true, captures: [capture], watcher: null },
  });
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
