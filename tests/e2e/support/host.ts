import { execFile, spawn, type ChildProcess } from "node:child_process";
import { once } from "node:events";
import { createServer, type AddressInfo } from "node:net";
import { promisify } from "node:util";
import { ROOT, terminate, type Desktop } from "./desktop";
import { until } from "./wait";

const run = promisify(execFile);

export const PROGRAM = process.env.VELNOR_PROGRAM ?? `${ROOT}build/release/bin/Velnor`;

export interface HostOptions {
  program?: string;
  args?: string[];
  /** Added to the desktop's environment. `undefined` removes a variable. */
  env?: NodeJS.ProcessEnv;
}

export async function freePort(): Promise<number> {
  const server = createServer().listen(0, "127.0.0.1");
  await once(server, "listening");
  const { port } = server.address() as AddressInfo;
  await once(server.close(), "close");
  return port;
}

/** The real program, running in a desktop. Its data folder is the desktop's, so a later launch finds it again. */
export class Host {
  /** All that it has printed so far. */
  log = "";
  /** Where each of its threads was, a line each, when it was last looked at: when it did not end when asked to. */
  hung = "";
  /** Its exit status, or the signal that ended it. */
  readonly exited: Promise<number | NodeJS.Signals>;

  private constructor(
    readonly desktop: Desktop,
    readonly process: ChildProcess,
    /** Where a WebDriver attaches. */
    readonly inspector: string,
  ) {
    for (const stream of [process.stdout, process.stderr]) stream?.on("data", (data) => (this.log += data));
    desktop.logs.push({ name: `Velnor (process ${process.pid})`, text: () => this.log, stacks: () => this.stacks() });
    this.exited = once(process, "exit").then(([code, signal]) => code ?? signal);
  }

  /** Starts the program without waiting for anything. */
  static async spawn(desktop: Desktop, { program = PROGRAM, args = [], env }: HostOptions = {}): Promise<Host> {
    const inspector = `127.0.0.1:${await freePort()}`;
    const own = { VELNOR_PORT: "0", VELNOR_AUTOMATION: "1", WEBKIT_INSPECTOR_SERVER: inspector, NO_COLOR: "1" };
    return new Host(desktop, spawn(program, args, { env: { ...desktop.env, ...own, ...env } }), inspector);
  }

  /** Starts the program and waits until it serves clients. */
  static async launch(desktop: Desktop, options?: HostOptions): Promise<Host> {
    const host = await Host.spawn(desktop, options);
    await until("Velnor to listen", () => host.ports.length > 0 || host.ended);
    if (host.ended) throw new Error(`Velnor ended at once:\n${host.log}`);
    return host;
  }

  /** The port of each start, oldest first: a restart keeps the process. */
  get ports(): number[] {
    return [...this.log.matchAll(/listening on http:\/\/[\d.]+:(\d+)/g)].map((match) => Number(match[1]));
  }

  get port(): number {
    return this.ports.at(-1) ?? NaN;
  }

  get url(): string {
    return `http://127.0.0.1:${this.port}`;
  }

  get pid(): number {
    return this.process.pid ?? NaN;
  }

  get ended(): boolean {
    return this.process.exitCode !== null || this.process.signalCode !== null;
  }

  get dataDir(): string {
    return `${this.desktop.env.XDG_DATA_HOME}/com.velnor.desktop`;
  }

  async waitForLog(text: string): Promise<void> {
    await until(`"${text}" in the log`, () => this.log.includes(text));
  }

  /** Sends SIGTERM and gives the exit status. A program that hangs has its threads' stacks added to its log. */
  async stop(): Promise<number | NodeJS.Signals> {
    await terminate(this.process, () => this.addStacks());
    return this.exited;
  }

  /** Where its threads are now, a line each, also added in full to its log; nothing once it has ended. */
  async stacks(): Promise<string> {
    if (this.ended) return "";
    await this.addStacks("still running when the test failed");
    return this.ended ? "" : this.hung;
  }

  private async addStacks(why = "still running 30 s after SIGTERM"): Promise<void> {
    const gdb = ["-p", String(this.pid), "-batch", "-nx", "-ex", "thread apply all bt"];
    const { stdout, stderr } = await run("gdb", gdb, { timeout: 60_000, maxBuffer: 64 << 20 }).catch(
      (error: { stdout?: string; stderr?: string; message: string }) => ({
        stdout: error.stdout ?? "",
        stderr: error.stderr || error.message,
      }),
    );
    const last = this.log.trimEnd().split("\n").slice(-12).join("\n");
    this.log += `\n--- ${why}; its threads:\n${stdout}${stderr}`;
    this.hung = `${condensed(stdout) || stderr}\nthe last that it printed:\n${last}`;
  }
}

/**
 * Shortens gdb's stacks to a line per kind of thread: its name, the innermost call and the calls of this
 * repository's sources below it. Threads that wait in the same place are counted on one line.
 */
function condensed(stacks: string): string {
  const threads: { name: string; calls: string[] }[] = [];
  const own = `${ROOT}src/`;
  for (const line of stacks.split("\n")) {
    const thread = /^Thread \d+ .*"([^"]*)"\)?:/.exec(line);
    if (thread) threads.push({ name: thread[1]!.replace(/-\d+$/, "-N"), calls: [] });
    const frame = /^#(\d+)\s+(?:0x[0-9a-f]+ in )?(.+?) \(/.exec(line);
    const current = threads.at(-1);
    if (!frame || !current) continue;
    const place = line.slice(line.lastIndexOf(" at ") + 4);
    const mine = line.includes(" at ") && place.startsWith(own);
    if (frame[1] === "0") current.calls.push(frame[2]!);
    else if (mine && current.calls.length < 8) current.calls.push(`${frame[2]} ${place.slice(own.length)}`);
  }
  const counts = new Map<string, number>();
  for (const { name, calls } of threads) {
    const key = `${name}: ${calls.join(" < ")}`;
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  return [...counts].map(([key, count]) => (count > 1 ? `${count} × ${key}` : key)).join("\n");
}
