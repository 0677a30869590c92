// Whether the files that the program wrote are what they claim to be, read to their last byte.

import { execFile } from "node:child_process";
import { readFile } from "node:fs/promises";
import { promisify } from "node:util";
import { inflateSync } from "node:zlib";

/**
 * Decodes the whole video, and gives the last picture's time. A file cut short, or one that takes longer than a minute,
 * gives the pictures that came before the end.
 */
export async function lastPictureSecs(file: string): Promise<number> {
  const decode = ["-v", "filesrc", `location=${file}`, "!", "qtdemux", "!", "h264parse", "!", "avdec_h264"];
  const { stdout } = await promisify(execFile)("gst-launch-1.0", [...decode, "!", "fakesink", "silent=false"], {
    maxBuffer: 64 << 20,
    // A file that is still being written can keep the demuxer waiting for ever.
    timeout: 60_000,
  }).catch((error: { stdout?: string }) => ({ stdout: error.stdout ?? "" }));
  const stamps = [...stdout.matchAll(/pts: (\d+):(\d+):([\d.]+)/g)].map(([, h, m, s]) => +h! * 3600 + +m! * 60 + +s!);
  return Math.max(0, ...stamps);
}

/** The CRC-32 of PNG's chunks (its types did not yet know of `zlib.crc32`). */
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  for (let bit = 0; bit < 8; bit++) n = n & 1 ? 0xedb88320 ^ (n >>> 1) : n >>> 1;
  return n >>> 0;
});

function crc32(bytes: Buffer): number {
  let crc = 0xffffffff;
  for (const byte of bytes) crc = CRC_TABLE[(crc ^ byte) & 0xff]! ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const CHANNELS: Record<number, number> = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };

/**
 * A PNG's size, once every chunk has its checksum, the picture inflates to exactly its rows and the file ends with
 * IEND. Throws with the reason otherwise.
 */
export async function wholePng(file: string): Promise<[number, number]> {
  const bytes = await readFile(file);
  if (!bytes.subarray(0, 8).equals(SIGNATURE)) throw new Error(`${file} is not a PNG`);
  const pixels: Buffer[] = [];
  let header: Buffer | undefined;
  for (let at = 8; at < bytes.length;) {
    if (at + 12 > bytes.length) throw new Error(`${file} ends inside a chunk`);
    const length = bytes.readUInt32BE(at);
    const typed = bytes.subarray(at + 4, at + 8 + length);
    if (at + 12 + length > bytes.length) throw new Error(`${file} ends inside a chunk`);
    if (crc32(typed) !== bytes.readUInt32BE(at + 8 + length)) throw new Error(`${file} has a broken chunk at ${at}`);
    const type = typed.subarray(0, 4).toString("latin1");
    const data = typed.subarray(4);
    at += 12 + length;
    if (type === "IHDR") header = data;
    if (type === "IDAT") pixels.push(data);
    if (type !== "IEND") continue;
    if (at !== bytes.length) throw new Error(`${file} goes on after its end`);
    if (!header) throw new Error(`${file} has no header`);
    const [width, height, depth] = [header.readUInt32BE(0), header.readUInt32BE(4), header[8]!];
    const rowBytes = Math.ceil((width * CHANNELS[header[9]!]! * depth) / 8);
    const inflated = inflateSync(Buffer.concat(pixels)).length;
    if (inflated !== height * (1 + rowBytes)) throw new Error(`${file} holds ${inflated} bytes of pixels`);
    return [width, height];
  }
  throw new Error(`${file} has no end`);
}
