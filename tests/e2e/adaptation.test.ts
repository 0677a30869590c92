import { expect, test } from "./support/fixtures";
import { Scene } from "./support/scene";
import { sceneFaults, shareDisplay, videoRates, videoStats } from "./support/stream";
import type { Tablet } from "./support/tablet";

/** Scrolling text leaves the encoder few bits for exact colours, but a corrupt frame is much further off. */
async function expectIntact(tablet: Tablet) {
  const { colours, colourError, tintedShare } = await sceneFaults(tablet);
  expect(colourError, JSON.stringify(colours)).toBeLessThan(48);
  expect(tintedShare).toBeLessThan(0.001);
}

test.describe("with the tier's decisions hurried", () => {
  test.use({ hostOptions: { env: { VELNOR_LOG: "info,velnor::webrtc=trace", VELNOR_Q_UP_DWELL: "8" } } });

  test("a throttle lowers the bitrate and then the tier, and both recover", async ({
    desktop,
    host,
    operator,
    tablet,
  }) => {
    const bitrates = (log: string) => [...log.matchAll(/adaptive bitrate -> (\d+)/g)].map((match) => Number(match[1]));
    const frameHeight = async () => (await videoStats(tablet)).frameHeight;
    await Scene.show(desktop, { scrolling: true });
    await tablet.tap(await shareDisplay(operator));
    await expect.poll(async () => (await videoRates(tablet, 60)).kbps).toBeGreaterThan(3500);

    tablet.link.throttle(3);
    await tablet.receive({ type: "quality-state", effectiveTier: "dataSaver", adaptive: true });
    await host.waitForLog("adaptive quality -> DataSaver");
    const beforeTheTier = host.log.split("mirror retargeted live")[0]!;
    expect(Math.min(...bitrates(beforeTheTier))).toBeLessThan(3000);
    await expect.poll(frameHeight).toBeLessThanOrEqual(712);
    expect((await videoRates(tablet, 120)).kbps).toBeLessThan(3100);
    await expectIntact(tablet);

    tablet.link.unthrottle();
    await tablet.receive({ type: "quality-state", effectiveTier: "high" });
    await expect.poll(frameHeight).toBe(1080);
    // At 60 frames a second this is more than DataSaver ever sends, however few a busy machine manages.
    await expect.poll(() => videoRates(tablet, 60).then(({ kbps, fps }) => kbps / fps)).toBeGreaterThan(4500 / 60);
    await expectIntact(tablet);
  });
});

test.describe("with frequent key frames", () => {
  // A lost packet does the most harm among the parameter sets of a key frame.
  test.use({ hostOptions: { env: { VELNOR_WEBRTC_KEYFRAME_INTERVAL: "20" } } });

  test("at 2% loss the picture stays right", async ({ desktop, operator, tablet }) => {
    await Scene.show(desktop, { scrolling: true });
    tablet.link.lose(2);
    await tablet.tap(await shareDisplay(operator));

    while ((await videoStats(tablet)).framesDecoded < 600) {
      await expectIntact(tablet);
      await videoRates(tablet, 5);
    }
    expect((await videoStats(tablet)).nackCount).toBeGreaterThan(0);
  });
});
