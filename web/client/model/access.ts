import type { Connection } from "../protocol/connection";
import type { HostMessage, Resource, SwitchState } from "../protocol/messages";
import { Observable } from "../protocol/observable";

export interface Standing {
  /** With "ask", nobody has asked the operator yet. */
  status: "unknown" | "allowed" | "ask" | "waiting" | "refused" | "off" | "unavailable";
  reason?: string;
}

/** Whether this device may use one resource, and the asking for it. */
export class Access extends Observable<Standing> {
  constructor(
    private connection: Connection,
    readonly resource: Resource,
  ) {
    super({ status: "unknown" });
    connection.sessions.listen(() => this.set({ status: "unknown" }));
    connection.messages.listen((message) => this.receive(message));
  }

  get allowed() {
    return this.value.status === "allowed";
  }

  /** Asks the operator, also after a refusal. */
  ask() {
    this.connection.send({ type: "request-permission", resource: this.resource });
    this.set({ status: "waiting" });
  }

  /** Notes a use of the resource, at which the host asks the operator by itself. */
  used() {
    if (this.value.status === "ask") this.set({ status: "waiting" });
  }

  private receive(message: HostMessage) {
    if (message.type === `${this.resource}-state`) this.apply(message as SwitchState);
    if (message.type !== "permission-result" || message.resource !== this.resource) return;
    if (message.allowed) this.set({ status: "allowed" });
    else if (this.value.status !== "off") this.set({ status: "refused" });
  }

  private apply({ enabled, ask, unavailable }: SwitchState) {
    const hasAsked = ["waiting", "refused"].includes(this.value.status);
    // A virtual monitor's state doesn't say whether it asks first, so there only an answer ends the asking.
    const mayAsk = ask || this.resource === "virtual-monitor";
    if (unavailable) this.set({ status: "unavailable", reason: unavailable });
    else if (!enabled) this.set({ status: "off" });
    else if (!(hasAsked && mayAsk)) this.set({ status: ask ? "ask" : "allowed" });
  }
}
