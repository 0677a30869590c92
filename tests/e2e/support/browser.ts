// Chromium as one more application on the desktop, showing a page of the test's own.

import { chromium, type Browser, type LaunchOptions, type Page } from "@playwright/test";
import type { Desktop } from "./desktop";
import { until } from "./wait";

export interface ShownPage {
  browser: Browser;
  page: Page;
  /** Where the page's own part of the window lies on the screen, without its scroll bar: x, y, width, height. */
  area: [number, number, number, number];
}

/**
 * Opens the page in a window of the given place and size, and brings it to the front, where the crop windows give the
 * keyboard back to. Debian's Chromium aborts when its interface is read over AT-SPI, as every capture's pass of the
 * screen does (a D-Bus message of the wrong shape, in its own bridge), so its bridge is off.
 */
export async function showPage(
  desktop: Desktop,
  launchOptions: LaunchOptions,
  html: string,
  [x, y, width, height]: number[],
): Promise<ShownPage> {
  const browser = await chromium.launch({
    ...launchOptions,
    headless: false,
    env: { ...desktop.env, NO_AT_BRIDGE: "1", ACCESSIBILITY_ENABLED: "0" },
    args: [...(launchOptions.args ?? []), `--window-position=${x},${y}`, `--window-size=${width},${height}`],
  });
  const page = await browser.newPage({ viewport: null });
  await page.setContent(html);
  const title = await page.title();
  const shown = await until("the browser", async () => {
    const found = await desktop.run("xdotool", "search", "--onlyvisible", "--name", `^${title}`).catch(() => "");
    return found.split("\n")[0] || undefined;
  });
  await desktop.run("xdotool", "windowactivate", "--sync", shown);
  const area = await page.evaluate(() => {
    const side = (outerWidth - innerWidth) / 2;
    const top = screenY + outerHeight - innerHeight - side;
    return [screenX + side, top, document.documentElement.clientWidth, innerHeight].map(Math.round);
  });
  return { browser, page, area: area as ShownPage["area"] };
}

/**
 * A long page of numbered paragraphs under a sticky header. Lengths and words follow no period: rows that repeat at a
 * fixed distance would be taken for a scroll. A line's height of room below the last, so that a selection drawn a few
 * pixels inside the page still holds all of it.
 */
export const stickyPage = (paragraphs: number) => `<!doctype html>
<title>Sticky page</title>
<style>
  body { margin: 0; padding-bottom: 32px; font: 20px/32px sans-serif; background: #fff; color: #111; }
  header { position: sticky; top: 0; height: 64px; background: #1d3557; color: #fff; font: bold 30px/64px sans-serif;
           padding-left: 24px; }
  p { margin: 0; padding-left: 24px; border-left: 12px solid; }
</style>
<header>STICKY HEADER</header>
${Array.from({ length: paragraphs }, (_, i) => {
  const words = "every paragraph of this page says something of its own, at a length of its own choosing".split(" ");
  const mixed = Math.imul(i + 1, 2654435761) >>> 0;
  const start = mixed % 5;
  const text = words.slice(start, start + 3 + ((mixed >>> 8) % (words.length - 8))).join(" ");
  return `<p style="border-color: hsl(${(i * 47) % 360} 70% 50%)">Paragraph ${i + 1}: ${text}</p>`;
}).join("\n")}`;
