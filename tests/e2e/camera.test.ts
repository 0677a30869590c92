import type { Message } from "./support/device";
import { expect, test } from "./support/fixtures";
import { shareDisplay } from "./support/stream";
import { tabletWithCamera } from "./support/camera";
import { until } from "./support/wait";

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
    await operator.setPermission({ kind: "device", id: tablet.clientId }, "camera", "ask");
    await tablet.tap(await shareDisplay(operator));
    await tablet.receive({ type: "webrtc-offer" });
    const inflow = () => operator.invoke<Inflow>("get_camera_inflow");
    expect((await inflow()).feedAvailable).toBe(true);

    // Settings counts the pictures as they come.
    await operator.click("Camera");
    await expect.poll(() => operator.text("main")).toContain("Pictures from devices\nNone yet.");
    const shown = async () => {
      const said = /([\d,]+) received · ([\d,]+) passed to Velnor Camera · ([\d,]+) held back/.exec(
        await operator.text("main"),
      );
      return said ? { fed: Number(said[2]!.replace(/,/g, "")), blocked: Number(said[3]!.replace(/,/g, "")) } : null;
    };

    await tablet.tap("Use as webcam");
    const { requestId } = await operator.waitForEvent<{ requestId: string }>("permission:requested");
    await expect.poll(async () => (await inflow()).blocked, { timeout: 30_000 }).toBeGreaterThan(10);
    expect((await inflow()).fed).toBe(0);
    await expect.poll(async () => (await shown())?.blocked).toBeGreaterThan(10);
    expect((await shown())?.fed).toBe(0);
    expect(await operator.invoke("get_camera_preview")).toBeNull();
    await expect(tablet.page.getByText("Waiting for approval on the computer")).toBeVisible();

    await operator.invoke("respond_permission", { requestId, allowed: true });
    await expect.poll(async () => (await inflow()).fed, { timeout: 30_000 }).toBeGreaterThan(10);
    await expect.poll(async () => (await shown())?.fed).toBeGreaterThan(10);
    await operator.screenshot(test.info().outputPath("camera.png"));
    const offers = await tablet.page.evaluate(
      () => window.unread.filter((message: Message) => message.type === "webrtc-offer").length,
    );
    expect(offers, "no new offer for the camera").toBe(0);

    const preview = await until("a preview", () => operator.invoke<Preview | null>("get_camera_preview"));
    expect(preview.width).toBe(960);
    expect(preview.height).toBe(540);
    expect(preview.dataUrl).toMatch(/^data:image\/jpeg;base64,\/9j\//);

    await tablet.tap("Stop webcam");
    await expect.poll(() => host.log).toContain("client camera off");
  } finally {
    await tablet.close();
  }
});

test("the webcam of the recordings' corner runs while a page looks at it, and only then", async ({
  desktop,
  host,
  operator,
}) => {
  desktop.launch(
    "gst-launch-1.0",
    "-q",
    "videotestsrc",
    "is-live=true",
    "!",
    "video/x-raw,format=YUY2,width=640,height=360,framerate=30/1",
    "!",
    "pipewiresink",
    "mode=provide",
    "stream-properties=props,media.class=Video/Source,media.role=Camera,node.description=Desk-camera",
  );
  type Device = { id: string; name: string; isDefault: boolean };
  const listed = async () =>
    (await operator.invoke<Device[]>("list_webcam_devices")).find(({ name }) => name === "Desk-camera");
  const camera = await until("the camera to be listed", listed);
  expect(await operator.invoke("get_webcam_overlay_preview")).toBeNull();

  const config = { enabled: true, deviceId: camera.id, corner: "top-left", size: 0.3, shape: "circle", opacity: 1 };
  await operator.invoke("set_webcam_overlay", { config });
  expect(await operator.invoke("get_webcam_overlay")).toEqual(config);
  const preview = () => operator.invoke<Preview | null>("get_webcam_overlay_preview");
  await expect.poll(async () => (await preview())?.width ?? 0).toBe(640);
  expect((await preview())!.height).toBe(360);
  expect((await preview())!.dataUrl).toMatch(/^data:image\/jpeg;base64,\/9j\//);
  await expect.poll(() => host.log).toContain(`webcam ${camera.id} started`);
  // Nobody looks any longer.
  await expect.poll(() => host.log).toContain(`webcam ${camera.id} stopped`);
});
