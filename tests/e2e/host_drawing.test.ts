// The operator draws on this computer's own screen: starting, steering and ending it from the pages.

import { expect, test } from "./support/fixtures";
import { Scene } from "./support/scene";

const OVERLAY = "Velnor Overlay";

test("host drawing starts on the display under the pointer with the pen, and a drawn pointer takes the tool", async ({
  desktop,
  operator,
}) => {
  await desktop.run("xdotool", "mousemove", "400", "300");
  await operator.invoke("set_host_drawing", { on: true });
  expect(await operator.invoke("host_is_drawing")).toBe(true);
  expect(await operator.invoke("draw_tool")).toBe("pen");
  // The overlay over the display takes the pointer.
  await expect
    .poll(() => desktop.run("xdotool", "search", "--onlyvisible", "--name", `^${OVERLAY}$`).catch(() => ""))
    .not.toBe("");

  await operator.invoke("set_draw_tool", { tool: "rect" });
  expect(await operator.invoke("draw_tool")).toBe("rect");
  await operator.invoke("set_draw_pointer", { pointer: "laser" });
  expect(await operator.invoke("draw_tool")).toBe("none");
  expect(await operator.invoke("host_is_drawing")).toBe(true);
  expect(await operator.invoke("overlay_pointer_state")).toMatchObject({ pointer: "laser" });

  // Off with ink left; the toggle starts again.
  const source = (await operator.invoke<{ available: { id: string }[] }>("list_capture_sources")).available[0]!.id;
  await operator.invoke("draw_emit_ops", {
    source,
    ops: [
      { kind: "set", id: "t:1", by: "t", seq: 1, fields: { type: "rect", geometry: { x: 1, y: 1, w: 9, h: 9 }, z: 1 } },
    ],
  });
  await operator.invoke("set_host_drawing", { on: false });
  expect(await operator.invoke("host_is_drawing")).toBe(false);
  expect(await operator.invoke("draw_tool")).toBe("none");
  await operator.invoke("toggle_host_drawing");
  expect(await operator.invoke("host_is_drawing")).toBe(true);
  expect(await operator.invoke("draw_tool")).toBe("pen");
  await operator.invoke("close_host_drawing");
  expect(await operator.invoke("host_is_drawing")).toBe(false);
  expect(await operator.invoke("overlay_pointer_state")).toMatchObject({ pointer: "os" });
});

test("drawing stands down when another program is activated", async ({ desktop, host, operator }) => {
  const scene = await Scene.show(desktop, { title: "Elsewhere", bounds: [0, 0, 800, 600] });
  const front = await Scene.show(desktop, { title: "In front", bounds: [900, 0, 800, 600] });
  const active = () => desktop.run("xdotool", "getactivewindow").then((id) => id.trim());
  await expect.poll(active).toBe(front.window);
  await operator.invoke("set_host_drawing", { on: true });
  expect(await operator.invoke("draw_tool")).toBe("pen");

  await desktop.run("xdotool", "windowactivate", scene.window);
  await expect.poll(() => operator.invoke("draw_tool")).toBe("none");
  expect(await operator.invoke("host_is_drawing")).toBe(true); // The palette stays armed.
  await host.waitForLog("draw stand-down: app resigned active while drawing");
  await Promise.all([scene.close(), front.close()]);
});
