// What a process and the processes that it started cost.

import { readFileSync, readdirSync } from "node:fs";

/** What a thread or process that ended while it was read had to say: nothing. */
function readOrNothing(path: string): string {
  try {
    return readFileSync(path, "utf8");
  } catch {
    return "";
  }
}

function threadsOf(pid: number): string[] {
  try {
    return readdirSync(`/proc/${pid}/task`);
  } catch {
    return []; // It ended in between.
  }
}

/** The process, then every process below it. */
function family(pid: number): number[] {
  const children = threadsOf(pid).flatMap(
    (thread) => readOrNothing(`/proc/${pid}/task/${thread}/children`).match(/\d+/g) ?? [],
  );
  return [pid, ...children.flatMap((child) => family(Number(child)))];
}

/** The processes below this one, wherever in its family they were started, whose name begins with `name`. */
export const startedBy = (pid: number, name: string) =>
  family(pid)
    .slice(1)
    .filter((member) => readOrNothing(`/proc/${member}/comm`).startsWith(name));

export const sumOver = (pid: number, read: (member: number) => number) =>
  family(pid).reduce((sum, member) => sum + read(member), 0);

/** User and system time; the kernel counts both in hundredths of a second. A process that ended in between counts
 * for nothing. */
export const cpuSeconds = (pid: number) =>
  sumOver(pid, (member) => {
    const fields = readOrNothing(`/proc/${member}/stat`).split(") ").pop()?.split(" ") ?? [];
    return (Number(fields[11]) || 0) + (Number(fields[12]) || 0);
  }) / 100;

/** The proportional share of every page that the process and its children map. */
export const megabytes = (pid: number) =>
  sumOver(pid, (member) => Number(/^Pss: +(\d+)/m.exec(readFileSync(`/proc/${member}/smaps_rollup`, "utf8"))?.[1])) /
  1024;

/**
 * What only these processes hold: their private pages. Unlike the proportional share, it doesn't move when other
 * programs that map the same libraries come and go.
 */
export const privateMegabytes = (pid: number) =>
  sumOver(pid, (member) => {
    const rollup = readFileSync(`/proc/${member}/smaps_rollup`, "utf8");
    const kilobytes = (name: string) => Number(new RegExp(`^${name}: +(\\d+)`, "m").exec(rollup)?.[1] ?? 0);
    return kilobytes("Private_Clean") + kilobytes("Private_Dirty");
  }) / 1024;
