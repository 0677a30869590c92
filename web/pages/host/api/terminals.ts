import { command, query } from "../bridge";
import type { Kind } from "./permissions";

export interface TerminalKey {
  clientId: string;
  tabId: string;
}

export interface TerminalInfo extends TerminalKey {
  principalKind: Kind;
  principalId: string;
  principalName: string;
  openedAt: number;
  /** An agent's one-shot command; null for a shell. */
  command: string | null;
  attachment: "attached" | "orphaned" | "kept";
  busy: string | null;
  /** The tmux session, if the shell only joined it. */
  tmux: string | null;
  session: string | null;
  /** What to type on this computer to join the session. */
  attach: string | null;
  /** The last lines, with their colours as escape sequences. */
  tail: string[];
}

export interface TerminalState {
  supported: boolean;
  enabled: boolean;
  active: TerminalInfo[];
  tmux: boolean;
  tmuxShells: boolean;
  joinApps: { name: string; path: string }[];
  joinApp: string | null;
}

export const terminalState = query<TerminalState, { tick: number }>("get_terminal_state", ["terminal:changed"]);
export const setTmuxEnabled = command<{ enabled: boolean }>("set_terminal_tmux_enabled");
export const setJoinApp = command<{ path?: string }>("set_terminal_join_app");
export const openTerminalSession = command<{ session: string }>("open_terminal_session");
export const keepTerminal = command<TerminalKey>("keep_terminal");
export const killTerminal = command<TerminalKey>("kill_terminal");
export const killTerminalSession = command<TerminalKey>("kill_terminal_session");
export const killTerminalsFor = command<{ kind: Kind; id: string }>("kill_terminals_for_principal");
