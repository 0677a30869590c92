import { setTimeout as sleep } from "node:timers/promises";

/** Generous, as it is only reached by a test that fails. */
const PATIENCE_MS = 60_000;

/** Polls until `probe` gives something other than `undefined`, `null` or `false`. A probe that throws is tried again. */
export async function until<T>(
  what: string,
  probe: () => T | Promise<T>,
  { patienceMs = PATIENCE_MS, intervalMs = 25 } = {},
): Promise<Exclude<NonNullable<T>, false>> {
  const deadline = Date.now() + patienceMs;
  let cause: unknown;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value !== undefined && value !== null && value !== false) return value as Exclude<NonNullable<T>, false>;
    } catch (error) {
      cause = error;
    }
    await sleep(intervalMs);
  }
  throw new Error(`timed out waiting for ${what}`, { cause });
}
