// How fast an interactive screenshot stands over the displays, against one bare grab and PNG of the screen.

import { readFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import type { Desktop } from "../tests/e2e/support/desktop";
import { test } from "../tests/e2e/support/fixtures";
import { megabytes, privateMegabytes } from "./support/processes";
import { atMost, figure, heading, median } from "./support/report";
import { RootWatch } from "./support/root_watch";

const OPENINGS = 20;
/** Both memory readings wait as long for the web engine to hand back what it freed. */
const SETTLE_MS = 5000;

/** The program's own process, without the web engine's. */
const ownMegabytes = (pid: number) =>
  Number(/^Pss: +(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1]) / 1024;

async function shownCropWindows(desktop: Desktop): Promise<number> {
  const found = await desktop.run("xdotool", "search", "--onlyvisible", "--name", "^Select capture$").catch(() => "");
  return found.split("\n").filter(Boolean).length;
}

const now = () => performance.timeOrigin + performance.now();

async function until(condition: () => Promise<boolean>) {
  while (!(await condition())) await sleep(2);
}

test("opening the crop windows", async ({ desktop, host, operator }) => {
  const mode = ["1280x720_60.00", "74.50", "1280", "1344", "1472", "1664", "720", "723", "728", "748"];
  await desktop.run("xrandr", "--newmode", ...mode, "-hsync", "+vsync");
  await desktop.run("xrandr", "--addmode", "DUMMY1", mode[0]!);
  await desktop.run("xrandr", "--output", "DUMMY1", "--mode", mode[0]!, "--right-of", "DUMMY0");

  const openings: number[] = [];
  const paints: number[] = [];
  const references: number[] = [];
  let second = 0;
  let secondPrivate = 0;
  let secondOwn = 0;
  // The middle of the first display: the crop page's shade changes it once the page shows.
  const screen = RootWatch.start(desktop);
  for (let round = 1; round <= OPENINGS; round++) {
    await screen.watch(960, 540);
    const start = now();
    await operator.invoke("captures_begin_capture", {});
    await until(async () => (await shownCropWindows(desktop)) === 2);
    openings.push(now() - start);
    paints.push((await screen.when("pixel", start)) - start);
    await operator.invoke("captures_cancel_capture");
    await until(async () => (await shownCropWindows(desktop)) === 0);

    const grab = performance.now();
    const pipeline = ["ximagesrc", "num-buffers=1", "!", "videoconvert", "!", "pngenc", "!", "filesink"];
    await desktop.run("gst-launch-1.0", "-q", ...pipeline, "location=/dev/null");
    references.push(performance.now() - grab);
    if (round === 2) {
      await sleep(SETTLE_MS);
      [second, secondPrivate, secondOwn] = [megabytes(host.pid), privateMegabytes(host.pid), ownMegabytes(host.pid)];
    }
  }
  screen.stop();
  const reference = median(references);
  await sleep(SETTLE_MS);
  heading("Interactive screenshot, two displays (1920 × 1080 and 1280 × 720)");
  figure(`request to both crop windows shown, median of ${OPENINGS}`, median(openings), "ms");
  figure("one-shot gst-launch grab to PNG, median", reference, "ms");
  atMost("opening against the one-shot grab", median(openings) / reference, 3, "×");
  figure("the first opening, request to the crop page painted", paints[0]!, "ms");
  figure("later openings, the same, median", median(paints.slice(1)), "ms");
  atMost(`PSS growth from the 2nd to the ${OPENINGS}th opening`, megabytes(host.pid) - second, 10, "MB");
  figure("  of which the program's own process", ownMegabytes(host.pid) - secondOwn, "MB");
  figure("  the same, private memory", privateMegabytes(host.pid) - secondPrivate, "MB");
});
