// How fast Velnor starts, and what it costs while nothing happens.

import { readFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import type { Desktop } from "../tests/e2e/support/desktop";
import { test } from "../tests/e2e/support/fixtures";
import { freePort, Host } from "../tests/e2e/support/host";
import { SETTINGS_TITLE } from "../tests/e2e/support/operator";
import { until } from "../tests/e2e/support/wait";
import { cpuSeconds, sumOver } from "./support/processes";
import { atMost, figure, heading, median } from "./support/report";

const megabytes = (pid: number) =>
  sumOver(pid, (member) => Number(/^Pss: +(\d+)/m.exec(readFileSync(`/proc/${member}/smaps_rollup`, "utf8"))?.[1])) /
  1024;

const AS_A_USER = { VELNOR_AUTOMATION: undefined };
const IDLE_SECONDS = 20;

async function secondsToHealth(desktop: Desktop): Promise<number> {
  const port = await freePort();
  const start = performance.now();
  const host = await Host.spawn(desktop, { env: { ...AS_A_USER, VELNOR_PORT: String(port) } });
  await until("an answer", async () => (await fetch(`http://127.0.0.1:${port}/api/health`)).ok);
  const seconds = (performance.now() - start) / 1000;
  await host.stop();
  return seconds;
}

/** WebKitGTK's own sample browser with its default settings, showing nothing. */
async function bareViewMegabytes(desktop: Desktop): Promise<number> {
  const program = await desktop.run("sh", "-c", "ls /usr/lib/*/webkit2gtk-4.1/MiniBrowser");
  const browser = desktop.launch(program, "about:blank");
  await sleep(5000);
  const size = megabytes(browser.pid ?? NaN);
  browser.kill();
  return size;
}

test("start-up and idling", async ({ desktop }) => {
  heading("The application");
  const starts = [];
  for (let run = 0; run < 5; run++) starts.push(await secondsToHealth(desktop));
  atMost("launch to the first answer of /api/health", median(starts), 1, "s");

  const host = await Host.launch(desktop, { env: AS_A_USER });
  await until("the Settings window", () => desktop.findWindow(SETTINGS_TITLE));
  await sleep(5000);
  const before = cpuSeconds(host.pid);
  await sleep(IDLE_SECONDS * 1000);
  atMost("idle with Settings open, share of one core", ((cpuSeconds(host.pid) - before) / IDLE_SECONDS) * 100, 1, "%");
  atMost("idle with Settings open, PSS of all processes", megabytes(host.pid), 250, "MB");
  await host.stop();

  figure("reference: PSS of one bare WebKitGTK view", await bareViewMegabytes(desktop), "MB");
});
