// The operator draws on this computer's own screen: starting, steering and ending it from the pages.

import { join } from "node:path";
import type { Desktop } from "./support/desktop";
import { inPage } from "./support/crop";
import { offsetOf, pixels, type Rgb } from "./support/editor";
import { expect, test } from "./support/fixtures";
import { drawOnFirstDisplay } from "./support/host_drawing";
import { COLOUR_SPOTS, COLOURS, Scene } from "./support/scene";
import { Tray } from "./support/tray";
import { scratchFolder } from "./support/scratch";

const OVERLAY = "Velnor Overlay";

test("host drawing starts on the display under the pointer with the pen, and a drawn pointer takes the tool", async ({
  desktop,
  operator,
}) => {
  await drawOnFirstDisplay(desktop, operator);
  expect(await operator.invoke("host_is_drawing")).toBe(true);
  expect(await operator.invoke("draw_tool")).toBe("pen");
  expect(await operator.invoke("get_activity")).toMatchObject({ drawing: true, summary: "drawing", pulse: "work" });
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
  // The ink left on screen is what the overview tells of.
  await expect
    .poll(() => operator.invoke("get_activity"))
    .toMatchObject({ drawing: false, ink: [source], summary: "1 drawing on screen", pulse: "presence" });
  await operator.invoke("toggle_host_drawing");
  expect(await operator.invoke("host_is_drawing")).toBe(true);
  expect(await operator.invoke("draw_tool")).toBe("pen");
  await operator.invoke("close_host_drawing");
  expect(await operator.invoke("host_is_drawing")).toBe(false);
  expect(await operator.invoke("overlay_pointer_state")).toMatchObject({ pointer: "os" });
});

/** How many pixels of a box differ between two pictures of the screen, leaving out a circle. */
function changedOutside(now: Rgb, then: Rgb, box: number[], [cx, cy, radius]: number[]): number {
  return countIn(box, (x, y) => Math.hypot(x - cx!, y - cy!) > radius! && differs(now, then, x, y));
}

/** How many pixels of a box pass `test`. */
function countIn([x0, y0, x1, y1]: number[], test: (x: number, y: number) => boolean): number {
  let count = 0;
  for (let y = y0!; y < y1!; y++) {
    for (let x = x0!; x < x1!; x++) if (test(x, y)) count++;
  }
  return count;
}

function differs(one: Rgb, other: Rgb, x: number, y: number): boolean {
  const at = offsetOf(one, x, y);
  return one.rgb.compare(other.rgb, at, at + 3, at, at + 3) !== 0;
}

test("a drawn pointer shows where the mouse is, leaves nothing where it was, and goes with the system's pointer back", async ({
  desktop,
  operator,
}) => {
  await desktop.run("xdotool", "mousemove", "600", "400");
  const spot: [number, number] = [700, 450];
  const before = await desktop.rootPixel(spot);
  const screen = async (name: string) => {
    const file = test.info().outputPath(`${name}.png`);
    await desktop.screenshot(file);
    return pixels(desktop, file);
  };
  const plain = await screen("before");
  await operator.invoke("set_draw_pointer", { pointer: "laser" });
  expect(await operator.invoke("draw_tool")).toBe("none");
  await expect.poll(() => desktop.findWindow("Velnor Pointer")).toBeTruthy();
  const laser = ([r, g, b]: number[]) => r! > 150 && g! < 120 && b! < 150;

  // The pointer's page learns of each move in its own points, and draws the laser there; as it may still be loading,
  // the pointer moves until the laser shows.
  let nudge = 0;
  await expect
    .poll(async () => {
      // A pixel apart each time, so that each is a move of its own; the laser covers both.
      await desktop.run("xdotool", "mousemove", String(spot[0]), String(spot[1] + (++nudge % 2)));
      return laser(await desktop.rootPixel(spot));
    })
    .toBe(true);
  expect(laser(before)).toBe(false);

  // Moved away as a hand moves it, and left still: once its trail has faded, the laser shows only where the pointer
  // is, with nothing of it anywhere else.
  const end = [spot[0] + 20 * 25, spot[1] + 20 * 10];
  for (let step = 1; step <= 20; step++) {
    await desktop.run("xdotool", "mousemove", String(spot[0] + step * 25), String(spot[1] + step * 10));
  }
  // Right of Settings' sidebar, whose rows change as the pointer leaves them.
  const around = [spot[0] - 30, spot[1] - 60, end[0]! + 120, end[1]! + 120];
  await expect.poll(async () => changedOutside(await screen("after"), plain, around, [end[0]!, end[1]!, 48])).toBe(0);

  await operator.invoke("set_draw_pointer", { pointer: "os" });
  await expect.poll(() => desktop.findWindow("Velnor Pointer")).toBeFalsy();
  await expect.poll(() => desktop.rootPixel(spot)).toEqual(before);
});

