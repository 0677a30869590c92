import { chromium, type Browser, type BrowserContextOptions, type LaunchOptions, type Page } from "@playwright/test";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import type { Message } from "./device";
import { Link } from "./link";
import type { Operator } from "./operator";
import { until } from "./wait";

declare global {
  interface Window {
    /** The page's newest connections. */
    socket?: WebSocket;
    peer?: RTCPeerConnection;
    /** The host's messages that no test has waited for yet. */
    unread: Message[];
  }
}

/** Runs in the page, before its own scripts. It only listens. */
function eavesdrop() {
  window.unread = [];
  window.WebSocket = class extends WebSocket {
    constructor(url: string | URL) {
      super(url);
      window.socket = this;
      this.addEventListener("message", ({ data }) => window.unread.push(JSON.parse(data)));
    }
  };
  window.RTCPeerConnection = class extends RTCPeerConnection {
    constructor(configuration?: RTCConfiguration) {
      super(configuration);
      window.peer = this;
      this.addEventListener("datachannel", ({ channel }) =>
        channel.addEventListener("message", ({ data }) => {
          const frame = JSON.parse(data);
          if (frame.n === 1) window.unread.push({ ...JSON.parse(frame.data), channel: channel.label });
        }),
      );
    }
  };
}

/** Chromium with the real client, on a machine of its own at the end of a `Link`. */
export class Tablet {
  clientId = "";

  private constructor(
    readonly link: Link,
    private readonly browser: Browser,
    readonly page: Page,
  ) {}

  /** `extraArgs` adds to the browser's command line what depends on the machine's address. */
  static async launch(
    launch: LaunchOptions,
    screen: BrowserContextOptions,
    extraArgs: (link: Link) => string[] = () => [],
  ): Promise<Tablet> {
    const link = await Link.create();
    launch = { ...launch, args: [...(launch.args ?? []), ...extraArgs(link)] };
    const folder = await mkdtemp(`${tmpdir()}/velnor-tablet-`);
    const executablePath = `${folder}/browser`;
    await writeFile(executablePath, `#!/bin/sh\nexec ${link.enter} '${launch.executablePath}' "$@"\n`, { mode: 0o700 });
    const browser = await chromium.launch({ ...launch, executablePath }).finally(() => rm(folder, { recursive: true }));
    const page = await browser.newPage(screen);
    await page.addInitScript(eavesdrop);
    return new Tablet(link, browser, page);
  }

  /** Opens a new pairing link, and has the operator approve. */
  async pair(operator: Operator): Promise<void> {
    const { interfaceId } = this.link;
    const { qrUrl } = await operator.invoke<{ qrUrl: string }>("create_pairing_code", { interfaceId });
    await this.page.goto(qrUrl);
    ({ clientId: this.clientId } = await operator.waitForEvent<{ clientId: string }>("approval:requested"));
    await operator.invoke("respond_approval", { clientId: this.clientId, approve: true, grant: "always" });
    await this.receive({ type: "auth-result", status: "admitted" });
  }

  /** Takes the oldest message that has all of these members. One from a data channel also has `channel`. */
  receive(wanted: Message): Promise<Message> {
    const take = (members: [string, unknown][]) => {
      const index = window.unread.findIndex((message) => members.every(([key, value]) => message[key] === value));
      return index >= 0 && window.unread.splice(index, 1)[0];
    };
    return until(JSON.stringify(wanted), () => this.page.evaluate(take, Object.entries(wanted)));
  }

  /** Taps the first button whose name holds this text. */
  tap(name: string): Promise<void> {
    return this.page.getByRole("button", { name }).first().click();
  }

  async close(): Promise<void> {
    await this.browser.close();
    await this.link.close();
  }
}
