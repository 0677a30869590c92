import { mkdir } from "node:fs/promises";
import type { Desktop } from "./desktop";

/** What a test screenshot shows: its size, and a pattern of GStreamer's test source ("smpte" unless named). */
export interface Picture {
  width: number;
  height: number;
  pattern?: string | number;
}

/** A screenshot as the library keeps it, 64 × 40 unless said, put into the data folder by hand. Gives its path. */
export async function putScreenshot(
  desktop: Desktop,
  dataDir: string,
  id: string,
  { width, height, pattern = "smpte" }: Picture = { width: 64, height: 40 },
): Promise<string> {
  const folder = `${dataDir}/captures/${id}`;
  await mkdir(folder, { recursive: true });
  const png = [
    "videotestsrc",
    "num-buffers=1",
    `pattern=${pattern}`,
    "!",
    `video/x-raw,width=${width},height=${height}`,
  ];
  await desktop.run(
    "gst-launch-1.0",
    "-q",
    ...png,
    "!",
    "videoconvert",
    "!",
    "pngenc",
    "!",
    "filesink",
    `location=${folder}/${id}.png`,
  );
  return `${folder}/${id}.png`;
}
