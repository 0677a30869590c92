// The colour sampler open while a mouse moves 60 times a second over a page of text and colours, in one run of the
// real program: what the program and its web processes spend on it beside the system's pointer alone, and how often
// the loupe's page is told something.

import { test } from "../tests/e2e/support/fixtures";
import type { Host } from "../tests/e2e/support/host";
import { Scene } from "../tests/e2e/support/scene";
import { until } from "../tests/e2e/support/wait";
import { atMost, figure, heading } from "./support/report";
import { sweep } from "./support/sweep";

const RATE = 60;
const SECONDS = 20;
const CPU_LIMIT = 40;

declare global {
  interface Window {
    /** How many times the loupe's page was told what to show. */
    loupeViews: number;
  }
}

/** Moves the pointer round most of the first display. */
const round = (host: Host) => sweep(host, RATE, SECONDS, [40, 150, 1500, 800]);

test("the colour sampler beside the system's pointer", async ({ host, operator }) => {
  const scene = await Scene.show(host.desktop);
  try {
    const os = await round(host);

    await operator.invoke("open_color_sampler");
    await until("the sampler's loupe", () => host.desktop.findWindow("Velnor Color Loupe"));
    await operator.switchToPage("overlay-sampler-loupe.html");
    await operator.page.evaluate(() => {
      window.loupeViews = 0;
      window.addEventListener("velnor-event", ({ detail: { name } }) => {
        if (name === "color-sampler:loupe") window.loupeViews += 1;
      });
    });
    const sampler = await round(host);
    const views = await operator.page.evaluate(() => window.loupeViews);
    await operator.switchToPage("index.html");
    await host.desktop.run("xdotool", "key", "Escape");

    heading(`A mouse moved ${RATE} times a second for ${SECONDS} s`);
    figure("system pointer: the program's share of one core", os.cpu, "%");
    figure("colour sampler: the program's share of one core", sampler.cpu, "%");
    atMost("colour sampler over the system pointer", sampler.cpu - os.cpu, CPU_LIMIT, "points");
    figure("moves made", sampler.moves, "");
    figure("changes told to the loupe's page", views, "");
  } finally {
    await scene.close();
  }
});