/**
 * How many pixels of the red ink in `marked`, red where `plain` is not, still show red in `now`, within `area`: the
 * panels' own red, such as the controls' red pen, may come to the screen after `plain` was taken.
 */
function leftOf(now: Rgb, marked: Rgb, plain: Rgb, area: number[]): number {
  const red = (picture: Rgb, x: number, y: number) => {
    const at = offsetOf(picture, x, y);
    const [r, g, b] = [picture.rgb[at]!, picture.rgb[at + 1]!, picture.rgb[at + 2]!];
    return r - Math.max(g, b) > 60;
  };
  return countIn(area, (x, y) => red(marked, x, y) && !red(plain, x, y) && red(now, x, y));
}

test("ink that is cleared, undone or erased leaves not one pixel of itself on the screen", async ({
  desktop,
  operator,
}) => {
  const screen = async (name: string) => {
    const file = test.info().outputPath(`${name}.png`);
    await desktop.screenshot(file);
    return pixels(desktop, file);
  };
  const aside = ["mousemove", "300", "900"];
  const zigzag = Array.from({ length: 21 }, (_, i) => [600 + 20 * i, i % 2 ? 450 : 550]);
  // Where the zigzag's ink can be, with room for the widest pen.
  const inked = [560, 410, 1040, 590];
  /** The pointer held down along the zigzag with the tool that is chosen. */
  const along = async () => {
    await desktop.run("xdotool", "mousemove", String(zigzag[0]![0]), String(zigzag[0]![1]), "mousedown", "1");
    for (const [x, y] of zigzag.slice(1)) await desktop.run("xdotool", "mousemove", String(x), String(y));
    await desktop.run("xdotool", "mouseup", "1", ...aside);
  };
  await drawOnFirstDisplay(desktop, operator);
  await desktop.run("xdotool", ...aside);
  await expect.poll(() => desktop.findWindow(OVERLAY)).toBeTruthy();

  const removals: [string, () => Promise<unknown>][] = [
    ["cleared", () => operator.invoke("clear_all_ink")],
    ["undone", () => operator.invoke("draw_control", { payload: { kind: "undo" } })],
    [
      "erased",
      async () => {
        await operator.invoke("set_draw_tool", { tool: "eraser" });
        await along();
        await operator.invoke("set_draw_tool", { tool: "pen" });
      },
    ],
  ];
  let plain = await screen("plain");
  for (const [how, remove] of removals) {
    // Settings, below, may have changed since: what the screen shows without ink is taken again each time.
    plain = await screen(`${how}-plain`);
    await along();
    let marked = plain;
    await expect
      .poll(
        async () => {
          marked = await screen(`${how}-drawn`);
          return leftOf(marked, marked, plain, inked);
        },
        { message: `ink to be ${how}` },
      )
      .toBeGreaterThan(500);
    await remove();
    await expect
      .poll(async () => leftOf(await screen(how), marked, plain, inked), { message: `the pixels of ${how} ink` })
      .toBe(0);
  }

  // What is being drawn goes frame by frame as well: a selection's box dragged far out, then back in.
  await operator.invoke("set_draw_tool", { tool: "select" });
  await desktop.run("xdotool", "mousemove", "600", "450", "mousedown", "1", "mousemove", "1100", "650");
  const reached = [700, 500, 1100, 650];
  const changed = async (name: string) => changedOutside(await screen(name), plain, reached, [0, 0, 0]);
  await expect.poll(() => changed("dragged-out"), { message: "the box dragged out" }).toBeGreaterThan(10_000);
  await desktop.run("xdotool", "mousemove", "650", "480");
  await expect.poll(() => changed("dragged-in"), { message: "what the box left" }).toBe(0);
  await desktop.run("xdotool", "mouseup", "1", ...aside);
  await operator.invoke("close_host_drawing");
});

