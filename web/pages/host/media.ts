// The captures library's files, as the host serves them to its pages: below the library's folder alone, in parts.

/** The parts of a file that the host serves in one answer. */
const PART_BYTES = 4 << 20;

/** A library file, read part by part. `progress` hears the share loaded so far, 0 to 1. */
export async function fetchMedia(
  src: string,
  progress: (share: number) => void = () => undefined,
  signal?: AbortSignal,
): Promise<Blob> {
  const parts: ArrayBuffer[] = [];
  let type = "";
  let loaded = 0;
  let total = Infinity;
  while (loaded < total) {
    const answer = await fetch(src, { headers: { Range: `bytes=${loaded}-${loaded + PART_BYTES - 1}` }, signal });
    if (!answer.ok) throw new Error(`the file can't be read (${answer.status})`);
    type ||= answer.headers.get("content-type") ?? "";
    const body = await answer.arrayBuffer();
    const range = /\/(\d+)$/.exec(answer.headers.get("content-range") ?? "");
    total = answer.status === 206 && range ? Number(range[1]) : body.byteLength;
    if (body.byteLength === 0 && loaded < total) throw new Error("the file ended early");
    parts.push(body);
    loaded += body.byteLength;
    progress(total > 0 ? loaded / total : 1);
  }
  return new Blob(parts, { type });
}
