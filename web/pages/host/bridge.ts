// The page's only road to the host: named commands go up, named events come down.

declare global {
  interface Window {
    /** Put there by the host. Arguments and answer are JSON text; a rejection is the error's text. */
    velnor: {
      invoke(name: string, args: string): Promise<string>;
      /** The events that came before the page's scripts ran, once; the page listens for itself from then on. */
      takeEarly?(): { name: string; payload: unknown }[];
      /** Names events that the page listens to: once it has named some, the host sends it those alone. */
      hear?(names: readonly string[]): void;
      /** Listens to the events named with `hear`; a listener added otherwise makes the host send every event. */
      listen?(listener: (event: WindowEventMap["velnor-event"]) => void): () => void;
    };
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

/** Listens to events, whatever their names: only those named through `hear` come. */
function listenAll(listener: (event: WindowEventMap["velnor-event"]) => void): () => void {
  if (window.velnor?.listen) return window.velnor.listen(listener);
  window.addEventListener("velnor-event", listener);
  return () => window.removeEventListener("velnor-event", listener);
}

/**
 * Names events to the host, which sends the page only those that it has named. An event is named where it is
 * declared, as the page's modules load, rather than where something begins to listen: the host learns of a name a
 * moment after the page gives it, and drops what it sends under that name meanwhile, so that a listener added later,
 * as when a section of Settings opens, could miss a change that came just after it asked for the state.
 */
function hear(names: readonly string[]) {
  if (typeof window !== "undefined") window.velnor?.hear?.(names);
}

function listen(names: readonly string[], listener: (payload: unknown) => void): () => void {
  hear(names);
  return listenAll(({ detail }) => {
    if (names.includes(detail.name)) listener(detail.payload);
  });
}

export function event<Payload>(name: string): HostEvent<Payload> {
  hear([name]);
  return (listener) => listen([name], (payload) => listener(payload as Payload));
}

/** The most events of one name kept for a page that doesn't listen for them yet. */
const KEPT_PER_NAME = 16;
/** Instructions that nothing on the page has listened for yet, with what came of them, oldest first. */
const unheard = new Map<string, unknown[]>();

function keep(name: string, payload: unknown) {
  const kept = unheard.get(name);
  if (!kept) return;
  kept.push(payload);
  if (kept.length > KEPT_PER_NAME) kept.shift();
}

/** What came before the page's scripts ran, until its modules have named their instructions, which they do as they load. */
let early: { name: string; payload: unknown }[] = [];
// Taken at once, so that the host stops keeping events for pages that name no instruction.
if (typeof window !== "undefined") {
  early = window.velnor.takeEarly?.() ?? [];
  setTimeout(() => (early = []));
  listenAll(({ detail }) => keep(detail.name, detail.payload));
}

/**
 * An event that asks the page to do something, once. The host may send it as the page's window comes up, before the
 * page listens: the first listener also hears what came before it.
 */
export function instruction<Payload>(name: string): HostEvent<Payload> {
  unheard.set(name, []);
  hear([name]);
  for (const sent of early) if (sent.name === name) keep(name, sent.payload);
  return (listener) => {
    const stop = listen([name], (payload) => listener(payload as Payload));
    const missed = unheard.get(name) ?? [];
    unheard.delete(name);
    for (const payload of missed) listener(payload as Payload);
    return stop;
  };
}

export function command<Args = void, Result = null>(name: string): (args: Args) => Promise<Result> {
  return (args) => invoke<Result>(name, args).finally(() => commandListeners.forEach((listener) => listener()));
}

export function query<Result, Args = void>(name: string, staleOn: readonly string[] = []): Query<Result, Args> {
  hear(staleOn);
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