/** The titles of the root's windows, from the bottom of the stack to the top; untitled ones as "". */
async function stack(desktop: { run(command: string, ...args: string[]): Promise<string> }): Promise<string[]> {
  // xwininfo lists the root's children from the top of the stack down, one a line after its count.
  const listing = await desktop.run("xwininfo", "-root", "-children");
  const children = listing.split("\n").filter((line) => /^\s+0x[0-9a-f]+ /.test(line));
  return children.reverse().map((line) => /^\s+0x[0-9a-f]+ "(.*)": /.exec(line)?.[1] ?? "");
}
const stacked = async (desktop: Parameters<typeof stack>[0], titles: string[]) =>
  (await stack(desktop)).filter((title) => titles.includes(title));

test("each grid sits right below its overlay, the drawn pointer's windows above the overlays, and the pointer's page hears each move", async ({
  desktop,
  operator,
}) => {
  await drawOnFirstDisplay(desktop, operator);
  await expect.poll(() => stacked(desktop, ["Velnor Grid", OVERLAY])).toEqual(["Velnor Grid", OVERLAY]);
  const below = await stack(desktop);
  expect(below[below.indexOf(OVERLAY) - 1]).toBe("Velnor Grid");
  // The drawn pointer takes the tool, and the grid goes with it.
  await operator.invoke("set_draw_pointer", { pointer: "laser" });
  expect(await operator.invoke("draw_tool")).toBe("none");
  expect(await operator.invoke("host_is_drawing")).toBe(true);
  await expect
    .poll(() => stacked(desktop, ["Velnor Grid", OVERLAY, "Velnor Pointer"]))
    .toEqual([OVERLAY, "Velnor Pointer"]);

  await operator.switchToPage("overlay-pointer.html");
  try {
    await operator.page.evaluate(() => {
      (window as unknown as { heard: unknown[] }).heard = [];
      window.addEventListener("velnor-event", ({ detail: { name, payload } }) => {
        if (name === "overlay-pointer:mouse") (window as unknown as { heard: unknown[] }).heard.push(payload);
      });
    });
    await desktop.run("xdotool", "mousemove", "812", "433");
    await expect
      .poll(() => operator.page.evaluate(() => (window as unknown as { heard: unknown[] }).heard.at(-1)))
      .toEqual({ kind: "move", x: 812, y: 433, mods: [] });
  } finally {
    await operator.switchToPage("index.html");
  }
  await operator.invoke("close_host_drawing");
});

const SAMPLER = "Velnor Color Sampler";

/**
 * Opens the sampler by `open` and clicks at a point of the screen. The first time, its page may still be loading: the
 * pointer moves until the crosshair shows beside it. `before` looks at the sampler first, and leaves the pointer where
 * it found it.
 */
async function sampleAt(
  desktop: Desktop,
  open: () => Promise<unknown>,
  [fx, fy]: [number, number],
  before?: (at: [number, number]) => Promise<void>,
): Promise<void> {
  const sampler = () => desktop.findWindow(SAMPLER);
  const [x, y] = [Math.round(fx * 1920), Math.round(fy * 1080)];
  const arm: [number, number] = [x + 10, y];
  const plain = await desktop.rootPixel(arm);
  await open();
  await expect.poll(sampler).toBeTruthy();
  let nudge = 0;
  await expect
    .poll(async () => {
      await desktop.run(
        "xdotool",
        "mousemove",
        String(x),
        String(y + (++nudge % 2)),
        "mousemove",
        String(x),
        String(y),
      );
      const shown = await desktop.rootPixel(arm);
      return shown.some((c, i) => Math.abs(c - plain[i]!) > 60);
    })
    .toBe(true);
  await before?.([x, y]);
  await desktop.run("xdotool", "click", "1");
  await expect.poll(sampler).toBeFalsy();
}

/** The pixel at the middle of the loupe's swatch, for the pointer at `at`: right of and below the crosshair. */
const swatchOf = (desktop: Desktop, [x, y]: [number, number]) => desktop.rootPixel([x + 42, y + 40]);
const near = (pixel: number[], want: readonly number[]) => pixel.every((c, i) => Math.abs(c - want[i]!) <= 3);

