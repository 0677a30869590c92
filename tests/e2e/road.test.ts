// The whole road with nothing faked: the real program, its Settings page, and the real client on a tablet.

import type { Page } from "@playwright/test";
import { expect, test } from "./support/fixtures";
import type { Operator } from "./support/operator";
import { shareDisplay, videoStats } from "./support/stream";
import type { Tablet } from "./support/tablet";
import { until } from "./support/wait";

const TABLET = { viewport: { width: 1180, height: 820 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true };
const PHONE = { ...TABLET, viewport: { width: 390, height: 844 } };

/** Paints its terminal: blue when it is clicked, then whatever colour is typed. */
const PAINTER = String.raw`
  printf '\e[?9h'; read -rsn 6; printf '\e[?9l\e]11;blue\a'
  while read -r colour; do printf '\e]11;%s\a' "$colour"; done`;
/** Where the painter is, in fractions of the display. */
const PAINTER_SPOT = { x: 0.06, y: 0.12 };

/** Which of red, green and blue are bright at the painter's place in the video: "010" is green. */
function painterColour(page: Page): Promise<string> {
  return page.locator("video").evaluate((video: HTMLVideoElement, { x, y }) => {
    const canvas = new OffscreenCanvas(1, 1).getContext("2d")!;
    canvas.drawImage(video, x * video.videoWidth, y * video.videoHeight, 1, 1, 0, 0, 1, 1);
    return [...canvas.getImageData(0, 0, 1, 1).data.slice(0, 3)].map((value) => Number(value > 128)).join("");
  }, PAINTER_SPOT);
}

async function showPairingCode(operator: Operator, { link }: Tablet): Promise<string> {
  await operator.invoke("set_selected_interface", { id: link.interfaceId });
  await operator.click("Devices");
  await operator.click("Pair a device");
  return operator.pairingLink();
}

test("a tablet pairs, drives an application, uses a terminal, resumes, and is revoked", async ({
  desktop,
  host,
  operator,
  newTablet,
}) => {
  const tablet = await newTablet(TABLET);
  const { page } = tablet;
  const tap = (name: string) => page.getByRole("button", { name }).first().tap();

  await test.step("pair by link, and be approved", async () => {
    await page.goto(await showPairingCode(operator, tablet));
    await expect(page.getByText("Waiting for approval")).toBeVisible();
    expect(new URL(page.url()).hash).toBe("");
    expect(await page.evaluate(() => isSecureContext)).toBe(false);
    await operator.click("Allow");
    await expect(page.getByText("Nothing is shared yet")).toBeVisible();
  });

  await test.step("pick the display and see it", async () => {
    desktop.launch("xterm", "-title", "Painter", "-bg", "red", "-geometry", "40x16+0+0", "-e", "bash", "-c", PAINTER);
    await until("the painter", () => desktop.findWindow("Painter"));
    const display = await shareDisplay(operator);
    await tap(display);
    await expect.poll(() => painterColour(page)).toBe("100");
    await expect(page.getByText("Remote control is turned off")).toBeVisible();
  });

  await test.step("click and type into the application", async () => {
    await operator.click("Permissions");
    await operator.click("Remote input");
    await expect(page.getByText("Remote control is turned off")).toBeHidden();
    const picture = (await page.locator("video").boundingBox())!;
    await page.touchscreen.tap(picture.x + PAINTER_SPOT.x * picture.width, picture.y + PAINTER_SPOT.y * picture.height);
    await expect.poll(() => painterColour(page)).toBe("001");
    await expect(page.locator("img.host-pointer")).toBeVisible();
    await page.keyboard.type("gre");
    await page.keyboard.insertText("en"); // As an on-screen keyboard does it.
    await page.keyboard.press("Enter");
    await expect.poll(() => painterColour(page)).toBe("010");
  });

  await test.step("drop the socket and resume on the same peer", async () => {
    const peer = await page.evaluateHandle(() => window.peer);
    await page.evaluate(() => window.socket?.close());
    await tablet.receive({ type: "resumed" });
    await expect(page.getByText("Reconnecting")).toBeHidden();
    await page.keyboard.type("yellow\n");
    await expect.poll(() => painterColour(page)).toBe("110");
    expect(await peer.evaluate((before) => before === window.peer)).toBe(true);
  });

  await test.step("run a command in a terminal", async () => {
    await operator.click("Terminal");
    await tap("Terminal");
    await tap("New shell");
    await expect(page.getByText("Waiting for approval")).toBeVisible();
    await operator.click("Allow");
    await tablet.receive({ type: "terminal-output" });
    await page.keyboard.type("echo answer-$((6 * 7)); sleep 1000\n");
    await expect(page.getByRole("tabpanel")).toContainText("answer-42");
  });

  await test.step("leave it running, and take it back", async () => {
    await tap("Close Shell 1");
    await expect(page.getByRole("alertdialog")).toContainText("“sleep” is still running");
    await page.getByRole("alertdialog").getByText("Leave it running", { exact: true }).tap();
    await tap("Opened");
    await expect(page.getByRole("tabpanel")).toContainText("answer-42");
  });

  await test.step("be revoked, and be told so", async () => {
    await operator.click("Devices");
    await operator.click("Revoke Tablet");
    await operator.click("Revoke");
    await expect(page.getByRole("alert")).toContainText("access was revoked");
    await expect(page.getByRole("tabpanel")).toBeHidden();
    expect(host.log).not.toContain(" error ");
  });
});

test("a phone pairs by a typed code, is told of each refusal, and keeps its credential", async ({
  operator,
  newTablet,
}) => {
  const phone = await newTablet(PHONE);
  const { page } = phone;
  const pairWith = async (code: string) => {
    await page.getByLabel("Pairing code").fill(code);
    await phone.tap("Pair");
  };

  await page.goto(new URL(await showPairingCode(operator, phone)).origin);
  await page.getByLabel("This device's name").fill("<b>Ada's</b> phone");
  await pairWith("0000-0000");
  await expect(page.getByRole("alert")).toContainText("That code isn't right");

  await pairWith((await operator.text('[aria-label="Pairing code"]')).toLowerCase());
  await expect.poll(() => operator.text("dialog")).toContain("<b>Ada's</b> phone");
  await operator.click("Deny");
  await expect(page.getByRole("alert")).toContainText("declined");

  await page.reload();
  await operator.click("Allow");
  await phone.tap(await shareDisplay(operator));
  expect((await videoStats(phone)).frameWidth).toBeLessThanOrEqual(2 * PHONE.viewport.width);

  // Every tool fits on the narrow screen, the way back and the one that folds the bar too.
  const tools = page.getByRole("navigation", { name: "Tools" }).getByRole("button");
  const outside = await tools.evaluateAll((buttons) =>
    buttons
      .filter((button) => {
        const box = button.getBoundingClientRect();
        return box.left < 0 || box.top < 0 || box.right > innerWidth || box.bottom > innerHeight;
      })
      .map((button) => button.getAttribute("aria-label")),
  );
  expect(await tools.count()).toBeGreaterThan(8);
  expect(outside).toEqual([]);
});
