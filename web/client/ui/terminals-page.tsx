import { AppWindow, ChevronLeft, Plus, Terminal, Unplug, X } from "lucide-preact";
import { useEffect, useState } from "preact/hooks";
import type { Terminals, TerminalsState } from "../model/terminals";
import { IconButton, Tile } from "./controls";
import { useValue } from "./hooks";
import { AccessNotice, Notice } from "./notice";
import { plural } from "./words";

type PaneModule = typeof import("./terminal-pane");

/** The terminal tabs. It stays mounted while it is not `shown`, so that they keep their screens. */
export function TerminalsPage({ terminals, shown, onBack }: { terminals: Terminals; shown: boolean; onBack(): void }) {
  const { tabs, active, busy } = useValue(terminals.state);
  const [panes, setPanes] = useState<PaneModule | "failed">();
  const current = tabs.find(({ id }) => id === active);
  const select = (id?: string) => terminals.state.update({ active: id });

  useEffect(() => {
    import("./terminal-pane").then(setPanes, () => setPanes("failed"));
  }, []);

  return (
    <main class={shown ? "terminals" : "terminals concealed"}>
      <nav class="tab-bar">
        <IconButton icon={ChevronLeft} label="Back" onClick={onBack} />
        <div class="tabs" role="tablist">
          {tabs.map(({ id, title }) => (
            <div key={id} class={id === active ? "tab active" : "tab"}>
              <button role="tab" aria-selected={id === active} onClick={() => select(id)}>
                {title}
              </button>
              <IconButton icon={X} label={`Close ${title}`} onClick={() => terminals.close(id)} />
            </div>
          ))}
        </div>
        {current?.status === "open" && (
          <IconButton icon={Unplug} label="Detach, and leave it running" onClick={() => terminals.detach(current.id)} />
        )}
        <IconButton icon={Plus} label="New tab" aria-pressed={!current} onClick={() => select(undefined)} />
      </nav>
      {/* Above the terminal, which gives up the rows: over it, they would hide its keys and its last line. */}
      <div class="terminal-notices">
        <AccessNotice access={terminals.access} />
        {panes === "failed" && (
          <Notice action={{ label: "Reload", run: () => location.reload() }}>The terminal could not be loaded.</Notice>
        )}
        {current?.status === "ended" && (
          <Notice action={{ label: "Close", run: () => terminals.close(current.id) }}>{current.farewell}</Notice>
        )}
      </div>
      <div class="panes">
        {typeof panes === "object" &&
          tabs.map(({ id }) => (
            <panes.TerminalPane key={id} terminals={terminals} tabId={id} shown={shown && id === active} />
          ))}
        {!current && <Chooser terminals={terminals} />}
      </div>
      {busy && <BusyQuestion terminals={terminals} busy={busy} />}
    </main>
  );
}

function Chooser({ terminals }: { terminals: Terminals }) {
  const { detached, tmux } = useValue(terminals.state);
  const since = (ms: number) => new Date(ms).toLocaleString([], { dateStyle: "medium", timeStyle: "short" });
  return (
    <div class="page">
      <h1>Terminal</h1>
      <div class="tiles">
        <Tile icon={Plus} title="New shell" detail="Starts on the computer" onClick={() => terminals.open()} />
      </div>
      {detached.length > 0 && <h2>Left running</h2>}
      <div class="tiles">
        {detached.map(({ tabId, command, openedAt }) => (
          <Tile
            icon={Terminal}
            title={command ?? "Shell"}
            detail={`Opened ${since(openedAt)}`}
            onClick={() => terminals.open({ id: tabId })}
          />
        ))}
      </div>
      {tmux.length > 0 && <h2>tmux sessions</h2>}
      <div class="tiles">
        {tmux.map(({ name, windows, attached }) => (
          <Tile
            icon={AppWindow}
            title={name}
            detail={plural(windows, "window") + (attached ? " · in use" : "")}
            onClick={() => terminals.open({ session: name })}
          />
        ))}
      </div>
    </div>
  );
}

function BusyQuestion({ terminals, busy }: { terminals: Terminals; busy: NonNullable<TerminalsState["busy"]> }) {
  return (
    <div class="gate scrim">
      <section class="gate-card" role="alertdialog" aria-labelledby="busy-title">
        <h1 id="busy-title">“{busy.command}” is still running</h1>
        <p>Closing this tab stops it. If you leave it running, you can come back to it later.</p>
        <button class="button" onClick={() => terminals.detach(busy.tabId)}>
          Leave it running
        </button>
        <button class="button danger" onClick={() => terminals.close(busy.tabId, true)}>
          Stop and close
        </button>
        <button class="button plain" onClick={() => terminals.state.update({ busy: undefined })}>
          Cancel
        </button>
      </section>
    </div>
  );
}
