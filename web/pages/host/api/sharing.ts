import { command, query } from "../bridge";
import type { SystemPermission } from "./permissions";

export type QualityPreset = "adaptive" | "high" | "balanced" | "dataSaver";

export interface Source {
  id: string;
  kind: "display" | "window";
  title: string;
  app?: string;
}

export interface CaptureSources {
  permission: SystemPermission;
  available: Source[];
  shared: string[];
}

export interface VirtualMonitor {
  clientId: string;
  clientName: string;
  sourceId: string;
}

export const captureSources = query<CaptureSources>("list_capture_sources", [
  "sources:changed",
  "sources:available-changed",
  "virtual-monitor:changed",
]);
export const setSharedSources = command<{ sourceIds: string[] }>("set_shared_sources");
export const requestCapturePermission = command<void, boolean>("request_capture_permission");

export const shareAllWindows = query<boolean>("get_share_all_windows", ["share-all-windows:changed"]);
export const setShareAllWindows = command<{ on: boolean }>("set_share_all_windows");

export const virtualMonitors = query<{ supported: boolean; enabled: boolean; active: VirtualMonitor[] }>(
  "get_virtual_monitor_state",
  ["virtual-monitor:changed"],
);
export const setVirtualMonitorEnabled = command<{ enabled: boolean }>("set_virtual_monitor_enabled");
export const disconnectVirtualMonitor = command<{ clientId: string }>("disconnect_virtual_monitor");

export const quality = query<{ preset: QualityPreset }>("get_quality_state", ["quality:changed"]);
export const setQualityPreset = command<{ preset: QualityPreset }>("set_quality_preset");
