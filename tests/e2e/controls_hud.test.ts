// The floating controls: they come while there is something to control, go when nothing is left, and take the
// keyboard only when clicked.

import { expect, test } from "./support/fixtures";
import { drawOnFirstDisplay } from "./support/host_drawing";
import { Scene } from "./support/scene";
import { until } from "./support/wait";

const CONTROLS = "Velnor Controls";

test("the controls come with a drawn pointer, take the keyboard on a click, and go with nothing to control", async ({
  desktop,
  operator,
}) => {
  expect(await desktop.findWindow(CONTROLS)).toBeUndefined();
  const state = await operator.invoke<Record<string, unknown>>("controls_hud_get_state");
  expect(Object.keys(state)).toEqual([
    "viewedSource",
    "fallbackSource",
    "drawingEnabled",
    "recording",
    "countdown",
    "timelapse",
    "hostDrawing",
    "tool",
    "pointer",
    "drawingPanel",
    "nextCounter",
    "selectionStyle",
    "canUndo",
    "canRedo",
    "isEmpty",
    "hasInk",
    "orphans",
    "orphansShown",
    "coveredMarks",
    "captureEditorOpen",
    "webcam",
    "recordingAudio",
    "recordingKeys",
    "recordingArea",
    "recordingCropped",
    "scrolling",
  ]);
  expect(state).toMatchObject({
    viewedSource: null,
    fallbackSource: expect.stringMatching(/^display:\d+$/),
    drawingPanel: false,
    countdown: null,
    recording: false,
    scrolling: null,
  });

  await operator.invoke("set_draw_pointer", { pointer: "laser" });
  const controls = await until("the controls", () => desktop.findWindow(CONTROLS));
  expect(await operator.invoke("controls_hud_get_state")).toMatchObject({ pointer: "laser", drawingPanel: true });
  // The bar is drawn at the top of the display, in the middle.
  await expect
    .poll(async () => (await desktop.rootPixel([960, 20])).reduce((sum, part) => sum + part))
    .toBeLessThan(200);
  await desktop.screenshot(test.info().outputPath("controls.png"));

  // The bar sits at the top, in the middle; the rest of the panel lets clicks through and never takes the keyboard.
  const settings = await until("Settings", () => desktop.findWindow("Velnor Settings"));
  await desktop.run("xdotool", "windowactivate", "--sync", settings);
  await desktop.run("xdotool", "mousemove", "960", "500", "click", "1");
  expect(await desktop.run("xdotool", "getwindowfocus")).not.toBe(controls);
  await desktop.run("xdotool", "mousemove", "960", "36", "click", "1");
  await expect.poll(() => desktop.run("xdotool", "getwindowfocus")).toBe(controls);

  await operator.invoke("set_draw_pointer", { pointer: "os" });
  await expect.poll(() => desktop.findWindow(CONTROLS)).toBeUndefined();
});

test("the controls call off a recording's countdown, and stop the recording", async ({ operator }) => {
  type Sources = { available: { id: string }[] };
  const display = (await operator.invoke<Sources>("list_capture_sources")).available[0]!.id;
  const state = () => operator.invoke<{ recording: boolean; countdown: number | null }>("controls_hud_get_state");

  await operator.invoke("recording_arm", { source: display, region: null });
  await operator.switchToPage("controls-hud.html");
  await operator.click("Cancel");
  await expect.poll(async () => (await state()).countdown).toBeNull();
  expect((await state()).recording).toBe(false);

  await operator.switchToPage("index.html");
  await operator.invoke("start_recording", { sourceId: display });
  await operator.switchToPage("controls-hud.html");
  await operator.click("Stop");
  await expect.poll(async () => (await state()).recording).toBe(false);
  // The stopped recording is kept in the library.
  const kept = async () =>
    (await operator.invoke<{ captures: { mediaType: string }[] }>("captures_get_state")).captures.map(
      ({ mediaType }) => mediaType,
    );
  await expect.poll(kept).toEqual([expect.stringContaining("video")]);
});

test("the palette's keys pick its tools in any application, and its pin lets other windows cover the drawing", async ({
  desktop,
  operator,
}) => {
  const scene = await Scene.show(desktop, { plain: true, title: "Below the drawing", bounds: [600, 400, 600, 300] });
  await drawOnFirstDisplay(desktop, operator);
  await operator.switchToPage("controls-hud.html");
  const tool = () => operator.invoke<string>("draw_tool");
  // The keys are the host's as soon as the panel has given them; until then a key goes to the window in front.
  await expect
    .poll(async () => {
      await operator.press("r");
      return tool();
    })
    .toBe("rect");
  await operator.press("e");
  await expect.poll(tool).toBe("eraser");
  await operator.press("p");
  await expect.poll(tool).toBe("pen");

  // A stroke across the window, red on its white.
  const spot: [number, number] = [900, 550];
  await desktop.run("xdotool", "mousemove", "700", "550", "mousedown", "1");
  for (let x = 720; x <= 1100; x += 20) await desktop.run("xdotool", "mousemove", String(x), "550");
  await desktop.run("xdotool", "mouseup", "1");
  const isInk = async () => {
    const [r, g, b] = await desktop.rootPixel(spot);
    return r > 200 && g < 120 && b < 120;
  };
  await expect.poll(isInk).toBe(true);
  await desktop.run("xdotool", "windowactivate", "--sync", scene.window);
  await expect.poll(isInk).toBe(true);

  const pinned = () =>
    operator.page.evaluate(() =>
      document.querySelector('[aria-label="Keep the drawing on top"]')?.getAttribute("aria-pressed"),
    );
  expect(await pinned()).toBe("true");
  await operator.click("Keep the drawing on top");
  await expect.poll(pinned).toBe("false");
  await desktop.run("xdotool", "windowactivate", "--sync", scene.window);
  await expect.poll(async () => (await desktop.rootPixel(spot)).join()).toBe("255,255,255");
  await desktop.screenshot(test.info().outputPath("covered.png"));
  await operator.click("Keep the drawing on top");
  await expect.poll(isInk).toBe(true);
  await desktop.screenshot(test.info().outputPath("on-top.png"));
  await scene.close();
});