test("the colour sampler gives the colour under a click, and nothing after Escape", async ({ desktop, operator }) => {
  const scene = await Scene.show(desktop);
  const sampler = () => desktop.findWindow(SAMPLER);
  const open = () => operator.invoke("open_color_sampler");

  await sampleAt(desktop, open, COLOUR_SPOTS[3]!);
  expect(await operator.waitForEvent("controls-hud:sampled-color")).toEqual({ color: "#ff8000" });

  await operator.invoke("open_color_sampler");
  await expect.poll(sampler).toBeTruthy();
  // Beside the crosshair, on a dark label, it says how to pick and how to give up.
  const label: [number, number] = [1300 + 30, 700 + 30];
  const bright = (pixel: number[]) => pixel.every((c) => c > 150);
  await expect.poll(async () => bright(await desktop.rootPixel(label)), "the label's place, bare").toBe(true);
  await expect
    .poll(async () => {
      await desktop.run("xdotool", "mousemove", "1300", "701", "mousemove", "1300", "700");
      return (await desktop.rootPixel(label)).every((c) => c < 80);
    }, "the label beside the crosshair")
    .toBe(true);
  await desktop.screenshot(test.info().outputPath("sampler.png"));
  await desktop.run("xdotool", "key", "Escape");
  await expect.poll(sampler).toBeFalsy();
  // The next colour to arrive is the next click's: Escape gave none.
  await sampleAt(desktop, open, COLOUR_SPOTS[4]!);
  expect(await operator.waitForEvent("controls-hud:sampled-color")).toEqual({ color: "#30a0c0" });
  await scene.close();
});

test("the colour sampler reads what the screen shows: the desktop's ground and the operator's ink", async ({
  desktop,
  operator,
}) => {
  const hex = (pixel: number[]) => pixel.map((c) => c.toString(16).padStart(2, "0")).join("");
  const within2 = (color: string, pixel: number[]) =>
    [1, 3, 5].every((at, i) => Math.abs(parseInt(color.slice(at, at + 2), 16) - pixel[i]!) <= 2);
  /** The loupe and the click give the colour that the screen shows at `spot`. */
  const expectSampled = async (spot: [number, number], name: string) => {
    const shown = await desktop.rootPixel(spot);
    await sampleAt(
      desktop,
      () => operator.invoke("open_color_sampler"),
      [spot[0] / 1920, spot[1] / 1080],
      async (at) => {
        await expect
          .poll(async () => near(await swatchOf(desktop, at), shown), `the loupe over ${name}, #${hex(shown)}`)
          .toBe(true);
        await desktop.screenshot(test.info().outputPath(`loupe-${name.replaceAll(" ", "-")}.png`));
      },
    );
    const { color } = await operator.waitForEvent<{ color: string }>("controls-hud:sampled-color");
    expect(within2(color, shown), `${name}: ${color} against #${hex(shown)}`).toBe(true);
  };
  const ground: [number, number] = [1500, 800];
  await expectSampled(ground, "the ground");

  await drawOnFirstDisplay(desktop, operator);
  const source = (await operator.invoke<{ available: { id: string }[] }>("list_capture_sources")).available[0]!.id;
  // A filled square of red ink over the bare desktop, from 100 to 200 units: 192 to 384 pixels across.
  const square = { type: "rect", geometry: { x: 100, y: 100, w: 100, h: 100 }, z: 1 };
  const style = { color: "#ff453a", fill: true, width: 2 };
  await operator.invoke("draw_emit_ops", {
    source,
    ops: [{ kind: "set", id: "t:ink", by: "t", seq: 1, fields: { ...square, style } }],
  });
  const ink: [number, number] = [288, 260];
  await expect.poll(async () => (await desktop.rootPixel(ink))[0] > 200, "the ink on screen").toBe(true);
  await expectSampled(ink, "the ink");
  await expectSampled(ground, "the ground while drawing");
});

