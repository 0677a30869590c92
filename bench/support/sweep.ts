// A mouse moved round a box of the first display at a steady rate, and what the program spent meanwhile.

import { ROOT } from "../../tests/e2e/support/desktop";
import type { Host } from "../../tests/e2e/support/host";
import { cpuSeconds } from "./processes";

/** Moves the pointer `rate` times a second for `seconds` round the box from `left`, `top` to `right`, `bottom`, and
 * gives the share of one core that the program and the processes that it started took, and how many moves were made. */
export async function sweep(
  host: Host,
  rate: number,
  seconds: number,
  [left, top, right, bottom]: [number, number, number, number],
): Promise<{ cpu: number; moves: number }> {
  const before = cpuSeconds(host.pid);
  const start = performance.now();
  const box = [left, top, right, bottom].map(String);
  const moves = Number(
    await host.desktop.run(`${ROOT}build/release/bin/pointer_sweep`, String(rate), String(seconds), ...box),
  );
  const cpu = (100 * (cpuSeconds(host.pid) - before)) / ((performance.now() - start) / 1000);
  return { cpu, moves };
}