test("the controls show how long the recording has run and pause it in place, and Settings' Activity resumes and stops it", async ({
  desktop,
  operator,
}, info) => {
  type Sources = { available: { id: string }[] };
  type Progress = { recording: boolean; paused: boolean; elapsedSecs: number };
  const display = (await operator.invoke<Sources>("list_capture_sources")).available[0]!.id;
  const progress = () => operator.invoke<Progress>("get_recording_status");
  await operator.invoke("start_recording", { sourceId: display });
  await operator.switchToPage("controls-hud.html");
  const pill = () => operator.text('[aria-label="Recording"] [role="status"]');
  /** The seconds that the pill shows, as "m:ss", and what it says before them. */
  const shown = async () => {
    const [, word, minutes, seconds] = /^(\w+) (\d+):(\d\d)/.exec(await pill()) ?? [];
    return word ? { word, secs: Number(minutes) * 60 + Number(seconds) } : null;
  };

  // The length counts up with the host's, which it follows within a second.
  await expect.poll(async () => (await shown())?.secs ?? 0).toBeGreaterThanOrEqual(2);
  const running = (await shown())!;
  const host = await progress();
  expect(running.word).toBe("Recording");
  expect(Math.abs(host.elapsedSecs - running.secs)).toBeLessThan(2);
  await desktop.screenshot(info.outputPath("recording.png"));

  // Paused, the host holds its length, and the pill says so with that very length and offers to go on, with its
  // buttons where they were.
  const places = () =>
    operator.page.evaluate(() =>
      [...document.querySelectorAll('[aria-label="Recording"] button')].map(
        (button) => button.getBoundingClientRect().x,
      ),
    );
  const before = await places();
  await operator.click("Pause recording", "Recording");
  await expect.poll(async () => (await progress()).paused).toBe(true);
  const held = Math.floor((await progress()).elapsedSecs);
  await expect.poll(shown).toEqual({ word: "Paused", secs: held });
  expect(await places()).toEqual(before);
  await desktop.screenshot(info.outputPath("paused.png"));
  // Settings' activity says so too, and no longer that the screen is being recorded; its dot is grey, as the pill's.
  await operator.switchToPage("index.html");
  await expect.poll(() => operator.text("main")).toContain("Recording paused");
  expect(await operator.text("main")).not.toContain("is being recorded");
  const dot = () =>
    operator.page.evaluate(
      () => getComputedStyle(document.querySelector(".sidebar .pulse")!, "::before").backgroundColor,
    );
  const grey = await dot();
  await desktop.screenshot(info.outputPath("paused-activity.png"));

  // Resumed from there, with the desktop's mouse.
  await operator.clickOnScreen("Resume", "Screen");
  await expect.poll(async () => (await progress()).paused).toBe(false);
  await expect.poll(() => operator.text("main")).toContain("What is on the screen is being recorded.");
  expect(await dot()).not.toBe(grey);
  await operator.switchToPage("controls-hud.html");
  await expect.poll(async () => (await shown())!.secs).toBeGreaterThan(held);
  expect((await shown())!.word).toBe("Recording");

  await operator.switchToPage("index.html");
  await operator.clickOnScreen("Stop", "Screen");
  await expect.poll(async () => (await progress()).recording).toBe(false);
});

test("the Draw button names the keys that start and end drawing anywhere, as Settings has them", async ({
  operator,
}) => {
  await operator.invoke("set_drawing_enabled", { enabled: true });
  await operator.invoke("set_draw_pointer", { pointer: "laser" });
  await operator.switchToPage("controls-hud.html");
  const hint = () =>
    operator.page.evaluate(() => document.querySelector<HTMLElement>('[aria-label="Drawing"] .controls-draw')?.title);
  await expect.poll(hint).toBe("Draw on the screen; Super+Shift+D starts and ends it anywhere");
  await operator.invoke("set_shortcuts", { keymap: { "mode.draw": ["Ctrl+Alt+P"] } });
  await expect.poll(hint).toBe("Draw on the screen; Ctrl+Alt+P starts and ends it anywhere");
  await operator.switchToPage("index.html");
  await operator.invoke("set_draw_pointer", { pointer: "os" });
});
