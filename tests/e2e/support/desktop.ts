import { execFile, spawn, type ChildProcess } from "node:child_process";
import { once } from "node:events";
import { readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { createInterface } from "node:readline";
import { promisify } from "node:util";

/** ./dev runs everything from the repository's root. */
export const ROOT = `${process.cwd()}/`;

/**
 * Asks a process to end, and waits until it has. One still there after 30 s is killed, once `overdue` (which
 * may look at it as it hangs) is done.
 */
export async function terminate(child: ChildProcess, overdue?: () => Promise<void>): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = once(child, "exit");
  child.kill();
  let timer: NodeJS.Timeout | undefined;
  const late = new Promise<"late">((resolve) => (timer = setTimeout(() => resolve("late"), 30_000)));
  if ((await Promise.race([exited, late])) === "late") {
    await overdue?.().catch(() => {});
    child.kill("SIGKILL");
  }
  clearTimeout(timer);
  await exited;
}

/** A private X11 desktop with its own buses and XDG folders. Stopping it ends all that runs in it. */
export class Desktop {
  /** What the programs started on this desktop printed, told when a test fails. */
  readonly logs: { name: string; text: () => string; stacks?: () => Promise<string> }[] = [];

  private constructor(
    private readonly script: ChildProcess,
    /** What a process needs to belong to this desktop. */
    readonly env: NodeJS.ProcessEnv,
  ) {}

  static async start(): Promise<Desktop> {
    // The desktop lasts until its standard input closes, so it also ends when this process is killed.
    const report = "console.log(JSON.stringify(process.env)); process.stdin.resume()";
    const script = spawn(`${ROOT}tools/desktop.sh`, [process.execPath, "-e", report], {
      stdio: ["pipe", "pipe", "inherit"],
    });
    for await (const line of createInterface(script.stdout)) return new Desktop(script, JSON.parse(line));
    throw new Error("the desktop did not start");
  }

  /** Runs a command to its end and gives its output. Rejects when it fails. */
  async run(command: string, ...args: string[]): Promise<string> {
    return (await promisify(execFile)(command, args, { env: this.env })).stdout.trim();
  }

  /** Starts an application, which lives until it is killed or the desktop ends. */
  launch(command: string, ...args: string[]): ChildProcess {
    return spawn(command, args, { env: this.env, stdio: "ignore" });
  }

  /** The X id of the window on screen with exactly this title. */
  async findWindow(title: string): Promise<string | undefined> {
    const found = await this.run("xdotool", "search", "--onlyvisible", "--name", `^${title}$`).catch(() => "");
    return found.split("\n")[0] || undefined;
  }

  /** The colour of the X root at one point, without the pointer: red, green and blue. */
  async rootPixel([x, y]: [number, number]): Promise<[number, number, number]> {
    const file = `${tmpdir()}/velnor-pixel-${process.pid}-${Date.now()}-${Math.random()}.rgb`;
    const area = [`startx=${x}`, `starty=${y}`, `endx=${x}`, `endy=${y}`];
    const grab = ["ximagesrc", "xid=0", ...area, "num-buffers=1", "show-pointer=false", "use-damage=false"];
    const raw = ["videoconvert", "!", "video/x-raw,format=RGB", "!", "filesink", `location=${file}`];
    await this.run("gst-launch-1.0", "-q", ...grab, "!", ...raw);
    const bytes = await readFile(file);
    await rm(file);
    return [bytes[0]!, bytes[1]!, bytes[2]!];
  }

  /** Writes a PNG file of one window, or of the whole screen. */
  async screenshot(file: string, window = "0"): Promise<void> {
    const grab = ["ximagesrc", `xid=${window}`, "num-buffers=1", "show-pointer=false", "use-damage=false"];
    const encode = ["videoconvert", "!", "video/x-raw,format=RGB", "!", "pngenc"];
    await this.run("gst-launch-1.0", "-q", ...grab, "!", ...encode, "!", "filesink", `location=${file}`);
  }

  stop(): Promise<void> {
    return terminate(this.script);
  }
}
