// The pages before the host has admitted this device.
import { Monitor } from "lucide-preact";
import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import type { Client } from "../model/client";
import type { Connection, Refusal } from "../protocol/connection";
import { Badge } from "./controls";
import { useValue } from "./hooks";
import { REFUSALS } from "./words";

const CODE_LENGTH = 8;

export function Gate({ client: { connection, isAgent } }: { client: Client }) {
  const phase = useValue(connection.phase);
  const host = useValue(connection.hostName) || "the computer";
  switch (phase.name) {
    case "unpaired":
      if (isAgent) return <Card title="This link no longer works">Ask the agent for a new one.</Card>;
      return <PairingForm connection={connection} host={host} why={phase.why} />;
    case "refused": {
      const retry = () => (phase.why === "protocol-mismatch" ? location.reload() : connection.start());
      return (
        <Card title="Not connected">
          <p role="alert">{REFUSALS[phase.why]}</p>
          <button class="button" onClick={retry}>
            Try again
          </button>
        </Card>
      );
    }
    case "awaiting-approval":
      return (
        <Card title="Waiting for approval" busy>
          Allow this device on {host}.
        </Card>
      );
    case "unreachable":
      return (
        <Card title={`Can't reach ${host}`} busy>
          Check that Velnor is running, and that this device is on the same network. Still trying…
        </Card>
      );
    default:
      return <Card title={phase.name === "pairing" ? "Pairing…" : "Connecting…"} busy />;
  }
}

function Card({ title, busy, children }: { title: string; busy?: boolean; children?: ComponentChildren }) {
  return (
    <main class="gate">
      <section class="gate-card" aria-live="polite">
        <Badge icon={Monitor} busy={busy} />
        <h1>{title}</h1>
        {children}
      </section>
    </main>
  );
}

function PairingForm({ connection, host, why }: { connection: Connection; host: string; why?: Refusal }) {
  const [code, setCode] = useState("");
  const submit = (event: Event) => {
    event.preventDefault();
    connection.start(code);
  };
  return (
    <Card title={`Pair with ${host}`}>
      <p>On the computer, open Velnor and choose to pair a device. Then scan the QR code, or type the code here.</p>
      {why && (
        <p class="error" role="alert">
          {REFUSALS[why]}
        </p>
      )}
      <form onSubmit={submit}>
        <label>
          Pairing code
          <input
            class="code"
            value={code}
            onInput={(event) => setCode(event.currentTarget.value)}
            placeholder="ABCD 1234"
            autocapitalize="characters"
            autocomplete="off"
            autocorrect="off"
            spellcheck={false}
          />
        </label>
        <label>
          This device's name
          <input
            defaultValue={connection.deviceName}
            maxLength={64}
            onInput={(event) => (connection.deviceName = event.currentTarget.value)}
          />
        </label>
        <button class="button" disabled={code.replace(/[\s-]/g, "").length !== CODE_LENGTH}>
          Pair
        </button>
      </form>
    </Card>
  );
}
