import { Bot, ShieldQuestionMark, Tablet } from "lucide-preact";
import { useEffect, useState } from "preact/hooks";
import { pendingAgentConnections, respondAgentConnection, type PendingAgentConnection } from "../../host/api/agents";
import { denyConnectionAlways, pendingApprovals, respondApproval, type PendingApproval } from "../../host/api/devices";
import {
  denyPermissionAlways,
  pendingPermissions,
  respondPermission,
  setPrincipalPermission,
  type PendingPermission,
} from "../../host/api/permissions";
import { useQuery } from "../../host/hooks";
import { mustSucceed } from "../../ui/attempt";
import { Name } from "../../ui/layout";
import { capitalised } from "../../ui/text";
import { Prompt, type Question } from "./prompt";
import { isSignIn, SignIns } from "./sign-ins";

const NOT_STORED = "The choice could not be stored.";

function connectionQuestion({ clientId, name, requestedAt, firstConnection, timesAsked }: PendingApproval): Question {
  return {
    key: `${clientId} ${requestedAt}`,
    requestedAt,
    timesAsked,
    icon: Tablet,
    title: (
      <>
        <Name>{name}</Name> wants to connect
      </>
    ),
    body: (
      <p>
        {firstConnection && "This device is connecting for the first time. "}
        It will see the screens that you share.
      </p>
    ),
    allow: (grant) => respondApproval({ clientId, approve: true, grant }),
    deny: () => respondApproval({ clientId, approve: false }),
    never: () => mustSucceed(denyConnectionAlways({ clientId }), NOT_STORED),
  };
}

function permissionQuestion(request: PendingPermission): Question {
  const { requestId, requestedAt, expiresAtMs, timesAsked } = request;
  return {
    key: requestId,
    requestedAt,
    expiresAtMs,
    timesAsked,
    icon: ShieldQuestionMark,
    title: (
      <>
        <Name>{request.principalName}</Name> asks for permission
      </>
    ),
    body: (
      <>
        <p>
          This {request.principalKind === "agent" ? "agent app" : "device"} needs <b>{request.resourceLabel}</b>.
        </p>
        {request.detail && <pre>{request.detail}</pre>}
      </>
    ),
    allow: (grant) => respondPermission({ requestId, allowed: true, grant }),
    deny: () => respondPermission({ requestId, allowed: false }),
    never: () => mustSucceed(denyPermissionAlways({ requestId }), NOT_STORED),
  };
}

function agentQuestion(request: PendingAgentConnection): Question {
  const { requestId, requestedAt, expiresAtMs, virtualMonitor: monitor } = request;
  const deny = () => respondAgentConnection({ requestId, approve: false });
  const details = {
    Network: `${request.interfaceLabel} (${request.interfaceUrl})`,
    Screen: monitor
      ? `A new virtual monitor, ${monitor.width} × ${monitor.height}`
      : (request.sourceTitle ?? request.sourceId),
    Mode: request.mode && capitalised(request.mode),
  };
  return {
    key: requestId,
    requestedAt,
    expiresAtMs,
    icon: Bot,
    title: (
      <>
        <Name>{request.agentName}</Name> wants to connect a client
      </>
    ),
    body: <dl>{Object.entries(details).map(([term, value]) => value && [<dt>{term}</dt>, <dd>{value}</dd>])}</dl>,
    allow: (grant) => respondAgentConnection({ requestId, approve: true, grant }),
    deny,
    never: () =>
      setPrincipalPermission({ kind: "agent", id: request.oauthClientId, resource: "connect", setting: "deny" }).then(
        deny,
      ),
  };
}

/** Shows the oldest open question over whatever section is on screen, or the sign-ins of agent apps together when
 * several wait. */
export function Prompts() {
  const [, rerender] = useState(0);
  const current = ({ expiresAtMs = Infinity }: { expiresAtMs?: number }) => expiresAtMs > Date.now();
  const permissions = (useQuery(pendingPermissions).data ?? []).filter(current);
  const signIns = permissions.filter(isSignIn);
  const grouped = signIns.length > 1;
  const questions = [
    ...(useQuery(pendingApprovals).data ?? []).map(connectionQuestion),
    ...(grouped ? permissions.filter((request) => !isSignIn(request)) : permissions).map(permissionQuestion),
    ...(useQuery(pendingAgentConnections).data ?? []).map(agentQuestion),
  ]
    .filter(current)
    .sort((a, b) => Date.parse(a.requestedAt) - Date.parse(b.requestedAt));
  const [first, ...rest] = questions;

  // The host drops an expired request only when it next looks at it, so no event may come.
  const expiry = Math.min(
    ...(grouped ? signIns : []).map(({ expiresAtMs }) => expiresAtMs),
    first?.expiresAtMs ?? Infinity,
  );
  useEffect(() => {
    if (expiry === Infinity) return;
    const timer = setTimeout(() => rerender(expiry), expiry - Date.now() + 50);
    return () => clearTimeout(timer);
  }, [expiry]);

  if (grouped) {
    const newestFirst = [...signIns].sort((a, b) => Date.parse(b.requestedAt) - Date.parse(a.requestedAt));
    return <SignIns requests={newestFirst} waiting={questions.length} />;
  }
  return first ? <Prompt key={first.key} question={first} waiting={rest.length} /> : null;
}
