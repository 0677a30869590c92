// The drawn pointers, the laser and the arrowhead, each following a mouse that moves 60 times a second, beside the system's own
// pointer, in one run of the real program: what the program and its web processes spend on each, and how often the
// pointer's page hears; and pictures of the screen with each moving and at rest, in build/bench.

import { mkdirSync } from "node:fs";
import { setTimeout as pause } from "node:timers/promises";

import { ROOT } from "../tests/e2e/support/desktop";
import { test } from "../tests/e2e/support/fixtures";
import type { Host } from "../tests/e2e/support/host";
import type { Operator } from "../tests/e2e/support/operator";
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

/** Most of the first display, which the pointer goes round. */
const BOX: [number, number, number, number] = [200, 150, 1500, 800];
const round = (host: Host) => sweep(host, RATE, SECONDS, BOX);

/** Pictures of the whole screen with the pointer moving and at rest, kept so that the trail can be looked at. */
async function pictures(host: Host, kind: string): Promise<string[]> {
  const folder = `${ROOT}build/bench`;
  mkdirSync(folder, { recursive: true });
  const [moving, resting] = [`${folder}/${kind}-moving.png`, `${folder}/${kind}-at-rest.png`];
  const moved = sweep(host, RATE, 3, BOX);
  // Well into the sweep, with a trail as long as it gets.
  await pause(1500);
  await host.desktop.screenshot(moving);
  await moved;
  // Well past the trail's life.
  await pause(1000);
  await host.desktop.screenshot(resting);
  return [moving, resting];
}

/** Moves the mouse with a drawn pointer of this kind, and gives what the program took and when its page heard. */
async function drawn(
  host: Host,
  operator: Operator,
  kind: string,
): Promise<{ cpu: number; moves: number; heard: number[]; pictures: string[] }> {
  await operator.invoke("set_draw_pointer", { pointer: kind });
  await until("the pointer's window", () => host.desktop.findWindow("Velnor Pointer"));
  await operator.switchToPage("overlay-pointer.html");
  await operator.page.evaluate(() => {
    window.movesHeard = [];
    window.addEventListener("velnor-event", ({ detail: { name, payload } }) => {
      const kind = (payload as { kind?: unknown } | null)?.kind;
      if (name === "overlay-pointer:mouse" && kind === "move") window.movesHeard.push(performance.now());
    });
  });
  const { cpu, moves } = await round(host);
  const heard = await operator.page.evaluate(() => window.movesHeard);
  const kept = await pictures(host, kind);
  await operator.switchToPage("index.html");
  await operator.invoke("set_draw_pointer", { pointer: "os" });
  return { cpu, moves, heard, pictures: kept };
}

test("the drawn pointers beside the system's pointer", async ({ host, operator }) => {
  const os = await round(host);
  const laser = await drawn(host, operator, "laser");
  const arrowhead = await drawn(host, operator, "arrowhead");

  heading(`A mouse moved ${RATE} times a second for ${SECONDS} s`);
  figure("system pointer: the program's share of one core", os.cpu, "%");
  for (const [name, run] of [
    ["laser", laser],
    ["arrowhead", arrowhead],
  ] as const) {
    const span = run.heard.length > 1 ? run.heard[run.heard.length - 1]! - run.heard[0]! : NaN;
    figure(`${name}: the program's share of one core`, run.cpu, "%");
    atMost(`${name} over the system pointer`, run.cpu - os.cpu, CPU_LIMIT, "points");
    figure(`${name}: moves made`, run.moves, "");
    figure(`${name}: moves heard by the pointer's page`, run.heard.length, "");
    atMost(`${name}: moves heard per ${FEED_MS} ms`, (run.heard.length - 1) / (span / FEED_MS), 1, "");
  }
  heading("Pictures of the screen");
  for (const file of [...laser.pictures, ...arrowhead.pictures]) console.log(`  ${file}`);
});
