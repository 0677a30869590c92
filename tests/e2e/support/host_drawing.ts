import type { Desktop } from "./desktop";
import type { Operator } from "./operator";

/** Host drawing starts on the display under the pointer: this puts the pointer on the first display, then starts it. */
export async function drawOnFirstDisplay(desktop: Desktop, operator: Operator): Promise<void> {
  await desktop.run("xdotool", "mousemove", "400", "300");
  await operator.invoke("set_host_drawing", { on: true });
}
