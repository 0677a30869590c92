import { pair } from "../e2e/support/device";
import { expect, test } from "../e2e/support/fixtures";
import { Host } from "../e2e/support/host";
import { Operator } from "../e2e/support/operator";

const KILLS = 50;

/** Runs in the page. Writes without end, and says when `count` writes were acknowledged. */
function keepWriting(id: string, count: number) {
  return new Promise<void>(async (reached) => {
    for (let write = 1; ; write++) {
      await window.velnor.invoke("rename_device", JSON.stringify({ clientId: id, name: `Write ${write}` }));
      if (write === count) reached();
      const setting = write % 2 ? "ask" : "allow";
      const permission = { kind: "device", id, resource: "audio", setting };
      await window.velnor.invoke("set_principal_permission", JSON.stringify(permission));
    }
  });
}

test("whenever it is killed, the host starts again with all that it had acknowledged", async ({ desktop }) => {
  const writes = new Map<string, number>();
  let identity: unknown;

  for (let kills = 0; kills <= KILLS; kills++) {
    const host = await Host.launch(desktop);
    const operator = await Operator.attach(host);

    const { hostId, hostPublicKey } = await operator.invoke<Record<string, string>>("get_server_info");
    expect({ hostId, hostPublicKey }).toEqual((identity ??= { hostId, hostPublicKey }));
    const devices = await operator.invoke<{ clientId: string; name: string }[]>("list_devices");
    expect(devices.map(({ clientId }) => clientId).sort()).toEqual([...writes.keys()].sort());
    for (const { clientId: id, name } of devices) {
      expect(Number(name.split(" ")[1])).toBeGreaterThanOrEqual(writes.get(id)!);
      type Permissions = { resources: { resource: string; setting: string }[] };
      const { resources } = await operator.invoke<Permissions>("get_principal_permissions", { kind: "device", id });
      expect(resources).toContainEqual(expect.objectContaining({ resource: "input", setting: "deny" }));
    }
    expect(host.log).not.toMatch(/corrupt|malformed/);

    const { code } = await operator.invoke<{ code: string }>("create_pairing_code");
    const { clientId: id } = await pair(host, code, "New");
    await operator.invoke("set_principal_permission", { kind: "device", id, resource: "input", setting: "deny" });
    writes.set(id, 1 + Math.floor(Math.random() * 20));
    await operator.page.evaluate(keepWriting, id, writes.get(id)!);
    host.process.kill("SIGKILL");
    expect(await host.exited).toBe("SIGKILL");
    await operator.detach();
  }
});
