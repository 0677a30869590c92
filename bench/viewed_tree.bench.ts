// What viewing a still application's tree costs Velnor and the application, beside viewing it with the tree off.

import { setTimeout as sleep } from "node:timers/promises";
import { viewWidgetFactory } from "../tests/e2e/support/accessibility";
import { test } from "../tests/e2e/support/fixtures";
import { cpuSeconds } from "./support/processes";
import { atMost, figure, heading } from "./support/report";

const SPELL_SECONDS = 60;

/** Percent of one core that each process took over the spell. */
async function load(...pids: number[]): Promise<number[]> {
  const before = pids.map(cpuSeconds);
  await sleep(SPELL_SECONDS * 1000);
  return pids.map((pid, i) => ((cpuSeconds(pid) - before[i]!) / SPELL_SECONDS) * 100);
}

test("viewing a still tree", async ({ desktop, host, operator }) => {
  const { factory, sourceId, device } = await viewWidgetFactory(desktop, host, operator);
  await sleep(5000);

  // In one run, so that a change in the machine's load meets both alike.
  const [hostOff, factoryOff] = await load(host.pid, factory.pid!);
  device.send({ type: "request-ax-tree", sourceId });
  await device.receive({ type: "ax-tree", sourceId });
  const [hostOn, factoryOn] = await load(host.pid, factory.pid!);
  const trees = device.takeAll({ type: "ax-tree", sourceId }).length;

  heading(`Accessibility: ${SPELL_SECONDS} s of viewing a still gtk3-widget-factory, its tree off and on`);
  figure("Velnor, tree off, share of one core", hostOff!, "%");
  atMost("Velnor, tree on, share of one core", hostOn!, hostOff! + 1, "%");
  figure("the application, tree off, share of one core", factoryOff!, "%");
  atMost("the application, tree on, share of one core", factoryOn!, factoryOff! + 1, "%");
  atMost("trees sent after the first, while nothing changed", trees, 0, "");
  device.close();
});
