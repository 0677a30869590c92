import { readFile, writeFile } from "node:fs/promises";
import { cameraFrame, isChromiumTestCamera, isPlaceholder, tabletWithCamera } from "./support/camera";
import { shareDisplay } from "./support/stream";
import { expect, test } from "./support/fixtures";
import { Host } from "./support/host";
import { Operator } from "./support/operator";

interface CameraStatus {
  phase: "unknown" | "vending" | "absent" | "foreign";
  detail: string | null;
  refreshedAt: string | null;
  feederPresent: boolean;
}

const refreshedPhase = async (operator: Operator) =>
  (await operator.invoke<CameraStatus>("refresh_camera_extension")).phase;

test("the host starts the virtual camera, finds it vending, and stops it", async ({ desktop, operator }) => {
  // Soon after start the host looks once, and finds no camera yet. (That news may come before the page listens.)
  const status = () => operator.invoke<CameraStatus>("camera_extension_status");
  await expect.poll(async () => (await status()).phase).toBe("absent");
  expect(await status()).toMatchObject({ detail: "probe: no Velnor Camera device", feederPresent: true });
  // Settings says it in words of its own: the probe's line only repeats the badge.
  await operator.click("Camera");
  await expect.poll(() => operator.text("main")).toContain("It shows a still picture until a device sends.");
  expect(await operator.text("main")).not.toContain("probe:");
  expect(await operator.invoke("activate_camera_extension")).toBeNull();
  await expect.poll(() => refreshedPhase(operator)).toBe("vending");
  let news = await operator.waitForEvent<CameraStatus>("camera-extension:changed");
  if (news.phase === "absent") news = await operator.waitForEvent<CameraStatus>("camera-extension:changed");
  expect(news).toMatchObject({ phase: "vending" });
  expect(await status()).toMatchObject({
    phase: "vending",
    detail: "probe: Velnor Camera is vending",
  });
  const nodes = await desktop.run("pw-cli", "ls", "Node");
  expect(nodes).toContain('node.description = "Velnor Camera"');
  expect(nodes).toContain('node.name = "Velnor.Video.Sink"');

  expect(await operator.invoke("deactivate_camera_extension")).toBeNull();
  await expect.poll(() => refreshedPhase(operator)).toBe("absent");
  expect(await desktop.run("pw-cli", "ls", "Node")).not.toContain("Velnor Camera");

  // From Settings: started, and looked for again until it is there.
  const badge = () => operator.text(".card .badge");
  await expect.poll(badge).toBe("Off");
  // The host looks at most once a second, however often it is asked.
  const looked = (await status()).refreshedAt;
  await expect
    .poll(async () => {
      await operator.click("Check again");
      return (await status()).refreshedAt;
    })
    .not.toBe(looked);
  await operator.click("Start");
  await expect
    .poll(async () => {
      await operator.click("Check again");
      return badge();
    })
    .toBe("On");
  await operator.screenshot(test.info().outputPath("camera.png"));
  await operator.click("Stop");
  await expect.poll(() => refreshedPhase(operator)).toBe("absent");
});

test("a camera that was started comes back with the host's next run", async ({ desktop, host, operator }) => {
  await operator.invoke("activate_camera_extension");
  await expect.poll(() => refreshedPhase(operator)).toBe("vending");
  // The service outlives the host; here it ends too, as it would with the session.
  await operator.detach();
  expect(await host.stop()).toBe(0);
  const pid = Number(await readFile(`${desktop.env.XDG_RUNTIME_DIR}/velnor-camera.pid`, "utf8"));
  process.kill(pid, "SIGTERM");
  await expect.poll(() => desktop.run("pw-cli", "ls", "Node")).not.toContain("Velnor Camera");

  const again = await Host.launch(desktop);
  const operatorAgain = await Operator.attach(again);
  await expect
    .poll(async () => (await operatorAgain.invoke<CameraStatus>("camera_extension_status")).phase)
    .toBe("vending");
  await operatorAgain.detach();
  expect(await again.stop()).toBe(0);
});

test("a tablet's allowed camera shows in the virtual camera, and the placeholder once it is refused", async ({
  desktop,
  host,
  operator,
  launchOptions,
}, info) => {
  await operator.invoke("activate_camera_extension");
  await expect.poll(() => refreshedPhase(operator)).toBe("vending");
  expect(isPlaceholder(await cameraFrame(desktop))).toBe(true);

  const tablet = await tabletWithCamera(launchOptions, host, operator);
  try {
    await operator.invoke("set_camera_enabled", { enabled: true });
    const device = { kind: "device", id: tablet.clientId } as const;
    await operator.setPermission(device, "camera", "allow");
    await tablet.tap(await shareDisplay(operator));
    await tablet.receive({ type: "webrtc-offer" });
    await tablet.tap("Use as webcam");
    await expect.poll(async () => isChromiumTestCamera(await cameraFrame(desktop)), { timeout: 30_000 }).toBe(true);
    await writeFile(info.outputPath("camera.bgra"), await cameraFrame(desktop));

    const refused = Date.now();
    await operator.setPermission(device, "camera", "deny");
    await expect.poll(async () => isPlaceholder(await cameraFrame(desktop)), { timeout: 30_000 }).toBe(true);
    console.log(`the placeholder came ${Date.now() - refused} ms after the camera was refused`);
    await expect.poll(() => host.log).toContain("no frames for 2000ms — pausing the sink stream");
  } finally {
    await tablet.close();
  }
});
