// node read-stream.mjs FILE KEY: decrypts a stream the way a recipient's browser does, with WebCrypto and none of the
// host's code. Prints the metadata, a line feed and the file.
import { webcrypto } from "node:crypto";
import { readFileSync } from "node:fs";

const stream = readFileSync(process.argv[2]);
const rawKey = Buffer.from(process.argv[3], "base64url");
const key = await webcrypto.subtle.importKey("raw", rawKey, "AES-GCM", false, ["decrypt"]);

const header = stream.subarray(0, 10);
if (header.toString("latin1", 0, 6) !== "VLNR\x01\x01") throw new Error("not a stream");
const stride = header.readUInt32BE(6) + 16;

const pieces = [];
for (let start = header.length, last = false; !last; start += stride) {
  last = start + stride >= stream.length;
  const iv = Buffer.alloc(12);
  iv.writeUInt32BE(pieces.length, 8);
  const additionalData = Buffer.concat([header, iv.subarray(8), Buffer.of(last ? 1 : 0)]);
  const chunk = stream.subarray(start, start + stride);
  pieces.push(Buffer.from(await webcrypto.subtle.decrypt({ name: "AES-GCM", iv, additionalData }, key, chunk)));
}

const plaintext = Buffer.concat(pieces);
const fileStart = 2 + plaintext.readUInt16BE(0);
process.stdout.write(Buffer.concat([plaintext.subarray(2, fileStart), Buffer.of(10), plaintext.subarray(fileStart)]));
