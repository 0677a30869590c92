// What the operator does in the Settings window, and what clients then see.

import { Device, pair, type Credential } from "./support/device";
import { expect, test } from "./support/fixtures";
import { Host } from "./support/host";
import { Operator, SETTINGS_TITLE } from "./support/operator";
import { until } from "./support/wait";

async function paired(host: Host, operator: Operator, name: string): Promise<Credential> {
  const { code } = await operator.invoke<{ code: string }>("create_pairing_code");
  return pair(host, code, name);
}

const dialog = (operator: Operator) => expect.poll(() => operator.text("dialog"));

test("a device is paired, approved, given a permission, renamed and revoked", async ({ host, operator }) => {
  const name = "<b>Ada's</b> pad";
  await operator.click("Pair a device");
  const code = await until("a pairing code", async () => (await operator.text("dialog output")) || undefined);
  const credential = await pair(host, code, name);
  await dialog(operator).toBe("");

  const device = await Device.connect(host, credential);
  await dialog(operator).toContain(`${name} wants to connect`);
  await operator.click("Allow");
  await device.receive({ type: "auth-result", status: "admitted" });
  await expect.poll(() => operator.text("main")).toContain(name);

  await operator.click("Permissions");
  await operator.click("Remote input");
  await operator.click("Bring apps to front");
  await operator.click("Ask", "Bring apps to front for devices");
  await expect.poll(() => operator.text('[role="radiogroup"][aria-label^="Bring"] .chosen')).toBe("Ask\nAllow");
  device.send({ type: "request-permission", resource: "foreground" });
  await dialog(operator).toContain("needs Bring apps to front");
  await operator.click("1 hour");
  await operator.click("Allow");
  await expect.poll(() => operator.text("main")).toContain("Allowed for a while");
  expect(await operator.invoke("list_permission_grants")).toMatchObject([
    { id: credential.clientId, resource: "foreground" },
  ]);

  await operator.click("Devices");
  await operator.click(`Rename ${name}`);
  await expect.poll(() => operator.page.evaluate(() => document.activeElement?.ariaLabel)).toBe("Device name");
  await host.desktop.run("xdotool", "type", "Studio\r");
  await operator.click("Revoke Studio");
  await operator.click("Revoke");
  await until("the device to be cut off", () => device.closed);
  await expect.poll(() => operator.text("main")).toContain("No devices yet");
  await (
    await Device.connect(host, credential)
  ).receive({ type: "auth-result", status: "rejected", reason: "revoked" });
});

test("a question survives a reload, is denied by closing the window, and can be refused for good", async ({
  desktop,
  host,
  operator,
}) => {
  const credential = await paired(host, operator, "Pad");
  const first = await Device.connect(host, credential);
  await dialog(operator).toContain("Pad wants to connect");
  await operator.reload();
  await dialog(operator).toContain("Pad wants to connect");

  // Keys that were meant for another window answer nothing.
  await operator.press("Return");
  await operator.press("space");
  await operator.press("alt+F4");
  await first.receive({ type: "auth-result", status: "rejected", reason: "approval-denied" });
  await expect.poll(() => desktop.findWindow(SETTINGS_TITLE)).toBeUndefined();

  const second = await Device.connect(host, credential);
  await expect.poll(() => desktop.findWindow(SETTINGS_TITLE)).toBeDefined();
  await operator.click("Never allow");
  await second.receive({ type: "auth-result", status: "rejected" });
  await (await Device.connect(host, credential)).receive({ type: "auth-result", reason: "connect-denied" });
});

