import type { Host } from "./host";
import { until } from "./wait";

const ITEM = "/org/ayatana/NotificationItem/captures_tray";

/** Reads and clicks the tray as a panel does: over the session bus. */
export class Tray {
  constructor(private readonly host: Host) {}

  private call(path: string, method: string, ...args: string[]): Promise<string> {
    const target = ["--session", "--dest=com.velnor.desktop", `--object-path=${path}`, `--method=${method}`];
    return this.host.desktop.run("gdbus", "call", ...target, "--", ...args);
  }

  private async items(): Promise<Map<string, string>> {
    const layout = await this.call(`${ITEM}/Menu`, "com.canonical.dbusmenu.GetLayout", "0", "-1", "['label']");
    // The root, whose id is 0, has a label that is never shown.
    const labelled = [...layout.matchAll(/\(([1-9]\d*), \{'label': <'([^']*)'>\}/g)];
    return new Map(labelled.map(([, id = "", label = ""]) => [label, id]));
  }

  async labels(): Promise<string[]> {
    return [...(await this.items()).keys()];
  }

  async property(name: "Title" | "IconName" | "IconThemePath"): Promise<string | undefined> {
    const value = await this.call(ITEM, "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", name);
    return /'(.*)'/.exec(value)?.[1];
  }

  private id(label: string): Promise<string> {
    return until(`the tray item "${label}"`, async () => (await this.items()).get(label));
  }

  async click(label: string): Promise<void> {
    await this.call(`${ITEM}/Menu`, "com.canonical.dbusmenu.Event", await this.id(label), "clicked", "<0>", "0");
  }

  /** Whether a check item shows its mark. */
  async checked(label: string): Promise<boolean> {
    const state = await this.call(
      `${ITEM}/Menu`,
      "com.canonical.dbusmenu.GetProperty",
      await this.id(label),
      "toggle-state",
    );
    return /<1>/.test(state);
  }
}
