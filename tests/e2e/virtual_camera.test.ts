import { readFile } from "node:fs/promises";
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
  // At start the host looks once, and finds no camera yet.
  const status = () => operator.invoke<CameraStatus>("camera_extension_status");
  await expect.poll(async () => (await status()).phase).toBe("absent");
  expect(await status()).toMatchObject({ detail: "probe: no Velnor Camera device", feederPresent: true });
  expect(await operator.invoke("activate_camera_extension")).toBeNull();
  await expect.poll(() => refreshedPhase(operator)).toBe("vending");
  expect(await operator.waitForEvent<CameraStatus>("camera-extension:changed")).toMatchObject({ phase: "vending" });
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
