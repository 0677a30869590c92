import { Pencil, Tablet } from "lucide-preact";
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { devices, renameDevice, setDeviceRevoked, type Device } from "../../host/api/devices";
import { useNow, useQuery } from "../../host/hooks";
import { mustSucceed, useAttempt } from "../../ui/attempt";
import { Button } from "../../ui/controls";
import { Badge, Card, Empty, Name, Page, Row } from "../../ui/layout";
import { facts, fromNow } from "../../ui/text";
import { PairButton } from "../pairing";
import { PermissionsButton, RevokeButton } from "../permissions/principal";

/** Enter or leaving the field keeps the new name; Escape drops it. */
function NameField({ device: { clientId, name }, done }: { device: Device; done: () => void }) {
  const attempt = useAttempt();
  const field = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => field.current?.select(), []);
  const save = ({ value }: HTMLInputElement) => {
    done();
    if (value === name) return;
    void attempt(() => mustSucceed(renameDevice({ clientId, name: value }), "The name could not be stored."));
  };
  return (
    <input
      ref={field}
      class="text-field"
      aria-label="Device name"
      defaultValue={name}
      onBlur={({ currentTarget }) => save(currentTarget)}
      onKeyDown={({ key, currentTarget }) => {
        if (key === "Escape") currentTarget.value = name;
        if (key === "Escape" || key === "Enter") currentTarget.blur();
      }}
    />
  );
}

function DeviceRow({ device, now }: { device: Device; now: number }) {
  const { clientId, name, online, lastSeen, connectedVia } = device;
  const [renaming, setRenaming] = useState(false);
  const seen = lastSeen ? `Last seen ${fromNow(lastSeen, now)}` : "Never connected";
  const title = renaming ? (
    <NameField device={device} done={() => setRenaming(false)} />
  ) : (
    <>
      <Name>{name}</Name>
      {online && <Badge tone="good">Online</Badge>}
    </>
  );
  return (
    <Row
      icon={Tablet}
      title={title}
      detail={facts(connectedVia ? `Through ${connectedVia.label}` : seen, `Paired ${fromNow(device.pairedAt, now)}`)}
    >
      <Button icon={Pencil} label={`Rename ${name}`} onClick={() => setRenaming(true)} />
      <PermissionsButton kind="device" id={clientId} name={name} />
      <RevokeButton
        name={name}
        consequence="It is disconnected at once, and has to be paired again before it can come back."
        revoke={() => setDeviceRevoked({ clientId, revoked: true })}
      />
    </Row>
  );
}

export function DevicesSection() {
  const { data, error } = useQuery(devices);
  const now = useNow(30_000);
  return (
    <Page title="Devices" lead="Tablets and phones that are paired with this computer." action={<PairButton />}>
      <Card error={error}>
        {data?.length === 0 && (
          <Empty icon={Tablet} title="No devices yet" detail="Pair one by scanning a code. It needs only a browser." />
        )}
        {data?.map((device) => (
          <DeviceRow key={device.clientId} device={device} now={now} />
        ))}
      </Card>
    </Page>
  );
}
