// A pen on the tablet's picture, through the browser's own input: pressure and all.

import type { Page } from "@playwright/test";

export interface Sample {
  /** In fractions of the picture. */
  x: number;
  y: number;
  force: number;
}

/** Across the middle, pressing harder as it goes. */
export const STROKE: Sample[] = Array.from({ length: 30 }, (_, i) => ({
  x: 0.2 + (0.4 * i) / 29,
  y: 0.5,
  force: 0.2 + (0.7 * i) / 29,
}));

/** Draws one stroke on the client's picture, pressed at the first sample and lifted at the last. */
export async function penStroke(page: Page, stroke: Sample[] = STROKE): Promise<void> {
  const pen = await page.context().newCDPSession(page);
  const box = (await page.locator(".picture").boundingBox())!;
  const at = ({ x, y }: Sample) => ({ x: box.x + x * box.width, y: box.y + y * box.height });
  const event = { pointerType: "pen", button: "left" } as const;
  const [first, ...rest] = stroke;
  await pen.send("Input.dispatchMouseEvent", {
    ...event,
    type: "mousePressed",
    buttons: 1,
    ...at(first!),
    force: first!.force,
  });
  for (const sample of rest)
    await pen.send("Input.dispatchMouseEvent", {
      ...event,
      type: "mouseMoved",
      buttons: 1,
      ...at(sample),
      force: sample.force,
    });
  const last = stroke.at(-1)!;
  await pen.send("Input.dispatchMouseEvent", { ...event, type: "mouseReleased", buttons: 0, ...at(last), force: 0 });
  await pen.detach();
}
