// A tablet's ink reaching the host's screen: from the "draw-provisional" that the page sends to the changed pixels of
// the X root, beside a "pointer-move" to the X pointer's move, in one run of the real program.

import type { Desktop } from "../tests/e2e/support/desktop";
import { test } from "../tests/e2e/support/fixtures";
import { shareDisplay, videoStats } from "../tests/e2e/support/stream";
import type { Tablet } from "../tests/e2e/support/tablet";
import { until } from "../tests/e2e/support/wait";
import { atMost, figure, heading, median, percentile } from "./support/report";
import { RootWatch } from "./support/root_watch";

const SAMPLES = 40;
const FIRST_SAMPLES = 6;
const LIMIT_MS = 35;
const P95_LIMIT_MS = 60;
const FIRST_LIMIT_MS = 45;
const DESKTOP = { width: 1920, height: 1080 };

declare global {
  interface Window {
    /** When the page sent each message of these kinds, in wall-clock milliseconds. */
    sentAt: Record<string, number[]>;
  }
}

/** Runs in the page, before its own scripts: notes when a drawing or pointer message leaves on a data channel. */
function noteSends() {
  window.sentAt = { "draw-provisional": [], "pointer-move": [] };
  const send = RTCDataChannel.prototype.send;
  RTCDataChannel.prototype.send = function (this: RTCDataChannel, data: string) {
    const at = performance.timeOrigin + performance.now();
    for (const kind of Object.keys(window.sentAt))
      if (data.includes(`\\"type\\":\\"${kind}\\"`)) window.sentAt[kind]!.push(at);
    return send.call(this, data as never);
  } as typeof send;
}

const sentAfter = (tablet: Tablet, kind: string, after: number) =>
  until(`a ${kind} sent`, () =>
    tablet.page.evaluate(([kind, after]) => window.sentAt[kind]!.find((at) => at > after), [kind, after] as const),
  );

const now = () => performance.timeOrigin + performance.now();

/** Overlays with nothing to show are unmapped. */
const mappedOverlays = (desktop: Desktop) =>
  desktop.run("xdotool", "search", "--onlyvisible", "--name", "^Velnor Overlay$").catch(() => "");

test("from a draw-provisional to the screen, beside a pointer-move to the pointer", async ({
  desktop,
  operator,
  newTablet,
}) => {
  await operator.invoke("set_drawing_enabled", { enabled: true });
  await operator.invoke("set_input_enabled", { enabled: true });
  const tablet = await newTablet({ viewport: { width: 1280, height: 720 } });
  await tablet.page.addInitScript(noteSends);
  await tablet.pair(operator);
  await tablet.tap(await shareDisplay(operator));
  const source = (await operator.invoke<{ available: { id: string }[] }>("list_capture_sources")).available[0]!.id;
  const logged = async () =>
    (await operator.invoke<{ ops: unknown[] }>("overlay_draw_sync", { source, have: 0 })).ops.length;
  await videoStats(tablet);
  const box = (await tablet.page.locator(".picture").boundingBox())!;
  const pen = await tablet.page.context().newCDPSession(tablet.page);
  const penAt = (type: "mousePressed" | "mouseMoved" | "mouseReleased", x: number, y: number, buttons: number) =>
    pen.send("Input.dispatchMouseEvent", {
      type,
      x: box.x + x * box.width,
      y: box.y + y * box.height,
      buttons,
      button: "left",
      pointerType: "pen",
      force: buttons ? 0.6 : 0,
    });
  const watch = RootWatch.start(desktop);
  const spot = (i: number) => ({ x: 0.1 + (0.8 * i) / SAMPLES, y: 0.25 + 0.5 * (i % 2) });

  // The pen hovers from place to place, as a pointer.
  const pointing: number[] = [];
  for (let i = 0; i < SAMPLES; i++) {
    const { x, y } = spot(i);
    watch.clear();
    const before = now();
    await penAt("mouseMoved", x, y, 0);
    const sent = await sentAfter(tablet, "pointer-move", before);
    pointing.push((await watch.when("pointer", sent)) - sent);
  }

  // Then it puts a dot at each place in Draw mode, and the overlay shows it.
  await tablet.tap("Draw");
  const dot = async (i: number) => {
    const { x, y } = spot(i);
    await watch.watch(x * DESKTOP.width, y * DESKTOP.height);
    const had = await logged();
    const before = now();
    await penAt("mousePressed", x, y, 1);
    const sent = await sentAfter(tablet, "draw-provisional", before);
    const shown = (await watch.when("pixel", sent)) - sent;
    await penAt("mouseReleased", x, y, 0);
    // The dot is committed after the release: a clear that overtook it would leave it on the screen.
    await until("the dot in the log", async () => (await logged()) > had);
    return shown;
  };
  const drawing: number[] = [];
  for (let i = 0; i < SAMPLES; i++) drawing.push(await dot(i));

  // A dot that starts while the overlay has nothing to show, and so is unmapped.
  const first: number[] = [];
  for (let i = 0; i < FIRST_SAMPLES; i++) {
    await operator.invoke("clear_all_ink");
    await until("the overlay unmapped", async () => (await mappedOverlays(desktop)) === "");
    first.push(await dot(2 * i + 1));
  }
  watch.stop();

  heading("From a tablet's message to the host's screen");
  figure("pointer-move to the pointer's move, median", median(pointing), "ms");
  atMost("draw-provisional to the overlay's pixels, median", median(drawing), LIMIT_MS, "ms");
  figure("pointer-move to the pointer's move, p95", percentile(pointing, 0.95), "ms");
  atMost("draw-provisional to the overlay's pixels, p95", percentile(drawing, 0.95), P95_LIMIT_MS, "ms");
  atMost("the same, on an overlay unmapped until then, median", median(first), FIRST_LIMIT_MS, "ms");
  figure("the same, on an overlay unmapped until then, slowest", Math.max(...first), "ms");
});
