import { expect, test } from "@playwright/test";
import { calls, open, send } from "./harness";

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

test("a tool that waits for an experiment keeps its switch, says why agents lack it and switches it on", async ({
  page,
}) => {
  const catalogue = (waitsFor: string | null) => ({
    groups: [
      {
        key: "accessibility",
        label: "Accessibility",
        description: "Read what applications show, element by element.",
        enabled: true,
        tools: [
          {
            name: "read_accessibility_tree",
            title: "Read the accessibility tree",
            summary: "Reads the accessibility tree of a shared display or window.",
            enabled: true,
            waitsFor,
          },
        ],
      },
    ],
  });
  await open(page, "index.html", "settings", { get_mcp_tools: catalogue("accessibility-tree"), get_experiments: [] });
  await page.getByRole("link", { name: "Agent apps" }).click();
  const group = page.getByLabel("Accessibility", { exact: true });
  const why = "Offered to agents once the Accessibility tree experiment is on, under General";
  await expect(group).toContainText(why);
  await expect(group.getByRole("switch", { name: "Read the accessibility tree" })).toHaveAttribute(
    "aria-checked",
    "true",
  );

  await group.getByRole("button", { name: "Switch on the Accessibility tree experiment" }).click();
  await expect
    .poll(() => calls(page, "set_experiment_enabled"))
    .toEqual([{ feature: "accessibility-tree", enabled: true }]);
  await page.evaluate((answer) => (window.answers.get_mcp_tools = answer), catalogue(null));
  await send(page, "experiments:changed", null);
  await expect(group).not.toContainText(why);
  await expect(group.getByRole("button", { name: /Switch on/ })).toHaveCount(0);
});