test("the controls' sampler gives the pen the colour of a pixel of the screen", async ({ desktop, operator }, info) => {
  const scene = await Scene.show(desktop);
  try {
    await drawOnFirstDisplay(desktop, operator);
    await operator.switchToPage("controls-hud.html");
    const chosen = () =>
      operator.page.evaluate(() => document.querySelector(".controls-swatch.on")?.getAttribute("aria-label"));
    await expect.poll(chosen).toBe("Colour #ff453a");
    // Before the click, the loupe beside the crosshair shows the colour under the pointer, and follows it.
    const [orange, blue] = [COLOUR_SPOTS[3]!, COLOUR_SPOTS[4]!].map(([fx, fy]) => [
      Math.round(fx * 1920),
      Math.round(fy * 1080),
    ]) as [[number, number], [number, number]];
    const looked: [number, number][] = [];
    await sampleAt(
      desktop,
      () => operator.click("Sample a colour"),
      COLOUR_SPOTS[3]!,
      async (at) => {
        for (const [place, colour, name] of [
          [orange, COLOURS[3]!, "orange"],
          [blue, COLOURS[4]!, "blue"],
          [orange, COLOURS[3]!, "orange again"],
        ] as const) {
          await desktop.run("xdotool", "mousemove", String(place[0]), String(place[1]));
          await expect.poll(async () => near(await swatchOf(desktop, place), colour), name).toBe(true);
          looked.push(place);
        }
        expect(looked.at(-1)).toEqual(at);
        await desktop.screenshot(info.outputPath("loupe.png"));
      },
    );
    await expect.poll(chosen).toBe("Colour #ff8000");
    await desktop.screenshot(info.outputPath("sampled.png"));

    // The pen draws in it.
    const source = (await operator.invoke<{ available: { id: string }[] }>("list_capture_sources")).available[0]!.id;
    const drag = ["mousemove", "900", "500", "mousedown", "1", "mousemove", "960", "540", "mousemove", "1040", "600"];
    await desktop.run("xdotool", ...drag, "mousemove", "1100", "640", "mouseup", "1");
    const ink = async () =>
      JSON.stringify((await operator.invoke<{ ops: unknown[] }>("overlay_draw_sync", { source, have: 0 })).ops);
    await expect.poll(ink).toContain('"#ff8000"');
  } finally {
    await scene.close();
  }
});

