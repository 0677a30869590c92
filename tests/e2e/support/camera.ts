import type { LaunchOptions } from "@playwright/test";
import type { Host } from "./host";
import type { Operator } from "./operator";
import { Tablet } from "./tablet";

/** A tablet whose camera is Chromium's own moving test picture, which its page may use over the LAN's plain HTTP. */
export async function tabletWithCamera(launchOptions: LaunchOptions, host: Host, operator: Operator): Promise<Tablet> {
  const tablet = await Tablet.launch(launchOptions, { viewport: { width: 1280, height: 800 } }, (link) => [
    "--use-fake-device-for-media-stream",
    "--use-fake-ui-for-media-stream",
    `--unsafely-treat-insecure-origin-as-secure=http://${link.hostAddress}:${host.port}`,
  ]);
  await tablet.pair(operator);
  return tablet;
}
