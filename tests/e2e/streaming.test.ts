import type { Desktop } from "./support/desktop";
import { expect, test } from "./support/fixtures";
import type { Host } from "./support/host";
import type { Operator } from "./support/operator";
import { Scene } from "./support/scene";
import { playTone } from "./support/sound";
import { expectScene, loudestHz, sceneFaults, shareDisplay, videoStats } from "./support/stream";
import type { Tablet } from "./support/tablet";
import { until } from "./support/wait";
import { WebDriver } from "./support/webdriver";

const runningCaptures = ({ log }: Host) => log.split("capture started").length - log.split("capture stopped").length;

/** The name, x, y, width and height of every display but the first. */
async function extraDisplays(desktop: Desktop) {
  const lines = (await desktop.run("xrandr", "--listactivemonitors")).matchAll(
    / (\d+)\/\d+x(\d+)\/\d+\+(\d+)\+(\d+) +(\S+)/g,
  );
  return [...lines].slice(1).map(([, w, h, x, y, name]) => ({ name: name!, bounds: [x, y, w, h].map(Number) }));
}

async function allow(operator: Operator, tablet: Tablet, resource: string) {
  await operator.setPermission({ kind: "device", id: tablet.clientId }, resource, "allow");
}

async function expectPictureToEnd(tablet: Tablet, sourceId?: string) {
  await tablet.receive({ type: "source-error", reason: "unavailable", ...(sourceId && { sourceId }) });
  await expect(tablet.page.locator("video")).toHaveCount(0);
}

test("two viewers see a display's colours from one capture, until it is unshared", async ({
  desktop,
  host,
  operator,
  tablet,
  newTablet,
}) => {
  const display = await shareDisplay(operator);
  const phone = await newTablet({ viewport: { width: 800, height: 400 } });
  await phone.pair(operator);
  await Scene.show(desktop);

  await phone.tap(display);
  await expectScene(phone);
  expect((await videoStats(phone)).frameHeight).toBe(400);

  // The capture grows for the larger screen, under the running stream of the smaller.
  await tablet.tap(display);
  await expectScene(tablet);
  await expect.poll(async () => (await videoStats(phone)).frameHeight).toBe(1080);
  await expectScene(phone);
  await expect.poll(() => runningCaptures(host)).toBe(1);
  const offered = await phone.page.evaluate(() => JSON.stringify(window.unread));
  expect(offered).toContain(` ${phone.link.hostAddress} `);
  expect(offered, "ICE keeps to the client's own link").not.toContain(` ${tablet.link.hostAddress} `);
  await expect.poll(async () => (await sceneFaults(tablet)).blurredShare, "still text sharpens").toBeLessThan(0.002);

  await operator.invoke("set_shared_sources", { sourceIds: [] });
  await expectPictureToEnd(tablet);
  await expectPictureToEnd(phone);
  await expect.poll(() => runningCaptures(host)).toBe(0);
});

test("a covered window shows its own colours, until it is closed", async ({ desktop, operator, tablet }) => {
  const scene = await Scene.show(desktop, { title: "Known colours", bounds: [400, 200, 801, 601] });
  await Scene.show(desktop);
  await operator.invoke("set_share_all_windows", { on: true });

  await tablet.tap("Known colours");
  await expectScene(tablet);

  await scene.close();
  await expectPictureToEnd(tablet, scene.sourceId);
});

test.describe("capturing BGRA", () => {
  test.use({ hostOptions: { env: { VELNOR_CAPTURE_NV12: "off" } } });

  test("a second display shows its colours, until it is removed", async ({ desktop, operator, tablet }) => {
    await desktop.run("xrandr", "--addmode", "DUMMY1", "1920x1080");
    await desktop.run("xrandr", "--output", "DUMMY1", "--mode", "1920x1080", "--right-of", "DUMMY0");
    await Scene.show(desktop, { bounds: [1920, 0, 1920, 1080] });
    type Sources = { available: { id: string; title: string }[] };
    const { id, title } = await until("the second display", async () =>
      (await operator.invoke<Sources>("list_capture_sources")).available.find(({ title }) => title.includes("DUMMY1")),
    );
    await operator.invoke("set_shared_sources", { sourceIds: [id] });
    await tablet.tap(title);
    await expectScene(tablet);

    await desktop.run("xrandr", "--output", "DUMMY1", "--off");
    await expectPictureToEnd(tablet, id);
  });
});

test("a virtual monitor shows what is put on it, and goes with its client and at exit", async ({
  desktop,
  host,
  operator,
  newTablet,
}) => {
  await operator.invoke("set_virtual_monitor_enabled", { enabled: true });
  const extend = async () => {
    const tablet = await newTablet({ viewport: { width: 1180, height: 820 } });
    await tablet.pair(operator);
    await allow(operator, tablet, "virtual-monitor");
    await tablet.tap("Extra display");
    await videoStats(tablet);
    return tablet;
  };

  const first = await extend();
  const [monitor] = await extraDisplays(desktop);
  expect(monitor?.bounds.slice(2)).toEqual([1180, 820]);
  await Scene.show(desktop, { bounds: monitor!.bounds });
  await expectScene(first);
  await first.page.close();
  await expect.poll(() => extraDisplays(desktop)).toEqual([]);

  await extend();
  expect(await extraDisplays(desktop)).toHaveLength(1);
  await host.stop();
  expect(await extraDisplays(desktop)).toEqual([]);
});

test("a tone arrives when sound is allowed after the picture began, and stops when it is denied", async ({
  desktop,
  operator,
  tablet,
}) => {
  playTone(desktop, 1000);
  await operator.invoke("set_audio_enabled", { enabled: true });
  const device = { kind: "device", id: tablet.clientId } as const;
  await operator.setPermission(device, "audio", "ask");
  await tablet.tap(await shareDisplay(operator));
  await videoStats(tablet);

  await tablet.tap("Sound");
  const { requestId } = await operator.waitForEvent<{ requestId: string }>("permission:requested");
  await operator.invoke("respond_permission", { requestId, allowed: true });
  await expect.poll(() => loudestHz(tablet)).toBe(1000);

  await operator.setPermission(device, "audio", "deny");
  await expect.poll(() => loudestHz(tablet)).toBe(0);
});

test("a browser without WebRTC says why it shows no picture, and still lists what is shared", async ({
  desktop,
  host,
  operator,
}) => {
  const display = await shareDisplay(operator);
  const { code } = await operator.invoke<{ code: string }>("create_pairing_code");
  const link = `${host.url}/#pair=${Buffer.from(JSON.stringify({ code })).toString("base64")}`;
  const browser = await WebDriver.browse(desktop, link);
  try {
    const { clientId } = await operator.waitForEvent<{ clientId: string }>("approval:requested");
    await operator.invoke("respond_approval", { clientId, approve: true, grant: "always" });
    const button = (name: string) =>
      until(`a button "${name}"`, () =>
        browser.evaluate(
          (wanted) =>
            [...document.querySelectorAll("button")].find(
              (b) => b.innerText.includes(wanted) || b.ariaLabel === wanted,
            ) ?? false,
          name,
        ),
      );
    await browser.click(await button(display));
    const text = () => browser.evaluate(() => document.body.innerText);
    await until("the reason", async () => (await text()).includes("This browser can't show the picture"));
    await browser.click(await button("Back"));
    await until("the shared display", async () => (await text()).includes(display));
  } finally {
    await browser.close();
  }
});
