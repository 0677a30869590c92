import { command, event, query } from "../bridge";
import type { Grant } from "./permissions";

export interface ConnectionVia {
  transport: "lan" | "broker";
  label: string;
  ip?: string;
}

export interface Device {
  clientId: string;
  name: string;
  pairedAt: string;
  lastSeen: string | null;
  online: boolean;
  connectedVia?: ConnectionVia;
}

export interface PendingApproval {
  clientId: string;
  name: string;
  requestedAt: string;
  firstConnection: boolean;
  timesAsked: number;
}

export interface PairingCode {
  code: string;
  expiresAtMs: number;
  qrUrl: string;
  url: string;
  interfaceId: string;
  cloudUrl: string | null;
}

export const devices = query<Device[]>("list_devices", ["devices:changed"]);
export const renameDevice = command<{ clientId: string; name: string }, boolean>("rename_device");
export const setDeviceRevoked = command<{ clientId: string; revoked: boolean }, boolean>("set_device_revoked");

export const pendingApprovals = query<PendingApproval[]>("list_pending_approvals", [
  "approval:requested",
  "approval:resolved",
]);
export const respondApproval = command<{ clientId: string; approve: boolean; grant?: Grant }, boolean>(
  "respond_approval",
);
export const denyConnectionAlways = command<{ clientId: string }, boolean>("deny_connection_always");

export const createPairingCode = command<{ interfaceId?: string }, PairingCode>("create_pairing_code");
export const pairingCompleted = event<{ clientId: string; name: string }>("pairing:completed");
export const pairingDismissed = event<{ code: string }>("pairing:dismissed");
