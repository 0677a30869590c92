import { query } from "../bridge";
import type { AgentClient, AgentSession, PollSession, Watcher } from "./agents";
import type { ConnectionVia } from "./devices";
import type { VirtualMonitor } from "./sharing";

export type Pulse = "idle" | "presence" | "work" | "recording";

export interface ActiveTerminal {
  clientId: string;
  tabId: string;
  principalName: string;
  attachment: "attached" | "orphaned" | "kept";
  command: string | null;
}

export interface Activity {
  devices: { clientId: string; name: string; connectedVia?: ConnectionVia }[];
  agentClients: AgentClient[];
  agentSessions: AgentSession[];
  /** The agents on a watch stream of the captures. */
  watchers: Watcher[];
  /** The agents that poll for the captures. */
  pollSessions: PollSession[];
  terminals: ActiveTerminal[];
  virtualMonitors: VirtualMonitor[];
  viewing: string | null;
  recording: { sourceId: string; paused: boolean; elapsedSecs: number } | null;
  drawing: boolean;
  /** The sources whose overlay shows ink. */
  ink: string[];
  summary: string;
  pulse: Pulse;
}

export const activity = query<Activity>("get_activity", [
  "devices:changed",
  "oauth:changed",
  "watchers:changed",
  "terminal:changed",
  "virtual-monitor:changed",
  "view:changed",
  "recording:changed",
  "drawing:changed",
]);
