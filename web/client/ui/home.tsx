import { AppWindow, Monitor, Tablet, Terminal, type LucideIcon } from "lucide-preact";
import type { Standing } from "../model/access";
import type { Client } from "../model/client";
import type { MediaSource } from "../protocol/messages";
import { Tile } from "./controls";
import { useValue } from "./hooks";
import { AccessNotice, Notice } from "./notice";
import { describeProblem, plural } from "./words";

/** Why a tile can't be used, if it can't. */
const obstacle = ({ status, reason }: Standing) => (status === "off" ? "Turned off on the computer" : reason);

/** What the host shares. */
export function Home({ client, onTerminals }: { client: Client; onTerminals(): void }) {
  const { screen, terminals, connection } = client;
  const { sources, monitor, creatingMonitor, problem } = useValue(screen.state);
  const monitors = useValue(screen.monitors);
  const terminalObstacle = obstacle(useValue(terminals.access));
  const { tabs, detached } = useValue(terminals.state);
  const shells = tabs.length + detached.length;
  const isAsking = monitors.status === "waiting" || monitors.status === "refused";

  const section = (title: string, kind: MediaSource["kind"], icon: LucideIcon) => {
    const tiles = (sources ?? [])
      .filter((source) => source.kind === kind)
      .map(({ id, title, app }) => (
        <Tile
          key={id}
          icon={id === monitor ? Tablet : icon}
          title={title || app || "Untitled"}
          detail={app ?? (kind === "display" ? "Display" : "Window")}
          onClick={() => screen.view(id)}
        />
      ));
    return (
      tiles.length > 0 && (
        <section aria-label={title}>
          <h2>{title}</h2>
          <div class="tiles">{tiles}</div>
        </section>
      )
    );
  };

  return (
    <main class="page">
      <header>
        <p class="eyebrow">Connected to</p>
        <h1>{useValue(connection.hostName)}</h1>
      </header>
      {problem && (
        <Notice onDismiss={() => screen.state.update({ problem: undefined })}>{describeProblem(problem)}</Notice>
      )}
      {isAsking && <AccessNotice access={screen.monitors} />}
      {sources?.length === 0 && (
        <p class="empty">
          <strong>Nothing is shared yet</strong>
          Choose a display or a window under Screen sharing in Velnor on the computer.
        </p>
      )}
      {section("Displays", "display", Monitor)}
      {section("Windows", "window", AppWindow)}
      <section>
        <h2>More</h2>
        <div class="tiles">
          {!monitor && (
            <Tile
              icon={Tablet}
              title="Extra display"
              detail={obstacle(monitors) ?? "Extend the desktop onto this screen"}
              disabled={obstacle(monitors) !== undefined || isAsking}
              busy={creatingMonitor}
              onClick={() => screen.createMonitor()}
            />
          )}
          <Tile
            icon={Terminal}
            title="Terminal"
            detail={terminalObstacle ?? (shells ? plural(shells, "shell") : "Open a shell on the computer")}
            disabled={terminalObstacle !== undefined}
            onClick={onTerminals}
          />
        </div>
      </section>
    </main>
  );
}
