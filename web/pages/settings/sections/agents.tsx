import { Bot, Cable, Eye, Globe, Puzzle, SquareTerminal, Wrench } from "lucide-preact";
import {
  agentApps,
  agentPrograms,
  commandInstall,
  installCommand,
  installMcp,
  installSkill,
  mcpTools,
  setMcpGroupEnabled,
  setMcpToolEnabled,
  skillTargets,
  uninstallCommand,
  uninstallMcp,
  uninstallSkill,
  pollSessions,
  stopPollSession,
  terminateWatcher,
  watchers,
  type AgentProgram,
  disconnectAgentClient,
  endAgentSession,
  revokeAgentApp,
  type AgentApp,
  type AgentClient,
  type AgentSession,
  type PollSession,
  type Watcher,
} from "../../host/api/agents";
import { setExperimentEnabled } from "../../host/api/general";
import { useNow, useQuery } from "../../host/hooks";
import { Button, Switch } from "../../ui/controls";
import { Badge, Card, Empty, Name, Page, Row } from "../../ui/layout";
import { counted, facts, fromNow } from "../../ui/text";
import { PermissionsButton, RevokeButton } from "../permissions/principal";
import { EXPERIMENTS } from "./general";

export function AgentClientRow({ client, nested = false }: { client: AgentClient; nested?: boolean }) {
  const { clientId, agentName, online, mode, sourceTitle, connectedVia } = client;
  return (
    <Row
      nested={nested}
      icon={Globe}
      title={
        <>
          <Name>{agentName}</Name>
          {online && <Badge tone="good">Online</Badge>}
        </>
      }
      detail={facts("Web client", mode, sourceTitle, connectedVia && `Through ${connectedVia.label}`)}
    >
      <Button onClick={() => disconnectAgentClient({ clientId })}>Disconnect</Button>
    </Row>
  );
}

export function AgentSessionRow({ session, nested = false }: { session: AgentSession; nested?: boolean }) {
  const { sessionId, agentName, startedAt, lastActiveAt } = session;
  const now = useNow(30_000);
  return (
    <Row
      nested={nested}
      icon={Cable}
      title={<Name>{agentName}</Name>}
      detail={facts(`Session started ${fromNow(startedAt, now)}`, `Active ${fromNow(lastActiveAt, now)}`)}
    >
      <Button onClick={() => endAgentSession({ sessionId })}>End session</Button>
    </Row>
  );
}

function AppCard({ app, now }: { app: AgentApp; now: number }) {
  const { clientId, name } = app;
  const detail = facts(
    `Authorised ${fromNow(app.authorizedAt, now)}`,
    app.lastUsed && `Used ${fromNow(app.lastUsed, now)}`,
    counted(app.toolCalls, "tool call"),
  );
  return (
    <Card>
      <Row icon={Bot} title={<Name>{name}</Name>} detail={detail}>
        <PermissionsButton kind="agent" id={clientId} name={name} />
        <RevokeButton
          name={name}
          consequence="Its sessions end at once, and it has to be authorised again before it can come back."
          revoke={() => revokeAgentApp({ clientId })}
        />
      </Row>
      {app.agentSessions.map((session) => (
        <AgentSessionRow key={session.sessionId} nested session={session} />
      ))}
      {app.sessions.map((client) => (
        <AgentClientRow key={client.clientId} nested client={client} />
      ))}
    </Card>
  );
}

/** An agent that hears of each new capture as it is made, and the way to stop it. */
export function WatcherRow({ watcher, now, nested = false }: { watcher: Watcher; now: number; nested?: boolean }) {
  const { id, name, connectedAt } = watcher;
  return (
    <Row
      nested={nested}
      icon={Eye}
      title={<Name>{name}</Name>}
      detail={facts(`Watcher ${id}`, `Following since ${fromNow(connectedAt, now)}`)}
    >
      <Button onClick={() => terminateWatcher({ id })}>Stop watching</Button>
    </Row>
  );
}

/** An agent that asks again and again for the captures made since it last asked, and the way to stop it. */
export function PollSessionRow({ session, now }: { session: PollSession; now: number }) {
  const { number, name, createdAt } = session;
  return (
    <Row
      icon={Eye}
      title={<Name>{name}</Name>}
      detail={facts(`Poll session ${number}`, `Following since ${fromNow(createdAt, now)}`)}
    >
      <Button onClick={() => stopPollSession({ number })}>Stop watching</Button>
    </Row>
  );
}

/** Agents that hear of each new capture as it is made, or ask for it. Listed only while there are some. */
function WatchersCard({ now }: { now: number }) {
  const streams = useQuery(watchers);
  const polls = useQuery(pollSessions);
  const error = streams.error ?? polls.error;
  if (!error && !streams.data?.length && !polls.data?.length) return null;
  return (
    <Card title="Following captures" error={error}>
      {streams.data?.map((watcher) => (
        <WatcherRow key={watcher.id} watcher={watcher} now={now} />
      ))}
      {polls.data?.map((session) => (
        <PollSessionRow key={session.number} session={session} now={now} />
      ))}
    </Card>
  );
}

