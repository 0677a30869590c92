import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { once } from "node:events";
import { readlinkSync } from "node:fs";
import { terminate } from "./desktop";

const run = (line: string, input?: string) => execFileSync("sh", ["-ec", line], { input });

let links = 0;

/** A cable from the host to another machine, which is a network namespace. It can be slowed down and made lossy. */
export class Link {
  private constructor(
    private readonly holder: ChildProcess,
    /** The name of the host's end. */
    readonly interfaceId: string,
    readonly hostAddress: string,
  ) {}

  static async create(): Promise<Link> {
    if (process.env.VELNOR_PRIVATE_NETWORK !== readlinkSync("/proc/self/ns/net")) {
      throw new Error("this would change the machine's real network: run it with ./dev e2e");
    }
    // The namespace, and the cable with it, lasts until this standard input closes.
    const holder = spawn("unshare", ["--net", "sh", "-c", "echo; exec cat"], { stdio: ["pipe", "pipe", "inherit"] });
    await once(holder.stdout, "data");

    const subnet = `10.${process.env.TEST_PARALLEL_INDEX ?? 0}.${links++ % 256}`;
    const link = new Link(holder, `lan${holder.pid}`, `${subnet}.1`);
    run(`ip link add name ${link.interfaceId} type veth peer name eth0 netns ${holder.pid}
         ip address add ${subnet}.1/24 dev ${link.interfaceId}
         ip link set ${link.interfaceId} up`);
    // A browser offers only the address of its default route to a page that may not use the camera.
    link.runAtFarEnd(`ip link set lo up
                      ip address add ${subnet}.2/24 dev eth0
                      ip link set eth0 up
                      ip route add default via ${subnet}.1`);
    return link;
  }

  /** Put before a command, this runs it on the other machine. */
  get enter(): string {
    return `nsenter --net=/proc/${this.holder.pid}/ns/net`;
  }

  /** Limits what the host can send, with a queue of a tenth of a second. */
  throttle(mbitPerSecond: number): void {
    run(`tc qdisc replace dev ${this.interfaceId} root tbf rate ${mbitPerSecond}mbit burst 16kb latency 100ms`);
  }

  unthrottle(): void {
    run(`tc qdisc delete dev ${this.interfaceId} root`);
  }

  /** Drops this share of the UDP packets, at random and in both directions. */
  lose(percent: number): void {
    const chain = (hook: string) =>
      `chain ${hook} { type filter hook ${hook} priority 0; meta l4proto udp numgen random mod 100 < ${percent} drop; };`;
    this.runAtFarEnd(`nft 'table inet loss { ${chain("input")} ${chain("output")} }'`);
  }

  close(): Promise<void> {
    run(`ip link delete ${this.interfaceId}`);
    return terminate(this.holder);
  }

  private runAtFarEnd(script: string): void {
    run(`${this.enter} sh -e`, script);
  }
}
