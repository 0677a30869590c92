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

function family(pid: number): number[] {
  const children = readdirSync(`/proc/${pid}/task`).flatMap(
    (thread) => readOrNothing(`/proc/${pid}/task/${thread}/children`).match(/\d+/g) ?? [],
  );
  return [pid, ...children.flatMap((child) => family(Number(child)))];
}

export const sumOver = (pid: number, read: (member: number) => number) =>
  family(pid).reduce((sum, member) => sum + read(member), 0);

/** User and system time; the kernel counts both in hundredths of a second. */
export const cpuSeconds = (pid: number) =>
  sumOver(pid, (member) => {
    const fields = readFileSync(`/proc/${member}/stat`, "utf8").split(") ").pop()?.split(" ") ?? [];
    return Number(fields[11]) + Number(fields[12]);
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
