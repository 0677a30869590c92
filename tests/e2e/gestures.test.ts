// What the client makes of a pen, fingers and an input method, as a real X application receives it.

import { spawn } from "node:child_process";
import { expect, test } from "./support/fixtures";
import { shareDisplay, videoStats } from "./support/stream";
import { until } from "./support/wait";

/** Room for the tools above a picture of half the display's size. */
const TABLET = { viewport: { width: 960, height: 620 }, hasTouch: true, isMobile: true };

test("a pen clicks, two fingers scroll and pinch, and composed text is typed once it is settled", async ({
  desktop,
  operator,
  newTablet,
}) => {
  const tablet = await newTablet(TABLET);
  await tablet.pair(operator);
  await operator.invoke("set_input_enabled", { enabled: true });

  let report = "";
  const tester = spawn("stdbuf", ["-oL", "xev", "-geometry", "1900x1000+0+0"], { env: desktop.env });
  tester.stdout.on("data", (data) => (report += data));
  await until("the event tester", () => desktop.findWindow("Event Tester"));
  await tablet.tap(await shareDisplay(operator));
  await videoStats(tablet);
  await expect(tablet.page.locator(".picture")).toHaveCSS("width", "960px");
  const { y: top } = (await tablet.page.locator(".picture").boundingBox())!;

  const browser = await tablet.page.context().newCDPSession(tablet.page);
  const slide = async (from: number[], to: number[]) => {
    const fingers = ([x1, y1, x2, y2]: number[]) => [
      { id: 1, x: x1!, y: top + y1! },
      { id: 2, x: x2!, y: top + y2! },
    ];
    await browser.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: fingers(from) });
    for (let step = 1; step <= 20; step++) {
      const between = from.map((start, i) => start + ((to[i]! - start) * step) / 20);
      await browser.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: fingers(between) });
    }
    await browser.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  };

  await slide([400, 400, 500, 400], [400, 200, 500, 200]);
  await expect.poll(() => report).toContain("state 0x0, button 5");
  await slide([400, 300, 500, 300], [300, 300, 600, 300]);
  await expect.poll(() => report).toContain("state 0x4, button 4");
  expect(report).not.toContain("button 1");

  const pen = { pointerType: "pen", button: "left", x: 300, y: top + 200, force: 0.5 } as const;
  await browser.send("Input.dispatchMouseEvent", { ...pen, type: "mousePressed", buttons: 1 });
  await browser.send("Input.dispatchMouseEvent", { ...pen, type: "mouseReleased", buttons: 0 });
  await expect.poll(() => report).toMatch(/root:\(600,400\),\s+state 0x100, button 1/);

  await browser.send("Input.imeSetComposition", { text: "qq", selectionStart: 2, selectionEnd: 2 });
  await expect(tablet.page.locator(".composing")).toHaveText("qq");
  await browser.send("Input.insertText", { text: "z" });
  await expect.poll(() => report).toContain("(keysym 0x7a, z)");
  expect(report).not.toMatch(/keysym 0x71|BackSpace/);
});
