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

/** An agent that follows the captures on a watch stream, as `velnor watch` does. */
export interface Watcher {
  id: number;
  name: string;
  connectedAt: string;
}

export const watchers = query<Watcher[]>("list_watchers", ["watchers:changed"]);
/** False when that watcher had gone already. */
export const terminateWatcher = command<{ id: number }, boolean>("terminate_watcher");

/** An agent that follows the captures by asking for them again and again, as `velnor poll` does. */
export interface PollSession {
  /** Its place in the order in which sessions were made. */
  number: number;
  name: string;
  createdAt: string;
}

export const pollSessions = query<PollSession[]>("list_poll_sessions", ["watchers:changed"]);
/** False when that session had gone already. */
export const stopPollSession = command<{ number: number }, boolean>("stop_poll_session");

export const pendingAgentConnections = query<PendingAgentConnection[]>("list_pending_agent_connections", [
  "agent-connection:requested",
  "agent-connection:resolved",
]);
export const respondAgentConnection = command<{ requestId: string; approve: boolean; grant?: Grant }, boolean>(
  "respond_agent_connection",
);

/** An agent program whose MCP configuration Velnor can write. */
export interface AgentProgram {
  id: string;
  label: string;
  installed: boolean;
  installable: boolean;
  detected: boolean;
  url: string;
  configPath: string;
  manualConfig: string;
}

export interface SkillTarget {
  id: string;
  label: string;
  installed: boolean;
  detected: boolean;
  shippedVersion: string;
  installedVersion: string | null;
  updateAvailable: boolean;
  dir: string;
}

export interface CommandInstall {
  supported: boolean;
  available: boolean;
  installed: boolean;
  stale: boolean;
  path: string;
  onPath: boolean;
  inApplications: boolean;
  sidecar: string;
}

export interface ToolCatalog {
  groups: {
    key: string;
    label: string;
    description: string;
    enabled: boolean;
    /** `waitsFor` names the experiment that is still off for agents to be offered the tool. */
    tools: { name: string; title: string; summary: string; enabled: boolean; waitsFor: string | null }[];
  }[];
}

export const agentPrograms = query<AgentProgram[]>("get_mcp_targets");
export const installMcp = command<{ target: string }, AgentProgram[]>("install_mcp");
export const uninstallMcp = command<{ target: string }, AgentProgram[]>("uninstall_mcp");

export const skillTargets = query<SkillTarget[]>("get_skill_targets");
export const installSkill = command<{ target: string }, SkillTarget[]>("install_skill");
export const uninstallSkill = command<{ target: string }, SkillTarget[]>("uninstall_skill");

export const commandInstall = query<CommandInstall>("get_command_install");
export const installCommand = command<void, CommandInstall>("install_command");
export const uninstallCommand = command<void, CommandInstall>("uninstall_command");

export const mcpTools = query<ToolCatalog>("get_mcp_tools", ["experiments:changed"]);
export const setMcpToolEnabled = command<{ name: string; enabled: boolean }, ToolCatalog>("set_mcp_tool_enabled");
export const setMcpGroupEnabled = command<{ group: string; enabled: boolean }, ToolCatalog>("set_mcp_group_enabled");
