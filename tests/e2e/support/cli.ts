import { chmodSync, writeFileSync } from "node:fs";
import { ROOT } from "./desktop";
import type { Host } from "./host";
import { scratchFolder } from "./scratch";

/** The `velnor` command-line tool that agents run. */
export const CLI = `${ROOT}build/release/bin/velnor`;

/** What the CLI needs from the desktop, with a browser that is the consent stand-in. */
export function cliEnv(host: Host): NodeJS.ProcessEnv {
  const bin = scratchFolder("browser");
  const opener = `${bin}/xdg-open`;
  writeFileSync(opener, `#!/bin/sh\nexec node ${ROOT}tests/e2e/support/consent_browser.mjs "$1"\n`);
  chmodSync(opener, 0o755);
  return { ...host.desktop.env, PATH: `${bin}:${host.desktop.env.PATH}` };
}
