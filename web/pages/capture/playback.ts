// What the player knows of a recording beyond its video: the host reads it from the capture's files.

import { command } from "../host/bridge";

/** A span of the recording's own time: shown as it happened, not at all (a pause), or sped up. */
export interface Segment {
  kind: "play" | "pause" | "timelapse";
  start_secs: number;
  /** Null while the span was still open when the recording ended. */
  end_secs: number | null;
  /** For a timelapse: seconds of the recording that one second of video shows. */
  speed?: number | null;
}

export interface Playback {
  width: number;
  height: number;
  durationSecs: number;
  /** The part of the screen that was recorded, in fractions of the whole; null for all of it. */
  crop: { x: number; y: number; width: number; height: number } | null;
  timeMap: { segments: Segment[] };
}

/** Null for a capture that isn't a recording whose video is there. */
export const openPlayback = command<{ captureId: string }, Playback | null>("capture_play_open");

/** Where a pause or a time-lapse falls in the video, in its seconds. A pause is an instant there. */
export interface Mark {
  kind: "pause" | "timelapse";
  from: number;
  to: number;
  speed: number;
}

/** The pauses and time-lapses of a recording in the video's time; an open span ends at `endSecs` of the recording. */
export function marksOf(segments: readonly Segment[], endSecs: number): Mark[] {
  const marks: Mark[] = [];
  let video = 0;
  for (const segment of segments) {
    const length = Math.max(0, (segment.end_secs ?? endSecs) - segment.start_secs);
    const speed = segment.kind === "timelapse" ? Math.max(segment.speed ?? 1, 0.001) : 1;
    const shown = segment.kind === "pause" ? 0 : length / speed;
    if (segment.kind !== "play") marks.push({ kind: segment.kind, from: video, to: video + shown, speed });
    video += shown;
  }
  return marks;
}

/** The mark of a time-lapse that plays at `time`, if one does. */
export function lapseAt(marks: readonly Mark[], time: number): Mark | undefined {
  return marks.find(({ kind, from, to }) => kind === "timelapse" && time >= from && time < to);
}
