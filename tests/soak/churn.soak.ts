import { readdirSync, readFileSync } from "node:fs";
import { figure, heading } from "../../bench/support/report";
import { expect, test } from "../e2e/support/fixtures";
import type { Host } from "../e2e/support/host";
import { Scene } from "../e2e/support/scene";
import { shareDisplay, videoRates } from "../e2e/support/stream";
import { until } from "../e2e/support/wait";

const ROUNDS = Number(process.env.VELNOR_SOAK_ROUNDS ?? 200);
/** Pools and caches fill during these. */
const WARM_UP_ROUNDS = Math.ceil(ROUNDS / 5);
/** A sanitizer holds on to freed memory, and finds leaks by itself at exit. */
const IS_SANITIZED = process.env.ASAN_OPTIONS !== undefined;

function usage({ pid }: Host) {
  const residentKb = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))![1]);
  return {
    threads: readdirSync(`/proc/${pid}/task`).length,
    descriptors: readdirSync(`/proc/${pid}/fd`).length,
    megabytes: residentKb / 1024,
  };
}

test("connecting, streaming and leaving costs nothing that lasts", async ({ desktop, host, operator, tablet }) => {
  await Scene.show(desktop, { scrolling: true });
  const display = await shareDisplay(operator);
  const address = tablet.page.url();

  const run = async (rounds: number) => {
    for (let round = 0; round < rounds; round++) {
      await tablet.page.goto(address);
      await tablet.tap(display);
      await videoRates(tablet, 5);
      // Every fourth leaves in mid-stream, so that its session is parked and then expires.
      if (round % 4 !== 0) await tablet.tap("Back");
      await tablet.page.goto("about:blank");
    }
    const isOffline = async () => !(await operator.invoke<{ online: boolean }[]>("list_devices"))[0]!.online;
    await until("the last session to end", isOffline);
    let last = usage(host);
    const isSteady = () => last.threads === (last = usage(host)).threads;
    await until("its threads to end", () => isSteady() && isSteady(), { intervalMs: 1000 });
    return last;
  };
  const before = await run(WARM_UP_ROUNDS);
  const after = await run(ROUNDS - WARM_UP_ROUNDS);

  heading(`After ${WARM_UP_ROUNDS} and after ${ROUNDS} rounds`);
  for (const name of ["threads", "descriptors", "megabytes"] as const) {
    figure(`${name}, before`, before[name], "");
    figure(`${name}, after`, after[name], "");
  }
  // Pools take a while to retire their idle threads.
  await expect.poll(() => usage(host).threads).toBeLessThanOrEqual(before.threads + 4);
  expect(after.descriptors).toBeLessThanOrEqual(before.descriptors + 4);
  if (!IS_SANITIZED) expect(after.megabytes).toBeLessThanOrEqual(before.megabytes * 1.15);
});
