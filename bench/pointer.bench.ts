// The drawn laser pointer following a mouse that moves 60 times a second, beside the system's own pointer, in one run
// of the real program: what the program and its web processes spend on it, and how often the pointer's page hears.

import { test } from "../tests/e2e/support/fixtures";
import type { Host } from "../tests/e2e/support/host";
import { until } from "../tests/e2e/support/wait";
import { atMost, figure, heading } from "./support/report";
import { sweep } from "./support/sweep";

const RATE = 60;
const SECONDS = 30;
const FEED_MS = 16;
const CPU_LIMIT = 10;

declare global {
  interface Window {
    /** When the page heard each move, in its own milliseconds. */
    movesHeard: number[];
  }
}

/** Moves the pointer round most of the first display. */
const round = (host: Host) => sweep(host, RATE, SECONDS, [200, 150, 1500, 800]);

test("the laser pointer beside the system's pointer", async ({ host, operator }) => {
  const os = await round(host);

  await operator.invoke("set_draw_pointer", { pointer: "laser" });
  await until("the pointer's window", () => host.desktop.findWindow("Velnor Pointer"));
  await operator.switchToPage("overlay-pointer.html");
  await operator.page.evaluate(() => {
    window.movesHeard = [];
    window.addEventListener("velnor-event", ({ detail: { name, payload } }) => {
      const kind = (payload as { kind?: unknown } | null)?.kind;
      if (name === "overlay-pointer:mouse" && kind === "move") window.movesHeard.push(performance.now());
    });
  });
  const laser = await round(host);
  const heard = await operator.page.evaluate(() => window.movesHeard);
  await operator.switchToPage("index.html");
  await operator.invoke("set_draw_pointer", { pointer: "os" });

  const span = heard.length > 1 ? heard[heard.length - 1]! - heard[0]! : NaN;
  heading(`A mouse moved ${RATE} times a second for ${SECONDS} s`);
  figure("system pointer: the program's share of one core", os.cpu, "%");
  figure("laser: the program's share of one core", laser.cpu, "%");
  atMost("laser over the system pointer", laser.cpu - os.cpu, CPU_LIMIT, "points");
  figure("moves made", laser.moves, "");
  figure("moves heard by the pointer's page", heard.length, "");
  atMost(`moves heard per ${FEED_MS} ms`, (heard.length - 1) / (span / FEED_MS), 1, "");
});
