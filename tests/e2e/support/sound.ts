// The sound that a recording stored, as a player would decode it.

import { execFile, type ChildProcess } from "node:child_process";
import { promisify } from "node:util";
import type { Desktop } from "./desktop";

/**
 * Plays a tone at half the full scale on the default output, or on the sink named, until it is killed. The sound
 * server's pace sets the tone's, so that it comes unbroken also on a loaded machine: a live tone follows the system's
 * clock, and its player then moves its place in the sound by some 20 ms about once a second to keep up with it. A
 * second of the tone waits at the server, so that a player that the load holds back a moment leaves no silence.
 */
export function playTone(desktop: Desktop, hz: number, sink?: string): ChildProcess {
  const player = ["pulsesink", ...(sink ? [`device=${sink}`] : []), "buffer-time=1000000"];
  return desktop.launch("gst-launch-1.0", "audiotestsrc", `freq=${hz}`, "volume=0.5", "is-live=false", "!", ...player);
}

/** The first channel of a video's sound, decoded to 48 kHz floats. */
export async function videoSound(file: string): Promise<Float32Array> {
  const decode = ["-q", "filesrc", `location=${file}`, "!", "qtdemux", "name=d", "d.audio_0", "!", "aacparse"];
  const raw = ["avdec_aac", "!", "audioconvert", "!", "audio/x-raw,format=F32LE,channels=1,rate=48000"];
  const { stdout } = await promisify(execFile)("gst-launch-1.0", [...decode, "!", ...raw, "!", "fdsink"], {
    encoding: "buffer",
    maxBuffer: 256 << 20,
  });
  return new Float32Array(stdout.buffer.slice(stdout.byteOffset, stdout.byteOffset + (stdout.length & ~3)));
}

/** How much of the sound's power is at one frequency (Goertzel's filter), from 0 to 1. */
function shareOf(samples: Float32Array, hz: number): number {
  const coefficient = 2 * Math.cos((2 * Math.PI * hz) / 48000);
  let [previous, before, total] = [0, 0, 0];
  for (const sample of samples) {
    [previous, before] = [sample + coefficient * previous - before, previous];
    total += sample * sample;
  }
  const power = previous * previous + before * before - coefficient * previous * before;
  return total > 0 ? power / ((total * samples.length) / 2) : 0;
}

/** How strong a frequency is in most tenths of a second: a tone may stutter under load, which spreads its tenth. */
export function toneShare(samples: Float32Array, hz: number): number {
  const shares: number[] = [];
  for (let at = 0; at + 4800 <= samples.length; at += 4800) shares.push(shareOf(samples.subarray(at, at + 4800), hz));
  return shares.sort((a, b) => a - b)[Math.floor(shares.length / 2)] ?? 0;
}
