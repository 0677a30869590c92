// The floating captures panel: it covers its display over every window, takes clicks only on its panel, keeps its
// layout in the data folder, and opens velnor:// links.

import { mkdir, readFile } from "node:fs/promises";
import type { Desktop } from "./support/desktop";
import { expect, test } from "./support/fixtures";
import { PROGRAM } from "./support/host";
import { Tray } from "./support/tray";

const HUD = "^Velnor HUD$";

async function visibleHuds(desktop: Desktop): Promise<string[]> {
  const found = await desktop.run("xdotool", "search", "--onlyvisible", "--name", HUD).catch(() => "");
  return found.split("\n").filter(Boolean);
}

async function geometry(desktop: Desktop, window: string): Promise<number[]> {
  const shell = await desktop.run("xdotool", "getwindowgeometry", "--shell", window);
  const value = (key: string) => Number(new RegExp(`${key}=(-?\\d+)`).exec(shell)![1]);
  return ["X", "Y", "WIDTH", "HEIGHT"].map(value);
}

/** The X window that takes a click at this point. */
async function windowAt(desktop: Desktop, x: number, y: number): Promise<string> {
  await desktop.run("xdotool", "mousemove", String(x), String(y));
  return /window:(\d+)/.exec(await desktop.run("xdotool", "getmouselocation"))![1]!;
}

test("one capture shows the panel over the display; clicks pass beside it, and links open its captures", async ({
  desktop,
  host,
  operator,
}) => {
  expect(await visibleHuds(desktop)).toHaveLength(0);
  const folder = `${host.dataDir}/captures/abc`;
  await mkdir(folder, { recursive: true });
  const png = ["videotestsrc", "num-buffers=1", "!", "video/x-raw,width=64,height=40", "!", "videoconvert"];
  await desktop.run("gst-launch-1.0", "-q", ...png, "!", "pngenc", "!", "filesink", `location=${folder}/abc.png`);
  // Any change that the panel shows brings it up to date.
  await operator.invoke("set_drawing_enabled", { enabled: true });
  await expect.poll(() => visibleHuds(desktop)).toHaveLength(1);
  const [hud] = await visibleHuds(desktop);
  expect(await geometry(desktop, hud!)).toEqual([0, 0, 1920, 1080]);
  const state = await operator.invoke<{ captures: { id: string }[]; watcher: null }>("captures_get_state");
  expect(state.captures.map(({ id }) => id)).toEqual(["abc"]);
  expect(state.watcher).toBeNull();

  // The panel sits at the bottom, in the middle; the rest of the window lets the pointer through.
  await expect.poll(() => windowAt(desktop, 960, 1030)).not.toBe(await windowAt(desktop, 300, 300));

  await desktop.run(PROGRAM, "velnor://capture/abc//");
  await expect.poll(() => host.log).toContain("deep link: opening capture abc");
  await desktop.run(PROGRAM, "VELNOR://capture/abc");
  await expect.poll(() => host.log).toContain('deep link: ignoring "VELNOR://capture/abc"');

  const layouts = async () => readFile(`${host.dataDir}/hud-layout.json`, "utf8");
  await operator.invoke("hud_set_hidden", { label: "hud", hidden: true });
  await expect.poll(() => visibleHuds(desktop)).toHaveLength(0);
  expect(JSON.parse(await layouts())).toEqual({
    hud: { edge: "", offset: 0, collapsed: false, locked: false, hidden: true, display: null, follow: "off" },
  });

  const tray = new Tray(host);
  await tray.click("Show Captures");
  await expect.poll(() => visibleHuds(desktop)).toHaveLength(1);
  expect(JSON.parse(await layouts()).hud.hidden).toBe(false);
  await tray.click("Reset HUD Positions");
  await expect.poll(layouts).toBe("{}");
  expect(await visibleHuds(desktop)).toHaveLength(1);
});
