// When a figure sampled once a round counts as flat.

export interface Trend {
  /** The median of the last quarter of the samples, less that of the first quarter. */
  rise: number;
  early: number;
  late: number;
  low: number;
  high: number;
}

function median(samples: readonly number[]): number {
  const sorted = [...samples].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
}

/**
 * How far the figure climbed, by medians, so that what comes and goes by itself (a pool's idle threads, a session that
 * waits to expire, the heap's steps) weighs as little as it lasts, and a leak of one thing a round still shows in full.
 */
export function trend(samples: readonly number[]): Trend {
  const quarter = Math.max(1, Math.floor(samples.length / 4));
  const [early, late] = [median(samples.slice(0, quarter)), median(samples.slice(-quarter))];
  return { rise: late - early, early, late, low: Math.min(...samples), high: Math.max(...samples) };
}
