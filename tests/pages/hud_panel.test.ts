import { expect, test } from "@playwright/test";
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
