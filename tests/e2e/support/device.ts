import { once } from "node:events";
import WebSocket from "ws";
import type { Host } from "./host";
import type { Operator } from "./operator";
import { until } from "./wait";

export interface Credential {
  clientId: string;
  token: string;
}

export type Message = { type: string } & Record<string, unknown>;

export async function pair(host: Host, code: string, name: string): Promise<Credential> {
  const response = await fetch(`${host.url}/api/pair`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ code, name }),
  });
  if (!response.ok) throw new Error(`pairing failed: ${await response.text()}`);
  return (await response.json()) as Credential;
}

const matching = (wanted: Message) => (message: Message) =>
  Object.entries(wanted).every(([key, value]) => message[key] === value);

/** A client without a browser: it speaks the protocol on the WebSocket, and has no media. */
export class Device {
  private readonly inbox: Message[] = [];

  private constructor(private readonly socket: WebSocket) {
    socket.on("message", (data) => this.inbox.push(JSON.parse(String(data))));
    socket.on("error", () => {}); // Shows as `closed`.
  }

  /** Connects and asks to be admitted. */
  static async connect(host: Host, { clientId, token }: Credential): Promise<Device> {
    const device = new Device(new WebSocket(`ws://127.0.0.1:${host.port}/ws`));
    await once(device.socket, "open");
    device.send({ type: "auth", clientId, token, protocolVersion: 1 });
    return device;
  }

  get closed(): boolean {
    return this.socket.readyState === WebSocket.CLOSED;
  }

  send(message: Message): void {
    this.socket.send(JSON.stringify(message));
  }

  /** Sends a text as it is, which need not be a message at all. */
  sendText(text: string): void {
    this.socket.send(text);
  }

  /** Takes the oldest message that has all of these members. Failing, it tells what came instead. */
  async receive(wanted: Message): Promise<Message> {
    const matches = matching(wanted);
    return until(JSON.stringify(wanted), () => {
      const index = this.inbox.findIndex(matches);
      return index >= 0 && this.inbox.splice(index, 1)[0];
    }).catch((error: Error) => {
      const came = this.inbox.map((message) => JSON.stringify(message).slice(0, 200));
      throw new Error(`${error.message}; what came instead:\n${came.join("\n")}`, { cause: error });
    });
  }

  /** Takes every message that has arrived with all of these members, without waiting. */
  takeAll(wanted: Message): Message[] {
    const matches = matching(wanted);
    const taken = this.inbox.filter(matches);
    this.inbox.splice(0, this.inbox.length, ...this.inbox.filter((message) => !matches(message)));
    return taken;
  }

  close(): void {
    this.socket.close();
  }
}

/** A new device, paired and let in by the operator for good. */
export async function admittedDevice(host: Host, operator: Operator, name: string): Promise<Device> {
  const { code } = await operator.invoke<{ code: string }>("create_pairing_code");
  const credential = await pair(host, code, name);
  const device = await Device.connect(host, credential);
  await operator.waitForEvent("approval:requested");
  await operator.invoke("respond_approval", { clientId: credential.clientId, approve: true, grant: "always" });
  await device.receive({ type: "auth-result", status: "admitted" });
  return device;
}
