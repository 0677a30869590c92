import { test as base, expect } from "@playwright/test";
import { Desktop } from "./desktop";
import { Host, type HostOptions } from "./host";
import { Operator } from "./operator";

export { expect };

interface Fixtures {
  /** Set it with `test.use({ hostOptions: { env: { … } } })`. */
  hostOptions: HostOptions;
  desktop: Desktop;
  /** The test fails unless it ends with status 0. */
  host: Host;
  operator: Operator;
}

/** Each test that asks for them gets a desktop, a Velnor and an operator of its own. */
export const test = base.extend<Fixtures>({
  hostOptions: [{}, { option: true }],

  desktop: async ({}, use) => {
    const desktop = await Desktop.start();
    await use(desktop);
    await desktop.stop();
  },

  host: async ({ desktop, hostOptions }, use, info) => {
    const host = await Host.launch(desktop, hostOptions);
    await use(host);
    const failed = info.status !== info.expectedStatus;
    if (failed) await desktop.screenshot(info.outputPath("desktop.png"));
    const status = await host.stop();
    if (failed || status !== 0) console.log(`Velnor's log:\n${host.log}`);
    expect(status, "Velnor's exit status").toBe(0);
  },

  operator: async ({ host }, use) => {
    const operator = await Operator.attach(host);
    await use(operator);
    await operator.detach();
  },
});
