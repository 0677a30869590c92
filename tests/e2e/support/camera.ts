import type { BrowserContextOptions, LaunchOptions } from "@playwright/test";
import { readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import type { Desktop } from "./desktop";
import type { Host } from "./host";
import type { Operator } from "./operator";
import { Tablet } from "./tablet";

/** A tablet whose camera is Chromium's own moving test picture, which its page may use over the LAN's plain HTTP. */
export async function tabletWithCamera(
  launchOptions: LaunchOptions,
  host: Host,
  operator: Operator,
  screen: BrowserContextOptions = { viewport: { width: 1280, height: 800 } },
): Promise<Tablet> {
  const tablet = await Tablet.launch(launchOptions, screen, (link) => [
    "--use-fake-device-for-media-stream",
    "--use-fake-ui-for-media-stream",
    `--unsafely-treat-insecure-origin-as-secure=http://${link.hostAddress}:${host.port}`,
  ]);
  await tablet.pair(operator);
  return tablet;
}

/** One frame of the camera, as a camera program reads it: 1280 × 720, BGRA. */
export async function cameraFrame(desktop: Desktop): Promise<Buffer> {
  const file = `${tmpdir()}/velnor-camera-${process.pid}-${Date.now()}.bgra`;
  await desktop.run(
    "gst-launch-1.0",
    "-q",
    "pipewiresrc",
    "target-object=Velnor.Video",
    "num-buffers=1",
    "!",
    "video/x-raw,format=BGRA,width=1280,height=720",
    "!",
    "filesink",
    `location=${file}`,
  );
  const frame = await readFile(file);
  await rm(file);
  return frame;
}

/** The still picture that the camera shows without fresh frames: dark red at the top, near black at the bottom. */
export function isPlaceholder(frame: Buffer): boolean {
  const pixel = (row: number) => [...frame.subarray(row * 5120 + 2560, row * 5120 + 2564)];
  return frame.length === 5120 * 720 && `${pixel(0)}` === "20,10,122,255" && `${pixel(719)}` === "10,11,15,255";
}

/** Chromium's test camera: a bright green disc on a darker green. */
export function isChromiumTestCamera(frame: Buffer): boolean {
  const [blue, green, red] = frame.subarray(650 * 5120 + 640 * 4);
  return frame.length === 5120 * 720 && green! > 100 && blue! < 40 && red! < 40;
}
