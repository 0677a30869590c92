import { Connection, type Keyring } from "../protocol/connection";
import { parseLink, type AgentLaunch } from "../protocol/links";
import type { Credential } from "../protocol/messages";
import { Drawing } from "./drawing";
import { Recording } from "./recording";
import { Screen } from "./screen";
import { Terminals } from "./terminals";
import { Webcam } from "./webcam";

export interface Client {
  connection: Connection;
  screen: Screen;
  drawing: Drawing;
  recording: Recording;
  terminals: Terminals;
  webcam: Webcam;
  /** Opened by an agent's link, not as a paired device. */
  isAgent: boolean;
}

/** A value kept in the browser's storage, or only for this page's life where storage is forbidden. */
function kept<T>(storage: () => Storage, key: string) {
  let fallback: T | undefined;
  return {
    get(): T | undefined {
      try {
        return JSON.parse(storage().getItem(key) ?? "null") ?? fallback;
      } catch {
        return fallback;
      }
    },
    set(value: T | undefined) {
      fallback = value;
      try {
        if (value) storage().setItem(key, JSON.stringify(value));
        else storage().removeItem(key);
      } catch {
        // The fallback serves.
      }
    },
  };
}

const credentials = kept<Record<string, Credential | undefined>>(() => localStorage, "velnor.credentials");
const deviceKeyring: Keyring = {
  get: (hostId) => credentials.get()?.[hostId],
  set: (hostId, credential) => credentials.set({ ...credentials.get(), [hostId]: credential }),
};

/** An agent's credential belongs to its tab, and never replaces the device's own. */
const agentLaunch = kept<AgentLaunch>(() => sessionStorage, "velnor.agent");
const agentKeyring: Keyring = { get: () => agentLaunch.get(), set: () => agentLaunch.set(undefined) };

function guessDeviceName() {
  const agent = navigator.userAgent;
  if (/iPhone/.test(agent)) return "iPhone";
  if (/iPad/.test(agent) || (/Macintosh/.test(agent) && navigator.maxTouchPoints > 1)) return "iPad";
  if (/Android/.test(agent)) return /Mobile/.test(agent) ? "Android phone" : "Android tablet";
  return navigator.maxTouchPoints > 0 ? "Tablet" : "Browser";
}

/** Takes the link out of the address bar, and connects as it says. */
export function startClient(): Client {
  const link = parseLink(location.hash);
  if (link) {
    history.replaceState(null, "", location.pathname);
    agentLaunch.set(link.kind === "agent" ? link.launch : undefined);
  }
  addEventListener("hashchange", () => parseLink(location.hash) && location.reload());

  const launch = agentLaunch.get();
  const url = `${location.origin.replace(/^http/, "ws")}/ws`;
  const connection = new Connection(url, launch ? agentKeyring : deviceKeyring, guessDeviceName());
  const viewport = () => ({ width: innerWidth, height: innerHeight, devicePixelRatio });
  const screen = new Screen(connection, viewport, launch?.mode === "view");
  const drawing = new Drawing(connection, screen);
  screen.state.update({ viewed: launch?.sourceId });

  connection.spareCodes.listen((code) => {
    const request = { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ code }) };
    fetch("/api/pair/dismiss", request).catch(() => {}); // It expires anyway.
  });
  if (link?.kind === "damaged") connection.phase.set({ name: "unpaired", why: "damaged-link" });
  else connection.start(link?.kind === "pair" ? link.code : undefined);

  const recording = new Recording(connection);
  return {
    connection,
    screen,
    drawing,
    recording,
    terminals: new Terminals(connection),
    webcam: new Webcam(connection),
    isAgent: launch !== undefined,
  };
}
