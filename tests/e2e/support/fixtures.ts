import { test as base, expect, type BrowserContextOptions } from "@playwright/test";
import { existsSync } from "node:fs";
import { Desktop } from "./desktop";
import { Host, type HostOptions } from "./host";
import { Operator } from "./operator";
import { Tablet } from "./tablet";

export { expect };

interface Fixtures {
  /** Set it with `test.use({ hostOptions: { env: { … } } })`. */
  hostOptions: HostOptions;
  desktop: Desktop;
  /** The test fails unless it ends with status 0. */
  host: Host;
  operator: Operator;
  /** A browser on the LAN that has opened no page yet. Its screen is as large as the desktop, unless one is given. */
  newTablet: (screen?: BrowserContextOptions) => Promise<Tablet>;
  /** One of those, paired and admitted. */
  tablet: Tablet;
}

/** Each test that asks for them gets a desktop, a Velnor and an operator of its own. */
export const test = base.extend<Fixtures>({
  hostOptions: [{}, { option: true }],

  // A test that fails shows the screen as it was, and what every program that it started on the desktop printed.
  desktop: async ({}, use, info) => {
    const desktop = await Desktop.start();
    await use(desktop);
    if (info.status !== info.expectedStatus) {
      // Taken already, while its Velnor still ran, by a test that asked for the host.
      const shot = info.outputPath("desktop.png");
      if (!existsSync(shot)) await desktop.screenshot(shot).catch(() => {});
      // A program that the test started itself may be what it waited for in vain.
      const running = await Promise.all(
        desktop.logs.map(async ({ name, stacks }) => ({ name, stacks: (await stacks?.()) ?? "" })),
      );
      for (const { name, text } of desktop.logs) console.log(`${name}'s log:\n${text()}`);
      await desktop.stop();
      const looked = running.filter(({ stacks }) => stacks);
      if (looked.length > 0) {
        throw new Error(looked.map(({ name, stacks }) => `${name} when the test failed:\n${stacks}`).join("\n"));
      }
      return;
    }
    await desktop.stop();
  },

  host: async ({ desktop, hostOptions }, use, info) => {
    const host = await Host.launch(desktop, hostOptions);
    await use(host);
    if (info.status !== info.expectedStatus) await desktop.screenshot(info.outputPath("desktop.png"));
    const status = await host.stop();
    if (status !== 0) console.log(`Velnor's log:\n${host.log}`);
    expect(status, host.hung ? `Velnor's exit status; it hung here:\n${host.hung}` : "Velnor's exit status").toBe(0);
  },

  operator: async ({ host }, use) => {
    const operator = await Operator.attach(host);
    await use(operator);
    await operator.detach();
  },

  newTablet: async ({ launchOptions }, use) => {
    const tablets: Tablet[] = [];
    await use(async (screen = { viewport: { width: 1920, height: 1080 } }) => {
      tablets.push(await Tablet.launch(launchOptions, screen));
      return tablets.at(-1)!;
    });
    await Promise.all(tablets.map((tablet) => tablet.close()));
  },

  tablet: async ({ newTablet, operator }, use) => {
    const tablet = await newTablet();
    await tablet.pair(operator);
    await use(tablet);
  },
});
