// How the browser benchmarks print, in the same form as the C++ ones. A missed target is reported, never a failure.

/** The sample below which `fraction` of them lie. */
export function percentile(samples: readonly number[], fraction: number): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(fraction * sorted.length))] ?? NaN;
}

export const median = (samples: readonly number[]) => percentile(samples, 0.5);

export const heading = (title: string) => console.log(`\n${title}`);

export function figure(name: string, value: number, unit: string, remark = "") {
  console.log(`  ${name.padEnd(52)} ${value.toFixed(3).padStart(10)} ${unit.padEnd(6)} ${remark}`);
}

const verdict = (bound: string, limit: number, met: boolean) =>
  `target ${bound} ${Number(limit.toPrecision(4))}: ${met ? "met" : "MISSED"}`;

export const atMost = (name: string, value: number, limit: number, unit: string) =>
  figure(name, value, unit, verdict("at most", limit, value <= limit));

export const atLeast = (name: string, value: number, limit: number, unit: string) =>
  figure(name, value, unit, verdict("at least", limit, value >= limit));
