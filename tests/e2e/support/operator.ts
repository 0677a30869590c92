import type { Host } from "./host";
import { until } from "./wait";
import { WebDriver } from "./webdriver";

export const SETTINGS_TITLE = "Velnor Settings";

declare global {
  interface Window {
    /** The host's events that no test has waited for yet. */
    unheard: { name: string; payload: unknown }[];
  }
}

/**
 * Runs in the page. The control with this label or text, in the dialog on top if there is one, once it stays where it
 * is for two frames. A click is aimed, then pressed and let go in steps: a panel that lays itself out again for what
 * it has just been given would move the control from under it.
 */
async function findControl(name: string, group: string | null): Promise<Element | null> {
  const front = [...document.querySelectorAll("dialog[open]")].pop() ?? document.body;
  const scope = group === null ? front : front.querySelector(`[aria-label="${CSS.escape(group)}"]`);
  const controls = [...(scope?.querySelectorAll("button:enabled, a, label, input, textarea") ?? [])];
  const found = controls.find((control) => (control.ariaLabel ?? control.textContent?.trim()) === name);
  if (!found) return null;
  found.scrollIntoView({ block: "center" });
  const where = () => JSON.stringify(found.getBoundingClientRect());
  const before = where();
  // A window that isn't shown draws no frames.
  const frame = () => new Promise((next) => (requestAnimationFrame(next), setTimeout(next, 100)));
  await frame();
  await frame();
  return found.isConnected && where() === before ? found : null;
}

/** The person at the host, working the real Settings page. */
export class Operator {
  private constructor(
    private readonly host: Host,
    readonly page: WebDriver,
  ) {}

  static async attach(host: Host): Promise<Operator> {
    const operator = new Operator(host, await WebDriver.attach(host));
    await operator.listen();
    return operator;
  }

  private async listen(): Promise<void> {
    const rendered = () => !("unheard" in window) && document.querySelector("nav") !== null;
    await until("the Settings page", () => this.page.evaluate(rendered));
    await this.page.evaluate(() => {
      window.unheard = [];
      window.addEventListener("velnor-event", ({ detail }) => window.unheard.push(detail));
    });
  }

  /** Calls a command as the page does. Rejects with the command's error text. */
  async invoke<Result = unknown>(name: string, args: object = {}): Promise<Result> {
    const call = (command: string, json: string) =>
      window.velnor.invoke(command, json).then(
        (text) => ({ ok: true, text }),
        (text: string) => ({ ok: false, text }),
      );
    const { ok, text } = await this.page.evaluate(call, name, JSON.stringify(args));
    if (!ok) throw new Error(text);
    return JSON.parse(text) as Result;
  }

  /** Sets what one device or agent may do with a resource, as its row on the Permissions page does. */
  async setPermission(
    principal: { kind: "device" | "agent"; id: string },
    resource: string,
    setting: "allow" | "ask" | "deny",
  ): Promise<void> {
    await this.invoke("set_principal_permission", { ...principal, resource, setting });
  }

  /** The payload of the oldest such event since attaching that has not been waited for yet. */
  async waitForEvent<Payload = unknown>(name: string): Promise<Payload> {
    const take = (wanted: string) => {
      const index = window.unheard.findIndex((event) => event.name === wanted);
      return index < 0 ? null : JSON.stringify(window.unheard.splice(index, 1)[0]?.payload);
    };
    return JSON.parse(await until(`the event ${name}`, () => this.page.evaluate(take, name))) as Payload;
  }

  /** Clicks a button, link, switch or choice by its label or text, once it is there. `group` labels what holds it. */
  async click(name: string, group?: string): Promise<void> {
    await until(`"${name}" to be clickable`, async () => {
      const control = await this.page.evaluate(findControl, name, group ?? null);
      if (control) await this.page.click(control);
      return control !== null;
    });
  }

