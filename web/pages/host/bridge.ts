// The page's only road to the host: named commands go up, named events come down.

declare global {
  interface Window {
    /** Put there by the host. Arguments and answer are JSON text; a rejection is the error's text. */
    velnor: { invoke(name: string, args: string): Promise<string> };
  }
  interface WindowEventMap {
    "velnor-event": CustomEvent<{ name: string; payload: unknown }>;
  }
}

/** An event of the host and the type of its payload. */
export type HostEvent<Payload> = (listener: (payload: Payload) => void) => () => void;

/** A command that only reads, with the events after which its answer is out of date. */
export interface Query<Result, Args = void> {
  fetch(args: Args): Promise<Result>;
  onStale(listener: () => void): () => void;
}

/** Not every command is followed by an event, so each one also puts every query out of date. */
const commandListeners = new Set<() => void>();

async function invoke<Result>(name: string, args: unknown): Promise<Result> {
  return JSON.parse(await window.velnor.invoke(name, JSON.stringify(args ?? {}))) as Result;
}

function listen(names: readonly string[], listener: (payload: unknown) => void): () => void {
  const filter = ({ detail }: WindowEventMap["velnor-event"]) => {
    if (names.includes(detail.name)) listener(detail.payload);
  };
  window.addEventListener("velnor-event", filter);
  return () => window.removeEventListener("velnor-event", filter);
}

export function event<Payload>(name: string): HostEvent<Payload> {
  return (listener) => listen([name], (payload) => listener(payload as Payload));
}

export function command<Args = void, Result = null>(name: string): (args: Args) => Promise<Result> {
  return (args) => invoke<Result>(name, args).finally(() => commandListeners.forEach((listener) => listener()));
}

export function query<Result, Args = void>(name: string, staleOn: readonly string[] = []): Query<Result, Args> {
  return {
    fetch: (args) => invoke(name, args),
    onStale(listener) {
      commandListeners.add(listener);
      const unlisten = listen(staleOn, listener);
      return () => {
        commandListeners.delete(listener);
        unlisten();
      };
    },
  };
}

/** The label that the host gave this page's window, which names it in events and commands; empty for none. */
export function windowLabel(): string {
  return new URLSearchParams(window.location.search).get("label") ?? "";
}

export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
