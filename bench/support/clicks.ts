// Click to picture as a viewer sees it, timed in the viewer's page.

import type { Spot } from "../../tests/e2e/support/scene";

/** Runs in the page. Clicks at random moments, and times each until an animation frame shows the patch flipped. */
export async function timeClicks({ patch, clicks }: { patch: Spot; clicks: number }): Promise<number[]> {
  const video = document.querySelector("video")!;
  const { x, y, width, height } = video.getBoundingClientRect();
  const click = { clientX: x + width / 2, clientY: y + height / 2, pointerId: 1, pointerType: "mouse", bubbles: true };
  const even = (length: number) => 2 * Math.floor(length / 2);

  // Drawing the video on a canvas would convert the whole frame, and spoil the figure.
  const isLit = async () => {
    const frame = new VideoFrame(video);
    const rect = { x: even(patch[0] * video.videoWidth), y: even(patch[1] * video.videoHeight), width: 2, height: 2 };
    const pixels = new Uint8Array(frame.allocationSize({ rect }));
    await frame.copyTo(pixels, { rect });
    frame.close();
    return pixels[0]! > 128;
  };

  const times = [];
  while (times.length < clicks) {
    await new Promise((later) => setTimeout(later, 100 + 150 * Math.random()));
    const wasLit = await isLit();
    const start = performance.now();
    video.dispatchEvent(new PointerEvent("pointerdown", { ...click, buttons: 1 }));
    video.dispatchEvent(new PointerEvent("pointerup", click));
    do await new Promise(requestAnimationFrame);
    while ((await isLit()) === wasLit);
    times.push(performance.now() - start);
  }
  return times;
}
