// The real program reads another application's interface for a client.

import { Device, pair } from "./support/device";
import { expect, test } from "./support/fixtures";
import { until } from "./support/wait";

interface AxNode {
  id: string;
  role: string;
  value?: string;
  focused?: boolean;
  children?: AxNode[];
}

const nodesOf = (node: AxNode | null): AxNode[] => (node ? [node, ...(node.children ?? []).flatMap(nodesOf)] : []);

test("a client follows a window's tree and its focused field", async ({ desktop, host, operator }) => {
  desktop.launch("gtk3-widget-factory");
  const sourceId = `window:${await until("the application", () => desktop.findWindow("gtk3-widget-factory"))}`;
  await operator.invoke("set_shared_sources", { sourceIds: [sourceId] });
  await operator.invoke("set_input_enabled", { enabled: true });
  await operator.invoke("set_experiment_enabled", { feature: "accessibility-tree", enabled: true });

  const { code } = await operator.invoke<{ code: string }>("create_pairing_code");
  const credential = await pair(host, code, "Tablet");
  const device = await Device.connect(host, credential);
  await operator.waitForEvent("approval:requested");
  await operator.invoke("respond_approval", { clientId: credential.clientId, approve: true, grant: "always" });
  await device.receive({ type: "ax-state", enabled: true });
  device.send({ type: "select-source", sourceId });
  device.send({ type: "request-ax-tree", sourceId });

  const arrives = (wanted: (node: AxNode) => boolean) =>
    until("a tree with the node", async () =>
      nodesOf((await device.receive({ type: "ax-tree", sourceId })).root as AxNode | null).find(wanted),
    );
  const field = await arrives(({ role }) => role === "AXTextField");
  device.send({ type: "request-ax-action", sourceId, nodeId: field.id, action: "setValue", value: "Grüße" });
  expect((await arrives(({ value }) => value === "Grüße")).id).toBe(field.id);

  await desktop.run("xdotool", "windowactivate", sourceId.slice("window:".length));
  await device.receive({ type: "input-focus", focused: true });
  device.send({ type: "text", text: "…" });
  await arrives(({ focused, value }) => focused === true && value?.includes("…") === true);
});
