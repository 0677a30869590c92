// Watches the X root through root_watch: when a point changes colour, and where the pointer goes, in wall-clock
// milliseconds.

import { spawn, type ChildProcess } from "node:child_process";
import { createInterface } from "node:readline";
import { ROOT, type Desktop } from "../../tests/e2e/support/desktop";
import { until } from "../../tests/e2e/support/wait";

/** The root's watcher, whose lines are kept with their times. */
export class RootWatch {
  private lines: string[] = [];
  private constructor(private readonly process: ChildProcess) {
    createInterface(process.stdout!).on("line", (line) => this.lines.push(line));
  }

  static start(desktop: Desktop) {
    return new RootWatch(
      spawn(`${ROOT}build/release/bin/root_watch`, { env: desktop.env, stdio: ["pipe", "pipe", "inherit"] }),
    );
  }

  /** Watches a point, once its colour has been read. */
  async watch(x: number, y: number) {
    this.lines = [];
    this.process.stdin!.write(`${Math.round(x)} ${Math.round(y)}\n`);
    await until("the point watched", () => this.lines.includes("watching"));
  }

  /** The time of the first line that begins so, after `after`. */
  when(prefix: string, after: number): Promise<number> {
    return until(`"${prefix}"`, () => {
      for (const line of this.lines) {
        const at = line.startsWith(prefix) ? Number(line.split(" ")[1]) : NaN;
        if (at > after) return at;
      }
      return undefined;
    });
  }

  clear() {
    this.lines = [];
  }

  stop() {
    this.process.stdin!.end();
  }
}
