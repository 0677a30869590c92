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

  static async start(): Promise<Cloud> {
    const cloud = new Cloud();
    const lines = createInterface(cloud.process.stdout);
    [cloud.origin] = await once(lines, "line");
    lines.on("line", (line) => cloud.onEnvelope(JSON.parse(line)));
    return cloud;
  }

  /** `route` as in "POST /v1/feedback". */
  answer(route: string, body: object, status = 200): void {
    this.order({ type: "answer", route, status, body: JSON.stringify(body) });
  }

  tellHost(envelope: { type: string } & Record<string, unknown>): void {
    this.order({ type: "send", text: JSON.stringify(envelope) });
  }

  hangUp(): void {
    this.order({ type: "hang-up" });
  }

  stop(): Promise<void> {
    return terminate(this.process);
  }

  private order(order: object): void {
    this.process.stdin.write(`${JSON.stringify(order)}\n`);
  }
}
