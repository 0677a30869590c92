import { fromBase64, toBase64 } from "../protocol/base64";
import type { Connection } from "../protocol/connection";
import type { DetachedTerminal, HostMessage, TerminalSize, TmuxSession } from "../protocol/messages";
import { Observable } from "../protocol/observable";
import { Access } from "./access";

export interface Tab {
  id: string;
  title: string;
  /** A tab is "lost" from when its session ends until the host says what became of its shell. */
  status: "opening" | "open" | "lost" | "ended";
  /** The tmux session that it joins. */
  session?: string;
  /** Why it ended. */
  farewell?: string;
}

export interface TerminalsState {
  tabs: Tab[];
  active?: string;
  detached: DetachedTerminal[];
  tmux: TmuxSession[];
  /** A tab that was to be closed, and what is still running in it. */
  busy?: { tabId: string; command: string };
}

/** Where a tab's output is shown. */
export interface Display {
  size(): TerminalSize;
  /** A replay takes the place of all that was written before. */
  write(bytes: Uint8Array, replay: boolean): void;
}

const MAX_BYTES_PER_MESSAGE = 8192;

/** The terminal tabs. A tab asks for its shell once it has a display, as that decides the size. */
export class Terminals {
  readonly state = new Observable<TerminalsState>({ tabs: [], detached: [], tmux: [] });
  readonly access: Access;

  private displays = new Map<string, Display>();
  private closing = new Set<string>();
  private opened = 0;

  constructor(private connection: Connection) {
    this.access = new Access(connection, "terminal");
    connection.messages.listen((message) => this.receive(message));
    connection.sessions.listen(() => {
      for (const { id, status } of this.state.value.tabs) if (status === "open") this.change(id, { status: "lost" });
      connection.send({ type: "terminal-hello" });
    });
    let wasAllowed = false;
    this.access.listen(() => {
      if (this.access.allowed && !wasAllowed) for (const { id } of this.state.value.tabs) this.request(id);
      wasAllowed = this.access.allowed;
    });
  }

  /** Opens a new shell, joins a tmux `session`, or takes back the detached shell `id`. */
  open({ id = randomId(), session }: { id?: string; session?: string } = {}) {
    if (this.find(id)) return this.reopen(id);
    const tab: Tab = { id, session, title: session ?? `Shell ${++this.opened}`, status: "opening" };
    this.state.update({ tabs: [...this.state.value.tabs, tab], active: id });
  }

  /** Returns the function that disconnects the display. */
  connect(tabId: string, display: Display): () => void {
    this.displays.set(tabId, display);
    this.request(tabId);
    return () => this.displays.delete(tabId);
  }

  type(tabId: string, bytes: Uint8Array) {
    for (let start = 0; start < bytes.length; start += MAX_BYTES_PER_MESSAGE) {
      const data = toBase64(bytes.subarray(start, start + MAX_BYTES_PER_MESSAGE));
      this.connection.send({ type: "terminal-data", tabId, data });
    }
  }

  resize(tabId: string, { cols, rows }: TerminalSize) {
    this.connection.send({ type: "terminal-resize", tabId, cols, rows });
  }

  /** Unless forced, a busy shell stays, and `busy` asks what to do. */
  close(tabId: string, force = false) {
    this.state.update({ busy: undefined });
    if (this.find(tabId)?.status !== "open") return this.remove(tabId);
    this.closing.add(tabId);
    this.connection.send({ type: "terminal-close", tabId, force });
  }

  /** Closes the tab but leaves its shell running. */
  detach(tabId: string) {
    this.connection.send({ type: "terminal-detach", tabId });
    this.remove(tabId);
  }

  private receive(message: HostMessage) {
    switch (message.type) {
      case "terminal-opened":
        return this.confirm(message.tabId);
      case "terminal-output":
        return this.displays.get(message.tabId)?.write(fromBase64(message.data), message.replay ?? false);
      case "terminal-exit":
        if (this.closing.has(message.tabId) || message.code === 0) return this.remove(message.tabId);
        return this.change(message.tabId, { status: "ended", farewell: farewell(message) });
      case "terminal-busy":
        this.closing.delete(message.tabId);
        return this.state.update({ busy: message });
      case "terminal-sessions":
        this.state.update({ detached: message.sessions });
        return this.settleLostTabs();
      case "terminal-tmux":
        return this.state.update({ tmux: message.sessions });
    }
  }

  private confirm(id: string) {
    const tab = this.find(id);
    // A shell that an earlier session opened: asking for it again brings its scrollback.
    if (!tab || tab.status === "lost") return this.open({ id });
    this.change(id, { status: "open", session: undefined });
    const size = this.displays.get(id)?.size();
    if (size) this.resize(id, size);
  }

  private settleLostTabs() {
    for (const { id } of this.state.value.tabs.filter((tab) => tab.status === "lost")) {
      if (this.state.value.detached.some(({ tabId }) => tabId === id)) this.reopen(id);
      else this.change(id, { status: "ended", farewell: "This shell ended when the connection was lost." });
    }
  }

  private reopen(id: string) {
    this.change(id, { status: "opening" });
    this.request(id);
  }

  private request(tabId: string) {
    const { status, session } = this.find(tabId) ?? {};
    const size = this.displays.get(tabId)?.size();
    if (status !== "opening" || !size) return;
    this.connection.send(
      session ? { type: "terminal-attach", tabId, session, ...size } : { type: "terminal-open", tabId, ...size },
    );
    this.access.used();
  }

  private find(id: string) {
    return this.state.value.tabs.find((tab) => tab.id === id);
  }

  private change(id: string, changes: Partial<Tab>) {
    this.state.update({ tabs: this.state.value.tabs.map((tab) => (tab.id === id ? { ...tab, ...changes } : tab)) });
  }

  private remove(id: string) {
    this.closing.delete(id);
    const { active, busy } = this.state.value;
    const tabs = this.state.value.tabs.filter((tab) => tab.id !== id);
    this.state.update({
      tabs,
      active: active === id ? tabs[tabs.length - 1]?.id : active,
      busy: busy?.tabId === id ? undefined : busy,
    });
  }
}

function farewell({ code, error }: { code?: number; error?: string }) {
  return error ?? (code === undefined ? "This shell has ended." : `This shell ended with status ${code}.`);
}

/** `crypto.randomUUID` needs a secure context. */
function randomId() {
  return Array.from(crypto.getRandomValues(new Uint32Array(2)), (part) => part.toString(36)).join("");
}
