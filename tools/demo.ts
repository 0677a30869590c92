// What "./dev run" does on a machine without a display: it runs Velnor in a private desktop, and works the Settings page
// as an operator would, for exactly one device.

import { Desktop } from "../tests/e2e/support/desktop";
import { Host } from "../tests/e2e/support/host";
import { Operator } from "../tests/e2e/support/operator";
import { shareDisplay } from "../tests/e2e/support/stream";
import { until } from "../tests/e2e/support/wait";

interface Device {
  clientId: string;
  name: string;
}

/** Shows a link, and a new one whenever that expires, until a device has paired. */
async function pairOneDevice(operator: Operator): Promise<Device> {
  await operator.click("Devices");
  await operator.click("Pair a device");
  for (;;) {
    const link = await operator.pairingLink();
    const code = await operator.text('[aria-label="Pairing code"]');
    console.log(`\nOpen this link on a tablet, or in any browser:\n\n  ${link}\n`);
    console.log(`Or open ${new URL(link).origin} and type ${code}. Ctrl+C ends it all.`);

    const outcome = async () =>
      (await operator.invoke<Device[]>("list_devices"))[0] ?? (await operator.text("dialog")).includes("New code");
    const device = await until("a device to pair", outcome, { patienceMs: Infinity, intervalMs: 500 });
    if (device !== true) return device;
    await operator.click("New code");
    await until("a new code", async () => (await operator.pairingLink()) !== link);
  }
}

async function operate(host: Host): Promise<void> {
  const operator = await Operator.attach(host);
  const display = await shareDisplay(operator);
  await operator.invoke("set_input_enabled", { enabled: true });
  console.log(`There is no display here, so Velnor runs in a private desktop and shares "${display}".`);

  const { clientId, name } = await pairOneDevice(operator);
  const approved = () => operator.invoke<boolean>("respond_approval", { clientId, approve: true, grant: "always" });
  await until("the device to connect", approved, { patienceMs: Infinity, intervalMs: 250 });
  console.log(`\nApproved ${JSON.stringify(name)}. Everything else is in the Settings window on the shared display.`);
  await operator.detach();
}

let interrupted = false;
const interruption = new Promise<void>((resolve) => {
  for (const signal of ["SIGINT", "SIGTERM"]) process.on(signal, () => ((interrupted = true), resolve()));
});

const desktop = await Desktop.start();
let status = 0;
try {
  desktop.launch("gtk3-widget-factory");
  desktop.launch("xterm", "-fa", "Monospace", "-fs", "12", "-geometry", "100x13-20-10");
  const host = await Host.launch(desktop, {
    args: process.argv.slice(2),
    env: { VELNOR_PORT: process.env.VELNOR_PORT },
  });
  await Promise.race([interruption, host.exited, operate(host).then(() => host.exited)]);
  if ((await host.stop()) !== 0) throw new Error(`Velnor failed:\n${host.log}`);
} catch (error) {
  if (!interrupted) console.error(error);
  status = interrupted ? 0 : 1;
}
await desktop.stop();
process.exit(status);
