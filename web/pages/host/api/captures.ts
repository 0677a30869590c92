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

/** A capture put away in the archive, as far as the lists of it show it. */
export interface ArchivedCapture {
  id: string;
  title: string;
  suggestedTitle?: string;
  fileName: string;
}

/** The operator's title, else the one made from the template, else the file's name. */
export const archivedName = (capture: ArchivedCapture) =>
  capture.title.trim() || capture.suggestedTitle?.trim() || capture.fileName;

export const archivedCaptures = query<ArchivedCapture[]>("captures_list_archived");
export const unarchiveCapture = command<{ captureId: string }, unknown>("captures_unarchive_capture");
export const trashCapture = command<{ captureId: string }, ArchivedCapture[]>("captures_trash_capture");
export const deleteAllArchived = command<void, ArchivedCapture[]>("captures_delete_all_archived");
