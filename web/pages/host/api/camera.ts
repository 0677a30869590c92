import { command, query } from "../bridge";

/** Whether paired devices may lend this computer their cameras. */
export const cameraState = query<{ enabled: boolean }>("get_camera_state", ["camera:changed"]);
export const setCameraEnabled = command<{ enabled: boolean }>("set_camera_enabled");

export interface VirtualCamera {
  phase: "unknown" | "vending" | "absent" | "foreign";
  detail: string | null;
  refreshedAt: string | null;
  feederPresent: boolean;
}

/** The camera that other programs read: what the host last found out about it. */
export const virtualCamera = query<VirtualCamera>("camera_extension_status", ["camera-extension:changed"]);
/** Looks for the camera now rather than at the next look, and answers what it found. */
export const refreshVirtualCamera = command<void, VirtualCamera>("refresh_camera_extension");

/** What the devices' cameras sent since the program started, counted in pictures. */
export interface CameraInflow {
  decoded: number;
  /** Passed on to Velnor Camera. */
  fed: number;
  /** Kept back: the device may not use its camera here. */
  blocked: number;
  feedAvailable: boolean;
}
export const cameraInflow = query<CameraInflow>("get_camera_inflow");

export const startVirtualCamera = command("activate_camera_extension");
export const stopVirtualCamera = command("deactivate_camera_extension");
