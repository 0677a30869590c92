// When a figure sampled once a round counts as flat.

export interface Trend {
  /** The least-squares line's rise from the first sample after the warm-up to the last. */
  rise: number;
  first: number;
  last: number;
  low: number;
  high: number;
}

/** The line that fits the samples best, judged by how far it climbs over them. */
export function trend(samples: readonly number[]): Trend {
  const n = samples.length;
  const meanX = (n - 1) / 2;
  const meanY = samples.reduce((sum, y) => sum + y, 0) / n;
  let [covariance, variance] = [0, 0];
  samples.forEach((y, x) => {
    covariance += (x - meanX) * (y - meanY);
    variance += (x - meanX) ** 2;
  });
  const slope = variance > 0 ? covariance / variance : 0;
  return {
    rise: slope * (n - 1),
    first: samples[0] ?? NaN,
    last: samples.at(-1) ?? NaN,
    low: Math.min(...samples),
    high: Math.max(...samples),
  };
}
