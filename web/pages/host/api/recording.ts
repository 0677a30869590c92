import { command, query } from "../bridge";

/** Which sounds a recording takes. The switches last until the program quits; the microphone's choice stays. */
export interface RecordingAudio {
  microphone: boolean;
  systemAudio: boolean;
  micDeviceId: string | null;
}

export interface RecordingKeys {
  enabled: boolean;
}

export type Corner = "top-left" | "top-right" | "bottom-left" | "bottom-right";
export type CornerShape = "rectangle" | "rounded" | "circle";

/** The webcam's picture in a corner of recordings. */
export interface WebcamOverlay {
  enabled: boolean;
  deviceId: string | null;
  corner: Corner;
  shape: CornerShape;
  /** Of the recording's width. */
  size: number;
  opacity: number;
}

export interface MediaDevice {
  id: string;
  name: string;
  isDefault: boolean;
}

/** Loudness from 0 to 1, heard while a page asks for it. */
export interface AudioLevels {
  microphone: number;
  systemAudio: number;
}

/** The bounds of the corner's size and opacity as the host keeps them, with their steps on a slider. */
export const WEBCAM_SIZE = { min: 0.1, max: 0.5, step: 0.02, show: (size: number) => `${Math.round(size * 100)}%` };
export const WEBCAM_OPACITY = {
  min: 0.2,
  max: 1,
  step: 0.05,
  show: (opacity: number) => `${Math.round(opacity * 100)}%`,
};

export const stopRecording = command<void, null>("stop_recording");
export const pauseRecording = command<void, null>("pause_recording");
export const resumeRecording = command<void, null>("resume_recording");

export const recordingAudio = query<RecordingAudio>("get_recording_audio");
export const setRecordingAudio = command<{ config: RecordingAudio }>("set_recording_audio");
export const recordingKeys = query<RecordingKeys>("get_recording_keys");
export const setRecordingKeys = command<{ config: RecordingKeys }>("set_recording_keys");
export const webcamOverlay = query<WebcamOverlay>("get_webcam_overlay");
export const setWebcamOverlay = command<{ config: WebcamOverlay }>("set_webcam_overlay");
/** How many times faster than life a time-lapse plays. */
export const TIMELAPSE_SPEED = 4;
/** The speed that the running recording and the next ones take, or null at the speed of life. */
export const recordingTimelapse = query<number | null>("get_recording_timelapse", ["recording:changed"]);
export const setRecordingTimelapse = command<{ speed: number | null }>("set_recording_timelapse");
export const toggleRecordingTimelapse = command<{ speed: number }, number | null>("toggle_recording_timelapse");
export const microphones = query<MediaDevice[]>("list_microphones");
export const webcams = query<MediaDevice[]>("list_webcam_devices");
export const audioLevels = query<AudioLevels>("get_audio_levels");
