import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { once } from "node:events";
import { readlinkSync } from "node:fs";
import { terminate } from "./desktop";
import { until } from "./wait";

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
    // A browser started while its link's IPv6 address was still tentative, as it is for a second or two while the
    // kernel makes sure that no one else on the link has it, could gather no address at all and never connect: on one
    // machine, the first tablet of every worker. Neither end waits for that check, as each is alone on its cable.
    run(`ip link add name ${link.interfaceId} type veth peer name eth0 netns ${holder.pid}
         ip address add ${subnet}.1/24 dev ${link.interfaceId}
         sysctl -qw net.ipv6.conf.${link.interfaceId}.accept_dad=0
         ip link set ${link.interfaceId} up`);
    // A browser offers only the address of its default route to a page that may not use the camera.
    link.runAtFarEnd(`ip link set lo up
                      ip address add ${subnet}.2/24 dev eth0
                      sysctl -qw net.ipv6.conf.eth0.accept_dad=0
                      ip link set eth0 up
                      ip route add default via ${subnet}.1`);
    await until("the link up at both ends", () => link.settled(link.interfaceId) && link.settled("eth0", link.enter));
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

  /** Drops every packet, in both directions, as a network does that is out of reach: no socket hears of it. */
  cut(): void {
    const chain = (hook: string) => `chain ${hook} { type filter hook ${hook} priority 0; policy drop; };`;
    this.runAtFarEnd(`nft 'table inet cut { ${chain("input")} ${chain("output")} }'`);
  }

  mend(): void {
    this.runAtFarEnd("nft delete table inet cut");
  }

  close(): Promise<void> {
    run(`ip link delete ${this.interfaceId}`);
    return terminate(this.holder);
  }

  /** Up, with a carrier, and with no address that is still tentative. */
  private settled(device: string, enter = ""): boolean {
    const state = run(`${enter} ip -o link show dev ${device}`).toString();
    const tentative = run(`${enter} ip -o address show dev ${device} tentative`).toString();
    return state.includes("LOWER_UP") && tentative.trim() === "";
  }

  private runAtFarEnd(script: string): void {
    run(`${this.enter} sh -e`, script);
  }
}