test("the controls close the drawing and leave its ink, or discard the drawing with its ink", async ({
  desktop,
  operator,
}) => {
  const source = (await operator.invoke<{ available: { id: string }[] }>("list_capture_sources")).available[0]!.id;
  const ink = {
    kind: "set",
    id: "t:1",
    by: "t",
    seq: 1,
    fields: { type: "rect", geometry: { x: 1, y: 1, w: 9, h: 9 }, z: 1 },
  };
  for (const [button, left] of [
    ["Close drawing", [source]],
    ["Discard drawing", []],
  ] as const) {
    await drawOnFirstDisplay(desktop, operator);
    await operator.invoke("draw_emit_ops", { source, ops: [{ ...ink, seq: button.length }] });
    await operator.switchToPage("controls-hud.html");
    await operator.click(button);
    await operator.switchToPage("index.html");
    await expect.poll(() => operator.invoke("host_is_drawing"), button).toBe(false);
    await expect.poll(() => operator.invoke("get_activity"), button).toMatchObject({ drawing: false, ink: left });
    expect(await operator.invoke("overlay_pointer_state")).toMatchObject({ pointer: "os" });
  }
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

test("an image dropped while drawing lands where it was dropped, from a file that the drop names or carries", async ({
  desktop,
  operator,
}) => {
  const source = (await operator.invoke<{ available: { id: string }[] }>("list_capture_sources")).available[0]!.id;
  const folder = scratchFolder("drop");
  const photo = join(folder, "wide photo.JPG");
  await desktop.run(
    "gst-launch-1.0",
    "-q",
    "videotestsrc",
    "num-buffers=1",
    "pattern=red",
    "!",
    "video/x-raw,width=2000,height=1000",
    "!",
    "jpegenc",
    "!",
    "filesink",
    `location=${photo}`,
  );
  await drawOnFirstDisplay(desktop, operator);
  await expect
    .poll(() => inPage(operator, "overlay.html", () => document.querySelector(".editable") !== null))
    .toBe(true);

  type Dropped = { kind: "carried" } | { kind: "named"; uri: string };
  const dropAt = (at: [number, number], dropped: Dropped) =>
    inPage(
      operator,
      "overlay.html",
      async ([x, y]: [number, number], dropped: Dropped) => {
        const data = new DataTransfer();
        if (dropped.kind === "named") {
          data.setData("text/uri-list", dropped.uri);
        } else {
          const canvas = document.createElement("canvas");
          [canvas.width, canvas.height] = [300, 150];
          const ctx = canvas.getContext("2d")!;
          ctx.fillStyle = "#0000ff";
          ctx.fillRect(0, 0, 300, 150);
          const blob = await new Promise<Blob>((done) => canvas.toBlob((png) => done(png!), "image/png"));
          data.items.add(new File([new Blob(["not an image"])], "notes.txt"));
          data.items.add(new File([blob], "square.PNG"));
        }
        const root = document.querySelector(".overlay-root")!;
        for (const type of ["dragenter", "dragover", "drop"]) {
          const init = { dataTransfer: data, clientX: x, clientY: y, bubbles: true, cancelable: true };
          root.dispatchEvent(new DragEvent(type, init));
        }
      },
      at,
      dropped,
    );
  type Op = { fields: { type?: string; geometry?: { x: number; y: number; w: number; h: number }; src?: string } };
  const images = async () => {
    const log = await operator.invoke<{ ops: Op[] }>("overlay_draw_sync", { source, have: 0 });
    return log.ops.filter((op) => op.fields.type === "image").map((op) => op.fields);
  };

  await dropAt([960, 540], { kind: "carried" });
  await expect.poll(async () => (await images()).length).toBe(1);
  await dropAt([400, 800], { kind: "named", uri: `file://${encodeURI(photo)}` });
  await expect.poll(async () => (await images()).length).toBe(2);
  const [carried, named] = await images();
  // 450 units on the long side, centred on the drop point (1000 units across 1920 points).
  const centred = (at: [number, number]) => ({ x: at[0] / 1.92 - 225, y: at[1] / 1.92 - 112.5, w: 450, h: 225 });
  for (const [image, at, type] of [
    [carried!, [960, 540], "png"],
    [named!, [400, 800], "jpeg"],
  ] as const) {
    const expected = centred(at as [number, number]);
    for (const key of ["x", "y", "w", "h"] as const) expect(image.geometry![key]).toBeCloseTo(expected[key], 2);
    expect(image.src!.startsWith(`data:image/${type};base64,`)).toBe(true);
  }
  await expect.poll(() => desktop.rootPixel([960, 540])).toEqual([0, 0, 255]);
  // The photo is red, give or take what its compression changed.
  const reddish = ([red, green, blue]: [number, number, number]) => red > 200 && Math.max(green, blue) < 60;
  await expect.poll(async () => reddish(await desktop.rootPixel([400, 800]))).toBe(true);
  await operator.invoke("discard_host_drawing");
});

test("typing a text on the screen keeps drawing on, and another program activated meanwhile stands it down", async ({
  desktop,
  host,
  operator,
}) => {
  const scene = await Scene.show(desktop, { title: "Elsewhere", bounds: [0, 0, 800, 600] });
  const front = await Scene.show(desktop, { title: "In front", bounds: [900, 0, 800, 600] });
  const active = () => desktop.run("xdotool", "getactivewindow").then((id) => id.trim());
  await expect.poll(active).toBe(front.window);
  await desktop.run("xdotool", "mousemove", "1200", "300");
  await operator.invoke("set_host_drawing", { on: true });
  await operator.invoke("set_draw_tool", { tool: "text" });
  await expect
    .poll(() => inPage(operator, "overlay.html", () => document.querySelector(".tool-text") !== null))
    .toBe(true);
  // A click with the text tool starts a text, whose keys the overlay takes.
  const overlay = (await desktop.findWindow(OVERLAY))!;
  const typeAt = async ([x, y]: [number, number], text: string) => {
    await desktop.run("xdotool", "mousemove", String(x), String(y), "click", "1");
    await expect.poll(async () => Number(await desktop.run("xdotool", "getwindowfocus"))).toBe(Number(overlay));
    await desktop.run("xdotool", "type", text);
  };
  await typeAt([1200, 300], "hello");
  await desktop.run("xdotool", "key", "Escape");
  await expect
    .poll(() => inPage(operator, "overlay.html", () => document.querySelector(".tool-text") !== null))
    .toBe(true);
  expect(await operator.invoke("draw_tool")).toBe("text");
  const source = (await operator.invoke<{ available: { id: string }[] }>("list_capture_sources")).available[0]!.id;
  type Op = { fields: { text?: string } };
  const { ops } = await operator.invoke<{ ops: Op[] }>("overlay_draw_sync", { source, have: 0 });
  expect(ops.map((op) => op.fields.text)).toContain("hello");

  // Typing again, and another program comes to the front.
  await typeAt([1300, 400], "again");
  await desktop.run("xdotool", "windowactivate", scene.window);
  await expect.poll(() => operator.invoke("draw_tool")).toBe("none");
  await host.waitForLog("draw stand-down: app resigned active while drawing");
  await Promise.all([scene.close(), front.close()]);
});

test("the tray's Draw item follows host drawing and flips it, and Clear All Ink clears", async ({ host, operator }) => {
  const tray = new Tray(host);
  expect(await tray.checked("Draw")).toBe(false);
  await tray.click("Draw");
  await expect.poll(() => operator.invoke("host_is_drawing")).toBe(true);
  await expect.poll(() => tray.checked("Draw")).toBe(true);
  // A change made elsewhere moves the mark too.
  await operator.invoke("set_host_drawing", { on: false });
  await expect.poll(() => tray.checked("Draw")).toBe(false);

  const source = (await operator.invoke<{ available: { id: string }[] }>("list_capture_sources")).available[0]!.id;
  await operator.invoke("draw_emit_ops", {
    source,
    ops: [{ kind: "set", id: "t:1", by: "t", seq: 1, fields: { type: "rect", geometry: { x: 1, y: 1, w: 9, h: 9 } } }],
  });
  await tray.click("Clear All Ink");
  await host.waitForLog("cleared all ink (1 source(s) had a drawing)");
});

test("drawing-only shortcuts fire only while drawing with a tool, and never over the operator's", async ({
  host,
  operator,
}) => {
  // The controls panel gives the host its tools' keys when it first comes up: it comes up before these keys go in,
  // and what its keys announce is passed over below.
  await operator.invoke("set_host_drawing", { on: true });
  await expect
    .poll(async () => {
      await operator.press("r");
      return operator.invoke("draw_tool");
    })
    .toBe("rect");
  await operator.invoke("set_host_drawing", { on: false });

  await operator.invoke("set_drawing_shortcuts", {
    bindings: [
      { action: "tool.rect", chord: "Alt+F8" },
      { action: "tool.taken", chord: "CmdOrCtrl+Shift+O" },
      { action: "tool.broken", chord: "nonsense" },
    ],
  });
  await host.waitForLog('skipping unparseable drawing shortcut "nonsense"');
  const next = async () => {
    for (;;) {
      const fired = await operator.waitForEvent<{ action: string; phase: string }>("shortcut:action");
      if (!fired.action.startsWith("draw.tool.")) return fired;
    }
  };
  // Off: only the operator's shortcut answers.
  for (const chord of ["alt+F8", "super+shift+o"]) await operator.press(chord);
  expect(await next()).toEqual({ action: "mode.off", phase: "down" });
  expect(await next()).toEqual({ action: "mode.off", phase: "up" });

  await operator.invoke("set_host_drawing", { on: true });
  // The tray's mark and the shortcuts follow in one step on the main thread.
  await expect.poll(() => new Tray(host).checked("Draw")).toBe(true);
  await operator.press("alt+F8");
  expect(await next()).toEqual({ action: "tool.rect", phase: "down" });
  expect(await next()).toEqual({ action: "tool.rect", phase: "up" });
  await operator.press("super+shift+o");
  expect(await next()).toEqual({ action: "mode.off", phase: "down" });
  expect(await next()).toEqual({ action: "mode.off", phase: "up" });

  // Armed without a tool: silent again.
  await operator.invoke("set_draw_pointer", { pointer: "laser" });
  for (const chord of ["alt+F8", "super+shift+o"]) await operator.press(chord);
  expect(await next()).toEqual({ action: "mode.off", phase: "down" });
  expect(await next()).toEqual({ action: "mode.off", phase: "up" });
});

test("Settings' Drawing section holds the switch and the Draw shortcut", async ({ operator }) => {
  await operator.click("Drawing");
  await expect.poll(() => operator.text("main")).toContain("When another application comes to the front");
  expect(await operator.invoke("get_drawing_state")).toEqual({ enabled: false });
  await operator.click("Drawing from devices");
  expect(await operator.waitForEvent("drawing:changed")).toEqual({ enabled: true });
  expect(await operator.invoke("get_drawing_state")).toEqual({ enabled: true });
  await operator.screenshot(test.info().outputPath("drawing-section.png"));

  await operator.click("Shortcut for Draw");
  await operator.press("super+shift+e");
  expect(await operator.waitForEvent("shortcuts:changed")).toEqual({ keymap: { "mode.draw": ["CmdOrCtrl+Shift+E"] } });
  await operator.click("Shortcuts");
  await expect.poll(() => operator.text("main")).not.toContain("no drawing");
});
