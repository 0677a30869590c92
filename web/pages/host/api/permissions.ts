import { command, query } from "../bridge";

export type Kind = "device" | "agent";
export type Grant = "session" | "one-hour" | "eight-hours" | "one-day" | "always";
export type Role = "viewer" | "presenter" | "full-control" | "custom";
export type Default = "allow" | "ask" | "deny";
export type Setting = "inherit" | Default;
export type Effective = "allowed" | "ask" | "denied" | "unavailable";

export interface Principal {
  kind: Kind;
  id: string;
}

export interface Decision {
  resource: string;
  label: string;
  hostSwitch: boolean;
  unavailable: string | null;
  effective: Effective;
  reason: string;
}

export interface GlobalPermissions {
  kind: Kind;
  role: Role;
  resources: (Decision & { setting: Default; exceptions: number })[];
}

export interface PrincipalPermissions extends Principal {
  name: string | null;
  role: Role;
  resources: (Decision & { setting: Setting; global: Default; grantExpiresAtMs?: number })[];
}

export interface PermissionException extends Principal {
  name: string;
  resource: string;
  setting: Default;
}

export interface ActiveGrant extends Principal {
  resource: string;
  label: string;
  expiresAtMs: number;
}

export interface PendingPermission {
  requestId: string;
  resource: string;
  resourceLabel: string;
  principalKind: Kind;
  principalName: string;
  requestedAt: string;
  expiresAtMs: number;
  timesAsked: number;
  detail: string | null;
}

/** Whether this desktop has a service, and whether Velnor can reach it. */
export interface SystemPermission {
  supported: boolean;
  granted: boolean;
}

const POLICY_EVENTS = [
  "permissions:changed",
  "devices:changed",
  "oauth:changed",
  "input:changed",
  "terminal:changed",
  "drawing:changed",
  "foreground:changed",
  "camera:changed",
  "audio:changed",
  "virtual-monitor:changed",
];

export const globalPermissions = query<GlobalPermissions, { kind: Kind }>("get_global_permissions", POLICY_EVENTS);
export const principalPermissions = query<PrincipalPermissions, Principal>("get_principal_permissions", POLICY_EVENTS);
export const exceptions = query<PermissionException[]>("list_permission_exceptions", POLICY_EVENTS);
export const grants = query<ActiveGrant[]>("list_permission_grants", POLICY_EVENTS);

export const setGlobalPermission = command<{ kind: Kind; resource: string; setting: Default }, GlobalPermissions>(
  "set_global_permission",
);
export const setGlobalRole = command<{ kind: Kind; role: Role }, GlobalPermissions>("set_global_role");
export const setPrincipalPermission = command<Principal & { resource: string; setting: Setting }, PrincipalPermissions>(
  "set_principal_permission",
);
export const setPrincipalRole = command<Principal & { role: Role }, PrincipalPermissions>("set_principal_role");
export const endGrant = command<Principal & { resource: string }, PrincipalPermissions>("end_permission_grant");

export const pendingPermissions = query<PendingPermission[]>("list_pending_permissions", [
  "permission:requested",
  "permission:resolved",
  "permissions:changed",
]);
export const respondPermission = command<{ requestId: string; allowed: boolean; grant?: Grant }, boolean>(
  "respond_permission",
);
export const denyPermissionAlways = command<{ requestId: string }, boolean>("deny_permission_always");

export const setInputEnabled = command<{ enabled: boolean }>("set_input_enabled");
export const setTerminalEnabled = command<{ enabled: boolean }>("set_terminal_enabled");
export const setForegroundEnabled = command<{ enabled: boolean }>("set_foreground_enabled");
export const setAudioEnabled = command<{ enabled: boolean }>("set_audio_enabled");
export const requestAccessibilityPermission = command<void, boolean>("request_accessibility_permission");
