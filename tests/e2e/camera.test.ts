import type { Message } from "./support/device";
import { expect, test } from "./support/fixtures";
import { shareDisplay } from "./support/stream";
import { tabletWithCamera } from "./support/camera";

interface Inflow {
  decoded: number;
  fed: number;
  blocked: number;
  feedAvailable: boolean;
}

interface Preview {
  width: number;
  height: number;
  dataUrl: string;
}

test("a tablet's camera is refused until the operator allows it, and then fed without a new offer", async ({
  host,
  operator,
  launchOptions,
}) => {
  const tablet = await tabletWithCamera(launchOptions, host, operator);
  try {
    await operator.invoke("set_camera_enabled", { enabled: true });
    await operator.invoke("set_principal_permission", {
      kind: "device",
      id: tablet.clientId,
      resource: "camera",
      setting: "ask",
    });
    await tablet.tap(await shareDisplay(operator));
    await tablet.receive({ type: "webrtc-offer" });
    const inflow = () => operator.invoke<Inflow>("get_camera_inflow");
    expect((await inflow()).feedAvailable).toBe(true);

    await tablet.tap("Use as webcam");
    const { requestId } = await operator.waitForEvent<{ requestId: string }>("permission:requested");
    await expect.poll(async () => (await inflow()).blocked, { timeout: 30_000 }).toBeGreaterThan(10);
    expect((await inflow()).fed).toBe(0);
    expect(await operator.invoke("get_camera_preview")).toBeNull();
    await expect(tablet.page.getByText("Waiting for approval on the computer")).toBeVisible();

    await operator.invoke("respond_permission", { requestId, allowed: true });
    await expect.poll(async () => (await inflow()).fed, { timeout: 30_000 }).toBeGreaterThan(10);
    const offers = await tablet.page.evaluate(
      () => window.unread.filter((message: Message) => message.type === "webrtc-offer").length,
    );
    expect(offers, "no new offer for the camera").toBe(0);

    const preview = await expect
      .poll(() => operator.invoke<Preview | null>("get_camera_preview"), { timeout: 10_000 })
      .not.toBeNull()
      .then(() => operator.invoke<Preview>("get_camera_preview"));
    expect(preview.width).toBe(960);
    expect(preview.height).toBe(540);
    expect(preview.dataUrl).toMatch(/^data:image\/jpeg;base64,\/9j\//);

    await tablet.tap("Stop webcam");
    await expect.poll(() => host.log).toContain("client camera off");
  } finally {
    await tablet.close();
  }
});