test("every section loads without an error, and a failed command shows its error in its row", async ({
  desktop,
  operator,
}) => {
  for (const title of (await operator.text("nav a")).split("\n")) {
    await operator.click(title);
    await expect.poll(() => operator.text("h1")).toBe(title);
    await expect.poll(() => operator.text("main .card")).not.toBe("");
    expect(await operator.text('[role="alert"]'), title).toBe("");
  }

  await operator.click("General");
  await operator.click("Light");
  await expect.poll(() => operator.page.evaluate(() => document.documentElement.dataset.theme)).toBe("light");

  const config = desktop.env.XDG_CONFIG_HOME ?? "";
  await desktop.run("sh", "-c", 'mkdir -p "$0" && touch "$0/autostart"', config);
  await operator.click("Launch at login");
  await expect.poll(() => operator.text('.row:has([role="alert"])')).toMatch(/^Launch at login[^]*autostart/);
});

test("the code sheets' colours, capturing the panels and the grid cursor are set from Settings", async ({
  operator,
}) => {
  await operator.click("Captures");
  await operator.click("Light", "Code sheets");
  await expect.poll(() => operator.invoke("get_code_theme")).toBe("light");
  await operator.click("Capture Velnor's panels");
  await expect.poll(() => operator.invoke("get_capturable_windows")).toBe(true);
  await operator.screenshot(test.info().outputPath("captures.png"));

  await operator.click("Drawing");
  await operator.click("Grid cursor");
  expect(await operator.waitForEvent("cursor-grid:changed")).toEqual({ on: false });
  expect(await operator.invoke("get_cursor_grid")).toBe(false);
  await operator.screenshot(test.info().outputPath("drawing.png"));
});

test("attaching ink to windows and developer mode are switched in Settings, and read back after a reload", async ({
  operator,
}) => {
  await operator.click("Drawing");
  await operator.click("Attach to windows");
  // The overlays follow the switch by this event.
  expect(await operator.waitForEvent("attach-auto:changed")).toEqual({ on: true });
  expect(await operator.invoke("get_attach_auto")).toBe(true);
  await operator.screenshot(test.info().outputPath("drawing.png"));

  await operator.click("General");
  expect(await operator.invoke("get_developer_mode")).toBe(false);
  await operator.click("Developer mode");
  await expect.poll(() => operator.invoke("get_developer_mode")).toBe(true);
  await operator.screenshot(test.info().outputPath("general.png"));

  await operator.reload();
  const checked = (label: string) =>
    operator.page.evaluate(
      (name: string) => document.querySelector(`[role="switch"][aria-label="${name}"]`)?.getAttribute("aria-checked"),
      label,
    );
  await operator.click("General");
  await expect.poll(() => checked("Developer mode")).toBe("true");
  await operator.click("Developer mode");
  await expect.poll(() => operator.invoke("get_developer_mode")).toBe(false);
  await operator.click("Drawing");
  await expect.poll(() => checked("Attach to windows")).toBe("true");
});

