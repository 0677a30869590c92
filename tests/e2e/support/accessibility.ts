// A tablet that views gtk3-widget-factory with the accessibility tree switched on.

import type { ChildProcess } from "node:child_process";
import type { Desktop } from "./desktop";
import { Device, pair } from "./device";
import type { Host } from "./host";
import type { Operator } from "./operator";
import { until } from "./wait";

/** The first node of the tree, depth first, that `wanted` takes. */
export function findNode<T extends { children?: T[] }>(node: T, wanted: (node: T) => boolean): T | undefined {
  if (wanted(node)) return node;
  for (const child of node.children ?? []) {
    const found = findNode(child, wanted);
    if (found) return found;
  }
  return undefined;
}

export interface ViewedFactory {
  factory: ChildProcess;
  sourceId: string;
  device: Device;
}

/** Shares the widget factory's window, pairs a tablet that may use input, and has it select the window. */
export async function viewWidgetFactory(desktop: Desktop, host: Host, operator: Operator): Promise<ViewedFactory> {
  const factory = desktop.launch("gtk3-widget-factory");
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
  return { factory, sourceId, device };
}
