// What a tablet really receives: pixels, sound and the browser's own statistics.

import { expect } from "@playwright/test";
import type { Operator } from "./operator";
import { COLOUR_SPOTS, COLOURS, TEXT_LEFT, type Rgb, type Spot } from "./scene";
import type { Tablet } from "./tablet";
import { until } from "./wait";

/** Encoding alone moves a flat colour by a few steps. The wrong colour matrix moves these by more than twenty. */
const COLOUR_TOLERANCE = 8;

export interface VideoStats {
  timestamp: number;
  bytesReceived: number;
  framesDecoded: number;
  frameWidth: number;
  frameHeight: number;
  nackCount: number;
}

/** Shares the first display, and gives its source id and title. */
export async function shareFirstDisplay(operator: Operator): Promise<{ id: string; title: string }> {
  type Sources = { available: { id: string; title: string }[] };
  const display = (await operator.invoke<Sources>("list_capture_sources")).available[0]!;
  await operator.invoke("set_shared_sources", { sourceIds: [display.id] });
  return display;
}

/** Shares the first display, and gives its title. */
export async function shareDisplay(operator: Operator): Promise<string> {
  return (await shareFirstDisplay(operator)).title;
}

/** Waits until a frame has been decoded. */
export function videoStats({ page }: Tablet): Promise<VideoStats> {
  const read = async () => {
    const all: (VideoStats & { type: string })[] = [];
    (await window.peer?.getStats())?.forEach((stats) => all.push(stats));
    return all.find(({ type, framesDecoded }) => type === "inbound-rtp" && framesDecoded > 0);
  };
  return until("a decoded frame", () => page.evaluate(read));
}

/** The rates over the next frames. */
export async function videoRates(tablet: Tablet, frames: number): Promise<{ kbps: number; fps: number }> {
  const first = await videoStats(tablet);
  const last = await until(`${frames} more frames`, async () => {
    const stats = await videoStats(tablet);
    return stats.framesDecoded >= first.framesDecoded + frames && stats;
  });
  const ms = last.timestamp - first.timestamp;
  return {
    kbps: (8 * (last.bytesReceived - first.bytesReceived)) / ms,
    fps: (1000 * (last.framesDecoded - first.framesDecoded)) / ms,
  };
}

/** Runs in the page. Measures the frame that is showing, and throws while there is none. */
function measureFrame({ spots, textLeft }: { spots: Spot[]; textLeft: number }) {
  // The element itself knows its size before it has a frame, and until then would be drawn as black.
  const frame = new VideoFrame(document.querySelector("video")!);
  const { displayWidth: width, displayHeight: height } = frame;
  const canvas = new OffscreenCanvas(width, height).getContext("2d", { willReadFrequently: true })!;
  canvas.drawImage(frame, 0, 0);
  frame.close();
  const colours = spots.map(([x, y]) => [...canvas.getImageData(x * width, y * height, 1, 1).data.slice(0, 3)] as Rgb);

  const left = Math.ceil(textLeft * width) + 32;
  const { data } = canvas.getImageData(left, 0, width - left, height);
  let [tinted, grey] = [0, 0];
  for (let i = 0; i < data.length; i += 4) {
    const [red, green, blue] = [data[i]!, data[i + 1]!, data[i + 2]!];
    if (Math.max(red, green, blue) - Math.min(red, green, blue) > 48) tinted++;
    if (green > 24 && green < 231) grey++;
  }
  return { colours, tinted: (4 * tinted) / data.length, grey: (4 * grey) / data.length };
}

/** How the frame that is showing differs from a `Scene`. */
export async function sceneFaults({ page }: Tablet) {
  const layout = { spots: COLOUR_SPOTS, textLeft: TEXT_LEFT };
  const { colours, tinted, grey } = await until("a picture", () => page.evaluate(measureFrame, layout));
  const errors = colours.flatMap((colour, row) => colour.map((value, i) => Math.abs(value - COLOURS[row]![i]!)));
  // The text is pure black and white, so a share of coloured pixels is corruption and a share of grey ones is blur.
  return { colours, colourError: Math.max(...errors), tintedShare: tinted, blurredShare: grey };
}

export async function expectScene(tablet: Tablet): Promise<void> {
  await expect.poll(async () => (await sceneFaults(tablet)).colourError).toBeLessThanOrEqual(COLOUR_TOLERANCE);
}

/** The loudest frequency in the sound that the page plays, to the nearest 20 Hz; 0 for silence. */
export function loudestHz({ page }: Tablet): Promise<number> {
  return page.evaluate(async () => {
    const stream = document.querySelector("audio")?.srcObject;
    if (!(stream instanceof MediaStream)) return 0;
    const context = new AudioContext();
    const analyser = new AnalyserNode(context, { fftSize: 8192, smoothingTimeConstant: 0 });
    context.createMediaStreamSource(stream).connect(analyser);
    while (context.currentTime < 0.4) await new Promise((later) => setTimeout(later, 50));
    const decibels = new Float32Array(analyser.frequencyBinCount);
    analyser.getFloatFrequencyData(decibels);
    await context.close();
    const peak = Math.max(...decibels);
    const hertz = (decibels.indexOf(peak) * context.sampleRate) / analyser.fftSize;
    return peak < -60 ? 0 : 20 * Math.round(hertz / 20);
  });
}
