// The operator's say over what clients may have besides the picture.

import { Device, pair } from "./support/device";
import { expect, test } from "./support/fixtures";

test("the operator allows and removes a virtual monitor, and shares audio", async ({ desktop, host, operator }) => {
  const displays = async () => Number((await desktop.run("xrandr", "--listactivemonitors")).match(/\d+/)?.[0]);
  const { code } = await operator.invoke<{ code: string }>("create_pairing_code");
  const device = await Device.connect(host, await pair(host, code, "Pad"));
  await operator.click("Allow");

  await operator.click("Screen sharing");
  await operator.click("Allow virtual monitors");
  await device.receive({ type: "virtual-monitor-state", enabled: true });
  device.send({ type: "create-virtual-monitor", width: 820, height: 1180, devicePixelRatio: 2 });
  await expect.poll(() => operator.text("main")).toContain("Has a virtual monitor.");
  expect(await displays()).toBe(2);

  await operator.click("Remove monitor");
  await expect.poll(() => operator.text("main")).not.toContain("Has a virtual monitor.");
  expect(await displays()).toBe(1);

  await operator.click("Permissions");
  await operator.click("Share system audio");
  await device.receive({ type: "audio-state", enabled: true });
  expect(await operator.invoke("get_audio_state")).toEqual({ enabled: true });
});
