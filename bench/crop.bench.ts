// What the crop page spends finding regions and edges in its raster, beside decoding its own backdrop.

import { inCropPage } from "../tests/e2e/support/crop";
import { test } from "../tests/e2e/support/fixtures";
import { until } from "../tests/e2e/support/wait";
import { atMost, figure, heading, median } from "./support/report";

const OPENINGS = 10;

test("regions and the snap field of a 1920 × 1080 display", async ({ desktop, operator }) => {
  for (const [title, geometry] of [
    ["left", "90x30+60+80"],
    ["right", "70x40+900+200"],
    ["low", "120x12+300+760"],
  ] as const) {
    desktop.launch("xterm", "-geometry", geometry, "-title", title);
    await until(title, () => desktop.findWindow(title));
  }
  const detects: number[] = [];
  const decodes: number[] = [];
  for (let round = 0; round < OPENINGS; round++) {
    await operator.invoke("captures_begin_capture", {});
    const timings = await until("the regions", () =>
      inCropPage(operator, () => {
        const found = (window as { cropTimings?: { decode?: number; detect?: number } }).cropTimings;
        return found?.detect !== undefined && found.decode !== undefined ? found : undefined;
      }),
    );
    detects.push(timings.detect!);
    decodes.push(timings.decode!);
    await operator.invoke("captures_cancel_capture");
  }
  heading(`Crop page, raster of a 1920 × 1080 display, median of ${OPENINGS} openings`);
  figure("img.decode() of the backdrop", median(decodes), "ms");
  atMost("regions and snap field", median(detects), 30, "ms");
  atMost("regions and snap field against the decode", median(detects) / median(decodes), 1, "×");
});