test("the system permissions say whether the desktop's services can be reached", async ({ desktop, operator }) => {
  expect(await operator.invoke("get_capture_permission")).toEqual({ supported: true, granted: true });
  expect(await operator.invoke("request_accessibility_permission")).toBe(true);

  // With no session bus there is no accessibility bus either, and nothing to make this a second instance.
  const env = { DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent", XDG_DATA_HOME: desktop.env.XDG_CACHE_HOME };
  const cutOff = await Operator.attach(await Host.launch(desktop, { env }));
  expect(await cutOff.invoke("get_input_state")).toMatchObject({ permission: { supported: true, granted: false } });
});

test("a display is shared from the page", async ({ operator }) => {
  const { available } = await operator.invoke<{ available: { id: string; title: string }[] }>("list_capture_sources");
  await operator.click("Screen sharing");
  await operator.click(`Share ${available[0]?.title}`);
  expect(await operator.waitForEvent("sources:changed")).toEqual([available[0]?.id]);
});

test("the page can't be led away, and its channel refuses what isn't a call", async ({ host, operator }) => {
  const before = await operator.page.evaluate(() => location.href);
  await operator.page.evaluate((url) => {
    window.open(url);
    location.href = url;
  }, host.url);

  await expect(operator.invoke("get_theme ")).rejects.toThrow("Command get_theme  not found");
  const withBytes = () => window.velnor.invoke("set_theme", new Uint8Array(1) as never).catch((error: string) => error);
  expect(await operator.page.evaluate(withBytes)).toContain("the IPC call used a bytes payload");
  await operator.click("Network");
  expect(await operator.page.evaluate(() => location.href)).toBe(`${before}#/network`);
});

test("drawing, using a device as webcam and recording the camera and sound are set in Permissions and in a device's own, which says where its switch is", async ({
  host,
  operator,
}) => {
  await paired(host, operator, "Pad");
  type Row = { resource: string; setting: string; hostSwitch: boolean };
  const forDevices = async (resource: string) =>
    (await operator.invoke<{ resources: Row[] }>("get_global_permissions", { kind: "device" })).resources.find(
      (row) => row.resource === resource,
    );

  await operator.click("Permissions");
  for (const [label, resource] of [
    ["Drawing", "drawing"],
    ["Use as webcam", "camera"],
    ["Record camera", "record-camera"],
    ["Record audio", "record-audio"],
  ] as const) {
    await operator.click("Never", `${label} for devices`);
    await expect.poll(async () => (await forDevices(resource))?.setting, label).toBe("deny");
  }
  // Drawing and the webcam have a switch for everyone, which follows the switch set elsewhere too; recording the
  // camera and the sound have none.
  const shown = (label: string) =>
    operator.page.evaluate(
      (label) => document.querySelector(`[role="switch"][aria-label="${label}"]`)?.getAttribute("aria-checked"),
      label,
    );
  for (const [label, resource, command] of [
    ["Drawing", "drawing", "set_drawing_enabled"],
    ["Use as webcam", "camera", "set_camera_enabled"],
  ] as const) {
    await operator.invoke(command, { enabled: true });
    await expect.poll(async () => (await forDevices(resource))?.hostSwitch, label).toBe(true);
    await expect.poll(() => shown(label), label).toBe("true");
    await operator.page.evaluate(
      (label) => document.querySelector<HTMLElement>(`[role="switch"][aria-label="${label}"]`)!.click(),
      label,
    );
    await expect.poll(async () => (await forDevices(resource))?.hostSwitch, label).toBe(false);
    await expect.poll(() => shown(label), label).toBe("false");
    await operator.page.evaluate(
      (label) => document.querySelector(`[role="switch"][aria-label="${label}"]`)!.scrollIntoView({ block: "center" }),
      label,
    );
    await operator.screenshot(test.info().outputPath(`permissions-${resource}.png`));
  }
  expect(
    await operator.page.evaluate(() => document.querySelectorAll('[role="switch"][aria-label^="Record"]').length),
  ).toBe(0);
  await operator.screenshot(test.info().outputPath("permissions.png"));

  await operator.click("Devices");
  await operator.click("Permissions of Pad");
  await dialog(operator).toContain("Record audio");
  const text = await operator.text("dialog");
  expect(text).toContain("Record camera");
  expect(text).toContain("Use as webcam");
  expect(text).toContain("Off — switched off for everyone in Permissions");
  expect(text).not.toContain("switch above");
  await operator.screenshot(test.info().outputPath("device-permissions.png"));
  const id = (await operator.invoke<{ clientId: string }[]>("list_devices"))[0]!.clientId;
  const mine = async (resource: string) =>
    (await operator.invoke<{ resources: Row[] }>("get_principal_permissions", { kind: "device", id })).resources.find(
      (row) => row.resource === resource,
    )?.setting;
  for (const [label, resource, setting] of [
    ["Record audio", "record-audio", "Allow"],
    ["Use as webcam", "camera", "Never"],
  ] as const) {
    await operator.click(setting, label);
    await expect.poll(() => mine(resource), label).toBe(setting === "Allow" ? "allow" : "deny");
  }
});