function ProgramRow({ program }: { program: AgentProgram }) {
  const { id, label, installed, installable, detected, configPath } = program;
  return (
    <Row
      icon={Bot}
      title={
        <>
          <Name>{label}</Name>
          {installed ? <Badge tone="good">Set up</Badge> : detected && <Badge tone="neutral">Found</Badge>}
        </>
      }
      detail={<code>{configPath}</code>}
    >
      {installed ? (
        <Button onClick={() => uninstallMcp({ target: id })}>Remove</Button>
      ) : (
        <Button look="primary" disabled={!installable} onClick={() => installMcp({ target: id })}>
          Set up
        </Button>
      )}
    </Row>
  );
}

function ProgramsCard() {
  const { data, error } = useQuery(agentPrograms);
  const url = data?.find((program) => program.url)?.url;
  return (
    <Card title="Agent programs" error={error}>
      <Row
        icon={Cable}
        title="Velnor's MCP server"
        detail={url ? facts(url, "loopback only, with sign-in") : "Not running"}
      />
      {data?.map((program) => (
        <ProgramRow key={program.id} program={program} />
      ))}
    </Card>
  );
}

const experimentTitle = (feature: string) =>
  EXPERIMENTS.find((experiment) => experiment.feature === feature)?.title ?? feature;

/** Why agents are not offered a tool whatever its switch says. */
const waiting = ({ waitsFor }: { waitsFor: string | null }) =>
  waitsFor && `Offered to agents once the ${experimentTitle(waitsFor)} experiment is on, under General`;

function SwitchOnExperiment({ feature }: { feature: string }) {
  return (
    <Button
      label={`Switch on the ${experimentTitle(feature)} experiment`}
      onClick={() => setExperimentEnabled({ feature, enabled: true })}
    >
      Switch it on
    </Button>
  );
}

function ToolsCard() {
  const { data, error } = useQuery(mcpTools);
  return (
    <Card title="Tools for agents" error={error}>
      {data?.groups.map((group) => (
        <div key={group.key} aria-label={group.label}>
          <Row icon={Wrench} title={group.label} detail={group.description}>
            <Switch
              label={`All ${group.label.toLowerCase()} tools`}
              on={group.enabled}
              onChange={(enabled) => setMcpGroupEnabled({ group: group.key, enabled })}
            />
          </Row>
          {group.tools.map((tool) => (
            <Row key={tool.name} nested title={tool.title} detail={facts(tool.summary, tool.name, waiting(tool))}>
              {tool.waitsFor && <SwitchOnExperiment feature={tool.waitsFor} />}
              <Switch
                label={tool.title}
                on={tool.enabled}
                onChange={(enabled) => setMcpToolEnabled({ name: tool.name, enabled })}
              />
            </Row>
          ))}
        </div>
      ))}
    </Card>
  );
}

function SkillAndCommandCard() {
  const skills = useQuery(skillTargets);
  const cli = useQuery(commandInstall);
  const tool = cli.data;
  return (
    <Card title="Skill and command-line tool" error={skills.error ?? cli.error}>
      {skills.data?.map((skill) => (
        <Row
          key={skill.id}
          icon={Puzzle}
          title={
            <>
              <Name>{`Velnor skill for ${skill.label}`}</Name>
              {skill.updateAvailable && <Badge tone="warning">Update</Badge>}
            </>
          }
          detail={facts(
            skill.installed ? `Version ${skill.installedVersion ?? "unknown"}` : "Not installed",
            skill.dir,
          )}
        >
          {skill.installed && <Button onClick={() => uninstallSkill({ target: skill.id })}>Remove</Button>}
          {(!skill.installed || skill.updateAvailable) && (
            <Button look="primary" onClick={() => installSkill({ target: skill.id })}>
              {skill.installed ? "Update" : "Install"}
            </Button>
          )}
        </Row>
      ))}
      {tool && (
        <Row
          icon={SquareTerminal}
          title={
            <>
              <Name>velnor</Name>
              {tool.installed && (
                <Badge tone={tool.stale ? "warning" : "good"}>{tool.stale ? "Broken link" : "Installed"}</Badge>
              )}
            </>
          }
          detail={
            !tool.available
              ? "This build carries no command-line tool"
              : tool.installed
                ? facts(tool.path, !tool.onPath && "not on your PATH")
                : "Agent programs start it to reach Velnor; linking it puts it on your PATH"
          }
        >
          {tool.installed && <Button onClick={() => uninstallCommand()}>Remove</Button>}
          {(!tool.installed || tool.stale) && (
            <Button look="primary" disabled={!tool.available} onClick={() => installCommand()}>
              Install
            </Button>
          )}
        </Row>
      )}
    </Card>
  );
}

export function AgentsSection() {
  const { data, error } = useQuery(agentApps);
  const now = useNow(30_000);
  return (
    <Page title="Agent apps" lead="Programs on this computer that you have allowed to use Velnor.">
      {(error !== undefined || data?.length === 0) && (
        <Card error={error}>
          <Empty icon={Bot} title="No agent apps" detail="An app is listed here once you have authorised it." />
        </Card>
      )}
      {data?.map((app) => (
        <AppCard key={app.clientId} app={app} now={now} />
      ))}
      <WatchersCard now={now} />
      <ProgramsCard />
      <ToolsCard />
      <SkillAndCommandCard />
    </Page>
  );
}
