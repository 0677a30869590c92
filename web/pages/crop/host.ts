// What the crop page sends to the host and hears from it.

import {
  recordingAudio,
  recordingKeys,
  recordingTimelapse,
  setRecordingAudio,
  setRecordingKeys,
  setWebcamOverlay,
  TIMELAPSE_SPEED,
  toggleRecordingTimelapse,
  webcamOverlay,
  type RecordingAudio,
  type RecordingKeys,
  type WebcamOverlay,
} from "../host/api/recording";
import { command, event } from "../host/bridge";
import type { TextBox } from "./boxtext";
import type { Raster } from "./field";
import type { Rect, Region } from "./geometry";
import type { ScrollMethod, Then } from "./keys";
import type { CodeSource } from "../../shared/code-sheet";

export interface CropImage {
  path: string;
  width: number;
  height: number;
  ink?: string;
}

export interface CodeSelection {
  text: string;
  documentUrl?: string;
  windowTitle?: string;
  app?: string;
}

export interface CropInfo {
  intent: "screenshot" | "record";
  image?: CropImage;
  regions: Region[];
  raster?: Raster;
  code?: CodeSelection;
}

type Source = { source: string };

export interface Finish extends Source {
  region: Rect | null;
  scroll?: { method: ScrollMethod; area?: string };
  then?: Then;
}

export const pendingCapture = command<Source, CropInfo | null>("captures_pending_capture");
export const cropReady = command<Source>("captures_crop_ready");
export const cropSelect = command<Source>("captures_crop_select");
export const finishCapture = command<Finish>("captures_finish_capture");
export const cancelCapture = command<Record<string, never>>("captures_cancel_capture");
export const recordingArm = command<Source & { region: Rect | null; openPlayer: boolean }>("recording_arm");
export const readText = command<Source>("captures_crop_read_text");
export const nodeText = command<{ ids: string[] }, (string | null)[]>("captures_code_node_text");
export const takeCode = command<Source & { scale: number; code: CodeSource; sheet: string }>("captures_take_code");
export const codeTheme = command<void, string>("get_code_theme");

export interface RecordOptions {
  webcam: WebcamOverlay;
  audio: RecordingAudio;
  timelapse: number | null;
  keys: RecordingKeys;
}

/** The time-lapse that the recording options turn on. */
export { TIMELAPSE_SPEED };

export async function recordOptions(): Promise<RecordOptions> {
  const [webcam, audio, timelapse, keys] = await Promise.all([
    webcamOverlay.fetch(),
    recordingAudio.fetch(),
    recordingTimelapse.fetch(),
    recordingKeys.fetch(),
  ]);
  return { webcam, audio, timelapse, keys };
}

export async function toggleOption(options: RecordOptions, option: string): Promise<void> {
  const { webcam, audio, keys } = options;
  if (option === "webcam") await setWebcamOverlay({ config: { ...webcam, enabled: !webcam.enabled } });
  if (option === "microphone") await setRecordingAudio({ config: { ...audio, microphone: !audio.microphone } });
  if (option === "systemAudio") await setRecordingAudio({ config: { ...audio, systemAudio: !audio.systemAudio } });
  if (option === "timelapse") await toggleRecordingTimelapse({ speed: TIMELAPSE_SPEED });
  if (option === "keys") await setRecordingKeys({ config: { ...keys, enabled: !keys.enabled } });
}

export const onOpen = event<CropInfo>("crop:open");
export const onAreas = event<Region[]>("crop:areas");
export const onUiBoxes = event<TextBox[]>("crop:ui");
export const onTextBoxes = event<TextBox[]>("crop:text");
export const onClear = event<unknown>("crop:clear");
export const onDeselect = event<unknown>("crop:deselect");
export const onAlt = event<{ alt: boolean }>("crop:alt");