  /**
   * Where the middle of a control (see `click`) is on the screen, once it stays put, the page being in the X window
   * with this title: the page's view fills the window's width and its lower part, below any menu bar.
   */
  async spotOnScreen(name: string, group: string | undefined, title = SETTINGS_TITLE): Promise<[number, number]> {
    const { desktop } = this.host;
    const window = await until(`the window ${title}`, () => desktop.findWindow(title));
    // Where the window's own area is on the root: xdotool's geometry of a framed window counts its title bar twice.
    const info = await desktop.run("xwininfo", "-id", window);
    const [left, top, width, height] = [/Absolute upper-left X:/, /Absolute upper-left Y:/, /Width:/, /Height:/].map(
      (label) => Number(new RegExp(`${label.source}\\s*(-?\\d+)`).exec(info)![1]),
    );
    const middle = (control: Element) => {
      const box = control.getBoundingClientRect();
      return [box.x + box.width / 2, box.y + box.height / 2, innerWidth, innerHeight];
    };
    const [x, y, viewWidth, viewHeight] = await until(`"${name}" to stay put`, async () => {
      const control = await this.page.evaluate(findControl, name, group ?? null);
      return control && this.page.evaluate(middle, control);
    });
    return [Math.round(left! + (width! - viewWidth!) + x!), Math.round(top! + (height! - viewHeight!) + y!)];
  }

  /** Moves the desktop's own mouse onto a control and clicks it there, through the X server, as a hand would. */
  async clickOnScreen(name: string, group?: string, title = SETTINGS_TITLE): Promise<[number, number]> {
    const [x, y] = await this.spotOnScreen(name, group, title);
    await this.host.desktop.run("xdotool", "mousemove", String(x), String(y), "click", "1");
    return [x, y];
  }

  /** Points the driver at the page of another of the program's windows, or back at Settings ("index.html"). */
  async switchToPage(page: string): Promise<void> {
    await until(`the page ${page}`, async () => {
      for (const handle of await this.page.windows()) {
        await this.page.switchTo(handle);
        if (await this.page.evaluate((name: string) => location.pathname.endsWith(`/${name}`), page)) return true;
      }
      return false;
    });
  }

  /** Puts text into the field that matches, as if it were typed there, and leaves the field. */
  async fill(selector: string, text: string): Promise<void> {
    const type = (matching: string, value: string) => {
      const field = document.querySelector<HTMLInputElement>(matching)!;
      field.focus();
      field.value = value;
      field.dispatchEvent(new Event("input", { bubbles: true }));
      field.blur();
    };
    await this.page.evaluate(type, selector, text);
  }

  /** Moves the slider of this label to a value and lets it go, as a hand would. */
  async slide(label: string, value: number): Promise<void> {
    const move = (name: string, to: string) => {
      const range = document.querySelector<HTMLInputElement>(`input[type="range"][aria-label="${name}"]`)!;
      range.value = to;
      range.dispatchEvent(new Event("input", { bubbles: true }));
      range.dispatchEvent(new Event("change", { bubbles: true }));
    };
    await this.page.evaluate(move, label, String(value));
  }

  /** The text that is shown in all elements that match. For `expect.poll`. */
  text(selector = "body"): Promise<string> {
    const read = (matching: string) =>
      [...document.querySelectorAll<HTMLElement>(matching)].map((element) => element.innerText).join("\n");
    return this.page.evaluate(read, selector);
  }

  /** The link that the open pairing dialog shows. */
  pairingLink(): Promise<string> {
    const read = () => document.querySelector<HTMLInputElement>('[aria-label="Pairing link"]')?.value;
    return until("a pairing link", () => this.page.evaluate(read));
  }

  async reload(): Promise<void> {
    await this.page.evaluate(() => void setTimeout(() => location.reload()));
    await this.listen();
  }

  /** Presses a chord on the desktop's keyboard, in xdotool's notation: "ctrl+w". */
  async press(chord: string): Promise<void> {
    await this.host.desktop.run("xdotool", "key", chord);
  }

  /** Writes a PNG file of the Settings window. */
  async screenshot(file: string): Promise<void> {
    const { desktop } = this.host;
    const window = await until("the Settings window", () => desktop.findWindow(SETTINGS_TITLE));
    await this.page.evaluate(async () => {
      await Promise.allSettled(document.getAnimations().map(({ finished }) => finished));
      await new Promise((painted) => requestAnimationFrame(() => requestAnimationFrame(painted)));
    });
    await desktop.screenshot(file, window);
  }

  detach(): Promise<void> {
    return this.page.detach();
  }
}
