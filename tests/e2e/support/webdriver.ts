import type { ChildProcess } from "node:child_process";
import { terminate, type Desktop } from "./desktop";
import { freePort, type Host } from "./host";
import { until } from "./wait";

const ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf";

async function request<T>(url: string, body?: unknown): Promise<T> {
  const response = await fetch(url, body === undefined ? {} : { method: "POST", body: JSON.stringify(body) });
  const { value } = (await response.json()) as { value: T & { error?: string; message?: string } };
  if (!response.ok) {
    const said = value.message ? `${value.error}: ${value.message}` : JSON.stringify(value).slice(0, 500);
    throw new Error(`WebDriver, ${new URL(url).pathname.replace(/^\/session\/[^/]+/, "")}: ${said}`);
  }
  return value;
}

/** WebKitGTK's own small browser. Debian builds that engine without WebRTC. */
const MINI_BROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

/** A WebKitWebDriver session with the first page of a running host, or with a browser of its own. */
export class WebDriver {
  /** The driver takes one request at a time. */
  private queue: Promise<unknown> = Promise.resolve();

  private constructor(
    private readonly process: ChildProcess,
    private readonly session: string,
  ) {}

  static attach(host: Host): Promise<WebDriver> {
    return WebDriver.start(host.desktop, [`--target=${host.inspector}`], {});
  }

  /** MiniBrowser, showing `url`. */
  static async browse(desktop: Desktop, url: string): Promise<WebDriver> {
    const browser = { "webkitgtk:browserOptions": { binary: MINI_BROWSER, args: ["--automation"] } };
    const driver = await WebDriver.start(desktop, [], { alwaysMatch: browser });
    await driver.send("/url", { url });
    return driver;
  }

  private static async start(desktop: Desktop, args: string[], capabilities: object): Promise<WebDriver> {
    const port = await freePort();
    const process = desktop.launch("WebKitWebDriver", `--port=${port}`, ...args);
    const base = `http://127.0.0.1:${port}`;
    const { sessionId } = await until("a WebDriver session", () =>
      request<{ sessionId: string }>(`${base}/session`, { capabilities }),
    );
    return new WebDriver(process, `${base}/session/${sessionId}`);
  }

  private send<T>(path: string, body: unknown): Promise<T> {
    const answer = this.queue.then(() => request<T>(this.session + path, body));
    this.queue = answer.catch(() => {});
    return answer;
  }

  /** Runs a function in the page and awaits its result. It can use its arguments, and nothing else from here. */
  evaluate<Args extends unknown[], T>(action: (...args: Args) => T, ...args: Args): Promise<Awaited<T>> {
    return this.send("/execute/sync", { script: `return (${action.toString()})(...arguments)`, args });
  }

  /** Every page that the session can reach, by its handle. */
  windows(): Promise<string[]> {
    return this.send<string[]>("/window/handles", undefined);
  }

  /** Later calls act on this page. */
  async switchTo(handle: string): Promise<void> {
    await this.send("/window", { handle });
  }

  /** `element` is what `evaluate` gave for an element of the page. */
  async click(element: Element): Promise<void> {
    await this.send(`/element/${Reflect.get(element, ELEMENT_KEY)}/click`, {});
  }

  /** Ends the session, and with it the browser that it started. */
  async close(): Promise<void> {
    await fetch(this.session, { method: "DELETE" }).catch(() => {});
    await terminate(this.process);
  }

  /** Leaves the page as it is: ending the session properly would close it. */
  detach(): Promise<void> {
    return terminate(this.process);
  }
}
