import { Timer, UserCog } from "lucide-preact";
import { agentApps } from "../../host/api/agents";
import { devices } from "../../host/api/devices";
import {
  endGrant,
  exceptions,
  globalPermissions,
  grants,
  setGlobalPermission,
  setGlobalRole,
  setPrincipalPermission,
  type ActiveGrant,
  type Decision,
  type GlobalPermissions,
  type Kind,
  type PermissionException,
} from "../../host/api/permissions";
import { useNow, useQuery } from "../../host/hooks";
import { mustSucceed } from "../../ui/attempt";
import { Button, Segmented, Switch } from "../../ui/controls";
import { Card, Name, Page, Row } from "../../ui/layout";
import { fromNow } from "../../ui/text";
import { Reason } from "../permissions/reason";
import { DEFAULTS, RESOURCES, ROLE_TEXT, ROLES, SETTING_TEXT, type ResourceInfo } from "../permissions/resources";

const KIND_TEXT: Record<Kind, string> = { device: "Devices", agent: "Agent apps" };

function HostSwitchRow({ row, info }: { row: Decision; info: ResourceInfo }) {
  const { setEnabled, recheck } = info;
  return (
    <Row icon={info.icon} title={row.label} detail={info.detail}>
      {row.unavailable && recheck && (
        <Button onClick={() => mustSucceed(recheck(), "Velnor still can't reach it.")}>Check again</Button>
      )}
      {setEnabled && <Switch label={row.label} on={row.hostSwitch} onChange={(enabled) => setEnabled({ enabled })} />}
    </Row>
  );
}

function DefaultRow({ view: { kind, resources }, resource }: { view: GlobalPermissions; resource: string }) {
  const row = resources.find((candidate) => candidate.resource === resource);
  if (!row) return null;
  return (
    <Row nested title={KIND_TEXT[kind]} detail={<Reason of={row} />}>
      <Segmented
        label={`${row.label} for ${KIND_TEXT[kind].toLowerCase()}`}
        options={DEFAULTS}
        value={row.setting}
        onChange={(setting) => setGlobalPermission({ kind, resource, setting })}
      />
    </Row>
  );
}

function ExceptionRow({ exception: { kind, id, name, resource, setting } }: { exception: PermissionException }) {
  return (
    <Row nested icon={UserCog} title={<Name>{name}</Name>} detail={`Exception: ${SETTING_TEXT[setting]}`}>
      <Button onClick={() => setPrincipalPermission({ kind, id, resource, setting: "inherit" })}>
        Use the default
      </Button>
    </Row>
  );
}

function GrantRow({ grant: { kind, id, resource, expiresAtMs }, name }: { grant: ActiveGrant; name: string }) {
  const now = useNow(30_000);
  if (expiresAtMs <= now) return null;
  return (
    <Row
      nested
      icon={Timer}
      title={<Name>{name}</Name>}
      detail={`Allowed for a while, ends ${fromNow(expiresAtMs, now)}`}
    >
      <Button onClick={() => endGrant({ kind, id, resource })}>End now</Button>
    </Row>
  );
}

export function PermissionsSection() {
  const forDevices = useQuery(globalPermissions, { kind: "device" });
  const forAgents = useQuery(globalPermissions, { kind: "agent" });
  const allExceptions = useQuery(exceptions);
  const allGrants = useQuery(grants);
  const principals = [...(useQuery(devices).data ?? []), ...(useQuery(agentApps).data ?? [])];
  const nameOf = (id: string) => principals.find(({ clientId }) => clientId === id)?.name ?? id;
  const views = [forDevices.data, forAgents.data].filter((view) => view !== undefined);
  return (
    <Page
      title="Permissions"
      lead="A switch that is off holds for everyone. Below it, choose who may and who must ask."
    >
      <Card title="Roles" error={forDevices.error ?? forAgents.error ?? allExceptions.error ?? allGrants.error}>
        {views.map(({ kind, role }) => (
          <Row key={kind} title={KIND_TEXT[kind]} detail={ROLE_TEXT[role]}>
            <Segmented
              label={`Role of ${KIND_TEXT[kind].toLowerCase()}`}
              options={ROLES}
              value={role}
              onChange={(role) => setGlobalRole({ kind, role })}
            />
          </Row>
        ))}
      </Card>
      {forDevices.data?.resources.map((row) => {
        const info = RESOURCES[row.resource];
        const here = ({ resource }: { resource: string }) => resource === row.resource;
        return (
          info && (
            <Card key={row.resource}>
              <HostSwitchRow row={row} info={info} />
              {views.map((view) => (
                <DefaultRow key={view.kind} view={view} resource={row.resource} />
              ))}
              {allExceptions.data?.filter(here).map((exception) => (
                <ExceptionRow key={exception.id} exception={exception} />
              ))}
              {allGrants.data?.filter(here).map((grant) => (
                <GrantRow key={grant.id} grant={grant} name={nameOf(grant.id)} />
              ))}
            </Card>
          )
        );
      })}
    </Page>
  );
}
