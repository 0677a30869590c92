import { command, query } from "../bridge";

export type PortStatus =
  | { status: "ok" }
  | { status: "bumped"; sessionPort: number; defaultBase: number }
  | { status: "unavailable"; defaultBase: number; triedBlocks: number };

export interface ServerInfo {
  port: number;
  hostId: string;
  hostName: string;
  urls: string[];
  version: string;
  portStatus: PortStatus;
}

export interface NetworkInterface {
  id: string;
  name: string;
  ip: string;
  url: string;
  kind: "loopback" | "linklocal" | "lan" | "other";
  enabled: boolean;
  provider?: "tailscale";
  detail?: string;
}

export const serverInfo = query<ServerInfo>("get_server_info");
export const interfaces = query<NetworkInterface[]>("list_network_interfaces", ["interfaces:changed"]);
export const selectedInterface = query<NetworkInterface | null>("get_selected_interface", ["interfaces:changed"]);
export const setInterfaceEnabled = command<{ id: string; enabled: boolean }, NetworkInterface[]>(
  "set_interface_enabled",
);
export const setSelectedInterface = command<{ id: string }, NetworkInterface | null>("set_selected_interface");
