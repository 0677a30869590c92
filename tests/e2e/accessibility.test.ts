// The real program reads another application's interface for a client.

import { viewWidgetFactory } from "./support/accessibility";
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
  const { sourceId, device } = await viewWidgetFactory(desktop, host, operator);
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
