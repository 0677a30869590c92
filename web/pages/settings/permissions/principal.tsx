import { ShieldCheck } from "lucide-preact";
import { useState } from "preact/hooks";
import {
  endGrant,
  principalPermissions,
  setPrincipalPermission,
  setPrincipalRole,
  type Decision,
  type Principal,
  type Setting,
} from "../../host/api/permissions";
import { useQuery } from "../../host/hooks";
import { mustSucceed } from "../../ui/attempt";
import { Button, Segmented } from "../../ui/controls";
import { ConfirmButton, Dialog } from "../../ui/dialog";
import { Card, Name, Row } from "../../ui/layout";
import { Reason } from "./reason";
import { DEFAULTS, RESOURCES, ROLE_TEXT, ROLES } from "./resources";

const SETTINGS: [Setting, string][] = [["inherit", "Default"], ...DEFAULTS];

/** The host's reason speaks of the switch above each resource in the Permissions section, which this dialog lacks. */
function inThisDialog(row: Decision): Decision {
  if (row.hostSwitch || row.effective !== "denied" || row.unavailable !== null) return row;
  return { ...row, reason: "Off — switched off for everyone in Permissions" };
}

function PrincipalRows({ principal }: { principal: Principal }) {
  const { data, error } = useQuery(principalPermissions, principal);
  return (
    <Card error={error}>
      <Row title="Role" detail={data && ROLE_TEXT[data.role]}>
        <Segmented
          label="Role"
          options={ROLES}
          value={data?.role}
          onChange={(role) => setPrincipalRole({ ...principal, role })}
        />
      </Row>
      {data?.resources.map((row) => {
        const target = { ...principal, resource: row.resource };
        return (
          RESOURCES[row.resource] && (
            <Row key={row.resource} title={row.label} detail={<Reason of={inThisDialog(row)} />}>
              {row.grantExpiresAtMs !== undefined && <Button onClick={() => endGrant(target)}>End now</Button>}
              <Segmented
                label={row.label}
                options={SETTINGS}
                value={row.setting}
                onChange={(setting) => setPrincipalPermission({ ...target, setting })}
              />
            </Row>
          )
        );
      })}
    </Card>
  );
}

/** Opens the permissions of one device or agent app. */
export function PermissionsButton({ name, ...principal }: Principal & { name: string }) {
  const [open, setOpen] = useState(false);
  const close = () => setOpen(false);
  return (
    <>
      <Button icon={ShieldCheck} label={`Permissions of ${name}`} onClick={() => setOpen(true)}>
        Permissions
      </Button>
      {open && (
        <Dialog
          wide
          title={
            <>
              Permissions of <Name>{name}</Name>
            </>
          }
          onDismiss={close}
          buttons={<Button onClick={close}>Done</Button>}
        >
          <p>These apply while the switch for everyone is on, in the Permissions section.</p>
          <PrincipalRows principal={principal} />
        </Dialog>
      )}
    </>
  );
}

interface RevokeButtonProps {
  name: string;
  consequence: string;
  revoke: () => Promise<boolean>;
}

export function RevokeButton({ name, consequence, revoke }: RevokeButtonProps) {
  return (
    <ConfirmButton
      action="Revoke"
      label={`Revoke ${name}`}
      question={
        <>
          Revoke <Name>{name}</Name>?
        </>
      }
      consequence={consequence}
      onConfirm={() => mustSucceed(revoke(), "It could not be revoked.")}
    />
  );
}
