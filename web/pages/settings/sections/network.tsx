import { Cable, Computer, Globe, Wifi, type LucideIcon } from "lucide-preact";
import {
  interfaces,
  selectedInterface,
  serverInfo,
  setInterfaceEnabled,
  setSelectedInterface,
  type NetworkInterface,
  type PortStatus,
} from "../../host/api/network";
import { useQuery } from "../../host/hooks";
import { Select, Switch } from "../../ui/controls";
import { Badge, Card, Notice, Page, Row } from "../../ui/layout";
import { counted, facts } from "../../ui/text";

const KINDS: Record<NetworkInterface["kind"], [LucideIcon, string]> = {
  lan: [Wifi, "Local network"],
  linklocal: [Cable, "Direct link"],
  loopback: [Computer, "This computer only"],
  other: [Globe, "May be reachable from outside"],
};

const nameOf = ({ name, provider }: NetworkInterface) => (provider ? "Tailscale" : name);

/** The enabled interfaces as choices; one with several addresses is listed by its first. */
export function interfaceOptions(all: NetworkInterface[]): [string, string][] {
  return all
    .filter((entry) => entry.enabled && all.find(({ id }) => id === entry.id) === entry)
    .map((entry) => [entry.id, `${nameOf(entry)} (${entry.ip})`]);
}

export function PortNotice({ status }: { status: PortStatus }) {
  switch (status.status) {
    case "ok":
      return null;
    case "bumped":
      return (
        <Notice tone="neutral">
          Velnor listens on port {status.sessionPort}, not on its usual {status.defaultBase}. Links made for the usual
          port don't reach it.
        </Notice>
      );
    case "unavailable":
      return (
        <Notice tone="bad">
          No device can connect: Velnor tried {counted(status.triedBlocks, "port")} and could open none. Free port{" "}
          {status.defaultBase}, then restart Velnor.
        </Notice>
      );
  }
}

function Interfaces() {
  const { data = [], error } = useQuery(interfaces);
  const selected = useQuery(selectedInterface);
  const options = interfaceOptions(data);
  return (
    <>
      <Card title="Accept connections on" error={error}>
        {data.map((entry) => {
          const [icon, kind] = KINDS[entry.kind];
          return (
            <Row
              key={`${entry.id} ${entry.ip}`}
              icon={icon}
              title={nameOf(entry)}
              detail={facts(entry.ip, entry.provider ? entry.detail : kind)}
            >
              <Switch
                label={`Accept connections on ${nameOf(entry)}`}
                on={entry.enabled}
                onChange={(enabled) => setInterfaceEnabled({ id: entry.id, enabled })}
              />
            </Row>
          );
        })}
      </Card>
      {options.length > 0 && (
        <Card title="Pairing" error={selected.error}>
          <Row title="Pairing links point at" detail="Choose the network that the tablet is on.">
            <Select
              label="Pairing links point at"
              options={options}
              value={selected.data?.id}
              onChange={(id) => setSelectedInterface({ id })}
            />
          </Row>
        </Card>
      )}
    </>
  );
}

export function NetworkSection() {
  const { data, error } = useQuery(serverInfo);
  const listening = data?.portStatus.status !== "unavailable";
  return (
    <Page title="Network" lead="Where this computer can be reached.">
      {data && <PortNotice status={data.portStatus} />}
      <Card title="This computer" error={error}>
        {data && (
          <>
            <Row
              title={`Port ${data.port}`}
              detail={listening && <span class="selectable">{facts(...data.urls)}</span>}
            >
              {listening ? <Badge tone="good">Listening</Badge> : <Badge tone="bad">Not listening</Badge>}
            </Row>
            <Row title="Host id">
              <code class="selectable">{data.hostId}</code>
            </Row>
          </>
        )}
      </Card>
      <Interfaces />
    </Page>
  );
}
