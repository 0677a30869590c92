import { execFile, spawn, type ChildProcess } from "node:child_process";
import { once } from "node:events";
import { readdirSync, readFileSync, readlinkSync } from "node:fs";
import { createServer } from "node:net";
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

const MOST_WORKERS = 16;
const PORTS_PER_WORKER = 400;
const EPHEMERAL_START = Number(readFileSync("/proc/sys/net/ipv4/ip_local_port_range", "utf8").split(/\s+/)[0]);
const PORTS_START = Math.max(1024, EPHEMERAL_START - MOST_WORKERS * PORTS_PER_WORKER);
let nextPort = 0;

/**
 * A port that nothing listens on, for a program to take soon after. Each worker hands out its own ports in turn,
 * from below the range that the system gives to sockets bound to port 0: a port taken from that range could be given
 * to another program in the moment before the one it was meant for binds it.
 */
export async function freePort(): Promise<number> {
  const worker = Number(process.env.TEST_PARALLEL_INDEX ?? 0) % MOST_WORKERS;
  const first = PORTS_START + worker * PORTS_PER_WORKER;
  for (let tries = 0; tries < PORTS_PER_WORKER; tries++) {
    const port = first + (nextPort++ % PORTS_PER_WORKER);
    const server = createServer();
    const free = await new Promise<boolean>((resolve) => {
      server.once("error", () => resolve(false));
      server.listen(port, "127.0.0.1", () => resolve(true));
    });
    if (free) {
      await once(server.close(), "close");
      return port;
    }
  }
  throw new Error(`no free port from ${first} on`);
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
    const last = this.log.trimEnd().split("\n").slice(-12).join("\n");
    const own = await stacksOf(this.pid);
    const files = filesOf(this.pid);
    this.log += `\n--- ${why}; its threads:\n${own}\n--- its files:\n${files}\n--- who else has its pipes:\n${pipeHolders(files, this.pid)}`;
    const lines = [condensed(own)];
    // A helper program that it waits for, such as a plugin scanner, is as much part of the hang. The web engine's
    // processes are left out: there are many, and they are seen through their pages.
    for (const child of childrenOf(this.pid)) {
      const command = procText(`${child}/cmdline`).replaceAll("\0", " ").trim();
      if (!command || command.includes("WebKit")) continue;
      const stacks = await stacksOf(child);
      this.log += `\n--- its child ${child}, ${command}:\n${stacks}\n--- its files:\n${filesOf(child)}`;
      lines.push(`its child ${child}, ${command.slice(0, 160)}:`, condensed(stacks));
    }
    this.hung = `${lines.join("\n")}\nthe last that it printed:\n${last}`;
  }
}

function procText(path: string): string {
  try {
    return readFileSync(`/proc/${path}`, "utf8");
  } catch {
    return ""; // It ended meanwhile.
  }
}

/** What each of the process's file descriptors is, a line each. */
function filesOf(pid: number): string {
  let numbers: string[] = [];
  try {
    numbers = readdirSync(`/proc/${pid}/fd`);
  } catch {
    return "";
  }
  return numbers
    .map((fd) => {
      try {
        return `${fd} ${readlinkSync(`/proc/${pid}/fd/${fd}`)}`;
      } catch {
        return `${fd} (closed meanwhile)`;
      }
    })
    .join("\n");
}

/** The other processes that hold an end of one of the pipes in `files`, a line each. */
function pipeHolders(files: string, pid: number): string {
  const pipes = new Set(files.match(/pipe:\[\d+\]/g) ?? []);
  const found: string[] = [];
  for (const other of readdirSync("/proc").filter((name) => /^\d+$/.test(name) && name !== String(pid))) {
    const held = filesOf(Number(other))
      .split("\n")
      .filter((line) => pipes.has(line.split(" ")[1] ?? ""));
    if (held.length === 0) continue;
    const command = procText(`${other}/cmdline`).replaceAll("\0", " ").trim().slice(0, 200);
    found.push(`${other} (${command}): ${held.join(", ")}`);
  }
  return found.join("\n");
}

/** The processes that `pid` started and that still run. Its threads may end between the looks. */
function childrenOf(pid: number): number[] {
  let threads: string[] = [];
  try {
    threads = readdirSync(`/proc/${pid}/task`);
  } catch {
    return [];
  }
  return threads.flatMap((thread) => procText(`${pid}/task/${thread}/children`).match(/\d+/g) ?? []).map(Number);
}

/** gdb's stacks of every thread of the process, or why there are none. */
async function stacksOf(pid: number): Promise<string> {
  const gdb = ["-p", String(pid), "-batch", "-nx", "-ex", "thread apply all bt"];
  const { stdout, stderr } = await run("gdb", gdb, { timeout: 60_000, maxBuffer: 64 << 20 }).catch(
    (error: { stdout?: string; stderr?: string; message: string }) => ({
      stdout: error.stdout ?? "",
      stderr: error.stderr || error.message,
    }),
  );
  return stdout.includes("\nThread ") ? stdout : `${stdout}${stderr}`;
}

/**
 * Shortens gdb's stacks to a line per kind of thread: its name, the innermost call and the calls of this
 * repository's sources below it, or the outermost calls where none is ours. Threads that wait in the same place
 * are counted on one line. Where gdb could not look, says why.
 */
function condensed(stacks: string): string {
  const threads: { name: string; calls: string[]; mine: string[] }[] = [];
  const own = `${ROOT}src/`;
  for (const line of stacks.split("\n")) {
    const thread = /^Thread \d+ .*"([^"]*)"\)?:/.exec(line);
    if (thread) threads.push({ name: thread[1]!.replace(/-\d+$/, "-N"), calls: [], mine: [] });
    const frame = /^#(\d+)\s+(?:0x[0-9a-f]+ in )?(.+?) \(/.exec(line);
    const current = threads.at(-1);
    if (!frame || !current) continue;
    const place = line.slice(line.lastIndexOf(" at ") + 4);
    if (line.includes(" at ") && place.startsWith(own)) current.mine.push(`${frame[2]} ${place.slice(own.length)}`);
    current.calls.push(frame[2]!.slice(0, 60));
  }
  if (threads.length === 0) return stacks.trim().split("\n").slice(-3).join("\n");
  const counts = new Map<string, number>();
  for (const { name, calls, mine } of threads) {
    const shown = mine.length > 0 ? [calls[0], ...mine.slice(0, 8)] : calls.slice(0, 6);
    const key = `${name}: ${shown.join(" < ")}`;
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  return [...counts].map(([key, count]) => (count > 1 ? `${count} × ${key}` : key)).join("\n");
}
