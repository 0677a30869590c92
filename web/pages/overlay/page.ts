// What the overlay pages share: their own label, and logging through the host's console.

import { command, event } from "../host/bridge";
import "./overlay.css";

/** The label of this page's window, which names it in events and commands. */
export function pageLabel(): string {
  return new URLSearchParams(location.search).get("label") ?? "";
}

/** A command whose failure is only worth a line in the console: the next event or reconcile repairs the state. */
export function call<Args = Record<string, unknown>, Result = null>(name: string) {
  const run = command<Args, Result>(name);
  return (args: Args): Promise<Result | undefined> =>
    run(args).catch((error) => {
      console.warn(`${name} failed`, error);
      return undefined;
    });
}

export { event };
