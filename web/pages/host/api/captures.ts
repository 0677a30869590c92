import { command, query } from "../bridge";

export interface NamingVariable {
  about: string;
  name: string;
}

export interface CaptureNaming {
  describes: boolean;
  presets: { appAndWindow: string; dateAndTime: string; whatItsAbout: string };
  template: string;
  variables: NamingVariable[];
}

export const captureNaming = query<CaptureNaming>("get_capture_naming", ["capture-naming:changed"]);
export const setCaptureNaming = command<{ template: string }>("set_capture_naming");
export const previewCaptureNaming = query<string | null, { template: string; windowTitle?: string }>(
  "preview_capture_naming",
  ["capture-naming:changed"],
);
export const setCaptureReading = command<{ enabled: boolean }>("set_capture_reading");

export type InsightAvailability =
  "ready" | "deviceNotEligible" | "notEnabled" | "modelNotReady" | "noFramework" | "unknown";

export interface InsightState {
  acceptsImages: boolean;
  availability: InsightAvailability;
  enabled: boolean;
  engine: string;
  offered: boolean;
  reading: boolean;
}

export const insightState = query<InsightState>("get_insight_state", ["capture-naming:changed"]);
