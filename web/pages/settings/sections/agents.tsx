import { Bot, Cable, Globe } from "lucide-preact";
import {
  agentApps,
  disconnectAgentClient,
  endAgentSession,
  revokeAgentApp,
  type AgentApp,
  type AgentClient,
  type AgentSession,
} from "../../host/api/agents";
import { useNow, useQuery } from "../../host/hooks";
import { Button } from "../../ui/controls";
import { Badge, Card, Empty, Name, Page, Row } from "../../ui/layout";
import { counted, facts, fromNow } from "../../ui/text";
import { PermissionsButton, RevokeButton } from "../permissions/principal";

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
    </Page>
  );
}
