import { command, query } from "../bridge";
import type { ConnectionVia } from "./devices";
import type { Grant } from "./permissions";

/** A web client that an agent launched. */
export interface AgentClient {
  clientId: string;
  agentName: string;
  startedAt: string;
  online: boolean;
  connectedVia?: ConnectionVia;
  sourceTitle?: string;
  mode?: string;
}

export interface AgentSession {
  sessionId: string;
  agentName: string;
  startedAt: string;
  lastActiveAt: string;
}

export interface AgentApp {
  clientId: string;
  name: string;
  authorizedAt: string;
  lastUsed: string | null;
  toolCalls: number;
  sessions: AgentClient[];
  agentSessions: AgentSession[];
}

export interface PendingAgentConnection {
  requestId: string;
  oauthClientId: string;
  agentName: string;
  requestedAt: string;
  expiresAtMs: number;
  interfaceLabel: string;
  interfaceUrl: string;
  sourceId?: string;
  sourceTitle?: string;
  mode?: string;
  virtualMonitor?: { width: number; height: number };
}

export const agentApps = query<AgentApp[]>("list_oauth_clients", ["oauth:changed"]);
export const revokeAgentApp = command<{ clientId: string }, boolean>("revoke_oauth_client");
export const disconnectAgentClient = command<{ clientId: string }, boolean>("revoke_agent_session");
export const endAgentSession = command<{ sessionId: string }, boolean>("end_agent_session");

export const pendingAgentConnections = query<PendingAgentConnection[]>("list_pending_agent_connections", [
  "agent-connection:requested",
  "agent-connection:resolved",
]);
export const respondAgentConnection = command<{ requestId: string; approve: boolean; grant?: Grant }, boolean>(
  "respond_agent_connection",
);
