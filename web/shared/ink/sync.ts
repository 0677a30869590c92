// Keeps a viewer's copy of a source's op log in step with the host's: batches arrive with the log's epoch and the
// position of their first op, and a gap or a reset that can't be applied asks for a catch-up.

import { isObject } from "./types";

export interface Batch {
  epoch: number;
  base: number;
  ops: unknown[];
}

export interface SyncRequest {
  epoch: number | null;
  have: number;
}

export interface OpCursorEvents {
  /** The scene must be emptied before the ops that follow: the log began again. */
  reset(): void;
  apply(ops: unknown[]): void;
  /** Ask the host for what is missing. A promise gives the answer; without one, it comes later as a batch. */
  request(ask: SyncRequest): Promise<unknown> | void;
  log(message: string, error?: unknown): void;
}

/** A batch from the host, or undefined when it doesn't read as one. */
export function readBatch(value: unknown): Batch | undefined {
  if (!isObject(value) || !Array.isArray(value.ops)) return undefined;
  const { epoch, base } = value;
  if (!Number.isSafeInteger(epoch) || !Number.isSafeInteger(base) || (base as number) < 0) return undefined;
  return { epoch: epoch as number, base: base as number, ops: value.ops };
}

const LATE_ANSWER_MS = 3000;

export class OpCursor {
  epoch: number | null = null;
  count = 0;
  private inFlight = false;
  private again = false;
  private answerLater?: ReturnType<typeof setTimeout>;
  private waiting: (() => void)[] = [];

  constructor(private events: OpCursorEvents) {}

  /** A batch pushed by the host, or the answer to a catch-up. */
  absorb(value: unknown) {
    const answered = this.answerLater !== undefined;
    this.take(value);
    if (answered) this.settle();
  }

  private take(value: unknown) {
    const batch = readBatch(value);
    if (!batch) return this.events.log("bad ops");
    const { epoch, base, ops } = batch;
    if (epoch === this.epoch) {
      if (base > this.count) return this.catchUp();
      // Ops before `count` are held already; a batch that overlaps adds only its tail.
      const fresh = ops.slice(this.count - base);
      this.count = Math.max(this.count, base + ops.length);
      if (fresh.length) this.events.apply(fresh);
      return;
    }
    if (base !== 0) return this.catchUp();
    this.events.reset();
    this.epoch = epoch;
    this.count = ops.length;
    this.events.apply(ops);
  }

  /** At most one request is in flight; one asked for meanwhile goes once it has been answered. */
  catchUp() {
    if (this.inFlight) {
      this.again = true;
      return;
    }
    this.inFlight = true;
    const answer = this.events.request({ epoch: this.epoch, have: this.count });
    if (!answer) {
      // The answer is the next batch; one that never comes mustn't stop every later catch-up.
      this.answerLater = setTimeout(() => this.settle(), LATE_ANSWER_MS);
      return;
    }
    answer
      .then((reply) => {
        if (readBatch(reply)) this.absorb(reply);
        else this.events.log("bad draw sync");
      })
      .catch((error) => this.events.log("draw sync failed", error))
      .finally(() => this.settle());
  }

  private settle() {
    clearTimeout(this.answerLater);
    this.answerLater = undefined;
    this.inFlight = false;
    if (this.again) {
      this.again = false;
      this.catchUp();
    }
    if (!this.inFlight) for (const resolve of this.waiting.splice(0)) resolve();
  }

  /** Resolves once no catch-up is in flight: the copy then holds at least what the host had when it was asked. */
  settled(): Promise<void> {
    if (!this.inFlight) return Promise.resolve();
    return new Promise((resolve) => this.waiting.push(resolve));
  }

  /** Forgets the copy: the next batch must start a log. */
  forget() {
    this.epoch = null;
    this.count = 0;
  }
}
