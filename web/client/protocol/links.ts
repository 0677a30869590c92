import { fromBase64 } from "./base64";
import type { Credential } from "./messages";

/** What a link made for an agent holds: a credential of its own, and what to open on. */
export interface AgentLaunch extends Credential {
  sourceId?: string;
  mode?: string;
}

export type Link = { kind: "pair"; code: string } | { kind: "agent"; launch: AgentLaunch } | { kind: "damaged" };

/** Reads an address's fragment. Undefined when it is not one of the host's links. */
export function parseLink(fragment: string): Link | undefined {
  const [, kind, payload = ""] = /^#(pair|agent)=(.*)$/.exec(fragment) ?? [];
  if (!kind) return undefined;
  try {
    const { code, clientId, token, sourceId, mode } = JSON.parse(new TextDecoder().decode(fromBase64(payload)));
    if (kind === "pair" && typeof code === "string") return { kind, code };
    if (kind === "agent" && typeof clientId === "string" && typeof token === "string") {
      return { kind, launch: { clientId, token, sourceId, mode } };
    }
  } catch {
    // Cut short or mistyped.
  }
  return { kind: "damaged" };
}
