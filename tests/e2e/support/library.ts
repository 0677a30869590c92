import { mkdir } from "node:fs/promises";
import type { Desktop } from "./desktop";

/** A screenshot of 64 × 40 as the library keeps it, put into the data folder by hand. Gives its picture's path. */
export async function putScreenshot(desktop: Desktop, dataDir: string, id: string): Promise<string> {
  const folder = `${dataDir}/captures/${id}`;
  await mkdir(folder, { recursive: true });
  const png = ["videotestsrc", "num-buffers=1", "!", "video/x-raw,width=64,height=40", "!", "videoconvert"];
  await desktop.run("gst-launch-1.0", "-q", ...png, "!", "pngenc", "!", "filesink", `location=${folder}/${id}.png`);
  return `${folder}/${id}.png`;
}
