// The real program streaming a 1920×1080 desktop to Chromium, which runs on the same processors.

import { readFileSync } from "node:fs";
import { ROOT } from "../tests/e2e/support/desktop";
import { test } from "../tests/e2e/support/fixtures";
import type { Host } from "../tests/e2e/support/host";
import { PATCH, Scene } from "../tests/e2e/support/scene";
import { shareDisplay, videoRates, videoStats } from "../tests/e2e/support/stream";
import type { Tablet } from "../tests/e2e/support/tablet";
import { timeClicks } from "./support/clicks";
import { atLeast, atMost, figure, heading, median, percentile } from "./support/report";

const FRAME_MS = 1000 / 60;
const CLICKS = 60;
/** The kernel counts processor time in hundredths of a second. */
const TICK_MS = 10;

/** Does the work, and gives with its result the share of one core, in percent, that the host took meanwhile. */
async function withCpu<T>({ pid }: Host, work: () => Promise<T>): Promise<[T, number]> {
  const ticks = () => {
    const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1]!.split(" ");
    return Number(fields[11]) + Number(fields[12]);
  };
  const [ticksBefore, start] = [ticks(), performance.now()];
  const result = await work();
  return [result, (100 * TICK_MS * (ticks() - ticksBefore)) / (performance.now() - start)];
}

const pssMb = ({ pid }: Host) =>
  Number(/Pss: +(\d+)/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))![1]) / 1024;

/** The time from tapping a source to its first frame on the page. */
async function timeFirstPicture({ page }: Tablet, title: string): Promise<number> {
  return page.getByRole("button", { name: title }).evaluate(async (tile: HTMLElement) => {
    const hasFrame = () => {
      try {
        new VideoFrame(document.querySelector("video")!).close();
        return true;
      } catch {
        return false;
      }
    };
    const start = performance.now();
    tile.click();
    while (!hasFrame()) await new Promise(requestAnimationFrame);
    return performance.now() - start;
  });
}

const CASES = [
  { name: "quiet desktop", scrolling: false, framesOverFloor: 1, cpuLimit: 12 },
  { name: "full-screen scrolling", scrolling: true, framesOverFloor: 1.5, cpuLimit: 70 },
];

for (const { name, scrolling, framesOverFloor, cpuLimit } of CASES) {
  test(`click to picture: ${name}`, async ({ desktop, host, operator, tablet }) => {
    await operator.invoke("set_input_enabled", { enabled: true });
    await operator.invoke("set_principal_role", { kind: "device", id: tablet.clientId, role: "full-control" });
    const display = await shareDisplay(operator);
    await Scene.show(desktop, { scrolling });
    const floor = Number(await desktop.run(`${ROOT}build/release/bin/frame_floor`));

    const firstPicture = await timeFirstPicture(tablet, display);
    await tablet.page.evaluate(timeClicks, { patch: PATCH, clicks: 20 }); // Lets the picture and the bitrate settle.
    const before = await videoStats(tablet);
    const [times, cpu] = await withCpu(host, () => tablet.page.evaluate(timeClicks, { patch: PATCH, clicks: CLICKS }));
    const after = await videoStats(tablet);
    const fps = (1000 * (after.framesDecoded - before.framesDecoded)) / (after.timestamp - before.timestamp);

    heading(`Streaming ${after.frameWidth}×${after.frameHeight}, ${name}`);
    figure("floor: grab, convert, encode, decode", floor, "ms");
    atMost("click to picture, median", median(times), floor + framesOverFloor * FRAME_MS, "ms");
    figure("click to picture, 95th percentile", percentile(times, 0.95), "ms");
    if (scrolling) atLeast("frame rate", fps, 52, "1/s");
    else figure("frame rate", fps, "1/s");
    atMost("host's share of one core", cpu, cpuLimit, "%");
    atMost("first picture", firstPicture, 1000, "ms");
  });
}

test("more viewers", async ({ desktop, host, operator, newTablet }) => {
  const display = await shareDisplay(operator);
  await Scene.show(desktop, { scrolling: true });
  const tablets: Tablet[] = [];

  heading("Streaming full-screen scrolling to several viewers");
  for (const viewers of [1, 2, 4]) {
    while (tablets.length < viewers) {
      const tablet = await newTablet();
      await tablet.pair(operator);
      await tablet.tap(display);
      await videoRates(tablet, 30);
      tablets.push(tablet);
    }
    const [{ fps }, cpu] = await withCpu(host, () => videoRates(tablets[0]!, 240));
    figure(`${viewers} watching: frame rate`, fps, "1/s");
    figure(`${viewers} watching: host's share of one core`, cpu, "%");
    figure(`${viewers} watching: host's memory (PSS)`, pssMb(host), "MB");
  }
});
