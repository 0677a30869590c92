// How fast Velnor starts, and what it costs while nothing happens.

import { readFileSync } from "node:fs";
import { mkdir } from "node:fs/promises";
import { setTimeout as sleep } from "node:timers/promises";
import type { Desktop } from "../tests/e2e/support/desktop";
import { test } from "../tests/e2e/support/fixtures";
import { freePort, Host } from "../tests/e2e/support/host";
import { SETTINGS_TITLE } from "../tests/e2e/support/operator";
import { putScreenshot } from "../tests/e2e/support/library";
import { Tray } from "../tests/e2e/support/tray";
import { until } from "../tests/e2e/support/wait";
import { cpuSeconds, sumOver } from "./support/processes";
import { atMost, figure, heading, median } from "./support/report";

const megabytes = (pid: number) =>
  sumOver(pid, (member) => Number(/^Pss: +(\d+)/m.exec(readFileSync(`/proc/${member}/smaps_rollup`, "utf8"))?.[1])) /
  1024;

/** What only these processes hold: their private pages. */
const privateMegabytes = (pid: number) =>
  sumOver(pid, (member) => {
    const rollup = readFileSync(`/proc/${member}/smaps_rollup`, "utf8");
    const kilobytes = (name: string) => Number(new RegExp(`^${name}: +(\\d+)`, "m").exec(rollup)?.[1] ?? 0);
    return kilobytes("Private_Clean") + kilobytes("Private_Dirty");
  }) / 1024;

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
  const settingsAlone = megabytes(host.pid);
  const privateAlone = privateMegabytes(host.pid);
  atMost("idle with Settings open, PSS of all processes", settingsAlone, 250, "MB");

  // The panels' windows are made at start, hidden. Shown as the operator would: a capture in the library and a push
  // (Reset HUD Positions pushes both panels) show the captures panel, New Canvas the capture window. The controls
  // show only with something to control, such as host drawing, whose overlays are drawing's cost and not measured here.
  const folder = `${host.dataDir}/captures/bench`;
  await mkdir(folder, { recursive: true });
  const png = ["videotestsrc", "num-buffers=1", "!", "video/x-raw,width=640,height=400", "!", "videoconvert"];
  await desktop.run("gst-launch-1.0", "-q", ...png, "!", "pngenc", "!", "filesink", `location=${folder}/bench.png`);
  const tray = new Tray(host);
  await tray.click("Reset HUD Positions");
  await until("the captures panel", () => desktop.findWindow("Velnor HUD"));
  await sleep(5000);
  figure("of which the captures panel shown, PSS", megabytes(host.pid) - settingsAlone, "MB");
  await tray.click("New Canvas");
  await until("the capture window", async () => {
    const found = await desktop.run("xdotool", "search", "--onlyvisible", "--name", "^Velnor Editor").catch(() => "");
    return found.length > 0;
  });
  await sleep(5000);
  atMost(
    "Settings, the panels and the capture window, PSS above Settings alone",
    megabytes(host.pid) - settingsAlone,
    120,
    "MB",
  );
  figure("the same, private memory above Settings alone", privateMegabytes(host.pid) - privateAlone, "MB");

  // A library as people keep one: the panel shows twenty screenshots of a full display.
  for (let n = 1; n < 20; n++) {
    await putScreenshot(desktop, host.dataDir, `shot-${n}`, { width: 1920, height: 1080, pattern: n });
  }
  await tray.click("Reset HUD Positions");
  await sleep(5000);
  figure(
    "the same with twenty full-display captures, PSS above Settings alone",
    megabytes(host.pid) - settingsAlone,
    "MB",
  );
  await host.stop();

  figure("reference: PSS of one bare WebKitGTK view", await bareViewMegabytes(desktop), "MB");
});
