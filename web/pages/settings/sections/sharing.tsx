import { AppWindow, Gauge, Layers, Monitor, MonitorSmartphone } from "lucide-preact";
import {
  captureSources,
  disconnectVirtualMonitor,
  quality,
  requestCapturePermission,
  setQualityPreset,
  setShareAllWindows,
  setSharedSources,
  setVirtualMonitorEnabled,
  shareAllWindows,
  virtualMonitors,
  type QualityPreset,
  type Source,
  type VirtualMonitor,
} from "../../host/api/sharing";
import { useQuery } from "../../host/hooks";
import { mustSucceed } from "../../ui/attempt";
import { Button, Segmented, Switch } from "../../ui/controls";
import { Card, Name, Notice, Page, Row } from "../../ui/layout";

const PRESETS: [QualityPreset, string][] = [
  ["adaptive", "Adaptive"],
  ["high", "High"],
  ["balanced", "Balanced"],
  ["dataSaver", "Data saver"],
];

const PRESET_TEXT: Record<QualityPreset, string> = {
  adaptive: "Follows the connection.",
  high: "The sharpest picture.",
  balanced: "For ordinary Wi-Fi.",
  dataSaver: "For slow or metered links.",
};

/** `implied`: shared whatever its own switch says. */
function SourceRow({ source, shared, implied = false }: { source: Source; shared: string[]; implied?: boolean }) {
  const others = shared.filter((id) => id !== source.id);
  return (
    <Row icon={source.kind === "display" ? Monitor : AppWindow} title={<Name>{source.title}</Name>} detail={source.app}>
      <Switch
        label={`Share ${source.title}`}
        on={implied || shared.includes(source.id)}
        disabled={implied}
        onChange={(on) => setSharedSources({ sourceIds: on ? [...others, source.id] : others })}
      />
    </Row>
  );
}

function Sources() {
  const { data, error } = useQuery(captureSources);
  const allWindows = useQuery(shareAllWindows);
  const rows = (kind: Source["kind"], implied = false) =>
    data?.available
      .filter((source) => source.kind === kind)
      .map((source) => <SourceRow key={source.id} source={source} shared={data.shared} implied={implied} />);
  const recheck = () => mustSucceed(requestCapturePermission(), "Velnor still can't reach the display.");
  return (
    <>
      {data?.permission.granted === false && (
        <Notice tone="warning" action={<Button onClick={recheck}>Check again</Button>}>
          Velnor can't capture this display, so there is nothing to share.
        </Notice>
      )}
      <Card title="Displays" error={error}>
        {rows("display")?.length === 0 ? <Row title="No display can be captured" /> : rows("display")}
      </Card>
      <Card title="Windows">
        <Row icon={Layers} title="Share all windows" detail="Also those that open later." error={allWindows.error}>
          <Switch label="Share all windows" on={allWindows.data} onChange={(on) => setShareAllWindows({ on })} />
        </Row>
        {rows("window", allWindows.data)}
      </Card>
    </>
  );
}

export function VirtualMonitorRow({ monitor, nested = false }: { monitor: VirtualMonitor; nested?: boolean }) {
  return (
    <Row
      nested={nested}
      icon={MonitorSmartphone}
      title={<Name>{monitor.clientName}</Name>}
      detail="Has a virtual monitor."
    >
      <Button onClick={() => disconnectVirtualMonitor({ clientId: monitor.clientId })}>Remove monitor</Button>
    </Row>
  );
}

function VirtualMonitors() {
  const { data, error } = useQuery(virtualMonitors);
  const unsupported = data?.supported === false;
  return (
    <Card title="Virtual monitors" error={error}>
      <Row
        icon={MonitorSmartphone}
        title="Allow virtual monitors"
        detail={
          unsupported
            ? "This display has no spare output for one."
            : "A client can add an extra display of its own size."
        }
      >
        <Switch
          label="Allow virtual monitors"
          on={data?.enabled}
          disabled={unsupported && !data.enabled}
          onChange={(enabled) => setVirtualMonitorEnabled({ enabled })}
        />
      </Row>
      {data?.active.map((monitor) => (
        <VirtualMonitorRow key={monitor.clientId} nested monitor={monitor} />
      ))}
    </Card>
  );
}

function Quality() {
  const { data, error } = useQuery(quality);
  return (
    <Card title="Streaming" error={error}>
      <Row icon={Gauge} title="Quality" detail={data && PRESET_TEXT[data.preset]}>
        <Segmented
          label="Quality"
          options={PRESETS}
          value={data?.preset}
          onChange={(preset) => setQualityPreset({ preset })}
        />
      </Row>
    </Card>
  );
}

export function SharingSection() {
  return (
    <Page title="Screen sharing" lead="Clients can see only what you switch on here.">
      <Sources />
      <VirtualMonitors />
      <Quality />
    </Page>
  );
}
