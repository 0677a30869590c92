import { spawn } from "node:child_process";
import { once } from "node:events";
import { createInterface } from "node:readline";
import { ROOT, terminate } from "./desktop";

export type Envelope = { type: "signal"; peer: string; payload: string } | { type: "drop-peer"; peer: string };

/** The stand-in for the cloud service and its relay: see cloud.cpp. */
export class Cloud {
  origin = "";
  /** Hears all that the host says to the relay. */
  onEnvelope: (envelope: Envelope) => void = () => {};

  private readonly process = spawn(`${ROOT}build/release/bin/cloud_stand_in`, { stdio: ["pipe", "pipe", "inherit"] });
  /** What the orders sent wait for, oldest first: the stand-in says when each is in force. */
  private readonly taking: (() => void)[] = [];

  static async start(): Promise<Cloud> {
    const cloud = new Cloud();
    const lines = createInterface(cloud.process.stdout);
    [cloud.origin] = await once(lines, "line");
    lines.on("line", (line) => {
      const said = JSON.parse(line) as Envelope | { type: "taken" };
      if (said.type === "taken") cloud.taking.shift()?.();
      else cloud.onEnvelope(said);
    });
    return cloud;
  }

  /** `route` as in "POST /v1/feedback". Settles once the stand-in answers so. */
  answer(route: string, body: object, status = 200): Promise<void> {
    return this.order({ type: "answer", route, status, body: JSON.stringify(body) });
  }

  tellHost(envelope: { type: string } & Record<string, unknown>): Promise<void> {
    return this.order({ type: "send", text: JSON.stringify(envelope) });
  }

  hangUp(): Promise<void> {
    return this.order({ type: "hang-up" });
  }

  stop(): Promise<void> {
    return terminate(this.process);
  }

  private order(order: object): Promise<void> {
    const taken = new Promise<void>((resolve) => this.taking.push(resolve));
    this.process.stdin.write(`${JSON.stringify(order)}\n`);
    return taken;
  }
}
