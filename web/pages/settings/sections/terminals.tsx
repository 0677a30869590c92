import { SquareTerminal } from "lucide-preact";
import { setTerminalEnabled } from "../../host/api/permissions";
import {
  keepTerminal,
  killTerminal,
  killTerminalSession,
  killTerminalsFor,
  openTerminalSession,
  setJoinApp,
  setTmuxEnabled,
  terminalState,
  type TerminalInfo,
  type TerminalState,
} from "../../host/api/terminals";
import { useNow, useQuery } from "../../host/hooks";
import { styledRuns } from "../../ui/ansi";
import { Button, Select, Switch } from "../../ui/controls";
import { ConfirmButton } from "../../ui/dialog";
import { Badge, Card, Empty, Name, Page, Row } from "../../ui/layout";
import { counted, facts, fromNow } from "../../ui/text";

/** No event tells of new output, so the tails are asked for again. */
const REFRESH_MS = 2000;

export const ATTACHMENT_TEXT: Record<TerminalInfo["attachment"], string | undefined> = {
  attached: undefined,
  orphaned: "Its client has left",
  kept: "Kept running",
};

function Switches({ state, error }: { state?: TerminalState; error?: string }) {
  const apps = (state?.joinApps ?? []).map(({ name, path }) => [path, name] as const);
  const lacksTmux = state?.enabled && !state.tmux;
  return (
    <Card error={error}>
      <Row title="Allow terminals" detail="Devices and agents may open shells as you. Turning this off ends them all.">
        <Switch label="Allow terminals" on={state?.enabled} onChange={(enabled) => setTerminalEnabled({ enabled })} />
      </Row>
      <Row
        title="Run shells in tmux"
        detail={lacksTmux ? "tmux is not installed, so shells run without it." : "You can then join them from here."}
      >
        <Switch label="Run shells in tmux" on={state?.tmuxShells} onChange={(enabled) => setTmuxEnabled({ enabled })} />
      </Row>
      <Row title="Join with">
        <Select
          label="Join with"
          options={[["", "The default terminal"], ...apps]}
          value={state && (state.joinApp ?? "")}
          onChange={(path) => setJoinApp({ path: path || undefined })}
        />
      </Row>
    </Card>
  );
}

function TerminalRow({ terminal, now }: { terminal: TerminalInfo; now: number }) {
  const { clientId, tabId, command, busy, attachment, openedAt, tmux, session, attach, tail } = terminal;
  const key = { clientId, tabId };
  const title = (
    <>
      <Name>{command ?? busy ?? "Shell"}</Name>
      {attachment !== "attached" && (
        <Badge tone={attachment === "orphaned" ? "warning" : "neutral"}>{ATTACHMENT_TEXT[attachment]}</Badge>
      )}
    </>
  );
  return (
    <>
      <Row icon={SquareTerminal} title={title} detail={facts(`Opened ${fromNow(openedAt, now)}`, attach)}>
        {attachment === "orphaned" && <Button onClick={() => keepTerminal(key)}>Keep</Button>}
        {session && <Button onClick={() => openTerminalSession({ session })}>Join</Button>}
        <Button onClick={() => killTerminal(key)}>Close</Button>
        {tmux && (
          <ConfirmButton
            action="End session"
            question="End this tmux session?"
            consequence="Everything that runs in it stops, also for anyone else who is attached."
            onConfirm={() => killTerminalSession(key)}
          />
        )}
      </Row>
      {tail.length > 0 && (
        <pre class="tail" aria-label="Last output">
          {styledRuns(tail.join("\n")).map(({ text, style }) => (
            <span style={{ ...style }}>{text}</span>
          ))}
        </pre>
      )}
    </>
  );
}

function OwnerCard({ terminals, now }: { terminals: TerminalInfo[]; now: number }) {
  const { principalKind: kind, principalId: id, principalName } = terminals[0]!;
  return (
    <Card>
      <Row title={<Name>{principalName}</Name>} detail={counted(terminals.length, "terminal")}>
        {terminals.length > 1 && <Button onClick={() => killTerminalsFor({ kind, id })}>Close all</Button>}
      </Row>
      {terminals.map((terminal) => (
        <TerminalRow key={terminal.clientId + terminal.tabId} terminal={terminal} now={now} />
      ))}
    </Card>
  );
}

export function TerminalsSection() {
  const now = useNow(REFRESH_MS);
  const { data, error } = useQuery(terminalState, { tick: document.hidden ? 0 : Math.floor(now / REFRESH_MS) });
  const owners = [...new Set(data?.active.map(({ principalId }) => principalId))];
  return (
    <Page title="Terminals" lead="Shells and commands that devices and agents run on this computer.">
      <Switches state={data} error={error} />
      {data?.active.length === 0 && (
        <Card>
          <Empty icon={SquareTerminal} title="No terminals" detail="One is listed here for as long as it runs." />
        </Card>
      )}
      {owners.map((id) => (
        <OwnerCard key={id} terminals={data!.active.filter(({ principalId }) => principalId === id)} now={now} />
      ))}
    </Page>
  );
}
