// Ink drawn on the host's screen over another application's button follows the button when its window moves.

import { readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import type { Desktop } from "./support/desktop";
import { expect, test } from "./support/fixtures";
import { until } from "./support/wait";

type Frame = [number, number, number, number];
interface Target {
  id: string;
  kind: string;
  role?: string;
  label?: string;
  frame: Frame;
  children?: Target[];
}

async function rootPixel(desktop: Desktop, [x, y]: [number, number]): Promise<[number, number, number]> {
  const file = `${tmpdir()}/velnor-attach-${process.pid}-${Date.now()}.rgb`;
  const grab = ["ximagesrc", "xid=0", `startx=${x}`, `starty=${y}`, `endx=${x}`, `endy=${y}`, "num-buffers=1"];
  await desktop.run(
    "gst-launch-1.0",
    "-q",
    ...grab,
    "!",
    "videoconvert",
    "!",
    "video/x-raw,format=RGB",
    "!",
    "filesink",
    `location=${file}`,
  );
  const bytes = await readFile(file);
  await rm(file);
  return [bytes[0]!, bytes[1]!, bytes[2]!];
}

/** The pen's default red, as it reaches the screen. */
const isInk = ([r, g, b]: [number, number, number]) => r > 180 && g < 110 && b < 110;

function findButton(node: Target): Target | undefined {
  if (node.role === "AXButton" && node.label && node.frame[2] >= 40 && node.frame[3] >= 20) return node;
  for (const child of node.children ?? []) {
    const found = findButton(child);
    if (found) return found;
  }
  return undefined;
}

test("ink drawn over a button is attached to it, follows its window, and goes when the window closes", async ({
  desktop,
  operator,
}, info) => {
  const factory = desktop.launch("gtk3-widget-factory");
  const window = await until("the application", () => desktop.findWindow("gtk3-widget-factory"));
  await desktop.run("xdotool", "windowmove", "--sync", window, "60", "60");
  const source = (await operator.invoke<{ available: { id: string }[] }>("list_capture_sources")).available[0]!.id;
  await operator.invoke("set_attach_auto", { on: true });

  // The tree comes once the application's interface has been read.
  const button = await until("a button among the targets", async () => {
    const { root, axReady } = await operator.invoke<{ root: Target | null; axReady: boolean }>("attach_targets", {
      source,
    });
    const windowNode = root?.children?.find((child) => child.id === `window:${window}#`);
    return axReady && windowNode ? findButton(windowNode) : undefined;
  });
  const [bx, by, bw, bh] = button.frame.map(Math.round) as Frame;
  const [cx, cy] = [bx + Math.round(bw / 2), by + Math.round(bh / 2)];

  await desktop.run("xdotool", "mousemove", String(cx), String(cy));
  await operator.invoke("set_host_drawing", { on: true });
  type Hint = { rungs: { name: string; kind: string }[]; index: number; rect: { x: number; y: number } } | null;
  await expect
    .poll(async () => {
      await desktop.run("xdotool", "mousemove_relative", "--", "1", "0");
      const hint = await operator.invoke<Hint>("overlay_attach_hint", { source });
      return hint?.rungs[hint.index];
    })
    .toEqual({ name: expect.stringContaining(button.label!), kind: "element", role: "AXButton" });
  await desktop.screenshot(info.outputPath("aimed.png"));

  await desktop.run("xdotool", "mousemove", String(bx + 4), String(cy), "mousedown", "1");
  for (let x = bx + 8; x <= bx + bw - 4; x += 6) await desktop.run("xdotool", "mousemove", String(x), String(cy));
  await desktop.run("xdotool", "mouseup", "1");
  const onStroke: [number, number] = [cx, cy];
  await expect.poll(async () => isInk(await rootPixel(desktop, onStroke))).toBe(true);

  // Pointing, not drawing, while the window moves.
  await operator.invoke("set_host_drawing", { on: false });
  await desktop.run("xdotool", "windowmove", "--sync", window, "260", "160");
  const moved: [number, number] = [cx + 200, cy + 100];
  await expect.poll(async () => isInk(await rootPixel(desktop, moved))).toBe(true);
  expect(isInk(await rootPixel(desktop, onStroke))).toBe(false);
  await desktop.screenshot(info.outputPath("followed.png"));

  factory.kill();
  await expect.poll(async () => isInk(await rootPixel(desktop, moved))).toBe(false);
  await desktop.screenshot(info.outputPath("gone.png"));
});
