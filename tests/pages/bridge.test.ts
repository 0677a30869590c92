import { expect, test } from "@playwright/test";
import { open } from "./harness";

// The host sends a page only the events that it has named, and learns of a name a moment after the page gives it: a
// name given only once a listener is added, as when a section opens, would lose what the host sent meanwhile.
test("a page names, as it loads, the events that its later views listen to", async ({ page }) => {
  const cases = [
    { file: "index.html", label: "settings", later: ["pairing:completed", "watchers:changed", "terminal:changed"] },
    { file: "controls-hud.html", label: "controls-hud", later: ["controls-hud:sampled-color", "shortcut:action"] },
  ];
  for (const { file, label, later } of cases) {
    await open(page, file, label);
    const heard = await page.evaluate(() => window.named);
    expect(heard, file).toEqual(expect.arrayContaining(later));
  }
});
