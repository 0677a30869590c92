import { expect, test } from "@playwright/test";
import { open } from "./harness";

const WEBCAM = { enabled: true, deviceId: null, corner: "bottom-right", shape: "rounded", size: 0.2, opacity: 1 };

test("quick changes to one setting each keep those before them while the host is slow to answer", async ({ page }) => {
  await open(page, "index.html", "settings", { get_webcam_overlay: WEBCAM });
  await page.getByRole("link", { name: "Recording" }).click();
  await page.evaluate(() => (window.slow = { set_webcam_overlay: 300 }));
  await page.getByRole("radio", { name: "Circle" }).click();
  await page.getByRole("radio", { name: "Top left" }).click();
  const sent = () =>
    page.evaluate(() =>
      window.calls.filter(({ name }) => name === "set_webcam_overlay").map(({ args }) => args.config),
    );
  await expect.poll(sent).toHaveLength(2);
  expect((await sent())[1]).toEqual({ ...WEBCAM, shape: "circle", corner: "top-left" });
});
