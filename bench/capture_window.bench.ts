// What the capture window and the floating panels cost: opening a capture, and a visible panel over a still pointer.

import { mkdir } from "node:fs/promises";
import { setTimeout as sleep } from "node:timers/promises";
import { expect, test } from "../tests/e2e/support/fixtures";
import { until } from "../tests/e2e/support/wait";
import { cpuSeconds } from "./support/processes";
import { atMost, heading, median } from "./support/report";

const IDLE_SECONDS = 60;
const item = { kind: "image", src: "", title: "Bench", placeholder: "", captureId: "bench" };

test("opening a capture and idling beside a panel", async ({ desktop, host, operator }) => {
  heading("The capture window and the panels");
  const folder = `${host.dataDir}/captures/bench`;
  await mkdir(folder, { recursive: true });
  const png = ["videotestsrc", "num-buffers=1", "!", "video/x-raw,width=64,height=40", "!", "videoconvert"];
  await desktop.run("gst-launch-1.0", "-q", ...png, "!", "pngenc", "!", "filesink", `location=${folder}/bench.png`);

  // Idle with no panel, then with the captures panel up and the pointer still.
  await desktop.run("xdotool", "mousemove", "300", "300");
  await sleep(3000);
  let before = cpuSeconds(host.pid);
  await sleep(IDLE_SECONDS * 1000);
  const without = ((cpuSeconds(host.pid) - before) / IDLE_SECONDS) * 100;
  await operator.invoke("set_drawing_enabled", { enabled: true });
  await until("the captures panel", () => desktop.findWindow("Velnor HUD"));
  await sleep(3000);
  before = cpuSeconds(host.pid);
  await sleep(IDLE_SECONDS * 1000);
  const beside = ((cpuSeconds(host.pid) - before) / IDLE_SECONDS) * 100;
  atMost("a visible panel over a still pointer, more of one core than none", beside - without, 0.5, "points");

  // The panel made the window already; each open is timed until X maps it.
  const opens = [];
  for (let run = 0; run < 5; run++) {
    const start = performance.now();
    await operator.invoke("capture_window_open", { item });
    await until("the window", () => desktop.findWindow("Velnor Editor - Bench"), { intervalMs: 2 });
    opens.push(performance.now() - start);
    await operator.invoke("capture_window_close");
    await until("the window to go", async () => (await desktop.findWindow("Velnor Editor - Bench")) === undefined);
  }
  atMost("capture_window_open to the window mapped, warm", median(opens), 100, "ms");

  expect(opens).toHaveLength(5);
});
